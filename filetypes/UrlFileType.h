// Recogniser of Internet shortcuts (".URL"): "[InternetShortcut]" or
// "[DEFAULT]"; measured, when asked, as the run of text bytes.
#pragma once

#include "filetypes/FileTypeBase.h"

class CUrlFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "["; }
};
