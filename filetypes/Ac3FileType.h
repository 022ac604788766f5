// Recogniser of AC-3 audio streams (".AC3"): the sync word 0B 77 with a
// frame-size code below 37. A stream whose frame headers follow one another
// ends with its last frame; otherwise it is scanned a cluster at a time for
// sync words and ends where they stop (on a volume of one sector per
// cluster after two clusters without one), at a frame-size code above 37,
// or at 10 MiB.
#pragma once

#include "filetypes/FileTypeBase.h"

class CStructureBytes;

class CAc3FileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\x0B"; }

    // The end of the stream read from 0 in steps of b bytes; sectorsPerCluster
    // tells how many clusters without a sync word end it.
    static ULONGLONG ScanStream(CStructureBytes& bytes, DWORD b, DWORD sectorsPerCluster);
    // The end of the last of at least two frames that follow one another
    // from 0, each sized by its header; 0 when there are fewer or the walk
    // reaches 10 MiB.
    static ULONGLONG WalkFrames(CStructureBytes& bytes);
};
