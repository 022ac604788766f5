// Recogniser of Macintosh PICT pictures (".PCT"): "PICT" followed by 28 zero
// bytes; size 0. The version 2 check of the picture behind a 512-byte
// preamble is kept for callers that ask for it.
#pragma once

#include "filetypes/FileTypeBase.h"

class CPctFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "P"; }

    // 512 bytes that are all zero.
    static bool IsZeroBlock(const BYTE* buffer);
    // 1, with size 0, when the sector at offset 512 holds the version 2
    // opcode and the header opcode (00 11 02 FF 0C 00) at its bytes 10..15.
    int CheckPictVersion2(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, DWORD* size);
};
