// Recogniser of RIFF MIDI files (".RMI"): "RIFF" followed at 8 by "RMIDdata";
// the size is the RIFF size.
#pragma once

#include "filetypes/FileTypeBase.h"

class CRmiFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "R"; }
};
