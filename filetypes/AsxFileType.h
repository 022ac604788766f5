// Recogniser of ASX media playlists (".ASX"): the opening tag "<asx version"
// at 0 and the closing tag within the header; the size reaches to the end of
// the closing tag.
#pragma once

#include "filetypes/FileTypeBase.h"

class CAsxFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "<"; }
};
