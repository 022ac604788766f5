// Recogniser of Outlook Express 5/6 stores (".DBX"); measured by the length
// in the store header, and named from the folder name the store keeps.
#pragma once

#include "filetypes/FileTypeBase.h"

class CDbxFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\xCF"; }
    int IsApplicable(CCorvessaDoc* doc) override;
};
