// Recogniser of Eudora mailboxes (".MBX(Eudora)"); measured as the messages
// that follow one another from the start.
#pragma once

#include "filetypes/FileTypeBase.h"

class CMbxEudoraFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    const char* const* GetExtensionList() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    // The separator at 0 or at 1.
    std::string_view GetLeadingBytes() override { return "Fr"; }
    int GetLeadingOffset() override { return 1; }
    int IsApplicable(CCorvessaDoc* doc) override;
};
