// Recogniser of camera RAW pictures of the CR2 kind: "II*" or "MM*" and "CR"
// 02 at offset 8; the length from the camera metadata, 15 MB when none is
// found.
#pragma once

#include "filetypes/FileTypeBase.h"

class CCr2FileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
        DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "IM"; }
    // The size Match gives is the type's fixed size, not a measure.
    int HasFixedSize() override { return 1; }
};
