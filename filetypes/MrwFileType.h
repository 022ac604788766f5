// Recogniser of camera RAW pictures of the MRW kind: "MRM" at 1 and "PRD" at
// 9; the length from the header block and the sensor size, the date from the
// header.
#pragma once

#include "filetypes/FileTypeBase.h"

class CMrwFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
        DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "M"; }
    int GetLeadingOffset() override { return 1; }
    // The size Match gives is the type's fixed size, not a measure.
    int HasFixedSize() override { return 1; }
    int GetDate(SYSTEMTIME* out) override;
};
