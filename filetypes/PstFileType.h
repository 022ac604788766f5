// Recogniser of personal folder files (".PST", ".OST"); measured by the file
// length its header states for the ANSI (14) and Unicode (23) formats.
#pragma once

#include "filetypes/FileTypeBase.h"

class CPstFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    const char* const* GetExtensionList() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "!"; }
};
