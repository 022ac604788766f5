// Second recogniser of Korean GUL documents (".GUL2"), the one that stands in
// no list and exists for its extension texts; the compound-file storage asks
// it when it names a GUL document. Match tells whether the OLE2 probe's kind
// is GUL.
#pragma once

#include "filetypes/FileTypeBase.h"

class CGul2FileType : public CFileTypeBase {
public:
    CGul2FileType() = default;
    ~CGul2FileType() = default;
    const char* GetExtension() override;
    const char* const* GetExtensionList() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
