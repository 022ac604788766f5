// Recogniser of voice recordings (".QCP"): a RIFF header with "QLCMfmt" at 8
// and "Qcelp" at 40; the size is the RIFF size.
#pragma once

#include "filetypes/FileTypeBase.h"

class CQcpFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
