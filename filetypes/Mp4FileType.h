// Recogniser of MP4 media files (".MP4"): an "ftyp" box within the first 492
// bytes whose major brand is also its first compatible brand; size 0.
#pragma once

#include "filetypes/FileTypeBase.h"

class CMp4FileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetSignaturePair() override;
};
