// Recogniser of camera RAW pictures of the CIFF kind: "II" or "MM" and
// "HEAPCCDR" at 6; 15 MB.
#pragma once

#include "filetypes/FileTypeBase.h"

class CCrwFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
        DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "IM"; }
    // The size Match gives is the type's fixed size, not a measure.
    int HasFixedSize() override { return 1; }
};
