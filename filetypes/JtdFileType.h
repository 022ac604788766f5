// Recogniser of OLE2 Japanese word-processor documents (".JTD"): a
// directory with the summary and line-mark streams, and no index stream.
#pragma once

#include "filetypes/FileTypeBase.h"

class CJtdFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    const char* const* GetExtensionList() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\xD0"; }
};
