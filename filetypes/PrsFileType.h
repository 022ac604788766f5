// Recogniser of ".Prs" files: the u32 value 1 at 0 and at 122. Measured with
// the mail types: the size is 102,400 and the name the text at 284. In no
// list: the sector tools ask it directly.
#pragma once

#include "filetypes/FileTypeBase.h"

class CPrsFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    // The size Match gives is the type's fixed size, not a measure.
    int HasFixedSize() override { return 1; }
    int IsApplicable(CCorvessaDoc* doc) override;
};
