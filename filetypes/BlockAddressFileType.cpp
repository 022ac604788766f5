/*
 * Recognises a block that holds a list of block numbers by testing whether its values are distinct
 * and lie within the volume. Match first loads the byte order and limits that the helpers use,
 * then follows the first number to see how deep the lists go, leaving the level in BlockListClass.
 */
#include "filetypes/BlockAddressFileType.h"

#include "core/ByteSwap.h"
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"

#include <memory>
#include <new>

int BlockListClass = 0;

namespace {
const int kMaxValues = 128;
}

const char* CBlockAddressFileType::GetExtension()
{
    return ".BLOCKADDRESS";
}

DWORD CBlockAddressFileType::Value(const BYTE* p) const
{
    DWORD v = (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
    return (m_byteOrder & 1) ? ByteSwap32(v) : v;
}

// One repeated or out-of-range value rejects the whole list; a count of 0 passes.
bool CBlockAddressFileType::AreDistinctBlockNumbers(const BYTE* values, int count) const
{
    if (!values || count < 0 || count > kMaxValues)
        return false;
    DWORD seen[kMaxValues];
    for (int i = 0; i < count; ++i) {
        DWORD v = Value(values + 4 * i);
        if (v < m_lowestBlock || v > m_highestBlock)
            return false;
        for (int j = 0; j < i; ++j)
            if (seen[j] == v)
                return false;
        seen[i] = v;
    }
    return true;
}

int CBlockAddressFileType::Match(CCorvessaDoc* doc, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size,
                                 int, char*)
{
    BlockListClass = 0;
    if (!header || !size)
        return 0;
    *size = 0;
    if (!doc || !doc->m_volume)
        return 0;
    CDiskVolume* volume = doc->m_volume;
    m_byteOrder = volume->m_unixByteOrder;
    m_lowestBlock = volume->m_unixFirstBlock;
    m_highestBlock = volume->GetLastClusterNumber();
    const DWORD s = volume->m_sectorSize;
    // 128 values of 4 bytes need 512 bytes in the sector buffer.
    if (s < 4 * kMaxValues)
        return 0;
    DWORD v = Value(header);
    if (v < m_lowestBlock || v > m_highestBlock)
        return 0;
    std::unique_ptr<BYTE[]> sector(new (std::nothrow) BYTE[s]);
    if (!sector || volume->ReadClusterSectors(sector.get(), v, 1) != 1)
        return 0;
    if (AreDistinctBlockNumbers(sector.get(), kMaxValues)) {
        BlockListClass = 2;
        // Taken out first because the next read overwrites the buffer; the list test has already
        // shown it to be in range.
        DWORD w = Value(sector.get());
        if (volume->ReadClusterSectors(sector.get(), w, 1) == 1 && AreDistinctBlockNumbers(sector.get(), kMaxValues))
            BlockListClass = 3;
        return 1;
    }
    // The block pointed to is no list itself, so the header's first 128 bytes decide.
    if (AreDistinctBlockNumbers(header, 32)) {
        BlockListClass = 1;
        return 1;
    }
    return 0;
}
