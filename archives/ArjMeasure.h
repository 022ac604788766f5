// The carving scan's ARJ length finder: walks an archive's headers (each
// checked by its CRC-32) and member data to the end-of-archive header.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <string>

class CEntryReader;

// The first two bytes, little-endian, are 0xEA60.
bool IsArjHeaderId(const BYTE* bytes);

// Reads count bytes at offset of some source; the bytes read.
class IArjByteSource {
public:
    virtual ~IArjByteSource() = default;
    virtual size_t ReadAt(ULONGLONG offset, void* buffer, size_t count) = 0;
};

class CArjHeader {
public:
    enum Result { READ_OK, READ_END, READ_FAILED };

    // One header at position, which moves past it (and past its extended
    // headers); READ_END for the end-of-archive header, whose 4 bytes are
    // passed too.
    Result Read(IArjByteSource& source, ULONGLONG& position);

    WORD m_headerId = 0;
    WORD m_basicSize = 0;
    BYTE m_firstHeaderSize = 0;
    BYTE m_version = 0;
    BYTE m_minVersion = 0;
    BYTE m_hostOs = 0;
    BYTE m_flags = 0;
    BYTE m_method = 0;
    BYTE m_fileType = 0;
    DWORD m_dateTime = 0;
    DWORD m_compressedSize = 0;
    DWORD m_originalSize = 0;
    DWORD m_fileCrc = 0;
    WORD m_fileSpecPosition = 0;
    WORD m_accessMode = 0;
    WORD m_hostData = 0;
    std::string m_basic;
    std::string m_name;
    std::string m_comment;
};

constexpr WORD kArjHeaderId = 0xEA60;
constexpr WORD kArjMaxBasicSize = 2600;

// The archive from the source's offset 0: true with its length (just past
// the end-of-archive header) and the main header's name (nameSize with the
// NUL). A main header that fails gives false and the position reached.
bool MeasureArjSource(IArjByteSource& source, ULONGLONG* length, char* name, size_t nameSize);
bool MeasureArjArchive(CEntryReader* reader, ULONGLONG* length, char* name, size_t nameSize = 100);
