// Recogniser of Outlook Express 4 mailboxes (".MBX"); measured by walking
// the message markers.
#pragma once

#include "filetypes/FileTypeBase.h"

class CMbxFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "J"; }
    int IsApplicable(CCorvessaDoc* doc) override;
};
