// Recogniser of zip archives (".ZIP"): "PK" 03 04; measured by the archive's
// structure, or by the zero-run scan when the structure is incomplete.
#pragma once

#include "filetypes/FileTypeBase.h"

class CZipFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "P"; }
    int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                        int count, DWORD* clusters, int option) override;
};
