// Recogniser of mobile-application packages (".AWP"): "Android" and a zero
// byte at the start.
#pragma once

#include "filetypes/FileTypeBase.h"

class CAwpFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "A"; }
};
