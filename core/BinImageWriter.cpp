/*
 * Lays out a sector image in a file: a header with the range table, an index with one 8-byte slot
 * per block, then the block records one behind the other. The header must be written first,
 * because it fixes where records start and which block code is used. Each block then goes through
 * coding, a slot search in the range table read back from the file, the append of its record and
 * last the filling of its slot. The append position and the last slot used carry the state from
 * one block to the next.
 */
#include "core/BinImageWriter.h"

#include <algorithm>
#include <cstring>

using namespace BinImage;

CBinImageWriter::CBinImageWriter(CBinImageFile& file, DWORD sectorSize, DWORD sectorsPerBlock,
                                 std::vector<CBinRange> ranges)
    : m_file(file), m_sectorSize(sectorSize), m_sectorsPerBlock(sectorsPerBlock),
      m_ranges(std::move(ranges))
{
}

BOOL CBinImageWriter::Fail(BinWriteFailure failure)
{
    m_failure = failure;
    return FALSE;
}

bool CBinImageWriter::SettingsUsable() const
{
    // The product is taken in 64 bits because it could wrap in 32: 65,536 sectors of 65,536 bytes
    // would give 0 and pass the limit.
    if (m_sectorSize == 0 || m_sectorsPerBlock == 0
        || (ULONGLONG)m_sectorSize * m_sectorsPerBlock > kMaxBlockBytes)
        return false;
    if (m_ranges.empty() || m_ranges.size() > kMaxRanges)
        return false;
    for (const CBinRange& range : m_ranges) {
        if (range.first > range.last)
            return false;
    }
    return true;
}

BOOL CBinImageWriter::WriteBinHeader(int version)
{
    // Cleared first and set again only after the last write, so that after a failed header the
    // block methods refuse with NoHeader.
    m_version = 0;
    if (version != 1 && version != 2)
        return Fail(BinWriteFailure::BadVersion);
    if (!SettingsUsable())
        return Fail(BinWriteFailure::BadSettings);

    std::vector<BYTE> head(IndexOffset(m_ranges.size()), 0);
    memcpy(head.data(), version == 1 ? kMagicV1 : kMagicV2, kMagicLength);
    PutLe32(&head[kSectorsPerBlockOffset], m_sectorsPerBlock);
    head[kVersionOffset] = (BYTE)version;
    PutLe32(&head[kRangeCountOffset], (DWORD)m_ranges.size());
    ULONGLONG slots = 0;
    for (size_t i = 0; i < m_ranges.size(); ++i) {
        PutLe64(&head[kRangesOffset + kRangeSize * i], m_ranges[i].first);
        PutLe64(&head[kRangesOffset + kRangeSize * i + 8], m_ranges[i].last);
        slots += RangeBlockCount(m_ranges[i].first, m_ranges[i].last, m_sectorsPerBlock);
    }
    if (!m_file.WriteAt(0, head.data(), head.size()))
        return Fail(BinWriteFailure::WriteFailed);

    // The zeroed index, then zeros up to the first record.
    const ULONGLONG indexEnd = head.size() + slots * kSlotSize;
    // Rounds up to a whole sector. One range with three slots ends its index at 37 + 16 + 24 = 77,
    // which gives 512; an end already on a multiple stays where it is.
    const ULONGLONG firstRecord = (indexEnd + m_sectorSize - 1) / m_sectorSize * m_sectorSize;
    static const BYTE kZeros[65536] = {};
    // Written in pieces of at most 64 KiB, so a long index needs no buffer of its own size. A slot
    // that stays zero marks a block that was never written.
    for (ULONGLONG at = head.size(); at < firstRecord;) {
        const size_t piece = (size_t)std::min<ULONGLONG>(firstRecord - at, sizeof kZeros);
        if (!m_file.WriteAt(at, kZeros, piece))
            return Fail(BinWriteFailure::WriteFailed);
        at += piece;
    }
    m_version = version;
    m_rangeCountOffset = kRangeCountOffset;
    m_firstRecordOffset = m_position = firstRecord;
    m_lastSlot = -1;
    m_failure = BinWriteFailure::None;
    return TRUE;
}

LONGLONG CBinImageWriter::FindBinBlockIndex(ULONGLONG rangeCountOffset, ULONGLONG firstSector,
                                            DWORD sectorCount, DWORD& rangeCount, LONGLONG afterSlot)
{
    rangeCount = 0;
    BYTE field[kRangeSize];
    if (!m_file.ReadAt(rangeCountOffset, field, 4)) {
        m_failure = BinWriteFailure::ReadFailed;
        return -1;
    }
    rangeCount = GetLe32(field);
    // The count comes from the file, so it is bounded before the tables below are sized by it.
    if (sectorCount == 0 || sectorCount > m_sectorsPerBlock || rangeCount > kMaxRanges)
        return -1;

    // Slot numbers of the first block of every range, read once.
    std::vector<CBinRange> ranges(rangeCount);
    std::vector<ULONGLONG> firstSlot(rangeCount);
    ULONGLONG slots = 0;
    for (DWORD r = 0; r < rangeCount; ++r) {
        if (!m_file.ReadAt(rangeCountOffset + 4 + kRangeSize * r, field, kRangeSize)) {
            m_failure = BinWriteFailure::ReadFailed;
            return -1;
        }
        ranges[r] = {GetLe64(field), GetLe64(field + 8)};
        if (ranges[r].first > ranges[r].last)
            return -1;
        // The index runs through the ranges in table order without gaps, so the running total is
        // the first slot of the next range.
        firstSlot[r] = slots;
        slots += RangeBlockCount(ranges[r].first, ranges[r].last, m_sectorsPerBlock);
    }
    LONGLONG fitting = -1;
    for (DWORD r = 0; r < rangeCount; ++r) {
        const CBinRange& range = ranges[r];
        if (firstSector < range.first || firstSector > range.last)
            continue;
        const ULONGLONG offset = firstSector - range.first;
        if (offset % m_sectorsPerBlock != 0)
            continue;
        // Only the last block of a range may be short. With 8 sectors per block, range 10 to 18
        // has a block of 8 at sector 10 and a block of 18 - 18 + 1 = 1 at sector 18.
        const ULONGLONG blockSectors = std::min<ULONGLONG>(m_sectorsPerBlock, range.last - firstSector + 1);
        if (blockSectors != sectorCount)
            continue;
        const LONGLONG slot = (LONGLONG)(firstSlot[r] + offset / m_sectorsPerBlock);
        // Ranges 0 to 7 and 4 to 11 with blocks of 4 both have a block at sector 4, in slots 1 and
        // 2. After slot 1 was filled, the next search for sector 4 gives slot 2.
        if (slot > afterSlot)
            return slot;
        if (fitting < 0)
            fitting = slot;
    }
    return fitting;
}

BOOL CBinImageWriter::WriteBinBlock(const BYTE* data, ULONGLONG& bytesDone, ULONGLONG firstSector,
                                    DWORD sectorCount)
{
    bytesDone = 0;
    if (m_version == 0)
        return Fail(BinWriteFailure::NoHeader);
    // data must hold this many bytes even for a block that is refused later, since coding comes
    // before the slot search.
    const size_t plainLength = (size_t)sectorCount * m_sectorSize;
    const bool coded = m_version == 1 ? m_coder.EncodeV1(data, plainLength, m_coded)
                                      : m_coder.Encode(data, plainLength, m_coded);
    BOOL written = WriteCodedBinBlock(data, coded ? &m_coded : nullptr, bytesDone, firstSector, sectorCount);
    m_coded.clear();
    return written;
}

BOOL CBinImageWriter::WriteCodedBinBlock(const BYTE* data, const std::vector<BYTE>* coded, ULONGLONG& bytesDone,
                                         ULONGLONG firstSector, DWORD sectorCount)
{
    bytesDone = 0;
    if (m_version == 0)
        return Fail(BinWriteFailure::NoHeader);
    DWORD rangeCount = 0;
    const LONGLONG slot = FindBinBlockIndex(m_rangeCountOffset, firstSector, sectorCount, rangeCount,
                                            m_lastSlot);
    if (slot < 0)
        return Fail(m_failure == BinWriteFailure::ReadFailed ? BinWriteFailure::ReadFailed
                                                             : BinWriteFailure::NoSlot);

    const size_t plainLength = (size_t)sectorCount * m_sectorSize;
    const BYTE* body = coded ? coded->data() : data;
    const size_t bodyLength = coded ? coded->size() : plainLength;

    // The buffer is a member so that its storage is reused from block to block.
    m_record.resize(kRecordHeaderSize + bodyLength);
    PutLe64(&m_record[0], firstSector);
    PutLe64(&m_record[8], firstSector + sectorCount);
    PutLe32(&m_record[16], coded ? 1 : 0);
    PutLe32(&m_record[20], (DWORD)bodyLength);
    memcpy(&m_record[kRecordHeaderSize], body, bodyLength);

    // The record first, so that a slot never points at a record cut short.
    BYTE offset[kSlotSize];
    PutLe64(offset, m_position);
    if (!m_file.WriteAt(m_position, m_record.data(), m_record.size())
        || !m_file.WriteAt(IndexOffset(rangeCount) + kSlotSize * (ULONGLONG)slot, offset, kSlotSize))
        return Fail(BinWriteFailure::WriteFailed);

    // Position and last slot move only after both writes succeeded, so a block tried again after a
    // failure starts at the same offset and overwrites what was left there.
    m_position += m_record.size();
    m_lastSlot = slot;
    ++(coded ? m_codedBlocks : m_plainBlocks);
    bytesDone = plainLength;
    return TRUE;
}
