// Recogniser of LHA archives (".LZH"): a member header at the start, or a
// method id further into the first sector (a self-extractor's archive),
// measured by the archive library's LHA walk.
#pragma once

#include "filetypes/FileTypeBase.h"

class CLzhFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetSignaturePair() override;
    int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                        int count, DWORD* clusters, int option) override;
};

// True when header (a sector) starts an LHA member header (start 0) or
// holds one of the method ids from offset 3 on (start at the id).
bool FindLhaHeader(CCorvessaDoc* doc, const BYTE* header, DWORD* start);

// One of the method ids "-lh0-" to "-lh5-", "-lzs-", "-lz5-" and "-lz4-" in
// the 5 bytes.
bool IsLhaMethodId(const BYTE* id);
// A method id at offset 2 of header, and a level byte (offset 20) of 0, 1
// or 2 or a first byte of 0x1A.
bool IsLhaHeaderStart(const BYTE* header);
