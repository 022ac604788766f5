// What the recognisers use of the archive readers: the gzip member probe,
// the TAR checksum, ARJ and LHA header tests and the ARJ and LHA length
// finders. The archive library registers them at start-up; unregistered, the
// TAR, ARJ and LHA heads are not recognised and gzip members are not probed.
#pragma once

#include "filetypes/RecogniserServices.h"
#include "platform/win32/Win32Types.h"

class CEntryReader;

class IArchiveProbes : public IRecogniserService {
public:
    // The gzip header at the reader's start (method 8, not encrypted, a name
    // without 0xFF): with tarCheck 0, 1 when it is sound and its stored name
    // copied to name (nameSize with the NUL). With tarCheck 1, 1 when the
    // first 512 decoded bytes are a TAR header; length receives the member's
    // compressed length with its trailer, the decoding stopping at
    // sizeLimit when not 0.
    virtual int ProbeGzipMember(CEntryReader* reader, char* name, int nameSize, ULONGLONG* length,
                                ULONGLONG sizeLimit, int tarCheck) = 0;
    // The 512-byte header's sums agree with the stored checksum.
    virtual bool TarHeaderChecksumOk(const BYTE* header, unsigned long stored) = 0;
    // The first two bytes, little-endian, are 0xEA60.
    virtual bool IsArjHeaderId(const BYTE* header) = 0;
    // True with the archive's length and its stored name (nameSize with the
    // NUL) after walking its headers.
    virtual bool MeasureArjArchive(CEntryReader* reader, ULONGLONG* length, char* name, int nameSize) = 0;
    // At least 22 bytes look like an LHA member header of level 0, 1 or 2.
    virtual bool IsLhaHeader(const BYTE* header) = 0;
    // The LHA archive's length from start (0 when no member header stands
    // there): the end of the last member's data plus one.
    virtual ULONGLONG MeasureLhaArchive(CEntryReader* reader, DWORD start) = 0;
};

// The registered probes, or null.
inline IArchiveProbes* GetArchiveProbes()
{
    return GetRecogniserService<IArchiveProbes>(SERVICE_ARCHIVES);
}
