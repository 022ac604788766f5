/*
 * Finds how far a candidate's data reaches by reading its content. A measure that may get no
 * reader opens a local one with OpenEntryAt and ends with CloseIfOwn, so a caller's reader stays
 * open. The cluster walk, the zero-padding search and the text run each go forward until the data
 * seems to end. ClampLastCluster and CountMeasuredClusters then turn a length in bytes into
 * clusters. When the walk cannot judge the clusters, it keeps them.
 */
#include "filetypes/FileTypeMeasures.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "filetypes/FileTypeRegistry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {
const ULONGLONG kMaxTextRun = 1048576;
const size_t kZeroScanPiece = 32768;
const size_t kStatsChunk = 4096;

ULONGLONG SectorOf(DWORD low, DWORD high)
{
    return ((ULONGLONG)high << 32) | low;
}

bool AllZero(const BYTE* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

// Bytes of chunk i of a size cut in chunks of c bytes; count is the number of
// chunks handed to the walk.
ULONGLONG ChunkLength(ULONGLONG size, ULONGLONG c, ULONGLONG i, ULONGLONG count)
{
    // Only the last chunk of a complete walk is short: 10,000 bytes in chunks of 4,096 make 3, and
    // chunk 2 has 1,808 bytes. If count differs from that total, full chunks are answered
    // throughout.
    ULONGLONG total = (size + c - 1) / c;
    if (count == total && total > 0 && i == total - 1)
        return (size - 1) % c + 1;
    return c;
}
}

CEntryReader* OpenEntryAt(CEntryReader& local, CCorvessaDoc* doc, CEntryReader* given, DWORD sectorLow,
                          DWORD sectorHigh)
{
    if (given)
        return given;
    if (!doc || !doc->m_volume)
        return nullptr;
    local.SetVolume(doc->m_volume);
    if (!local.OpenAtCluster(doc->m_foundFileSize, doc->m_engine.m_freeTestFatCopy, SectorOf(sectorLow, sectorHigh)))
        return nullptr;
    return &local;
}

void CloseIfOwn(CEntryReader& local, CEntryReader* given)
{
    if (!given)
        local.Close();
}

int WalkContentClusters(CFileTypeBase* recogniser, CCorvessaDoc* doc, CEntryReader* reader, CFileRecord* record,
                        int first, int count, ContentTest test, int headerCheck)
{
    // A walk that cannot run answers count - 1, which cuts nothing off.
    if (!doc || !doc->m_volume || !reader || !record || !test || count <= 0)
        return count - 1;
    const DWORD c = doc->m_volume->m_clusterSize;
    const DWORD s = doc->m_volume->m_sectorSize;
    if (c == 0 || s == 0 || s > c)
        return count - 1;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[c]);
    if (!buffer)
        return count - 1;
    if (headerCheck == 1 && first == 0) {
        DWORD scratch = 0;
        if (reader->ReadAt(buffer.get(), 0, s) != s || s < FILETYPE_HEADER_BYTES ||
            !recogniser->Match(doc, reader, 0, 0, buffer.get(), &scratch, 0, nullptr))
            return count - 1;
    }
    // Cluster 0 holds the file's own header, which the basic types might recognise as a new file,
    // so the walk starts behind it. For a later first, a refusal at once gives first - 1.
    int i = first == 0 ? 1 : first;
    while (i < count) {
        reader->Seek((ULONGLONG)i * c);
        if (reader->Read(buffer.get(), s) != s)
            break;
        if (s >= FILETYPE_HEADER_BYTES && CFileTypeRegistry::MatchBasicTypes(doc, buffer.get()) >= 0)
            break; // another file starts here
        // Continues right behind the sector just read, so the buffer holds the whole cluster for
        // the content test.
        if (reader->Read(buffer.get() + s, c - s) != c - s)
            break;
        int length = (int)ChunkLength(record->m_size, c, (ULONGLONG)i, (ULONGLONG)count);
        if (!test(buffer.get(), length))
            break;
        ++i;
    }
    return i - 1;
}

ULONGLONG FindZeroPaddedEnd(CEntryReader* reader, ULONGLONG offset, int tail)
{
    ULONGLONG pos = (offset + 511) / 512 * 512;
    if (!reader || !reader->GetVolume() || reader->GetVolume()->m_fsCode != FS_NTFS)
        return 0;
    // Keeps the tail within one block, since the test below starts at byte 511 - tail.
    if (tail < 0)
        tail = 0;
    if (tail > 511)
        tail = 511;
    std::unique_ptr<BYTE[]> piece(new (std::nothrow) BYTE[kZeroScanPiece]);
    if (!piece)
        return 0;
    // No file runs past the end of its volume.
    const CDiskVolume* volume = reader->GetVolume();
    const ULONGLONG volumeBytes = volume->GetTotalSectors() * volume->m_sectorSize;
    reader->Seek(pos);
    while (pos < volumeBytes) {
        size_t got = (size_t)reader->Read(piece.get(), kZeroScanPiece);
        size_t blocks = got / 512;
        if (blocks == 0)
            return pos;
        for (size_t b = 0; b < blocks; ++b) {
            const BYTE* block = piece.get() + b * 512;
            if (AllZero(block, 16)) {
                // The rest of this piece is passed over; every block read counts.
                pos += (ULONGLONG)(blocks - b) * 512;
                break;
            }
            // With tail 16, bytes 495 to 510 must be zero. The first 16 bytes are known to hold a
            // non-zero one, so the search backwards finds an end: a last data byte at 99 gives pos
            // + 100.
            if (AllZero(block + 511 - tail, (size_t)tail)) {
                int from = 512 - tail > 511 ? 511 : 512 - tail;
                for (int j = from; j >= 0; --j)
                    if (block[j])
                        return pos + (ULONGLONG)j + 1;
            }
            pos += 512;
        }
        // A short piece means the data ended; an incomplete block at its end is not counted.
        if (got < kZeroScanPiece)
            return pos;
    }
    return pos;
}

int MeasureTextRun(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, DWORD* size)
{
    if (!doc)
        return 0;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    r->Seek(0);
    // Past the limit the answer is known: the walk stops there.
    ULONGLONG count = 0;
    BYTE chunk[4096];
    bool ended = false;
    // A count of exactly 1,048,576 reads on once more, because only the next byte tells a run of
    // that length from a longer one.
    while (!ended && count <= kMaxTextRun) {
        size_t got = (size_t)r->Read(chunk, sizeof chunk);
        if (got == 0)
            break;
        for (size_t i = 0; i < got; ++i) {
            if (!IsTextChar(chunk[i])) {
                ended = true;
                break;
            }
            ++count;
        }
        if (got < sizeof chunk)
            break;
    }
    CloseIfOwn(local, reader);
    if (size)
        *size = count <= kMaxTextRun ? (DWORD)count : 0;
    return 1;
}

int CollectContentStats(CEntryReader* reader, CFileRecord* record, CContentStats* stats, int includeLast)
{
    std::unique_ptr<BYTE[]> chunk(new (std::nothrow) BYTE[kStatsChunk]);
    if (!chunk)
        return 0;
    // Missing arguments leave stats untouched and still answer 1; 0 is kept for a failed
    // allocation.
    if (!reader || !record || !stats)
        return 1;
    ULONGLONG total = (record->m_size + kStatsChunk - 1) / kStatsChunk;
    for (ULONGLONG i = 0; i < total; ++i) {
        ULONGLONG length = ChunkLength(record->m_size, kStatsChunk, i, total);
        if (length < kStatsChunk && !includeLast)
            break;
        if (reader->ReadAt(chunk.get(), i * kStatsChunk, (size_t)length) != length)
            break;
        DWORD mean = 0, deviation = 0;
        LONGLONG deviationSum = 0;
        ByteStatistics(chunk.get(), (int)length, nullptr, &mean, &deviationSum, &deviation);
        // The first chunk sets the bounds, as a preset 0 would stay the minimum. Nothing is
        // cleared here, so stats that already count chunks are added to.
        if (stats->chunks == 0) {
            stats->minMean = stats->maxMean = (int)mean;
            stats->minDeviationSum = stats->maxDeviationSum = deviationSum;
            stats->minStdDeviation = stats->maxStdDeviation = deviation;
        } else {
            stats->minMean = std::min(stats->minMean, (int)mean);
            stats->maxMean = std::max(stats->maxMean, (int)mean);
            stats->minDeviationSum = std::min(stats->minDeviationSum, deviationSum);
            stats->maxDeviationSum = std::max(stats->maxDeviationSum, deviationSum);
            stats->minStdDeviation = std::min(stats->minStdDeviation, deviation);
            stats->maxStdDeviation = std::max(stats->maxStdDeviation, deviation);
        }
        stats->meanSum += mean;
        stats->deviationSumSum += (ULONGLONG)deviationSum;
        stats->stdDeviationSum += deviation;
        ++stats->chunks;
    }
    return 1;
}

namespace {
// With a document: every type measured, or the group's sizes not skipped.
int GroupSizesApply(CCorvessaDoc* doc, int skipOption)
{
    if (!doc)
        return 0;
    // Option 0 outweighs the group's own skip option.
    return doc->m_recogniserOptions[0] || !doc->m_recogniserOptions[skipOption] ? 1 : 0;
}
}

int PictureSizesApply(CCorvessaDoc* doc)
{
    return GroupSizesApply(doc, 1);
}

int OfficeSizesApply(CCorvessaDoc* doc)
{
    return GroupSizesApply(doc, 2);
}

int MailSizesApply(CCorvessaDoc* doc)
{
    return GroupSizesApply(doc, 3);
}

int ClampLastCluster(int r, int first, int count, DWORD clusterSize, DWORD length, int complete)
{
    if (r == 0 || r < first)
        return r;
    // A length of 0 leaves here too, before length - 1 could wrap around.
    if (clusterSize >= length)
        return count - 1;
    // With 4,096-byte clusters and a length of 10,000, a complete file gives n = 3 and cuts r to
    // index 2; an incomplete one gives n = 2 and index 1. The cut never raises r.
    LONGLONG n = (LONGLONG)((length - 1) / clusterSize) + (complete ? 1 : 0);
    return n >= 1 && n - 1 < r ? (int)(n - 1) : r;
}

int CountMeasuredClusters(CFileTypeBase* type, CCorvessaDoc* doc, CEntryReader* reader, CFileRecord* record,
                          int* count, DWORD (*measure)(CEntryReader* reader, int* complete))
{
    if (!doc || !doc->m_volume || !doc->m_volume->m_clusterSize || !record || !count)
        return 0;
    if (record->m_size == 0) {
        *count = 0;
        return 1;
    }
    // The call names the base class on purpose: a virtual call could lead back here from the
    // type's own override, without end.
    if (!reader)
        return type->CFileTypeBase::GetClusterCount(doc, reader, record, count);
    int complete = 0;
    DWORD length = measure(reader, &complete);
    // A length of 10,000 in 4,096-byte clusters counts 3 when complete and 2 when not; 0 is
    // handled apart because length - 1 would wrap.
    DWORD e = doc->m_volume->m_clusterSize;
    *count = length ? (int)((length - 1) / e + (complete ? 1 : 0)) : 0;
    return complete;
}
