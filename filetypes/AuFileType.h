// Recogniser of AU sound (".AU"): ".snd" and a zero byte at 0; the size is the
// big-endian data size at 8 + 1,024. In no list: the sector tools ask it
// directly.
#pragma once

#include "filetypes/FileTypeBase.h"

class CAuFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
