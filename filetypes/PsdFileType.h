// Recogniser of Photoshop documents (".PSD"): "8BPS" and a zero byte; the
// length comes from the Photoshop reader of the picture measures.
#pragma once

#include "filetypes/FileTypeBase.h"

class CPsdFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "8"; }
    int IsApplicable(CCorvessaDoc* doc) override;
};
