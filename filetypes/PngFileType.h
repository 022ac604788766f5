// Recogniser of PNG pictures (".PNG"): the signature and the IHDR chunk.
// With picture sizes measured, the length runs to the IEND chunk, searched
// sector by sector up to 20 MiB; a second PNG signature at a sector start
// before it withdraws the match. Without IEND the length is estimated from
// the picture's measures.
#pragma once

#include "filetypes/FileTypeBase.h"

class CPngFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\x89"; }
    int IsApplicable(CCorvessaDoc* doc) override;

    // Over a buffer of two sectors: the offset behind the IEND chunk when
    // it starts in the first half; 0 when (unless first) the buffer starts
    // with another PNG; -1 when the marker is not there.
    static int FindIend(const BYTE* buffer, int length, bool first);
    // The length guessed from the IHDR chunk; 0 when it passes 32 bits.
    static DWORD EstimateSize(const BYTE* header);
};
