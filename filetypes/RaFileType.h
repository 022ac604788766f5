// Recogniser of streaming audio files (".RA"): ".ra" and the byte 0xFD at 0;
// size 0.
#pragma once

#include "filetypes/FileTypeBase.h"

class CRaFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "."; }
};
