// Recogniser of dBASE tables (".DBF"): the dBASE header alone, size unknown.
#pragma once

#include "filetypes/FileTypeBase.h"

class CDbfFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\x03\x30"; }
};
