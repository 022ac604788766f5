// Recogniser of Korean word-processor documents of versions 97 to 3.0
// (".HWP (97 ~ 3.0)"): "HWP Document File"; measured, when asked and the
// Office sizes apply, by the document-text walk (the default size when no
// walk is registered).
#pragma once

#include "filetypes/FileTypeBase.h"

class CHwpFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    const char* const* GetExtensionList() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "H"; }
    int IsApplicable(CCorvessaDoc* doc) override;
    int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                        int count, DWORD* clusters, int option) override;
};
