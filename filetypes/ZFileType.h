// Recogniser of LZW-compressed files (".Z"): a fixed 26-byte head. The
// default size applies.
#pragma once

#include "filetypes/FileTypeBase.h"

class CZFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\x1F"; }
};

// The header begins with the 26 bytes of the ".Z" pattern.
bool IsZPatternHead(const BYTE* header);
