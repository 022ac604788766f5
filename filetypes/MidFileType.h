// Recogniser of standard MIDI files (".MID"): the header chunk "MThd" of
// length 6 and the first track chunk "MTrk" behind it; size 0.
#pragma once

#include "filetypes/FileTypeBase.h"

class CMidFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "M"; }
};
