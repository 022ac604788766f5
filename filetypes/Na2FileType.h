// Recogniser of address books of the second binary layout (".NA2"); measured
// by the length at offset 6 (14,344 when 0), at most 5,242,880 bytes.
#pragma once

#include "filetypes/FileTypeBase.h"

class CNa2FileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return std::string_view("\0", 1); }
    int IsApplicable(CCorvessaDoc* doc) override;
};
