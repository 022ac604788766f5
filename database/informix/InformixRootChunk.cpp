// The reserved pages of an Informix root chunk (dbspaces and chunks, each
// kept in two copies told apart by their time stamps), the tblspace
// tblspace's extents, the database tblspace's entries, the chunk-file
// detector and the loader that fills the root information from a chunk file.
#include "database/informix/InformixRootInfo.h"

#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "database/DbValueHelpers.h"
#include "database/DbPageGeometry.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/DebugOutput.h"
#include "platform/win32/StdioFiles.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// ParseInformixReservedPage maps the page addresses 0x100002 to 0x100009 onto these kinds, two
// addresses to a kind.
const int kReservedKinds = 4;
const int kReservedPages = 12;
// DetectInformixChunk tries a page start at each 512-byte step of this span, which makes 512
// candidates.
const size_t kDetectBytes = 262144;

// Where the further pages of a kind lie: addresses from start up to, but not including, start +
// count, as given by the page with that stamp. The other fields mean nothing until recorded is
// set.
struct ReservedRange {
    bool recorded = false;
    DWORD start = 0;
    DWORD count = 0;
    DWORD stamp = 0;
};

// Kept between calls of ParseInformixReservedPage, so it has to be reset before another chunk file
// is parsed; a leftover range would claim pages of the new file by the old addresses.
ReservedRange g_ranges[kReservedKinds];



void Put16(int order, BYTE* p, WORD v)
{
    v = OrderWord(order, v);
    std::memcpy(p, &v, 2);
}

void Put32(int order, BYTE* p, DWORD v)
{
    v = OrderDword(order, v);
    std::memcpy(p, &v, 4);
}

// Counts whole pages; the division drops a partial page at the end. With 512-byte sectors, 17
// sectors give 8,704 / 4,096 = 2.
ULONGLONG VolumePages(CDiskVolume* volume)
{
    return volume->GetTotalSectors() * volume->m_sectorSize / INFORMIX_PAGE_SIZE;
}

// The tblspace tblspace's extents into the root information.
bool ReadTblspaceExtents(CDiskVolume* volume, int order)
{
    CInformixExtractor x(volume, order, (int)g_dbGeometry.pageSize);
    x.SetRowFilter(DB_ROWS_LIVE | DB_ROWS_DELETED);
    // The root information is assigned only after the partition has opened with at least one
    // extent, so a failure here does not overwrite the extent fields with empty ones.
    if (!x.OpenPartition(INFORMIX_TBLSPACE_PARTITION) || x.GetExtentCount() == 0)
        return false;
    CInformixRootInfo& info = GetInformixRootInfo();
    info.tblspaceExtents = x.GetExtents();
    info.tblspaceExtentCount = x.GetExtentCount();
    info.tblspacePageLimit = x.GetPageLimit();
    x.ClosePartition();
    return true;
}

// The relative part of a rebased chunk path stays inside the folder: not
// empty, no root or drive of its own, no ".." component.
bool IsInsideFolder(const std::string& relative)
{
    // A colon is refused at any position, which covers drive letters. Slashes must already have
    // been turned into backslashes, since only those split the path below.
    if (relative.empty() || relative[0] == '\\' || relative.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('\\', start);
        if (end == std::string::npos)
            end = relative.size();
        std::string part = relative.substr(start, end - start);
        if (part == ".." || part.empty())
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

// A null path counts as a failed open. A volume whose source does not open goes back to the
// document at once, and m_volume is set to null so that the destructor does not delete it a second
// time.
CInformixSourceVolume::CInformixSourceVolume(CCorvessaDoc& document, const char* path) : m_document(document)
{
    m_volume = document.CreateDiskVolume();
    if (m_volume && (!path || !m_volume->OpenSource(path, SOURCE_FLAT_FILE))) {
        document.DeleteDiskVolume(m_volume);
        m_volume = nullptr;
    }
}

// The volume is deleted through the document, which therefore has to outlive this object.
CInformixSourceVolume::~CInformixSourceVolume()
{
    if (m_volume)
        m_document.DeleteDiskVolume(m_volume);
}

int GetInformixDocumentByteOrder(const CCorvessaDoc& document)
{
    // A scan byte order of 0 on the document is taken as 1.
    return document.m_dbScanByteOrder ? (int)document.m_dbScanByteOrder : 1;
}

void ResetReservedPageRanges()
{
    for (ReservedRange& r : g_ranges)
        r = ReservedRange();
}

bool GetReservedPageRange(int kind, DWORD* start, DWORD* count, DWORD* stamp)
{
    // The outputs stay untouched when the kind is out of range or has no recorded range.
    if (kind < 0 || kind >= kReservedKinds || !g_ranges[kind].recorded)
        return false;
    *start = g_ranges[kind].start;
    *count = g_ranges[kind].count;
    *stamp = g_ranges[kind].stamp;
    return true;
}

// A page counts in one of two ways: its address names a kind directly, and it then carries that
// kind's range, or its address falls into a range recorded earlier. The page with the range must
// therefore be parsed before the pages inside it. Rows are stored for kind 1 as dbspaces and for
// kind 2 as chunks; a page that matches no kind still returns 1.
int ParseInformixReservedPage(CCorvessaDoc& document, const BYTE* page)
{
    int order = GetInformixDocumentByteOrder(document);
    DWORD address = GetInformixDword(order, page);
    DWORD stamp = GetInformixDword(order, page + 4);
    int slots = GetInformixWord(order, page + 8);
    int kind = -1;
    if (address >= 0x100002 && address <= 0x100009) {
        // The integer division pairs the addresses: 0x100004 and 0x100005 lie 2 and 3 above the
        // base, and both give kind 1.
        kind = (int)(address - 0x100002) / 2;
        ReservedRange& r = g_ranges[kind];
        // An older copy of the page is passed over.
        if (r.recorded && r.stamp - stamp + 1 > 1)
            return 1;
        r.recorded = true;
        r.start = GetInformixDword(order, page + 16);
        r.count = GetInformixDword(order, page + 20);
        r.stamp = stamp;
    } else {
        for (int k = 0; k < kReservedKinds && kind < 0; ++k) {
            const ReservedRange& r = g_ranges[k];
            // Start and count come from the page and could wrap as DWORDs, so the sum is made in
            // 64 bits. With start 0x100020 and count 4, the addresses 0x100020 to 0x100023 match.
            if (r.recorded && address >= r.start && (ULONGLONG)address < (ULONGLONG)r.start + r.count)
                kind = k;
        }
        if (kind < 0)
            return 1;
    }
    if (kind != 1 && kind != 2)
        return 1;
    CInformixRootInfo& info = GetInformixRootInfo();
    for (int i = 0; i < slots; ++i) {
        int offset = 0, length = 0;
        if (!ReadInformixSlot(page, INFORMIX_PAGE_SIZE, order, i, &offset, &length))
            break;
        if (offset == 0 || length == 0)
            continue;
        // An empty slot is skipped, but one that reaches into the header or past the page ends the
        // loop. Rows stored from earlier slots stay.
        if (offset < INFORMIX_PAGE_HEADER || offset + length > INFORMIX_PAGE_SIZE)
            break;
        const BYTE* row = page + offset;
        int room = INFORMIX_PAGE_SIZE - offset;
        // A row begins with its own number, a dword for a dbspace and a word for a chunk. A dword
        // above 0x7FFFFFFF turns negative as an int and is skipped like 0.
        int n = kind == 1 ? (int)GetInformixDword(order, row) : (room >= 2 ? (int)GetInformixWord(order, row) : 0);
        if (n <= 0)
            continue;
        if (n > INFORMIX_MAX_SPACES)
            return 0;
        // room reaches to the end of the page, not of the slot. A row too short for its layout is
        // refused by the store method, and the loop goes on with the next slot.
        if (kind == 1)
            info.StoreDbspace(n, row, room, INFORMIX_LAYOUT_A);
        else
            info.StoreChunk(n, row, room);
    }
    return 1;
}

std::vector<BYTE> ReadInformixPage(CDiskVolume* volume, int pageNumber)
{
    std::vector<BYTE> page;
    WORD sectorSize = volume ? volume->m_sectorSize : 0;
    // A page has to be a whole number of sectors. Sectors of 512 bytes make 8 to a page, so page 3
    // starts at sector 24.
    if (!volume || pageNumber < 0 || sectorSize == 0 || INFORMIX_PAGE_SIZE % sectorSize != 0)
        return page;
    int count = INFORMIX_PAGE_SIZE / sectorSize;
    ULONGLONG first = (ULONGLONG)pageNumber * (ULONGLONG)count;
    page.assign(INFORMIX_PAGE_SIZE, 0);
    if (volume->ReadSectors(page.data(), first, count) != count)
        page.clear();
    return page;
}

int GetTblspacePageNumber(int partnum)
{
    // Only the low 20 bits of partnum count: with firstTblspacePage at 13, 0x100002 gives 2 + 13 =
    // 15.
    return (int)((DWORD)partnum & 0xFFFFF) + GetInformixRootInfo().firstTblspacePage;
}

// Accepts a page with a nonzero address, two header words below the page size, a nonzero stamp
// that is repeated in the last four bytes, and a page number below 4,096. The buffer must hold
// pageSize bytes. pageAddress may be null and is written only on success.
int ProbeInformixPage(const BYTE* page, int pageSize, int byteOrder, DWORD* pageAddress)
{
    DWORD address = GetInformixDword(byteOrder, page);
    if (address == 0 || GetInformixWord(byteOrder, page + 12) >= pageSize || GetInformixWord(byteOrder, page + 14) >= pageSize)
        return 0;
    DWORD stamp;
    // The two stamps are compared as raw bytes, so the outcome does not depend on the byte order
    // being tried.
    std::memcpy(&stamp, page + 4, 4);
    if (stamp == 0 || std::memcmp(page + 4, page + pageSize - 4, 4) != 0)
        return 0;
    if ((address & 0xFFFFF) >= 4096)
        return 0;
    if (pageAddress)
        *pageAddress = address;
    return 1;
}

int DetectInformixPageFormat(const BYTE* page, int* pageSize, int* byteOrder, DWORD* pageAddress)
{
    // The first format that passes wins, so the order of this table decides when more than one
    // would fit. The buffer must hold 4,096 bytes for the last two.
    static const int kFormats[][2] = {{2048, 1}, {2048, 2}, {4096, 1}, {4096, 2}};
    for (const auto& f : kFormats)
        if (ProbeInformixPage(page, f[0], f[1], pageAddress)) {
            *pageSize = f[0];
            *byteOrder = f[1];
            return 1;
        }
    return 0;
}

// Takes the first offset that passes as a page and sets the outputs only then. An empty file
// leaves the buffer zero, and the probe refuses a zero address, so the result is 0.
int DetectInformixChunk(const char* path, int* pageSize, int* byteOrder, int* skew, int* mode, DWORD* pageAddress)
{
    FILE* file = path ? win_fopen(path, "rb") : nullptr;
    if (!file)
        return 0;
    // What the file does not hold stays zero; the last candidates read into
    // the zeros after it.
    std::vector<BYTE> bytes(kDetectBytes + INFORMIX_PAGE_SIZE, 0);
    size_t got = win_fread(bytes.data(), 1, kDetectBytes, file);
    win_fclose(file);
    (void)got;
    for (size_t offset = 0; offset < kDetectBytes; offset += 512) {
        int size = 0, order = 0;
        DWORD address = 0;
        if (!DetectInformixPageFormat(bytes.data() + offset, &size, &order, &address))
            continue;
        ULONGLONG number = address & 0xFFFFF;
        // Where the page would lie if page 0 were at offset 0. A page found further on gives a
        // skew: a 2,048-byte page numbered 1 at offset 8,192 gives (8,192 - 2,048) * 1,024 / 2,048
        // = 3,072.
        ULONGLONG at = number * (ULONGLONG)size;
        *pageSize = size;
        *byteOrder = order;
        *pageAddress = address;
        *mode = number != 0 ? 2 : 1;
        *skew = at < offset ? (int)((offset - at) * 1024 / (ULONGLONG)size) : 0;
        return 1;
    }
    return 0;
}

// The first chunk record is the key: if its file name equals that of path, its folder becomes the
// prefix that dir replaces in the other records. With prefix /ifx/ and dir D:\img\, /ifx/a/b
// becomes D:\img\a\b. If the names differ, or path is null or empty, every record is dropped.
void RebaseInformixChunkPaths(const char* path)
{
    CInformixRootInfo& info = GetInformixRootInfo();
    std::string base = path ? path : "";
    char name[INFORMIX_CHUNK_PATH + 1] = {};
    GetFileNamePart(base.c_str(), name, sizeof name);
    // The minimum keeps the unsigned subtraction from wrapping.
    std::string dir = base.substr(0, base.size() - std::min(base.size(), std::strlen(name)));
    std::string prefix;
    bool rebase = false;
    info.RewindChunks();
    if (!base.empty() && name[0]) {
        if (InformixChunk* first = info.NextChunk()) {
            char firstName[INFORMIX_CHUNK_PATH + 1] = {};
            GetFileNamePart(first->path, firstName, sizeof firstName);
            if (std::strcmp(firstName, name) == 0) {
                prefix.assign(first->path, std::strlen(first->path) - std::strlen(firstName));
                rebase = true;
            }
        }
    }
    // Looking at the first record moved the cursor; without this second rewind the walk below
    // would miss that record.
    info.RewindChunks();
    int number = 0;
    while (InformixChunk* chunk = info.NextChunk(&number)) {
        std::string original = chunk->path;
        std::string relative;
        bool inside = false;
        if (rebase && original.compare(0, prefix.size(), prefix) == 0 &&
            original.size() + 1 < (size_t)INFORMIX_CHUNK_PATH) {
            relative = original.substr(prefix.size());
            for (char& c : relative)
                if (c == '/')
                    c = '\\';
            // The joined path may be 256 characters long, because the array has one more byte for
            // the terminator that the copy below includes.
            inside = IsInsideFolder(relative) && dir.size() + relative.size() <= (size_t)INFORMIX_CHUNK_PATH;
        }
        if (inside) {
            std::string rebased = dir + relative;
            std::memcpy(chunk->path, rebased.c_str(), rebased.size() + 1);
            continue;
        }
        // Only paths inside the chosen chunk's folder are ever used.
        OutputDebugString(("informix: chunk path dropped: " + original + "\n").c_str());
        info.droppedChunkPaths.push_back(original);
        // Removing the record just returned does not disturb the walk, since NextChunk goes on
        // from an index and not from the record.
        info.RemoveChunk(number);
    }
}

// The steps build on each other: the byte order is set before rows are stored, the reserved pages
// give dbspaces and chunks, and the chunk paths are rebased last. A return of 0 can leave the root
// information partly filled.
int ReadInformixRootChunk(CCorvessaDoc& document, const char* path, int firstReservedPage)
{
    CInformixRootInfo& info = GetInformixRootInfo();
    info.Clear();
    int order = GetInformixDocumentByteOrder(document);
    info.byteOrder = order;
    CInformixSourceVolume source(document, path);
    CDiskVolume* volume = source.Get();
    if (!volume)
        return 0;
    SetDbEnginePageSize(DB_ENGINE_INFORMIX, volume->m_sectorSize);
    ResetReservedPageRanges();
    ULONGLONG pages = VolumePages(volume);
    ULONGLONG a = (ULONGLONG)(DWORD)firstReservedPage;
    for (int i = 0; i < kReservedPages; ++i) {
        std::vector<BYTE> page = ReadInformixPage(volume, (int)(a + i));
        if (page.empty() || !ParseInformixReservedPage(document, page.data()))
            continue;
        // The low 20 bits are a page number relative to firstReservedPage: 0x100020 leads to page
        // 32 after it. Start and count come from the medium, so the walk also ends at the last
        // whole page of the volume.
        DWORD first = GetInformixDword(order, page.data() + 16) & 0xFFFFF;
        DWORD n = GetInformixDword(order, page.data() + 20) & 0xFFFFF;
        for (DWORD j = 0; j < n && first + j + a < pages; ++j) {
            std::vector<BYTE> more = ReadInformixPage(volume, (int)(first + j + a));
            if (!more.empty())
                ParseInformixReservedPage(document, more.data());
        }
    }
    // Has to come before the database partition is opened, because partition pages are found
    // through the extents stored here.
    if (!ReadTblspaceExtents(volume, order))
        return 0;
    CInformixExtractor x(volume, order, (int)g_dbGeometry.pageSize);
    x.SetRowFilter(DB_ROWS_LIVE | DB_ROWS_DELETED);
    if (!x.OpenPartition(INFORMIX_DATABASE_PARTITION))
        return 0;
    std::vector<InformixDatabaseEntry> entries;
    do {
        const BYTE* row = x.GetRowPtr();
        // Rows of another length are skipped; the fields read below take 4 + 4 + 32 + 128 + 4 =
        // 172 bytes.
        if (!row || x.GetCurrentRowLength() != INFORMIX_DATABASE_ROW)
            continue;
        InformixDatabaseEntry e;
        e.partnum = GetInformixDword(order, row);
        e.value1 = GetInformixDword(order, row + 4);
        // Owner and name each have one byte more than is copied, zeroed when the entry is created,
        // so a text of full length still ends in a 0.
        std::memcpy(e.owner, row + 8, 32);
        TrimTrailingBlanks(e.owner, 32);
        std::memcpy(e.name, row + 40, 128);
        TrimTrailingBlanks(e.name, 128);
        e.value2 = GetInformixDword(order, row + 168);
        entries.push_back(e);
    } while (x.MoveNextInPartition());
    x.ClosePartition();
    info.databases = std::move(entries);
    RebaseInformixChunkPaths(path);
    return 1;
}

// Reads no reserved pages; the single chunk record, number 1, is made from path itself and is not
// rebased. Paths of 256 characters or more are refused, so StoreChunk does not cut the path.
int ReadInformixTblspaceOnly(CCorvessaDoc& document, const char* path)
{
    CInformixRootInfo& info = GetInformixRootInfo();
    info.Clear();
    if (!path || std::strlen(path) >= (size_t)INFORMIX_CHUNK_PATH)
        return 0;
    {
        // The inner scope releases the volume before the record is built.
        CInformixSourceVolume source(document, path);
        CDiskVolume* volume = source.Get();
        if (!volume)
            return 0;
        SetDbEnginePageSize(DB_ENGINE_INFORMIX, volume->m_sectorSize);
        if (!ReadTblspaceExtents(volume, info.byteOrder))
            return 0;
    }
    int length = (int)std::strlen(path);
    // The row has the layout that StoreChunk reads: two words, three dwords, four words, then the
    // path from byte 24. It is written in info.byteOrder because StoreChunk decodes it with the
    // same value.
    std::vector<BYTE> row((size_t)24 + length, 0);
    int order = info.byteOrder;
    Put16(order, row.data(), 1);
    Put16(order, row.data() + 2, 0);
    Put32(order, row.data() + 4, 0);
    Put32(order, row.data() + 8, 100);
    Put32(order, row.data() + 12, 0);
    Put16(order, row.data() + 16, 1);
    Put16(order, row.data() + 18, 0);
    Put16(order, row.data() + 20, 64);
    Put16(order, row.data() + 22, (WORD)length);
    std::memcpy(row.data() + 24, path, (size_t)length);
    return info.StoreChunk(1, row.data(), (int)row.size()) ? 1 : 0;
}

// firstTblspacePage is set before the reader runs, and Clear keeps it. A partition number with 2
// in its low bits thus means page 15 in mode 1 and page 5 in another mode.
int ReadInformixRootInfo(CCorvessaDoc& document, const char* path, int firstReservedPage, int mode)
{
    CInformixRootInfo& info = GetInformixRootInfo();
    if (mode == 1) {
        info.firstTblspacePage = 13;
        return ReadInformixRootChunk(document, path, firstReservedPage);
    }
    info.firstTblspacePage = 3;
    return ReadInformixTblspaceOnly(document, path);
}

int LoadInformixChunkFile(CCorvessaDoc& document, const char* path, int firstReservedPage)
{
    int pageSize = 0, order = 0, skew = 0, mode = 0;
    DWORD address = 0;
    if (!DetectInformixChunk(path, &pageSize, &order, &skew, &mode, &address))
        return 0;
    // Of what the detector found, only the mode is passed on.
    return ReadInformixRootInfo(document, path, firstReservedPage, mode);
}
