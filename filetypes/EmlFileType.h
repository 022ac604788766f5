// Recogniser of single mail messages (".EML"): the header begins with a mail
// header name (compared case-sensitively); size unknown.
#pragma once

#include "filetypes/FileTypeBase.h"

class CEmlFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "RSFDXC>"; }
};
