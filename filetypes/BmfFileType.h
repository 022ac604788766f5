// Recogniser of dot-terminated message files (".BMF"): a mail header and, in
// the data, a line holding a single dot.
#pragma once

#include "filetypes/FileTypeBase.h"

class CBmfFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "RSFDXC>"; }
};
