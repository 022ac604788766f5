// Recogniser of ARJ archives (".ARJ"): the ARJ header id; measured, when
// asked, by the archive readers' header walk.
#pragma once

#include "filetypes/FileTypeBase.h"

class CArjFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\x60"; }
    int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                        int count, DWORD* clusters, int option) override;
};
