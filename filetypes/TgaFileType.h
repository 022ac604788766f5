// TGA pictures (".TGA"): the scan never takes them (a TGA head has no
// signature), so Match refuses; Measure walks a picture known to be one.
#pragma once

#include "filetypes/FileTypeBase.h"

class CTgaFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    int IsApplicable(CCorvessaDoc* doc) override;

    // Reads the header and every row of the content; size receives the bytes
    // counted. 1 when the header and dimensions were accepted.
    int Measure(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, DWORD* size);
};
