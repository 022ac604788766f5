// Recogniser of Rich Text Format documents (".RTF"): "{\rtf1". The default
// size applies.
#pragma once

#include "filetypes/FileTypeBase.h"

class CRtfFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "{"; }
    int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                        int count, DWORD* clusters, int option) override;
};
