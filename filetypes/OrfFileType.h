// Recogniser of camera RAW pictures of the ORF kind: a TIFF header whose
// maker is OLYMPUS; the size from the raw image's dimensions.
#pragma once

#include "filetypes/FileTypeBase.h"

class COrfFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
        DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "IM"; }
    // The size Match gives is the type's fixed size, not a measure.
    int HasFixedSize() override { return 1; }
    int GetDate(SYSTEMTIME* out) override;
};
