// Recogniser of streaming media playlists (".RAM"): a streaming address on the
// first line; the size is the length of that line.
#pragma once

#include "filetypes/FileTypeBase.h"

class CRamFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override;
};
