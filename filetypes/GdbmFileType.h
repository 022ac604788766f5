// Recogniser of GDBM databases (".GDBM"): one of two fixed 16-byte heads.
#pragma once

#include "filetypes/FileTypeBase.h"

class CGdbmFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\xCE"; }
};
