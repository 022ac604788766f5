/*
 * Saves and loads the two table files through caller-supplied read and write functions, so no file
 * is opened here. The public functions settle the header and the lengths, then share one pair of
 * loops that moves the entries in chunks. A load goes through magic, cluster count, limits and
 * file length in that order, and only then allocates. The byte order is built with shifts, so it
 * does not depend on the host.
 */
#include "sectortools/FatTableFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {
const BYTE kFatMagic[FAT_TABLE_MAGIC_BYTES] = {'F', 'A', 'T', '_', 'T', 'A', 'B', 'L', 'E', 1, 2, 3, 4, 5, 6};
const BYTE kFftMagic[FAT_TABLE_MAGIC_BYTES] = {'F', 'F', 'T', '_', 'T', 'A', 'B', 'L', 'E', 1, 2, 3, 4, 5, 6};
// A chunk is the sector size: never below one entry, never above 64 KiB.
const DWORD kMinChunk = 4;
const DWORD kMaxChunk = 65536;

void PutLe32(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (BYTE)(v >> (8 * i));
}

void PutLe64(BYTE* p, ULONGLONG v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = (BYTE)(v >> (8 * i));
}

DWORD GetLe32(const BYTE* p)
{
    // The casts come before the shifts because a BYTE is promoted to int, where a top byte of 0x80
    // or more would reach the sign bit.
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

ULONGLONG GetLe64(const BYTE* p)
{
    return (ULONGLONG)GetLe32(p) | (ULONGLONG)GetLe32(p + 4) << 32;
}

// Reads exactly count bytes; false when the source gives fewer.
bool ReadExactly(const FatTableRead& read, BYTE* buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const size_t got = read(buffer + done, count - done);
        // A reader may deliver less than asked, and the loop goes on from there. An answer above
        // the request counts as a failure, since it would carry done past the end of the buffer.
        if (got == 0 || got > count - done)
            return false;
        done += got;
    }
    return true;
}

DWORD ChunkOf(const FatTableTransfer& transfer)
{
    // The lower bound also covers a chunk size of 0, with which the transfer loops would never
    // advance.
    return std::clamp(transfer.chunkBytes, kMinChunk, kMaxChunk);
}

FatTableResult WriteEntries(const FatTableWrite& write, const BYTE* header, size_t headerBytes,
                            const std::vector<DWORD>& entries, const FatTableTransfer& transfer)
{
    if (!write(header, headerBytes))
        return FAT_TABLE_WRITE_FAILED;
    // The progress figures count entry bytes only; the header is already written and is not part
    // of them.
    const ULONGLONG total = (ULONGLONG)entries.size() * 4;
    const DWORD chunk = ChunkOf(transfer);
    std::vector<BYTE> bytes(chunk);
    ULONGLONG done = 0;
    while (done < total) {
        const size_t n = (size_t)std::min<ULONGLONG>(chunk, total - done);
        // Entries from byte done on; a chunk may split an entry.
        size_t i = 0;
        // With 7-byte chunks the first one holds entry 0 and three bytes of entry 1. The second
        // starts at byte 7, so this loop writes the last byte of entry 1 and whole entries follow
        // from byte 8.
        for (; i < n && (done + i) % 4 != 0; ++i) {
            const ULONGLONG at = done + i;
            bytes[i] = (BYTE)(entries[(size_t)(at / 4)] >> (8 * (at % 4)));
        }
        for (; i + 4 <= n; i += 4)
            PutLe32(bytes.data() + i, entries[(size_t)((done + i) / 4)]);
        for (; i < n; ++i) {
            const ULONGLONG at = done + i;
            bytes[i] = (BYTE)(entries[(size_t)(at / 4)] >> (8 * (at % 4)));
        }
        if (!write(bytes.data(), n))
            return FAT_TABLE_WRITE_FAILED;
        done += n;
        // A refusal after the last chunk changes nothing, because every entry has been written by
        // then.
        if (transfer.progress && !transfer.progress(done, total))
            return done == total ? FAT_TABLE_OK : FAT_TABLE_CANCELLED;
    }
    return FAT_TABLE_OK;
}

FatTableResult ReadEntries(const FatTableRead& read, size_t count, const FatTableTransfer& transfer,
                           std::vector<DWORD>& out)
{
    // The entries gather in a local vector and are swapped into out at the very end, so every
    // early return leaves the caller's table as it was.
    std::vector<DWORD> entries;
    try {
        // The zeros matter: an entry split between two chunks is put together with OR, one byte at
        // a time.
        entries.assign(count, 0);
    } catch (const std::bad_alloc&) {
        return FAT_TABLE_NO_MEMORY;
    }
    const ULONGLONG total = (ULONGLONG)count * 4;
    const DWORD chunk = ChunkOf(transfer);
    std::vector<BYTE> bytes(chunk);
    ULONGLONG done = 0;
    while (done < total) {
        const size_t n = (size_t)std::min<ULONGLONG>(chunk, total - done);
        if (!ReadExactly(read, bytes.data(), n))
            return FAT_TABLE_SHORT_READ;
        size_t i = 0;
        for (; i < n && (done + i) % 4 != 0; ++i) {
            const ULONGLONG at = done + i;
            entries[(size_t)(at / 4)] |= (DWORD)bytes[i] << (8 * (at % 4));
        }
        for (; i + 4 <= n; i += 4)
            entries[(size_t)((done + i) / 4)] = GetLe32(bytes.data() + i);
        for (; i < n; ++i) {
            const ULONGLONG at = done + i;
            entries[(size_t)(at / 4)] |= (DWORD)bytes[i] << (8 * (at % 4));
        }
        done += n;
        if (transfer.progress && !transfer.progress(done, total) && done < total)
            return FAT_TABLE_CANCELLED;
    }
    out.swap(entries);
    return FAT_TABLE_OK;
}

// The common header: magic and the volume's cluster count.
FatTableResult ReadHeader(const FatTableRead& read, const BYTE* magic, ULONGLONG clusters)
{
    BYTE head[FAT_TABLE_HEADER_BYTES];
    // A file too short for the magic is reported like a wrong magic, and one that ends within the
    // count like another volume.
    if (!ReadExactly(read, head, FAT_TABLE_MAGIC_BYTES) || memcmp(head, magic, FAT_TABLE_MAGIC_BYTES) != 0)
        return FAT_TABLE_BAD_MAGIC;
    if (!ReadExactly(read, head + FAT_TABLE_MAGIC_BYTES, 8) || GetLe64(head + FAT_TABLE_MAGIC_BYTES) != clusters)
        return FAT_TABLE_OTHER_VOLUME;
    return FAT_TABLE_OK;
}
}

ULONGLONG FatTableFileSize(ULONGLONG clusters)
{
    return FAT_TABLE_HEADER_BYTES + 4 * clusters;
}

ULONGLONG FftTableFileSize(ULONGLONG entries)
{
    return FFT_TABLE_HEADER_BYTES + 4 * entries;
}

FatTableResult WriteFatTable(const FatTableWrite& write, ULONGLONG clusters, const std::vector<DWORD>& entries,
                             const FatTableTransfer& transfer)
{
    if (entries.size() != clusters)
        return FAT_TABLE_BAD_LENGTH;
    BYTE header[FAT_TABLE_HEADER_BYTES];
    memcpy(header, kFatMagic, FAT_TABLE_MAGIC_BYTES);
    PutLe64(header + FAT_TABLE_MAGIC_BYTES, clusters);
    return WriteEntries(write, header, sizeof header, entries, transfer);
}

FatTableResult WriteFftTable(const FatTableWrite& write, ULONGLONG clusters, const std::vector<DWORD>& list,
                             const FatTableTransfer& transfer)
{
    // The list length is stored in a 32-bit field of the header.
    if (list.size() > 0xFFFFFFFFull)
        return FAT_TABLE_TOO_LONG;
    BYTE header[FFT_TABLE_HEADER_BYTES];
    memcpy(header, kFftMagic, FAT_TABLE_MAGIC_BYTES);
    PutLe64(header + FAT_TABLE_MAGIC_BYTES, clusters);
    // The length follows directly after the 23 bytes that both kinds of file share.
    PutLe32(header + FAT_TABLE_HEADER_BYTES, (DWORD)list.size());
    return WriteEntries(write, header, sizeof header, list, transfer);
}

FatTableResult ReadFatTable(const FatTableRead& read, ULONGLONG fileBytes, ULONGLONG clusters,
                            const FatTableTransfer& transfer, std::vector<DWORD>& out)
{
    const FatTableResult head = ReadHeader(read, kFatMagic, clusters);
    if (head != FAT_TABLE_OK)
        return head;
    // No FAT numbers more clusters; the count is the volume's, not the file's.
    if (clusters > FAT_TABLE_MAX_CLUSTERS)
        return FAT_TABLE_OTHER_VOLUME;
    // The count was limited just above, so 4 * clusters cannot wrap around and match a short file
    // by chance.
    if (fileBytes != FatTableFileSize(clusters))
        return FAT_TABLE_BAD_LENGTH;
    return ReadEntries(read, (size_t)clusters, transfer, out);
}

FatTableResult ReadFftTable(const FatTableRead& read, ULONGLONG fileBytes, ULONGLONG clusters,
                            const FatTableTransfer& transfer, std::vector<DWORD>& out)
{
    const FatTableResult head = ReadHeader(read, kFftMagic, clusters);
    if (head != FAT_TABLE_OK)
        return head;
    BYTE n[4];
    // The file ended inside its own length field, before there is a list to measure.
    if (!ReadExactly(read, n, sizeof n))
        return FAT_TABLE_BAD_LENGTH;
    const ULONGLONG entries = GetLe32(n);
    // A file's list never holds more clusters than its volume has.
    if (entries > clusters || entries > FAT_TABLE_MAX_CLUSTERS)
        return FAT_TABLE_TOO_LONG;
    if (fileBytes != FftTableFileSize(entries))
        return FAT_TABLE_BAD_LENGTH;
    return ReadEntries(read, (size_t)entries, transfer, out);
}

FatTableRead MemoryTableReader(const BYTE* data, size_t size)
{
    // Copies of a std::function copy the lambda, so the position is shared: each copy goes on
    // where the last read stopped. The bytes themselves are not copied and must outlive the
    // reader.
    auto position = std::make_shared<size_t>(0);
    return [data, size, position](BYTE* buffer, size_t count) -> size_t {
        const size_t n = std::min(count, size - *position);
        // An empty source may come with a null pointer, which memcpy must not be given even for 0
        // bytes.
        if (n)
            memcpy(buffer, data + *position, n);
        *position += n;
        return n;
    };
}
