// Recogniser of Flash movies (".SWF"): "FWS" (plain) or "CWS" (compressed) at
// 0; size 0.
#pragma once

#include "filetypes/FileTypeBase.h"

class CSwfFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "FC"; }
};
