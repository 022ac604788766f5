// Recogniser of Windows Address Books (".WAB"); measured by the address-book
// reader, at most 5,242,880 bytes.
#pragma once

#include "filetypes/FileTypeBase.h"

class CWabFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return std::string_view("\x9C\0", 2); }
    int IsApplicable(CCorvessaDoc* doc) override;
};
