// Recogniser of OLE2 Japanese word-processor documents (".OA3"): a first
// directory sector naming a ".DOC" and a ".FMT" stream.
#pragma once

#include "filetypes/FileTypeBase.h"

class COa3FileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    const char* const* GetExtensionList() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\xD0"; }
};
