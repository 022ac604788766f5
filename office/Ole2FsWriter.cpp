// Writing half of the compound-file library: a version 3 compound file
// (512-byte sectors) from an entry tree whose stream bodies are the files
// named in the entries' temporary-name field. The file holds, in order, the
// header, the mini stream, the big streams, the MiniFAT, the directory, the
// FAT and, when the FAT needs more than the header's 109 places, the DIFAT
// sectors. It is written under a temporary name beside the output and
// renamed when complete, so a failed encode leaves nothing behind.
#include "office/Ole2Fs.h"

#include "engine/CorvessaDoc.h"
#include "platform/win32/Files.h"
#include "platform/win32/StdioFiles.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Encodes an entry tree in two stages, so that the header can go out first with final sector
// numbers. The first checks the links, fills the 128-byte directory records and registers the
// streams, whose sizes alone fix the layout. The second appends every part through one 512-byte
// block and never seeks back. Start sectors enter the records while stream bodies are copied, so
// the directory has to follow them. The steps share one Ole2FsWriter and return 0 or a code: 1
// write, 2 output exists, 3 temporary file or replacement, 10 memory, 11 source, 12 bad tree or
// size.
const DWORD SECTOR = 512;
const DWORD MINI_SECTOR = 64;
const DWORD END_OF_CHAIN = 0xFFFFFFFE;
const DWORD FAT_SECTOR = 0xFFFFFFFD;
const DWORD DIFAT_SECTOR = 0xFFFFFFFC;
// These places fill the header from byte 76 to its end: 76 + 109 * 4 = 512.
const DWORD HEADER_FAT_PLACES = 109;
// A DIFAT sector has 128 values; the last one links to the next DIFAT sector.
const DWORD DIFAT_PLACES = 127;

// Rounds up: 512 bytes take 1 sector, 513 take 2 and 0 take none. The sum is 64-bit, so a size
// near 4 GB does not wrap.
DWORD Blocks(ULONGLONG bytes, DWORD unit) { return (DWORD)((bytes + unit - 1) / unit); }

void PutLe16(BYTE* p, WORD v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}

void PutLe32(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (BYTE)(v >> (8 * i));
}

struct StreamRecord {
    DWORD size = 0;
    DWORD sectors = 0; // mini sectors for a small stream, sectors for a big one
    std::string source;
    // Index of the directory record that receives the start sector when the data is written.
    DWORD record = 0;
};

// The state of one encode.
struct Ole2FsWriter {
    FILE* out = nullptr;
    BYTE block[SECTOR];
    // Bytes used in block; a full block is written at once, so between calls this stays below
    // SECTOR.
    DWORD fill = 0;
    long blockNumber = -1; // -1 the header, then the sectors
    std::vector<BYTE> records; // 128 bytes each
    std::vector<StreamRecord> small;
    std::vector<StreamRecord> big;
    DWORD miniTotal = 0;
    bool firstSmallWritten = false;
    bool smallPending = false;

    // Layout.
    DWORD D = 0, E = 0, B = 0, C = 0, A = 0, X = 0;

    Ole2FsWriter() { memset(block, 0xFF, sizeof block); }

    // Refills the block with 0xFF after writing, which PadBlock relies on: bytes not yet touched
    // are already padding. blockNumber then names the sector being filled, 0 right after the
    // header.
    int FlushBlock()
    {
        if (win_fwrite(block, 1, SECTOR, out) != SECTOR)
            return 1;
        memset(block, 0xFF, sizeof block);
        fill = 0;
        ++blockNumber;
        return 0;
    }
    // Pads the block with 0xFF and writes it, when anything is in it.
    int PadBlock() { return fill ? FlushBlock() : 0; }
    // Splits data at sector ends: with fill at 500, 20 bytes go in as 12 and 8. Data that ends
    // exactly on a sector end leaves fill at 0, so a following PadBlock adds no extra sector.
    int Put(const void* data, DWORD count)
    {
        const BYTE* p = static_cast<const BYTE*>(data);
        while (count) {
            DWORD n = SECTOR - fill < count ? SECTOR - fill : count;
            memcpy(block + fill, p, n);
            fill += n;
            p += n;
            count -= n;
            if (fill == SECTOR && FlushBlock())
                return 1;
        }
        return 0;
    }
    int PutLe32Value(DWORD v)
    {
        BYTE b[4];
        PutLe32(b, v);
        return Put(b, 4);
    }
    // The pointer goes into records, so it is valid only until records is resized.
    BYTE* Record(DWORD index) { return records.data() + (size_t)index * 128; }
};

// An empty place of the directory: 0xFF bytes with a name length of 0.
void Ole2FsFillEmptyRecord(BYTE* r)
{
    memset(r, 0xFF, 128);
    PutLe16(r + 64, 0);
}

void Ole2FsFillDirRecord(BYTE* r, const Ole2FsEntry& e)
{
    memset(r, 0xFF, 128);
    // Each byte of the name becomes one 16-bit character. The limit of 31 leaves room for the
    // terminator in the 64-byte name field.
    size_t chars = strnlen(e.name, sizeof e.name);
    if (chars > 31)
        chars = 31;
    for (size_t i = 0; i < chars; ++i)
        PutLe16(r + 2 * i, (BYTE)e.name[i]);
    PutLe16(r + 2 * chars, 0);
    // The length is in bytes and includes the terminator: "Book" gives 2 * 4 + 2 = 10.
    PutLe16(r + 64, (WORD)(2 * chars + 2));
    r[66] = e.type;
    r[67] = 0;
    // Links are entry indices, stored unchanged; -1 becomes 0xFFFFFFFF, the format's mark for no
    // entry.
    PutLe32(r + 68, (DWORD)e.previous);
    PutLe32(r + 72, (DWORD)e.next);
    PutLe32(r + 76, (DWORD)e.child);
    PutLe32(r + 80, 0x00020900);
    PutLe32(r + 84, 0);
    PutLe32(r + 88, 0);
    PutLe32(r + 92, 0x46000000);
    PutLe32(r + 96, 0);
    // Each time stamp takes two values: elements 0 and 2 form the one at byte 100, elements 1 and
    // 3 the one at byte 108.
    PutLe32(r + 100, e.times[0]);
    PutLe32(r + 104, e.times[2]);
    PutLe32(r + 108, e.times[1]);
    PutLe32(r + 112, e.times[3]);
    PutLe32(r + 116, 0);
    // The root gets 0 here; Ole2FsWriteFile puts in the mini stream's size before the directory is
    // written.
    PutLe32(r + 120, e.type == OLE2FS_STREAM ? e.size : 0);
    PutLe32(r + 124, 0);
}

bool ValidLink(int link, DWORD entryCount) { return link == -1 || (link >= 0 && (DWORD)link < entryCount); }

// The highest index reachable from the root; -1 for a link outside the
// entries or a loop. seen marks the reachable entries.
long Ole2FsHighestIndex(const Ole2FsEntry* entries, DWORD entryCount, int root, std::vector<bool>& seen)
{
    seen.assign(entryCount, false);
    std::vector<int> stack{root};
    long highest = -1;
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        if (i == -1)
            continue;
        // An index met twice means a loop or an entry with two parents, and both are refused, so
        // the walk always ends. The range test must come first because seen is indexed with i.
        if (!ValidLink(i, entryCount) || seen[i])
            return -1;
        seen[i] = true;
        if ((long)i > highest)
            highest = i;
        const Ole2FsEntry& e = entries[i];
        stack.push_back(e.previous);
        stack.push_back(e.next);
        stack.push_back(e.child);
    }
    return highest;
}

// Registers every stream of the tree, depth first; 12 for a bad tree.
int Ole2FsEncodeStreams(Ole2FsWriter& w, const Ole2FsEntry* entries, int root)
{
    // Entries are indexed here without a range test; Ole2FsHighestIndex must have accepted the
    // same links before, and the records must already have their size.
    std::vector<int> stack{root};
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        if (i == -1)
            continue;
        const Ole2FsEntry& e = entries[i];
        if (i != root && e.name[0] == 0)
            return 12;
        // Visited in the order child, next, previous.
        switch (e.type) {
        case OLE2FS_ROOT:
            if (i != root)
                return 12;
            // Remains when the tree has no small stream; otherwise the first small stream replaces
            // it with the mini stream's first sector.
            PutLe32(w.Record(0) + 116, END_OF_CHAIN);
            stack.push_back(e.previous);
            stack.push_back(e.next);
            stack.push_back(e.child);
            break;
        case OLE2FS_STORAGE:
            stack.push_back(e.previous);
            stack.push_back(e.next);
            stack.push_back(e.child);
            break;
        case OLE2FS_STREAM: {
            if (e.child != -1)
                return 12;
            StreamRecord s;
            s.size = e.size;
            s.source.assign(e.tempName, strnlen(e.tempName, sizeof e.tempName));
            s.record = (DWORD)i;
            // The order of these two lists is the order of the data in the file and of the chains
            // in the MiniFAT and FAT, so later steps must walk them unchanged.
            if (e.size < OLE2FS_MINI_CUTOFF) {
                // 100 bytes take 2 mini sectors. An empty stream still takes one, which gives it a
                // start and a chain of its own.
                s.sectors = e.size ? Blocks(e.size, MINI_SECTOR) : 1;
                w.miniTotal += s.sectors;
                w.small.push_back(std::move(s));
            } else {
                s.sectors = Blocks(e.size, SECTOR);
                w.big.push_back(std::move(s));
            }
            stack.push_back(e.previous);
            stack.push_back(e.next);
            break;
        }
        default:
            return 12;
        }
    }
    return 0;
}

// Counts the sectors of each part: D mini stream, E big streams, B MiniFAT, C directory, A FAT, X
// DIFAT. The writing steps must produce exactly these numbers.
void Ole2FsComputeLayout(Ole2FsWriter& w)
{
    w.D = Blocks((ULONGLONG)MINI_SECTOR * w.miniTotal, SECTOR);
    w.E = 0;
    for (const StreamRecord& s : w.big)
        w.E += s.sectors;
    // One 4-byte value per mini sector: 9 mini sectors make a mini stream of 576 bytes in 2
    // sectors and a MiniFAT of 36 bytes in 1.
    w.B = Blocks(4ull * w.miniTotal, SECTOR);
    w.C = Blocks(w.records.size(), SECTOR);
    // The FAT covers every sector, its own and the DIFAT's included.
    ULONGLONG others = (ULONGLONG)w.D + w.E + w.B + w.C;
    // The FAT's size depends on itself, so a grows until it suffices. With 128 other sectors, 1
    // FAT sector gives 129 values, which need 2 sectors; 2 give 130 values, which still fit in 2.
    // With 13844 others, a goes from 1 to 109 to 110, and the 110th brings in one DIFAT sector,
    // which is counted too.
    DWORD a = 1;
    for (;;) {
        DWORD x = a > HEADER_FAT_PLACES ? Blocks(a - HEADER_FAT_PLACES, DIFAT_PLACES) : 0;
        DWORD need = Blocks(4 * (others + a + x), SECTOR);
        if (need <= a) {
            w.A = a;
            w.X = x;
            return;
        }
        a = need;
    }
}

int Ole2FsWriteHeader(Ole2FsWriter& w)
{
    static const BYTE signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // Built directly in the block, which must be empty at this point; setting fill to SECTOR below
    // lets FlushBlock write it like any other.
    BYTE* h = w.block;
    memset(h, 0xFF, SECTOR);
    memcpy(h, signature, 8);
    memset(h + 8, 0, 16);
    PutLe16(h + 24, 0x003B);
    PutLe16(h + 26, 3);
    PutLe16(h + 28, 0xFFFE);
    PutLe16(h + 30, 9);
    PutLe16(h + 32, 6);
    memset(h + 34, 0, 10);
    // Sector numbers leave out the header, so the mini stream begins at 0 and each later part at
    // the sum of those before it.
    DWORD base = w.D + w.E;
    DWORD firstDirectory = base + w.B;
    DWORD firstFat = firstDirectory + w.C;
    PutLe32(h + 44, w.A);
    PutLe32(h + 48, firstDirectory);
    PutLe32(h + 52, 0);
    PutLe32(h + 56, OLE2FS_MINI_CUTOFF);
    PutLe32(h + 60, w.B ? base : END_OF_CHAIN);
    PutLe32(h + 64, w.B);
    PutLe32(h + 68, w.X ? firstFat + w.A : END_OF_CHAIN);
    PutLe32(h + 72, w.X);
    // Unused places keep the 0xFF fill, the mark for a free entry. FAT sectors beyond these places
    // are listed by Ole2FsWriteDifat.
    for (DWORD i = 0; i < w.A && i < HEADER_FAT_PLACES; ++i)
        PutLe32(h + 76 + 4 * i, firstFat + i);
    w.fill = SECTOR;
    return w.FlushBlock();
}

// Copies one stream's source into the file; small streams are packed into
// the mini stream at 64-byte steps.
int Ole2FsWriteStreamData(Ole2FsWriter& w, StreamRecord& s, bool isSmall, DWORD& miniPosition)
{
    FILE* in = win_fopen(s.source.c_str(), "rb");
    if (!in)
        return 11;
    BYTE* r = w.Record(s.record);
    if (isSmall) {
        // A small stream's start counts mini sectors within the mini stream, not sectors of the
        // file.
        PutLe32(r + 116, miniPosition);
        miniPosition += s.sectors;
        if (!w.firstSmallWritten) {
            PutLe32(w.Record(0) + 116, (DWORD)w.blockNumber);
            w.firstSmallWritten = true;
        }
        w.smallPending = true;
    } else {
        if (w.smallPending) {
            if (w.PadBlock()) {
                win_fclose(in);
                return 1;
            }
            w.smallPending = false;
        }
        // Right only while the block is empty, as blockNumber is the sector the next byte goes to.
        // The padding after the small streams and after each big one keeps it so.
        PutLe32(r + 116, (DWORD)w.blockNumber);
    }
    ULONGLONG copied = 0;
    BYTE buffer[65536];
    for (;;) {
        size_t n = win_fread(buffer, 1, sizeof buffer, in);
        if (n == 0)
            break;
        copied += n;
        // The layout was computed from s.size, so a source that has grown or shrunk since would
        // put every later part at a different sector than the header states.
        if (copied > s.size) {
            win_fclose(in);
            return 12;
        }
        if (w.Put(buffer, (DWORD)n)) {
            win_fclose(in);
            return 1;
        }
    }
    // A count of 0 ends the loop at the end of the file and on an error alike; ferror tells them
    // apart and has to be asked before the close.
    bool readError = ferror(in) != 0;
    win_fclose(in);
    if (readError)
        return 11;
    if (copied != s.size)
        return 12;
    if (isSmall) {
        // Padded to the mini sectors it takes (one for an empty stream).
        ULONGLONG padded = (ULONGLONG)s.sectors * MINI_SECTOR;
        BYTE ff[MINI_SECTOR];
        memset(ff, 0xFF, sizeof ff);
        // A stream of 100 bytes has 2 mini sectors, 128 bytes, so 28 are left to fill.
        for (ULONGLONG left = padded - copied; left > 0;) {
            DWORD n = left < MINI_SECTOR ? (DWORD)left : MINI_SECTOR;
            if (w.Put(ff, n))
                return 1;
            left -= n;
        }
        return 0;
    }
    return w.PadBlock();
}

// count values from first on: with the chain flag, first + i for all but
// the last, which ends the chain.
int Ole2FsWriteChains(Ole2FsWriter& w, DWORD& first, const std::vector<DWORD>& counts, bool chain)
{
    // With first at 0 and counts 3 and 2 the chained values are 1, 2, end, 4, end, and first is
    // left at 5 for the next call.
    for (DWORD count : counts) {
        for (DWORD i = 0; i < count; ++i) {
            DWORD v = !chain ? first + i : i + 1 == count ? END_OF_CHAIN : first + i + 1;
            if (w.PutLe32Value(v))
                return 1;
        }
        first += count;
    }
    return 0;
}

int Ole2FsWriteMiniFat(Ole2FsWriter& w)
{
    if (w.small.empty())
        return 0;
    std::vector<DWORD> counts;
    for (const StreamRecord& s : w.small)
        counts.push_back(s.sectors);
    // Counts from 0 in the order of small, just as miniPosition did, so each chain begins at the
    // start stored in its stream's record.
    DWORD first = 0;
    if (Ole2FsWriteChains(w, first, counts, true))
        return 1;
    return w.PadBlock();
}

int Ole2FsWriteDirectory(Ole2FsWriter& w)
{
    // Four records fill a sector: 5 records are followed by 3 empty ones and take the 2 sectors
    // counted in C.
    if (w.Put(w.records.data(), (DWORD)w.records.size()))
        return 1;
    // The rest of the last sector is empty places.
    while (w.fill) {
        BYTE empty[128];
        Ole2FsFillEmptyRecord(empty);
        if (w.Put(empty, sizeof empty))
            return 1;
    }
    return 0;
}

int Ole2FsWriteFat(Ole2FsWriter& w)
{
    // The position of a value in the FAT is the number of the sector it describes, so the counts
    // must follow the order of the parts in the file.
    std::vector<DWORD> counts;
    counts.push_back(w.D);
    for (const StreamRecord& s : w.big)
        counts.push_back(s.sectors);
    counts.push_back(w.B);
    counts.push_back(w.C);
    DWORD first = 0;
    for (DWORD count : counts) {
        std::vector<DWORD> one{count};
        if (count && Ole2FsWriteChains(w, first, one, true))
            return 1;
    }
    // FAT and DIFAT sectors belong to no chain; each has a fixed mark in its own place instead.
    for (DWORD i = 0; i < w.A; ++i) {
        if (w.PutLe32Value(FAT_SECTOR))
            return 1;
    }
    for (DWORD i = 0; i < w.X; ++i) {
        if (w.PutLe32Value(DIFAT_SECTOR))
            return 1;
    }
    return w.PadBlock();
}

int Ole2FsWriteDifat(Ole2FsWriter& w)
{
    DWORD firstFat = w.D + w.E + w.B + w.C;
    DWORD firstDifat = firstFat + w.A;
    DWORD next = HEADER_FAT_PLACES;
    // Continues where the header's list stops. For 110 FAT sectors the single DIFAT sector holds
    // one number, 126 free marks and the end mark. 127 places and the link make 512 bytes, so each
    // sector is flushed without padding.
    for (DWORD d = 0; d < w.X; ++d) {
        for (DWORD j = 0; j < DIFAT_PLACES; ++j) {
            DWORD v = next < w.A ? firstFat + next : 0xFFFFFFFF;
            ++next;
            if (w.PutLe32Value(v))
                return 1;
        }
        if (w.PutLe32Value(d + 1 < w.X ? firstDifat + d + 1 : END_OF_CHAIN))
            return 1;
    }
    return 0;
}

int Ole2FsWriteFile(Ole2FsWriter& w)
{
    if (Ole2FsWriteHeader(w))
        return 1;
    DWORD miniPosition = 0;
    for (StreamRecord& s : w.small) {
        if (int code = Ole2FsWriteStreamData(w, s, true, miniPosition))
            return code;
    }
    // Completes the mini stream's last sector, so that the first big stream starts on a sector of
    // its own.
    if (w.PadBlock())
        return 1;
    w.smallPending = false;
    for (StreamRecord& s : w.big) {
        if (int code = Ole2FsWriteStreamData(w, s, false, miniPosition))
            return code;
    }
    // The root's size is the mini stream's.
    PutLe32(w.Record(0) + 120, w.miniTotal * MINI_SECTOR);
    // The order is that of the sector numbers in the header and must not change. Both the start
    // sectors and the root's size are in the records by now.
    if (Ole2FsWriteMiniFat(w) || Ole2FsWriteDirectory(w) || Ole2FsWriteFat(w) || Ole2FsWriteDifat(w))
        return 1;
    return 0;
}

// Keeps the final backslash: "C:\docs\a.doc" gives "C:\docs\", and a bare file name gives an empty
// string.
std::string FolderOf(const char* path)
{
    const char* slash = strrchr(path, '\\');
    if (!slash)
        return std::string();
    return std::string(path, (size_t)(slash - path + 1));
}

} // namespace

// The root must be entry 0. Each stream's size must match its source file exactly; a difference is
// found only while copying and ends the encode with 12.
int Ole2FsEncode(const char* outputPath, int overwrite, Ole2FsEntry* entries, DWORD entryCount, int root)
{
    if (!outputPath || !entries || root != 0 || entryCount == 0 || entries[0].type != OLE2FS_ROOT)
        return 12;
    if (!overwrite) {
        if (FILE* existing = win_fopen(outputPath, "rb")) {
            win_fclose(existing);
            return 2;
        }
    }
    Ole2FsWriter* w = new (std::nothrow) Ole2FsWriter;
    if (!w)
        return 10;
    std::unique_ptr<Ole2FsWriter> owner(w);
    std::vector<bool> reachable;
    long highest = Ole2FsHighestIndex(entries, entryCount, root, reachable);
    if (highest < 0)
        return 12;
    try {
        w->records.resize((size_t)(highest + 1) * 128);
    } catch (const std::bad_alloc&) {
        return 10;
    }
    // Records keep the indices of their entries, because the links between entries are stored as
    // indices. Closing gaps would make them point at the wrong records.
    for (long i = 0; i <= highest; ++i) {
        if (reachable[i]) {
            Ole2FsFillDirRecord(w->Record((DWORD)i), entries[i]);
        } else {
            // An entry outside the tree is written as an empty place.
            Ole2FsFillEmptyRecord(w->Record((DWORD)i));
        }
    }
    if (int code = Ole2FsEncodeStreams(*w, entries, root))
        return code;
    Ole2FsComputeLayout(*w);

    // The temporary file is made in the output's own folder, so the final step is a rename within
    // one volume.
    std::string folder = FolderOf(outputPath);
    char tempName[OLE2FS_TEMP_NAME];
    if (!MakeRandomTempName(folder.empty() ? nullptr : folder.c_str(), tempName, sizeof tempName, nullptr))
        return 3;
    w->out = win_fopen(tempName, "wb");
    if (!w->out) {
        win_remove(tempName);
        return 3;
    }
    int code = Ole2FsWriteFile(*w);
    // Closing can still fail when buffered data is written out, so its result counts as a write
    // error. It also has to come before the rename.
    if (win_fclose(w->out) != 0 && code == 0)
        code = 1;
    w->out = nullptr;
    if (code == 0) {
        // Without overwrite, MoveFile refuses an existing target, which also covers a file that
        // appeared after the check at the start.
        BOOL moved = overwrite ? MoveFileEx(tempName, outputPath, MOVEFILE_REPLACE_EXISTING)
                               : MoveFile(tempName, outputPath);
        if (!moved)
            code = overwrite ? 3 : 2;
    }
    if (code != 0)
        win_remove(tempName);
    return code;
}
