/*
 * Lists the entries of a UDF folder as file records. OpenFolder reads the folder's file entry and
 * gathers the folder's bytes in m_data, either from inside that entry or through its allocation
 * extents. ReadEntry then steps through the file identifiers in those bytes and reads the file
 * entry each one points to for size, location and times. Blocks on disk are relative to the
 * partition, so its start is added before they are read from the volume. CUdfFolderSource at the
 * end connects the reader to the recovery engine.
 */
#include "engine/UdfFolderReader.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "engine/FileRecord.h"
#include "engine/FolderSource.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/Time.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace {
// Fixed part of a File Identifier Descriptor.
const DWORD FID_FIXED = 38;
// Byte offsets from the start of the descriptor. The ICB is a long allocation descriptor at byte
// 20, which puts its length at 20 and its block at 24.
const DWORD FID_CHARACTERISTICS = 18, FID_IDENTIFIER_LENGTH = 19, FID_ICB_LENGTH = 20, FID_ICB_BLOCK = 24,
            FID_IMPLEMENTATION_LENGTH = 36;
// Allocation extent descriptor: its descriptor length and the first descriptor.
const DWORD AED_LENGTH = 20, AED_DESCRIPTORS = 24;
// Extent length word: low 30 bits bytes, top 2 bits the extent type.
const DWORD EXTENT_BYTES_MASK = 0x3FFFFFFF;
// Recorded extents have data to read, the next two kinds are treated as holes, and a continuation
// points to a block with more descriptors.
enum : DWORD { EXTENT_RECORDED = 0, EXTENT_ALLOCATED = 1, EXTENT_UNALLOCATED = 2, EXTENT_CONTINUATION = 3 };

// The result 0 covers embedded data and unknown types. CollectUdfExtents must refuse it, since its
// loop advances by this size.
DWORD DescriptorSize(BYTE type)
{
    switch (type) {
    case UDF_AD_SHORT:
        return 8;
    case UDF_AD_LONG:
        return 16;
    case UDF_AD_EXTENDED:
        return 20;
    default:
        return 0;
    }
}

// Block (relative to the partition) of a descriptor.
DWORD DescriptorBlock(const BYTE* d, BYTE type)
{
    // Short and long descriptors have the block right after the length word; an extended one has
    // two more length words in between.
    return type == UDF_AD_EXTENDED ? GetLe32(d + 12) : GetLe32(d + 4);
}

// Adds the 16 tag bytes modulo 256, leaving out byte 4, which holds the expected sum. The caller
// must make sure 16 bytes are there.
bool TagChecksumOk(const BYTE* tag)
{
    BYTE sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4)
            sum = (BYTE)(sum + tag[i]);
    return sum == tag[4];
}

// An unset sector size counts as 2048, which also keeps buffers from being empty and AppendExtent
// from dividing by zero.
WORD SectorSizeOf(const CDiskVolume& volume)
{
    return volume.m_sectorSize ? volume.m_sectorSize : 2048;
}
}

// Byte 188 of a partition descriptor holds the partition's starting sector.
ULONGLONG GetUdfPartitionStart(const CDiskVolume& volume)
{
    return GetLe32(volume.m_udfPartition + 188);
}

// The two ranges are the volume and the file structure descriptors of ECMA-167. A file identifier,
// 257, passes; 0, as in blank bytes, does not.
int IsKnownUdfTagId(WORD id)
{
    return (id >= 1 && id <= 9) || (id >= 256 && id <= 266) ? 1 : 0;
}

// Accepts a plain or extended file entry and notes where its fields lie, as the two layouts
// differ. The block must hold blockSize bytes. The larger extended header is required for both
// kinds, so the fixed fields can be read before the kind is known. On false, out may be partly
// filled.
bool ParseUdfFileEntry(const BYTE* block, DWORD blockSize, UdfFileEntry& out)
{
    out = UdfFileEntry();
    if (!block || blockSize < UDF_EXTENDED_FILE_ENTRY_SIZE)
        return false;
    out.tag = GetLe16(block);
    if (out.tag == UDF_TAG_FILE_ENTRY) {
        out.headerSize = UDF_FILE_ENTRY_SIZE;
        out.accessedAt = 72;
        out.modifiedAt = 84;
        out.thirdAt = 96;
        out.eaLength = GetLe32(block + 168);
        out.adLength = GetLe32(block + 172);
    } else if (out.tag == UDF_TAG_EXTENDED_FILE_ENTRY) {
        out.headerSize = UDF_EXTENDED_FILE_ENTRY_SIZE;
        out.accessedAt = 80;
        out.modifiedAt = 92;
        out.thirdAt = 104;
        out.eaLength = GetLe32(block + 208);
        out.adLength = GetLe32(block + 212);
    } else {
        return false;
    }
    // The low three bits of the ICB flags give the kind of allocation descriptor, or say that the
    // data is embedded.
    out.adType = (BYTE)(GetLe16(block + 34) & 7);
    out.infoLength = GetLe64(block + 56);
    // Added in 64 bits because two 32-bit lengths from disk could wrap and pass the check. Callers
    // index the block by these lengths without testing them again.
    ULONGLONG end = (ULONGLONG)out.headerSize + out.eaLength + out.adLength;
    return end <= blockSize;
}

// Turns an entry's descriptors into extents with absolute sectors, following continuation blocks.
// The entry must have been parsed from this same block. A zero length ends the list with success,
// even an empty one; a broken continuation still succeeds if extents were found before it.
bool CollectUdfExtents(CDiskVolume& volume, const BYTE* block, const UdfFileEntry& entry, std::vector<UdfExtent>& out)
{
    out.clear();
    DWORD size = DescriptorSize(entry.adType);
    if (size == 0)
        return false;
    const WORD ss = SectorSizeOf(volume);
    const ULONGLONG partition = GetUdfPartitionStart(volume);
    // A copy, so that a continuation block can replace the list and go through the same loop.
    std::vector<BYTE> descriptors(block + entry.DataOffset(), block + entry.DataOffset() + entry.adLength);
    std::vector<BYTE> sector(ss);
    std::unordered_set<ULONGLONG> visited;
    // Round 0 handles the entry's own descriptors, so at most UDF_MAX_CONTINUATIONS further blocks
    // are used.
    for (int round = 0; round <= UDF_MAX_CONTINUATIONS; ++round) {
        ULONGLONG next = 0;
        for (size_t at = 0; at + size <= descriptors.size(); at += size) {
            const BYTE* d = descriptors.data() + at;
            // For example, 0xC0000800 splits into type 3, a continuation, and 0x800 = 2048 bytes.
            DWORD word = GetLe32(d);
            DWORD bytes = word & EXTENT_BYTES_MASK;
            DWORD type = word >> 30;
            if (bytes == 0)
                return true;
            ULONGLONG where = DescriptorBlock(d, entry.adType) + partition;
            if (type == EXTENT_CONTINUATION) {
                next = where;
                break;
            }
            UdfExtent e;
            e.bytes = bytes;
            // Sector 0 marks a hole; AppendExtent tests for it.
            e.sector = type == EXTENT_RECORDED ? where : 0;
            out.push_back(e);
        }
        if (next == 0)
            return true;
        // The descriptors go on in an allocation extent descriptor.
        if (!visited.insert(next).second || volume.ReadSectors(sector.data(), next, 1) != 1 ||
            GetLe16(sector.data()) != UDF_TAG_ALLOCATION_EXTENT)
            return !out.empty();
        DWORD length = GetLe32(sector.data() + AED_LENGTH);
        // The length comes from disk, so it is cut to what the sector can hold: 2048 - 24 = 2024
        // bytes.
        if (length > (DWORD)ss - AED_DESCRIPTORS)
            length = ss - AED_DESCRIPTORS;
        descriptors.assign(sector.begin() + AED_DESCRIPTORS, sector.begin() + AED_DESCRIPTORS + length);
    }
    return !out.empty();
}

// The first identifier byte tells the character width and is not part of the name, so a length of
// 1 is an empty name. Returns the bytes written without the terminator; a longer name is cut to
// capacity - 1.
int ConvertUdfName(const BYTE* identifier, int length, char* out, int capacity)
{
    if (!out || capacity <= 0)
        return 0;
    out[0] = 0;
    if (!identifier || length <= 1)
        return 0;
    std::u16string wide;
    if (identifier[0] == 16) {
        // The 16-bit characters are big-endian, unlike the other numbers read here: bytes 04 10
        // make U+0410. An odd last byte is dropped.
        for (int i = 1; i + 1 < length; i += 2)
            wide.push_back((char16_t)((identifier[i] << 8) | identifier[i + 1]));
    } else {
        // 8-bit characters are the first 256 code points.
        for (int i = 1; i < length; ++i)
            wide.push_back((char16_t)identifier[i]);
    }
    std::string narrow = WideToAnsiString(wide);
    size_t n = std::min(narrow.size(), (size_t)capacity - 1);
    memcpy(out, narrow.data(), n);
    out[n] = 0;
    return (int)n;
}

// Converts a UDF timestamp to local file time. A date that SystemTimeToFileTime rejects gives a
// zero time.
FILETIME UdfTimestampToLocal(const BYTE* s)
{
    FILETIME local{};
    WORD typeAndZone = GetLe16(s);
    SYSTEMTIME st{};
    st.wYear = GetLe16(s + 2);
    st.wMonth = s[4];
    st.wDay = s[5];
    st.wHour = s[6];
    st.wMinute = s[7];
    st.wSecond = s[8];
    // Byte 9 counts hundredths of a second and byte 10 hundreds of microseconds: 25 and 37 give
    // 250 + 3 = 253 ms. Sums above 999 are replaced by 0, as the conversion would otherwise refuse
    // the whole date.
    st.wMilliseconds = (WORD)(s[9] * 10 + s[10] / 10);
    if (st.wMilliseconds > 999)
        st.wMilliseconds = 0;
    FILETIME utc{};
    if (!SystemTimeToFileTime(&st, &utc))
        return local;
    // Type 1 stamps are local time of the writer, the offset in minutes
    // (12-bit signed, -2047 unknown).
    int zone = typeAndZone & 0x0FFF;
    // Extends the 12-bit sign: 0xFC4 is 4036, and 4036 - 4096 = -60 minutes.
    if (zone & 0x800)
        zone -= 0x1000;
    if ((typeAndZone >> 12) == 1 && zone != -2047 && zone >= -1440 && zone <= 1440) {
        ULONGLONG v = ((ULONGLONG)utc.dwHighDateTime << 32) | utc.dwLowDateTime;
        // In units of 100 ns: an offset of 60 minutes is 36,000,000,000. It is subtracted because
        // a positive offset means the writer's clock was ahead of UTC.
        LONGLONG shift = (LONGLONG)zone * 60 * 10000000LL;
        // The time is unsigned, so taking away more than it holds would wrap to a far future date.
        if (shift > 0 && (ULONGLONG)shift > v)
            return local;
        v -= (ULONGLONG)shift;
        utc.dwLowDateTime = (DWORD)v;
        utc.dwHighDateTime = (DWORD)(v >> 32);
    }
    if (!FileTimeToLocalFileTime(&utc, &local))
        local = utc;
    return local;
}

// Reads the file entry at icbBlock, which is already absolute, into the record. Returns 1 when
// filled, 0 with the record unchanged when the block is zero, unreadable or no file entry, and -1
// when a file has an unknown descriptor type.
int FillRecordFromUdfEntry(CDiskVolume& volume, ULONGLONG icbBlock, bool folder, CFileRecord& record)
{
    const WORD ss = SectorSizeOf(volume);
    std::vector<BYTE> block(ss);
    if (icbBlock == 0 || volume.ReadSectors(block.data(), icbBlock, 1) != 1)
        return 0;
    UdfFileEntry e;
    if (!ParseUdfFileEntry(block.data(), ss, e))
        return 0;
    const ULONGLONG partition = GetUdfPartitionStart(volume);
    // The inode field takes 32 bits, so a larger block number is stored as 0 and not cut off.
    record.m_inode = icbBlock <= 0xFFFFFFFFull ? (DWORD)icbBlock : 0;
    if (folder) {
        record.m_location = icbBlock;
        record.m_attributes = RECORD_ATTR_FOLDER;
    } else {
        record.m_attributes = RECORD_ATTR_READONLY;
        record.m_size = e.infoLength;
        switch (e.adType) {
        case UDF_AD_SHORT:
        case UDF_AD_LONG:
        case UDF_AD_EXTENDED:
            // The location comes from the first descriptor alone; a file without descriptors gets
            // 0.
            record.m_location = e.adLength >= DescriptorSize(e.adType)
                                    ? DescriptorBlock(block.data() + e.DataOffset(), e.adType) + partition
                                    : 0;
            break;
        case UDF_AD_EMBEDDED:
            // Embedded data lies in the entry's own block, so the location is that block, the size
            // is the descriptor area's length, and m_parentRecordNumber carries the byte offset of
            // the data within it.
            record.m_location = icbBlock;
            record.m_recordNumber = icbBlock;
            record.m_size = e.adLength;
            record.m_parentRecordNumber = e.DataOffset();
            break;
        default:
            PromptMessage(0, "UDF Parsing error..bug..bug report:", MB_OK, "velmorant");
            return -1;
        }
    }
    record.m_accessed = UdfTimestampToLocal(block.data() + e.accessedAt);
    record.m_modified = UdfTimestampToLocal(block.data() + e.modifiedAt);
    // In an extended entry the third stamp is the creation time. A plain entry has none, so its
    // attribute change time is used.
    record.m_created = UdfTimestampToLocal(block.data() + e.thirdAt);
    return 1;
}

// ---------------------------------------------------------------------------
// The folder reader

bool CUdfFolderReader::AppendExtent(const UdfExtent& extent, ULONGLONG& remaining)
{
    const WORD ss = SectorSizeOf(*m_volume);
    // The last extent may reach past the folder's length, so it is cut to what remains. False
    // tells OpenFolder to stop adding extents; bytes already gathered are kept.
    ULONGLONG bytes = std::min(extent.bytes, remaining);
    if (bytes == 0)
        return false;
    if (extent.sector == 0) {
        // Not recorded: nothing to list there.
        remaining -= bytes;
        return true;
    }
    if (m_data.size() + bytes > UDF_MAX_FOLDER_BYTES)
        return false;
    size_t at = m_data.size();
    // Rounds up to whole sectors: 3000 bytes at 2048 need 2, so 4096 are read and the final resize
    // trims them to 3000.
    ULONGLONG sectors = (bytes + ss - 1) / ss;
    // Notes where this extent starts in m_data, so that ExtentBlockAt can lead from an offset back
    // to the disk.
    m_pieces.push_back({at, extent.sector});
    const ULONGLONG batch = 64;
    for (ULONGLONG done = 0; done < sectors;) {
        int n = (int)std::min(batch, sectors - done);
        // The folder grows only as far as its sectors are really read.
        m_data.resize(at + (size_t)((done + (ULONGLONG)n) * ss));
        int got = m_volume->ReadSectors(m_data.data() + at + done * ss, extent.sector + done, n);
        // After a failed or short read the buffer is cut back to the sectors really read, so no
        // zero padding is taken for folder data.
        if (got <= 0) {
            m_data.resize(at + (size_t)(done * ss));
            return false;
        }
        done += (ULONGLONG)got;
        if (got < n) {
            m_data.resize(at + (size_t)(done * ss));
            return false;
        }
    }
    m_data.resize(at + (size_t)bytes);
    remaining -= bytes;
    return true;
}

// Loads the folder whose file entry is at the absolute sector block. The old state is cleared
// first, so a failed call leaves the reader closed and ReadEntry returns 0.
int CUdfFolderReader::OpenFolder(ULONGLONG block)
{
    m_open = false;
    m_data.clear();
    m_pieces.clear();
    m_position = 0;
    m_entryIcb = 0;
    if (!m_volume || block == 0)
        return 0;
    m_partitionStart = GetUdfPartitionStart(*m_volume);
    const WORD ss = SectorSizeOf(*m_volume);
    std::vector<BYTE> entryBlock(ss);
    if (m_volume->ReadSectors(entryBlock.data(), block, 1) != 1)
        return 0;
    UdfFileEntry e;
    if (!ParseUdfFileEntry(entryBlock.data(), ss, e))
        return 0;
    if (e.adType == UDF_AD_EMBEDDED) {
        // The identifiers follow the extended attributes inside the entry.
        const BYTE* data = entryBlock.data() + e.DataOffset();
        // Copied because entryBlock ends with this call while NextFid goes on reading m_data.
        m_data.assign(data, data + e.adLength);
        m_pieces.push_back({0, block});
    } else {
        std::vector<UdfExtent> extents;
        if (e.adType > UDF_AD_EMBEDDED || !CollectUdfExtents(*m_volume, entryBlock.data(), e, extents))
            return 0;
        // The length comes from disk, so it is capped before it governs how much is read.
        ULONGLONG remaining = std::min<ULONGLONG>(e.infoLength, UDF_MAX_FOLDER_BYTES);
        for (const UdfExtent& x : extents)
            if (!AppendExtent(x, remaining))
                break;
        // A partly read folder is still listed; only one without a single byte fails.
        if (m_data.empty())
            return 0;
    }
    m_open = true;
    return 1;
}

// Pieces were added in rising offset order, so the last one starting at or before the offset holds
// it. With pieces at 0 and 4096, offset 5000 gives the second. The result is the first block of
// that extent, not the exact sector.
ULONGLONG CUdfFolderReader::ExtentBlockAt(size_t offset) const
{
    ULONGLONG block = 0;
    for (const Piece& p : m_pieces) {
        if (p.offset > offset)
            break;
        block = p.block;
    }
    return block;
}

bool CUdfFolderReader::HasCompleteFid() const
{
    // The position is compared first because the unsigned subtraction would wrap if it had passed
    // the end.
    if (m_position > m_data.size() || m_data.size() - m_position <= FID_FIXED)
        return false;
    const BYTE* f = m_data.data() + m_position;
    size_t length = FID_FIXED + GetLe16(f + FID_IMPLEMENTATION_LENGTH) + f[FID_IDENTIFIER_LENGTH];
    return length <= m_data.size() - m_position;
}

// Gives the next identifier and moves past it, or closes the reader and returns 0 when no complete
// one is left. The identifier pointer refers into m_data, so it holds only until the next
// OpenFolder.
int CUdfFolderReader::NextFid(Fid& out)
{
    while (HasCompleteFid()) {
        const BYTE* f = m_data.data() + m_position;
        if (!IsKnownUdfTagId(GetLe16(f))) {
            // Damaged bytes: go on at the next aligned descriptor whose tag
            // is sound.
            size_t p = (m_position + 4) & ~(size_t)3;
            // The start is already beyond the old position, 44 from 41 for example, so the outer
            // loop makes progress. If nothing sound is found, p stops too near the end for a
            // complete descriptor and the scan finishes.
            while (p + FID_FIXED < m_data.size() &&
                   !(GetLe16(m_data.data() + p) == UDF_TAG_FID && TagChecksumOk(m_data.data() + p)))
                p += 4;
            m_position = p;
            continue;
        }
        out.characteristics = f[FID_CHARACTERISTICS];
        out.icbLength = GetLe32(f + FID_ICB_LENGTH);
        out.icbBlock = GetLe32(f + FID_ICB_BLOCK);
        out.offset = m_position;
        DWORD implementation = GetLe16(f + FID_IMPLEMENTATION_LENGTH);
        out.identifier = f + FID_FIXED + implementation;
        out.identifierLength = f[FID_IDENTIFIER_LENGTH];
        size_t length = FID_FIXED + implementation + (size_t)out.identifierLength;
        // Descriptors are padded to 4 bytes: 38 + 0 + 9 = 47 moves on by 48.
        m_position += (length + 3) & ~(size_t)3;
        return 1;
    }
    m_open = false;
    return 0;
}

// Returns 1 with the next listed entry, or 0 at the end. Parent, hidden and metadata identifiers
// are passed over; deleted ones are returned with their own status.
int CUdfFolderReader::ReadEntry(CFileRecord& out)
{
    if (!m_open || !m_volume)
        return 0;
    Fid fid;
    for (;;) {
        if (!NextFid(fid))
            return 0;
        if (fid.characteristics & (UDF_FID_PARENT | UDF_FID_HIDDEN))
            continue;
        if (fid.characteristics & UDF_FID_METADATA) {
            fprintf(stderr, "UDF Meta file characteristics: %02X\n", fid.characteristics);
            continue;
        }
        break;
    }
    out = CFileRecord();
    // An identifier has at most 254 characters after its first byte, so two output bytes for each
    // still fit; anything longer is cut.
    char name[2 * 256 + 2];
    ConvertUdfName(fid.identifier, fid.identifierLength, name, sizeof name);
    out.SetName(name);
    out.m_status = (fid.characteristics & UDF_FID_DELETED) ? RECORD_STATUS_DELETED : RECORD_STATUS_NORMAL;
    out.m_parentLocation = ExtentBlockAt(fid.offset);
    bool folder = (fid.characteristics & UDF_FID_DIRECTORY) != 0;
    out.m_attributes = folder ? RECORD_ATTR_FOLDER : RECORD_ATTR_READONLY;
    out.m_recordNumber = 0;
    out.m_parentRecordNumber = 0;
    out.m_location = 0;
    m_entryIcb = 0;
    // An identifier without an ICB is still listed, with its name and status but no location.
    if (fid.icbBlock == 0)
        return 1;
    ULONGLONG icb = (ULONGLONG)fid.icbBlock + m_partitionStart;
    m_entryIcb = icb;
    // Set before the file entry is read, so a folder whose entry is unreadable keeps its location.
    if (folder) {
        out.m_location = icb;
        out.m_inode = icb <= 0xFFFFFFFFull ? (DWORD)icb : 0;
    }
    // Only the unknown descriptor type, -1, ends the listing. With 0 the entry is returned with
    // what its identifier gave.
    if (FillRecordFromUdfEntry(*m_volume, icb, folder, out) < 0) {
        m_open = false;
        return 0;
    }
    // A folder's size is its ICB's extent length.
    if (folder)
        out.m_size = fid.icbLength & EXTENT_BYTES_MASK;
    return 1;
}

// ---------------------------------------------------------------------------
// The engine's UDF folder source

namespace {
// Holds the engine by reference, so the engine must outlive this source.
class CUdfFolderSource : public CFolderSource {
public:
    explicit CUdfFolderSource(CRecoveryEngine& engine) : m_engine(engine) {}
    // The key is the absolute block that ReadEntry stored as the folder's location, which is what
    // OpenFolder expects.
    ULONGLONG FolderKey(const CDiskVolume&, const CFileRecord& folder) const override { return folder.m_location; }
    int Open(ULONGLONG key) override
    {
        // Bound anew at each open, so a volume changed in the engine since the last folder is
        // picked up.
        m_reader.Bind(m_engine.GetVolume());
        return m_reader.OpenFolder(key);
    }
    int Next(CFileRecord& out) override { return m_reader.ReadEntry(out); }

private:
    CRecoveryEngine& m_engine;
    CUdfFolderReader m_reader;
};
}

std::unique_ptr<CFolderSource> MakeUdfFolderSource(CRecoveryEngine& engine)
{
    return std::make_unique<CUdfFolderSource>(engine);
}
