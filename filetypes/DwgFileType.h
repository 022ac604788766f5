// Recogniser of DWG drawings (".DWG"): the header of release 2.x or an
// "AC10" version text; measured by the drawing's structure when asked.
#pragma once

#include "filetypes/FileTypeBase.h"

class CDwgFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return std::string_view("\0A", 2); }
    int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                        int count, DWORD* clusters, int option) override;
};
