// Recogniser of camera RAW pictures of the MOS kind: a TIFF header with the
// camera back's "PKTS" blocks; 50 MB.
#pragma once

#include "filetypes/FileTypeBase.h"

class CMosFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
        DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "IM"; }
    // The size Match gives is the type's fixed size, not a measure.
    int HasFixedSize() override { return 1; }
};
