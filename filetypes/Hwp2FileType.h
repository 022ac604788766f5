// Recogniser of OLE2 Korean word-processor documents (".HWP2").
// It matches when the OLE2 walk asked before it in the same detection found
// its kind.
#pragma once

#include "filetypes/FileTypeBase.h"

class CHwp2FileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    const char* const* GetExtensionList() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\xD0"; }
    int IsApplicable(CCorvessaDoc* doc) override;
};
