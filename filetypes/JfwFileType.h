// Recogniser of OLE2 Japanese word-processor documents (".JFW"): a
// directory with the summary stream, and neither the line-mark nor the index stream.
#pragma once

#include "filetypes/FileTypeBase.h"

class CJfwFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\xD0"; }
};
