// Recogniser of blocks of block numbers on UNIX volumes (".BLOCKADDRESS"):
// the header's values are distinct valid block numbers. It also classifies
// the block as a single-, double- or triple-indirect block for the three
// recognisers that follow it.
#pragma once

#include "filetypes/FileTypeBase.h"

// 0 none, 1 single-indirect, 2 double-indirect, 3 triple-indirect block;
// written by every CBlockAddressFileType::Match.
extern int BlockListClass;

class CBlockAddressFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    // Each of the first count (at most 128) values lies within the volume's
    // valid block numbers and differs from every value before it.
    bool AreDistinctBlockNumbers(const BYTE* values, int count) const;

private:
    DWORD Value(const BYTE* p) const;

    DWORD m_byteOrder = 0;
    DWORD m_lowestBlock = 0;
    DWORD m_highestBlock = 0;
};
