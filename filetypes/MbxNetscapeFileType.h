// Recogniser of Netscape and Thunderbird mailboxes (".MBX(Netscape)");
// measured as the messages that follow one another from the start.
#pragma once

#include "filetypes/FileTypeBase.h"

class CMbxNetscapeFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    const char* const* GetExtensionList() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "F\r\n"; }
    int IsApplicable(CCorvessaDoc* doc) override;
};
