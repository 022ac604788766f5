/*
 * Reads source sectors back out of a sector image. LoadBinRanges checks the header and range table
 * and numbers the sectors of all ranges in one row, the image sectors; a read then goes from image
 * sector to range, to index slot, to block record, which ReadRecord checks and decodes. Byte reads
 * are built on sector reads, which keep the last decoded block for the next call. The range count
 * doubles as state: 0 is not loaded, negative is a failed load. The sector size is not in the
 * file, so it must be set before data is read.
 */
#include "core/BinImageReader.h"

#include "core/BlockCoder.h"

#include <algorithm>
#include <cstring>

using namespace BinImage;

namespace {

// Most slots GuessSectorSize looks at for a written block.
const ULONGLONG kGuessSlots = 64;

} // namespace

// The file is held by reference and must outlive the reader.
CBinImageReader::CBinImageReader(CBinImageFile& file, DWORD sectorSize)
    : m_file(file), m_sectorSize(sectorSize)
{
}

void CBinImageReader::SetSectorSize(DWORD sectorSize)
{
    m_sectorSize = sectorSize;
    // The held block was sized and checked with the old sector size.
    m_blockValid = false;
}

bool CBinImageReader::Fail(BinReadFailure failure)
{
    // Returning false lets callers write the reason and the result in one statement. A successful
    // read does not clear the reason, so it means something only after a failure.
    m_failure = failure;
    return false;
}

// A bad magic leaves m_isBinImage false, while a good magic with an unusable range table returns 0
// with it true, so the two cases can be told apart.
ULONGLONG CBinImageReader::ReadBinHeader()
{
    m_isBinImage = false;
    m_rangeCount = 0;
    m_ranges.clear();
    m_totalSectors = 0;
    m_blockValid = false;
    BYTE magic[kMagicFieldSize];
    if (!m_file.ReadAt(0, magic, sizeof magic)
        || (memcmp(magic, kMagicV1, kMagicLength) != 0 && memcmp(magic, kMagicV2, kMagicLength) != 0)
        || magic[kMagicLength] != 0) {
        Fail(BinReadFailure::NotImage);
        return 0;
    }
    m_isBinImage = true;
    return LoadBinRanges() ? m_totalSectors : 0;
}

BOOL CBinImageReader::LoadBinRanges()
{
    // Stays -1 on every early return, so later reads report NotLoaded instead of parsing the table
    // again. The new tables are built in locals and moved into the members only once all checks
    // have passed.
    m_rangeCount = -1;
    m_ranges.clear();
    m_rangeStart.clear();
    m_rangeSlot.clear();
    m_totalSectors = 0;
    m_indexEnd = 0;
    m_blockValid = false;

    BYTE fixed[kRangesOffset];
    if (!m_file.ReadAt(0, fixed, sizeof fixed))
        return Fail(BinReadFailure::ShortHeader);
    const BYTE version = fixed[kVersionOffset];
    const DWORD sectorsPerBlock = GetLe32(fixed + kSectorsPerBlockOffset);
    const DWORD count = GetLe32(fixed + kRangeCountOffset);
    // A sector has at least one byte, so B alone cannot exceed the byte limit. The real product is
    // checked when blocks are read, as the sector size may not be known yet.
    if (sectorsPerBlock == 0 || sectorsPerBlock > kMaxBlockBytes)
        return Fail(BinReadFailure::BadBlockSize);
    if (count == 0 || count > kMaxRanges)
        return Fail(BinReadFailure::NoRanges);
    const ULONGLONG length = m_file.GetLength();
    const ULONGLONG indexOffset = IndexOffset(count);
    if (indexOffset > length)
        return Fail(BinReadFailure::ShortHeader);

    std::vector<BYTE> table((size_t)(kRangeSize * count));
    if (!m_file.ReadAt(kRangesOffset, table.data(), table.size()))
        return Fail(BinReadFailure::ShortHeader);
    std::vector<CBinRange> ranges(count);
    std::vector<ULONGLONG> starts(count);
    std::vector<ULONGLONG> firstSlots(count);
    ULONGLONG total = 0;
    ULONGLONG slots = 0;
    for (DWORD r = 0; r < count; ++r) {
        CBinRange& range = ranges[r];
        range.first = GetLe64(&table[kRangeSize * r]);
        range.last = GetLe64(&table[kRangeSize * r + 8]);
        if (range.first > range.last)
            return Fail(BinReadFailure::BadRange);
        // The range 0 to 2^64 - 1 wraps to length 0, which is why 0 is refused here.
        const ULONGLONG sectors = range.Length();
        if (sectors == 0 || sectors > ~0ull - total)
            return Fail(BinReadFailure::TooManySectors);
        // With B = 64, ranges 100-199 and 500-509 get starts 0 and 100 and first slots 0 and 2,
        // for 110 sectors and 3 slots in total. A range always begins a new block, even when the
        // one before ended in a short block.
        starts[r] = total;
        firstSlots[r] = slots;
        total += sectors;
        slots += RangeBlockCount(range.first, range.last, sectorsPerBlock);
    }
    // The index the writer zeroed must be there in full.
    if (slots > (length - indexOffset) / kSlotSize)
        return Fail(BinReadFailure::ShortHeader);

    m_version = version;
    m_sectorsPerBlock = sectorsPerBlock;
    m_ranges = std::move(ranges);
    m_rangeStart = std::move(starts);
    m_rangeSlot = std::move(firstSlots);
    m_totalSectors = total;
    m_indexEnd = indexOffset + slots * kSlotSize;
    m_rangeCount = count;
    m_failure = BinReadFailure::None;
    return TRUE;
}

bool CBinImageReader::FindRange(ULONGLONG x, size_t& range) const
{
    if (m_rangeCount <= 0 || x >= m_totalSectors)
        return false;
    // The starts ascend strictly from 0 because no range is empty, so the first start above x is
    // never the first element, and the range before it holds x.
    auto it = std::upper_bound(m_rangeStart.begin(), m_rangeStart.end(), x);
    range = (size_t)(it - m_rangeStart.begin()) - 1;
    return true;
}

bool CBinImageReader::ImageToSource(ULONGLONG x, ULONGLONG& source, DWORD* range) const
{
    size_t r;
    if (!FindRange(x, r))
        return false;
    source = m_ranges[r].first + (x - m_rangeStart[r]);
    if (range)
        *range = (DWORD)r;
    return true;
}

LONGLONG CBinImageReader::FindBinBlockSlot(ULONGLONG x) const
{
    size_t r;
    if (!FindRange(x, r))
        return -1;
    return (LONGLONG)(m_rangeSlot[r] + (x - m_rangeStart[r]) / m_sectorsPerBlock);
}

// Returns 0 both for a block that was not written and for a slot that cannot be read; ReadRecord
// reports either as EmptySlot.
ULONGLONG CBinImageReader::ReadBinSlotOffset(LONGLONG slot)
{
    if (slot < 0 || m_rangeCount <= 0)
        return 0;
    const ULONGLONG at = IndexOffset(m_ranges.size()) + kSlotSize * (ULONGLONG)slot;
    if (at + kSlotSize > m_indexEnd)
        return 0;
    BYTE field[kSlotSize];
    if (!m_file.ReadAt(at, field, sizeof field))
        return 0;
    return GetLe64(field);
}

// Reads the record of the block that starts at image sector x of range r
// into buffer (B x sector size bytes); sectors gets the block's length.
bool CBinImageReader::ReadRecord(ULONGLONG x, size_t r, BYTE* buffer, DWORD& sectors)
{
    const CBinRange& range = m_ranges[r];
    const ULONGLONG offsetInRange = x - m_rangeStart[r];
    if (offsetInRange % m_sectorsPerBlock != 0)
        return Fail(BinReadFailure::NotBlockStart);
    const ULONGLONG first = range.first + offsetInRange;
    // The last block of a range may be short: 100 sectors with B = 64 give blocks of 64 and 36.
    const DWORD count = (DWORD)std::min<ULONGLONG>(m_sectorsPerBlock, range.Length() - offsetInRange);
    const size_t blockBytes = (size_t)count * m_sectorSize;

    const ULONGLONG offset = ReadBinSlotOffset((LONGLONG)(m_rangeSlot[r] + offsetInRange / m_sectorsPerBlock));
    if (offset == 0)
        return Fail(BinReadFailure::EmptySlot);
    const ULONGLONG length = m_file.GetLength();
    if (offset < m_indexEnd || offset > length)
        return Fail(BinReadFailure::BadSlot);
    BYTE head[kRecordHeaderSize];
    if (length - offset < kRecordHeaderSize || !m_file.ReadAt(offset, head, sizeof head))
        return Fail(BinReadFailure::ShortRecord);
    // The record repeats its source sectors, end exclusive. Comparing them with the range table
    // catches a slot that points at another block's record.
    const ULONGLONG recordFirst = GetLe64(head);
    const ULONGLONG recordEnd = GetLe64(head + 8);
    if (recordFirst != first || recordEnd < recordFirst || recordEnd - recordFirst != count)
        return Fail(BinReadFailure::WrongSectors);
    const DWORD codedFlag = GetLe32(head + 16);
    const DWORD dataLength = GetLe32(head + 20);
    if (codedFlag > 1)
        return Fail(BinReadFailure::BadCodedFlag);
    if (dataLength > length - offset - kRecordHeaderSize)
        return Fail(BinReadFailure::ShortRecord);

    if (codedFlag == 0) {
        if (dataLength != blockBytes)
            return Fail(BinReadFailure::BadLength);
        if (!m_file.ReadAt(offset + kRecordHeaderSize, buffer, blockBytes))
            return Fail(BinReadFailure::ShortRecord);
    } else {
        // The version matters only for coded blocks, so plain blocks are read whatever it says.
        if (m_version != 1 && m_version != 2)
            return Fail(BinReadFailure::UnknownVersion);
        // A coded block holds its table and a stream of at most 16 bits a byte.
        const size_t header = m_version == 1 ? CBinBlockCoder::kHeaderSizeV1 : CBinBlockCoder::kHeaderSize;
        if (blockBytes > CBinBlockCoder::kMaxPlainLength || dataLength > header + 2 * blockBytes + 1)
            return Fail(BinReadFailure::BadLength);
        m_work.resize(dataLength);
        if (!m_file.ReadAt(offset + kRecordHeaderSize, m_work.data(), dataLength))
            return Fail(BinReadFailure::ShortRecord);
        CBinBlockCoder coder;
        std::vector<BYTE> plain;
        const bool decoded = m_version == 1 ? coder.DecodeV1(m_work.data(), dataLength, plain)
                                            : coder.Decode(m_work.data(), dataLength, plain);
        if (!decoded)
            return Fail(BinReadFailure::DecodeFailed);
        if (plain.size() != blockBytes)
            return Fail(BinReadFailure::BadLength);
        memcpy(buffer, plain.data(), blockBytes);
    }
    sectors = count;
    return true;
}

// Reads one whole block without using the held one. x must be the first image sector of a block
// and k must equal B; buffer needs room for B sectors even when the block is short, since the rest
// is zeroed.
BOOL CBinImageReader::ReadBinBlock(BYTE* buffer, ULONGLONG x, DWORD k, DWORD* sectors)
{
    if (sectors)
        *sectors = 0;
    if (m_rangeCount == 0 && !LoadBinRanges())
        return FALSE;
    if (m_rangeCount < 0)
        return Fail(BinReadFailure::NotLoaded);
    if (m_sectorSize == 0 || (ULONGLONG)m_sectorSize * m_sectorsPerBlock > kMaxBlockBytes)
        return Fail(BinReadFailure::BadBlockSize);
    if (k != m_sectorsPerBlock)
        return Fail(BinReadFailure::NotBlockStart);
    size_t r;
    if (!FindRange(x, r))
        return Fail(BinReadFailure::OutsideImage);
    DWORD count = 0;
    if (!ReadRecord(x, r, buffer, count))
        return FALSE;
    const size_t done = (size_t)count * m_sectorSize;
    memset(buffer + done, 0, (size_t)m_sectorsPerBlock * m_sectorSize - done);
    if (sectors)
        *sectors = count;
    return TRUE;
}

// All or nothing: bytes is the full size on success, and on failure it is 0 and the buffer is
// zeroed, including sectors already copied.
BOOL CBinImageReader::ReadBinSectors(BYTE* buffer, ULONGLONG x, DWORD n, ULONGLONG& bytes)
{
    bytes = 0;
    const size_t wanted = (size_t)n * m_sectorSize;
    auto failed = [&]() {
        if (wanted)
            memset(buffer, 0, wanted);
        return FALSE;
    };
    if (m_rangeCount == 0 && !LoadBinRanges())
        return failed();
    if (m_rangeCount < 0) {
        Fail(BinReadFailure::NotLoaded);
        return failed();
    }
    if (m_sectorSize == 0 || (ULONGLONG)m_sectorSize * m_sectorsPerBlock > kMaxBlockBytes) {
        Fail(BinReadFailure::BadBlockSize);
        return failed();
    }
    if (x > m_totalSectors || n > m_totalSectors - x) {
        Fail(BinReadFailure::OutsideImage);
        return failed();
    }
    m_block.resize((size_t)m_sectorsPerBlock * m_sectorSize);

    // Every pass copies at least one sector, so the walk ends after n passes.
    ULONGLONG at = x;
    size_t copied = 0;
    while (copied < wanted) {
        size_t r;
        if (!FindRange(at, r)) {
            Fail(BinReadFailure::OutsideImage);
            return failed();
        }
        // Blocks are counted from the start of their range. With the ranges 100-199 and 500-509
        // and B = 64, reading 40 sectors from 70 takes 30 from the block at 64, which has 36, then
        // 10 from the block at 100.
        const ULONGLONG blockStart = at - (at - m_rangeStart[r]) % m_sectorsPerBlock;
        if (!m_blockValid || m_blockStart != blockStart) {
            // ReadRecord may fail after overwriting part of m_block, so the old contents must not
            // count as valid any more.
            m_blockValid = false;
            DWORD count = 0;
            if (!ReadRecord(blockStart, r, m_block.data(), count))
                return failed();
            m_blockStart = blockStart;
            m_blockSectors = count;
            m_blockValid = true;
        }
        const ULONGLONG skip = at - blockStart;
        const size_t sectors = (size_t)std::min<ULONGLONG>(m_blockSectors - skip, (wanted - copied) / m_sectorSize);
        memcpy(buffer + copied, m_block.data() + skip * m_sectorSize, sectors * m_sectorSize);
        copied += sectors * m_sectorSize;
        at += sectors;
    }
    bytes = wanted;
    return TRUE;
}

BOOL CBinImageReader::ReadBinBytes(BYTE* buffer, ULONGLONG offset, size_t length)
{
    ULONGLONG bytes = 0;
    if (length == 0)
        return TRUE;
    const ULONGLONG ss = m_sectorSize;
    if (ss == 0 || offset > ~0ull - length) {
        memset(buffer, 0, length);
        return Fail(BinReadFailure::OutsideImage);
    }
    const ULONGLONG first = offset / ss;
    // Rounds up to whole sectors: with 512-byte sectors, 1000 bytes at 700 need sectors 1 to 3,
    // and the copy below starts 188 bytes into them.
    const ULONGLONG end = (offset + length + ss - 1) / ss;
    if (end - first > 0xFFFFFFFFull) {
        memset(buffer, 0, length);
        return Fail(BinReadFailure::OutsideImage);
    }
    const DWORD count = (DWORD)(end - first);
    if (offset % ss == 0 && length % ss == 0)
        return ReadBinSectors(buffer, first, count, bytes);
    m_span.resize((size_t)count * ss);
    if (!ReadBinSectors(m_span.data(), first, count, bytes)) {
        memset(buffer, 0, length);
        return FALSE;
    }
    memcpy(buffer, m_span.data() + offset % ss, length);
    return TRUE;
}

// Divides the plain size of the first written block by its sector count, for example 32768 / 64 =
// 512. If that record makes no sense the answer is 0; later slots are not tried. The result is
// only returned, and SetSectorSize has to apply it.
DWORD CBinImageReader::GuessSectorSize()
{
    if (m_rangeCount <= 0)
        return 0;
    const ULONGLONG slots = (m_indexEnd - IndexOffset(m_ranges.size())) / kSlotSize;
    const ULONGLONG length = m_file.GetLength();
    for (ULONGLONG slot = 0; slot < std::min(slots, kGuessSlots); ++slot) {
        const ULONGLONG offset = ReadBinSlotOffset((LONGLONG)slot);
        if (offset == 0)
            continue;
        BYTE head[kRecordHeaderSize + 2];
        if (offset < m_indexEnd || offset > length || length - offset < sizeof head
            || !m_file.ReadAt(offset, head, sizeof head))
            return 0;
        // An end below the first sector wraps to a huge count, which the next check refuses.
        const ULONGLONG sectors = GetLe64(head + 8) - GetLe64(head);
        if (sectors == 0 || sectors > m_sectorsPerBlock)
            return 0;
        // Plain: the data length; coded: the plain length at the head of the data.
        const ULONGLONG plainLength = GetLe32(head + 16) == 0 ? GetLe32(head + 20) : GetLe16(head + kRecordHeaderSize);
        if (plainLength == 0 || plainLength % sectors != 0)
            return 0;
        return (DWORD)(plainLength / sectors);
    }
    return 0;
}
