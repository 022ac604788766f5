// Recogniser of Ogg streams (".OGG"): a page "OggS" at 0 and the next at 58,
// where the first page of a Vorbis stream ends. The length is taken as 6 MB.
#pragma once

#include "filetypes/FileTypeBase.h"

class COggFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "O"; }
    // The size Match gives is the type's fixed size, not a measure.
    int HasFixedSize() override { return 1; }
};
