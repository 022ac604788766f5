// Recogniser of MP4 media files (".MP4"). Its header test is not written yet:
// Match declines every header, and the type keeps its place in the lists.
#pragma once

#include "filetypes/FileTypeBase.h"

class CMp4FileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
