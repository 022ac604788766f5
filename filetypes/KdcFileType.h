// Recogniser of camera RAW pictures of the KDC kind: 01 25 00 00 and the big-
// endian length at offset 4.
#pragma once

#include "filetypes/FileTypeBase.h"

class CKdcFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
        DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\x01"; }
};
