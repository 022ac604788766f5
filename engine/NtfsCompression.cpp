// LZNT1 decoding and the compressed reads of CNtfsInode: compression units of
// 16 clusters, and the chunk-indexed reader of the stored stream with its
// four-slot sector cache.
#include "engine/NtfsCompression.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "engine/NtfsInode.h"

#include <algorithm>
#include <cstring>

namespace {
// Reads compressed NTFS data by two separate paths that share DecompressLznt1 and the scratch
// buffer m_unitBuffer. ReadCompressed clips the request to the attribute's size, and
// ReadCompressionUnits then finds each unit by its VCN and tells from the runs whether it is a
// hole, plain or compressed. ReadChunkedStream asks ReadCompressedChunk for one chunk at a time;
// that walks chunk headers through a stream from which holes are left out, fetching bytes by way
// of ReadAttributeBytes, GetAttributeSector and GetCachedSector. The chunk index kept between
// calls belongs to one attribute at a time and is dropped when another is read.
const DWORD UNIT_CLUSTERS = 16;
const ULONGLONG CHUNK_MARK_STEP = 16; // chunks between two entries of the chunk index

// Clusters of the runs that are not holes.
ULONGLONG StoredClusters(const CNtfsAttribute& a)
{
    ULONGLONG n = 0;
    for (const CNtfsRun& run : a.m_runs) {
        if (run.m_cluster != NTFS_SPARSE_CLUSTER)
            n += run.m_length;
    }
    return n;
}
}

// TRUE does not promise count bytes: when the stream ends early, the rest of out keeps its old
// contents.
BOOL DecompressLznt1(BYTE* out, DWORD capacity, const BYTE* in, DWORD inputLength, DWORD count)
{
    count = std::min(count, capacity);
    DWORD base = 0; // first output byte of the chunk
    DWORD pos = 0;  // next input byte
    while (base < count) {
        if (inputLength - pos < 2)
            return TRUE;
        WORD header = GetLe16(in + pos);
        // Only the low 12 bits are tested, so 0xB000 ends the stream just as 0x0000 does.
        if ((header & 0x0FFF) == 0)
            return TRUE;
        // The header holds the payload size less one: 0xB005 is followed by 6 bytes.
        DWORD size = (header & 0x0FFF) + 1u;
        pos += 2;
        if (size > inputLength - pos) {
            DebugTrace("Error 4 in decompress\n");
            return FALSE;
        }
        DWORD end = pos + size;
        DWORD p = 0; // bytes produced in this chunk
        if (!(header & 0x8000)) {
            DWORD n = std::min<DWORD>(size, LZNT1_CHUNK_BYTES);
            n = std::min(n, count - base);
            memcpy(out + base, in + pos, n);
            p = n;
        } else {
            while (pos < end) {
                BYTE flags = in[pos++];
                // Flag bits are taken lowest first, one per item. With 0x08 three literals come
                // first, then a back-reference. The last group of a chunk may have fewer than
                // eight items, hence the test against end.
                for (int bit = 0; bit < 8 && pos < end; ++bit, flags >>= 1) {
                    if (!(flags & 1)) {
                        if (p >= LZNT1_CHUNK_BYTES) {
                            DebugTrace("Error 1 in decompress\n");
                            return FALSE;
                        }
                        out[base + p++] = in[pos++];
                        if (base + p >= count)
                            return TRUE;
                        continue;
                    }
                    if (end - pos < 2) {
                        DebugTrace("Error 4 in decompress\n");
                        return FALSE;
                    }
                    // Nothing precedes the first byte to copy from, and p - 1 below would wrap
                    // around.
                    if (p == 0) {
                        DebugTrace("Error 2 in decompress\n");
                        return FALSE;
                    }
                    WORD reference = GetLe16(in + pos);
                    pos += 2;
                    DWORD shift = 12;
                    DWORD mask = 0x0FFF;
                    // The further into the chunk, the more of the 16 bits go to the displacement.
                    // Up to p = 16 it has 4 bits and the length 12; p = 17 moves the split by one,
                    // and near 4,096 it is 12 and 4. At p = 3, 0x2006 gives displacement 3 and
                    // length 9.
                    for (DWORD q = p - 1; q >= 16; q >>= 1) {
                        --shift;
                        mask >>= 1;
                    }
                    DWORD displacement = (reference >> shift) + 1u;
                    DWORD length = (reference & mask) + 3u;
                    if (displacement > p || p + length > LZNT1_CHUNK_BYTES) {
                        DebugTrace("Error 3 in decompress\n");
                        return FALSE;
                    }
                    // Source and target may overlap, so the copy must go byte by byte:
                    // displacement 3 and length 9 after "abc" repeat it three times. A memcpy
                    // would not do that reliably.
                    for (DWORD i = 0; i < length; ++i) {
                        out[base + p] = out[base + p - displacement];
                        ++p;
                        if (base + p >= count)
                            return TRUE;
                    }
                }
            }
        }
        // A stored chunk has not moved pos yet; a compressed one is already at end.
        pos = end;
        // A chunk shorter than 4,096 bytes ends in zeros.
        DWORD chunkEnd = std::min(count, base + LZNT1_CHUNK_BYTES);
        if (base + p < chunkEnd)
            memset(out + base + p, 0, chunkEnd - (base + p));
        base += LZNT1_CHUNK_BYTES;
    }
    return TRUE;
}

DWORD CNtfsInode::ReadCompressed(CNtfsAttribute& a, ULONGLONG offset, BYTE* buffer, DWORD length)
{
    ULONGLONG size = a.GetSize();
    if (offset >= size)
        return 0;
    length = (DWORD)std::min<ULONGLONG>(length, size - offset);
    return ReadCompressionUnits(a, offset, buffer, length);
}

// Does not clip to the attribute's size; ReadCompressed does that first. A short count means that
// the runs ended, a read failed or a unit was damaged; the units before it are still delivered.
DWORD CNtfsInode::ReadCompressionUnits(CNtfsAttribute& a, ULONGLONG offset, BYTE* buffer, DWORD length)
{
    const DWORD cb = ClusterBytes();
    if (cb == 0 || a.m_runs.empty())
        return 0;
    const DWORD unitBytes = UNIT_CLUSTERS * cb;
    if (m_unitBuffer.size() < (size_t)unitBytes + 8)
        m_unitBuffer.assign((size_t)unitBytes + 8, 0);
    if (m_decodedBuffer.size() < unitBytes)
        m_decodedBuffer.assign(unitBytes, 0);
    DWORD done = 0;
    while (done < length) {
        // Rounds down to the unit's first cluster, 37 to 32 for example. The mask must be 64 bits
        // wide, or it would clear the upper half of the VCN.
        ULONGLONG unitVcn = (offset / cb) & ~(ULONGLONG)(UNIT_CLUSTERS - 1);
        size_t index;
        ULONGLONG start;
        FindRunForVcn(a, unitVcn, index, start);
        if (index >= a.m_runs.size())
            break;
        // A unit that begins in a hole is all zeros. The fill runs to the end of the hole, so one
        // pass can cover many units.
        if (a.m_runs[index].m_cluster == NTFS_SPARSE_CLUSTER) {
            ULONGLONG runEnd = (start + a.m_runs[index].m_length) * cb;
            if ((start + a.m_runs[index].m_length - unitVcn) % UNIT_CLUSTERS)
                DebugTrace("unexpected sparse chunk size");
            if (runEnd <= offset)
                break; // a hole that ends inside the unit before the offset: damaged
            DWORD take = (DWORD)std::min<ULONGLONG>(length - done, runEnd - offset);
            memset(buffer + done, 0, take);
            done += take;
            offset += take;
            continue;
        }
        // Gather the unit's allocated clusters.
        DWORD gathered = 0;
        bool hole = false;
        size_t i = index;
        ULONGLONG runStart = start;
        while (gathered < UNIT_CLUSTERS && i < a.m_runs.size()) {
            const CNtfsRun& run = a.m_runs[i];
            if (run.m_cluster == NTFS_SPARSE_CLUSTER) {
                hole = true;
                break;
            }
            // Only the first run can be entered in its middle; later ones continue the unit from
            // their own first cluster.
            ULONGLONG from = gathered == 0 ? unitVcn - runStart : 0;
            DWORD take = (DWORD)std::min<ULONGLONG>(run.m_length - from, UNIT_CLUSTERS - gathered);
            if (!m_volume->ReadClusterBytes(run.m_cluster + (DWORD)from, 0, take * cb,
                                            m_unitBuffer.data() + (size_t)gathered * cb))
                return done;
            gathered += take;
            runStart += run.m_length;
            ++i;
        }
        const BYTE* unit = m_unitBuffer.data();
        // A hole after fewer than 16 clusters marks a compressed unit, such as 5 stored clusters
        // and a hole of 11. Sixteen stored clusters are plain data, and so is a unit cut short by
        // the end of the runs, which is padded with zeros.
        if (hole && gathered < UNIT_CLUSTERS) {
            // Gives the decoder a zero header to stop at when the chunks fill the gathered
            // clusters to the last byte.
            memset(m_unitBuffer.data() + (size_t)gathered * cb, 0, 4);
            if (!DecompressLznt1(m_decodedBuffer.data(), unitBytes, m_unitBuffer.data(), gathered * cb + 4,
                                 unitBytes))
                break;
            unit = m_decodedBuffer.data();
        } else if (gathered < UNIT_CLUSTERS) {
            memset(m_unitBuffer.data() + (size_t)gathered * cb, 0, (size_t)(UNIT_CLUSTERS - gathered) * cb);
        }
        ULONGLONG unitStart = unitVcn * cb;
        DWORD from = (DWORD)(offset - unitStart);
        DWORD take = std::min(unitBytes - from, length - done);
        memcpy(buffer + done, unit + from, take);
        done += take;
        offset += take;
    }
    return done;
}

// The chunk-indexed reader of the stored stream.

void CNtfsInode::TouchSectorSlot(int slot)
{
    // The slot used last has age 4, and touching it again must not age the others.
    if (slot < 0 || slot >= 4 || m_slots[slot].m_age == 4)
        return;
    // Ageing the rest before setting 4 keeps positive ages distinct if all started at 0. Four
    // slots then cannot all be 2 or more, so GetCachedSector finds one to reuse.
    for (SectorSlot& s : m_slots) {
        if (s.m_age > 0)
            --s.m_age;
    }
    m_slots[slot].m_age = 4;
}

// The pointer leads into a slot and holds only until a later call reuses that slot, so copy the
// bytes at once. A negative or unreadable sector gives a sector of zeros, not nullptr.
const BYTE* CNtfsInode::GetCachedSector(LONGLONG sector)
{
    const DWORD ss = m_volume ? m_volume->m_sectorSize : 0;
    if (ss == 0)
        return nullptr;
    for (int i = 0; i < 4; ++i) {
        // A slot without valid data carries -1, which a request for sector -1 must not match.
        if (sector >= 0 && m_slots[i].m_sector == sector && m_slots[i].m_buffer.size() == ss) {
            TouchSectorSlot(i);
            return m_slots[i].m_buffer.data();
        }
    }
    for (int i = 0; i < 4; ++i) {
        SectorSlot& slot = m_slots[i];
        if (slot.m_age >= 2)
            continue;
        slot.m_buffer.assign(ss, 0);
        // Cleared before the read, so that a failure cannot leave the old number on new contents.
        slot.m_sector = -1;
        if (sector >= 0 && m_volume->ReadSectors(slot.m_buffer.data(), (ULONGLONG)sector, 1) == 1) {
            slot.m_sector = sector;
            TouchSectorSlot(i);
        } else {
            std::fill(slot.m_buffer.begin(), slot.m_buffer.end(), 0);
        }
        return slot.m_buffer.data();
    }
    return nullptr;
}

// s counts sectors of the stored stream. With 8 sectors per cluster and runs of 5 clusters, a hole
// and 4 clusters, sector 43 is sector 3 of the third run's first cluster.
const BYTE* CNtfsInode::GetAttributeSector(CNtfsAttribute& a, ULONGLONG s)
{
    const DWORD spc = m_volume ? m_volume->m_sectorsPerCluster : 0;
    if (spc == 0)
        return nullptr;
    ULONGLONG vcn = s / spc;
    ULONGLONG start = 0; // VCN of the stored stream, holes left out
    LONGLONG sector = -1;
    for (const CNtfsRun& run : a.m_runs) {
        if (run.m_cluster == NTFS_SPARSE_CLUSTER)
            continue;
        if (vcn < start + run.m_length) {
            sector = (LONGLONG)(m_volume->ClusterToSector(run.m_cluster + (DWORD)(vcn - start)) + s % spc);
            break;
        }
        start += run.m_length;
    }
    return GetCachedSector(sector);
}

// offset counts stored bytes, not decoded ones. Callers must compare the result as signed, since
// -1 means an offset past the attribute's size.
LONGLONG CNtfsInode::ReadAttributeBytes(CNtfsAttribute& a, ULONGLONG offset, BYTE* buffer, DWORD length)
{
    if (offset > a.GetSize())
        return -1;
    const DWORD ss = m_volume->m_sectorSize;
    DWORD done = 0;
    while (done < length) {
        const BYTE* sector = GetAttributeSector(a, (offset + done) / ss);
        if (!sector)
            break;
        DWORD from = (DWORD)((offset + done) % ss);
        DWORD take = std::min(ss - from, length - done);
        memcpy(buffer + done, sector + from, take);
        done += take;
    }
    return done;
}

// output must hold 4,096 bytes even for a shorter last chunk, because a failure clears all of
// them.
DWORD CNtfsInode::ReadCompressedChunk(CNtfsAttribute& a, ULONGLONG n, BYTE* output)
{
    const DWORD cb = ClusterBytes();
    ULONGLONG size = a.GetSize();
    ULONGLONG chunks = (size + LZNT1_CHUNK_BYTES - 1) / LZNT1_CHUNK_BYTES;
    auto fail = [&]() -> DWORD {
        memset(output, 0, LZNT1_CHUNK_BYTES);
        return 0;
    };
    if (cb == 0 || n >= chunks)
        return fail();
    // The claimed size goes no further than the runs reach, and the stored
    // clusters fit on the volume; anything else is a damaged record.
    ULONGLONG stored = StoredClusters(a);
    if (m_volume->m_clusterCount && stored > m_volume->m_clusterCount)
        return fail();
    if (n * LZNT1_CHUNK_BYTES >= a.m_runTotal * cb)
        return fail();
    // Chunk offsets are kept as DWORD, so the walk stops at 4 GB of stored data.
    const ULONGLONG storedBytes = std::min<ULONGLONG>(stored * cb, 0x100000000ull);
    if (m_chunkIndexOwner != &a || m_chunkIndexSize != size || m_chunkIndexStored != stored) {
        m_chunkIndex.clear();
        m_chunkIndexOwner = &a;
        m_chunkIndexSize = size;
        m_chunkIndexStored = stored;
        // Length 0 marks the last chunk as unset; m_chunkLastNumber counts only when it is not 0.
        m_chunkLast = ChunkEntry{0, 0};
    }
    // The header of the chunk at or after off: zeros pad a cluster's end.
    auto find = [&](ULONGLONG off, ChunkEntry& entry) -> bool {
        for (;;) {
            BYTE header[2];
            if (off + 2 > storedBytes || ReadAttributeBytes(a, off, header, 2) < 2)
                return false;
            WORD h = GetLe16(header);
            if (h != 0) {
                // The length includes the two header bytes: 0xB005 gives 8.
                WORD length = (h & 0x8000) ? (WORD)((h & 0x0FFF) + 3) : (WORD)(LZNT1_CHUNK_BYTES + 2);
                entry = ChunkEntry{(DWORD)off, length};
                return true;
            }
            // Zeros inside a cluster are padding, and the search goes on at the next cluster, from
            // 5000 to 8192 with 4,096-byte clusters. Zeros at a cluster's very start end it.
            if (off % cb == 0)
                return false;
            off = (off / cb + 1) * cb;
        }
    };
    // Walk on from the nearest chunk already found.
    ULONGLONG k = 0;
    ChunkEntry entry{0, 0};
    bool have = false;
    if (!m_chunkIndex.empty()) {
        // Entry j stands for chunk 16 * j: for chunk 40 the walk starts at entry 2, chunk 32, or
        // at the last entry if the index is shorter.
        size_t j = (size_t)std::min<ULONGLONG>(n / CHUNK_MARK_STEP, m_chunkIndex.size() - 1);
        k = j * CHUNK_MARK_STEP;
        entry = m_chunkIndex[j];
        have = true;
    }
    // Sequential reads start from the previous chunk and need just one more header.
    if (m_chunkLast.m_length != 0 && m_chunkLastNumber <= n && (!have || m_chunkLastNumber > k)) {
        k = m_chunkLastNumber;
        entry = m_chunkLast;
        have = true;
    }
    if (!have) {
        if (!find(0, entry))
            return fail();
        m_chunkIndex.push_back(entry);
    }
    while (k < n) {
        if (!find((ULONGLONG)entry.m_offset + entry.m_length, entry))
            return fail();
        ++k;
        // Appends only the next entry due, so that position j keeps meaning chunk 16 * j when a
        // stretch is walked again.
        if (k % CHUNK_MARK_STEP == 0 && k / CHUNK_MARK_STEP == m_chunkIndex.size())
            m_chunkIndex.push_back(entry);
    }
    // Stored before decoding, so a chunk that fails to decode still serves as a starting point for
    // later ones.
    m_chunkLast = entry;
    m_chunkLastNumber = n;
    if (m_unitBuffer.size() < (size_t)LZNT1_CHUNK_BYTES + 8)
        m_unitBuffer.assign((size_t)std::max<DWORD>(UNIT_CLUSTERS * cb, LZNT1_CHUNK_BYTES) + 8, 0);
    if (ReadAttributeBytes(a, entry.m_offset, m_unitBuffer.data(), entry.m_length) < entry.m_length)
        return fail();
    // The last chunk yields only the rest: for a size of 10,000, chunk 2 gives 1,808 bytes.
    DWORD want = n + 1 == chunks ? (DWORD)(size - n * LZNT1_CHUNK_BYTES) : LZNT1_CHUNK_BYTES;
    if (!DecompressLznt1(output, LZNT1_CHUNK_BYTES, m_unitBuffer.data(), entry.m_length, want))
        return fail();
    return want;
}

DWORD CNtfsInode::ReadChunkedStream(CNtfsAttribute& a, ULONGLONG offset, BYTE* buffer, DWORD length)
{
    if (m_chunkBuffer.size() < LZNT1_CHUNK_BYTES)
        m_chunkBuffer.assign(LZNT1_CHUNK_BYTES, 0);
    ULONGLONG chunk = offset / LZNT1_CHUNK_BYTES;
    DWORD from = (DWORD)(offset % LZNT1_CHUNK_BYTES);
    DWORD done = 0;
    while (done < length) {
        DWORD got = ReadCompressedChunk(a, chunk, m_chunkBuffer.data());
        // Covers both a failed chunk, which returns 0, and an offset at or past the end of the
        // last chunk's data.
        if (got <= from)
            break;
        DWORD take = std::min(got - from, length - done);
        memcpy(buffer + done, m_chunkBuffer.data() + from, take);
        done += take;
        // Only the first chunk is entered in its middle.
        from = 0;
        ++chunk;
    }
    return done;
}
