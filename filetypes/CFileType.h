// Recogniser of C source texts (".C"): text whose first 502 bytes hold one
// of the usual preprocessor words or standard header names. The default size
// applies.
#pragma once

#include "filetypes/FileTypeBase.h"

class CCFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    const char* const* GetExtensionList() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                        int count, DWORD* clusters, int option) override;
};
