// Recogniser of ASF media files (".ASF"): the header object GUID at 0; the
// size is the file size of the file properties object when that lies within
// the first 128 KB.
#pragma once

#include "filetypes/FileTypeBase.h"

class CAsfFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\x30"; }
};
