// Recogniser of UNIX security logs (".Secure"): the mail-log keywords in the first line; measured, when
// asked and the mail sizes apply, as the run of text bytes.
#pragma once

#include "filetypes/FileTypeBase.h"

class CSecureFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    int IsApplicable(CCorvessaDoc* doc) override;
};
