// Recogniser of OLE2 compound documents (".BIFF"): the walker whose probe
// result the Office members after it read. It matches itself only when the
// header's FAT count is impossible.
#pragma once

#include "filetypes/FileTypeBase.h"

class CBiffFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\xD0"; }
    int IsApplicable(CCorvessaDoc* doc) override;
};
