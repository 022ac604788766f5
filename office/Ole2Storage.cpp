/*
 * Reads a compound document through a recovered file or an entry reader and turns a stream's size
 * and start sector into the file offsets of its pieces. LoadHeader collects where the FAT sectors
 * lie, LoadDirectory then follows the FAT to the directory, and LoadMiniFat and
 * LoadMiniStreamChain prepare the table and the container of short streams. FAT and MiniFAT
 * sectors are read on first use, and flags keep finished steps from running again. Lookups and
 * iteration decode the 128-byte directory entries, while OleKindOf judges the document by raw
 * entry names and ExtensionForKind turns that kind into a file extension.
 */
#include "office/Ole2Storage.h"

#include "engine/EntryReader.h"
#include "engine/RecoveredFile.h"
#include "filetypes/DocFileType.h"
#include "filetypes/Gul2FileType.h"
#include "filetypes/Hwp2FileType.h"
#include "filetypes/PptFileType.h"
#include "filetypes/XlsFileType.h"
#include "office/Ole2Reader.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace {
const ULONGLONG kSector = 512;
const ULONGLONG kMini = 64;
// Chains hand out 32-bit offsets: sectors past this end them.
const ULONGLONG kMaxOffset = 0x7FFFFFFF;

// The block comes from malloc, so whoever receives a chain must release it with free, as
// LoadMiniStreamChain does. An empty list and a failed allocation both give null with count 0.
DWORD* ToHeap(const std::vector<DWORD>& offsets, int& count)
{
    count = 0;
    if (offsets.empty())
        return nullptr;
    DWORD* out = (DWORD*)malloc(offsets.size() * sizeof(DWORD));
    if (!out)
        return nullptr;
    memcpy(out, offsets.data(), offsets.size() * sizeof(DWORD));
    count = (int)offsets.size();
    return out;
}
}

COle2Storage::COle2Storage(CRecoveredFile* file) : m_file(file) {}

COle2Storage::COle2Storage(CEntryReader* reader) : m_reader(reader) {}

COle2Storage::~COle2Storage()
{
    Release();
}

void COle2Storage::Release()
{
    m_fatOffsets.clear();
    m_fat.clear();
    m_miniFatOffsets.clear();
    m_miniFat.clear();
    m_directory.clear();
    m_miniStream.clear();
}

// Besides dropping the tables, this resets the loaded flags and counters that Release leaves
// alone, so the next call reads everything again. The source given to the constructor stays in
// place.
void COle2Storage::Clear()
{
    Release();
    m_headerLoaded = m_directoryLoaded = m_miniFatLoaded = m_miniStreamLoaded = m_busy = FALSE;
    m_nFat = m_difatRead = m_firstDirectorySector = m_firstMiniFatSector = 0;
    m_entryCount = 0;
    m_cursor = -1;
}

// The recovered file takes precedence over the reader. A short read counts as a failure, so
// callers never work on a partly filled sector.
bool COle2Storage::ReadAt(ULONGLONG offset, BYTE* out, size_t n)
{
    if (m_file) {
        if (m_file->Seek((LONGLONG)offset, 0) != offset)
            return false;
        return m_file->Read(out, n) == n;
    }
    return m_reader && m_reader->ReadAt(out, offset, n) == n;
}

BOOL COle2Storage::HasOle2Magic(const BYTE* bytes)
{
    return bytes && memcmp(bytes, OLE2_SIGNATURE, 8) == 0;
}

BOOL COle2Storage::LoadHeader()
{
    if (m_headerLoaded)
        return TRUE;
    CEntryReader* reader = m_file ? m_file->GetReader() : m_reader;
    if (!reader)
        return FALSE;
    m_fileSize = reader->GetSize();
    BYTE header[kSector];
    // The word at 0x1E is the sector size as a power of two. Only 9, that is 512 bytes, passes,
    // since the offset arithmetic here is built on kSector.
    if (!ReadAt(0, header, kSector) || !HasOle2Magic(header) || ReadLe16(header + 0x1E) != 9)
        return FALSE;
    DWORD nFat = ReadLe32(header + 0x2C);
    DWORD nDif = ReadLe32(header + 0x48);
    // Widened before adding so that two large counts from the header cannot wrap. The header lists
    // 109 FAT sectors and each DIFAT sector 127 more, so 110 FAT sectors without a DIFAT sector
    // are refused. The size test also bounds the two allocations below.
    ULONGLONG slots = (ULONGLONG)nFat + nDif;
    // Every FAT and DIFAT sector is a sector of the file.
    if ((ULONGLONG)nDif * 127 + 109 < nFat || slots * kSector > m_fileSize)
        return FALSE;
    // A slot holds the file offset of a FAT sector still to be read; zero means there is nothing
    // to read. No sector can have offset 0, because the header takes the first 512 bytes and
    // sector 0 starts at 512.
    m_fatOffsets.assign((size_t)slots, 0);
    m_fat.assign((size_t)slots * kSector, 0);
    size_t used = 0;
    for (DWORD i = 0; i < nFat && i < 109; ++i) {
        ULONGLONG offset = ((ULONGLONG)ReadLe32(header + 0x4C + 4 * i) + 1) * kSector;
        if (offset > kMaxOffset || used >= m_fatOffsets.size())
            return FALSE;
        m_fatOffsets[used++] = offset;
    }
    DWORD next = ReadLe32(header + 0x44);
    DWORD read = 0;
    BYTE sector[kSector];
    for (; read < nDif; ++read) {
        ULONGLONG offset = ((ULONGLONG)next + 1) * kSector;
        // A broken DIFAT chain does not fail the load: the FAT sectors found so far are kept, and
        // links beyond them fail later in EnsureFatSector.
        if (IsOle2ChainEnd(next) || offset > kMaxOffset || !ReadAt(offset, sector, kSector))
            break;
        bool stop = false;
        for (int i = 0; i < 127; ++i) {
            DWORD s = ReadLe32(sector + 4 * i);
            // An end mark closes the list of this sector only; the link in its last four bytes, at
            // 508, is still followed.
            if (IsOle2ChainEnd(s))
                break;
            ULONGLONG at = ((ULONGLONG)s + 1) * kSector;
            if (at > kMaxOffset || used >= m_fatOffsets.size()) {
                stop = true;
                break;
            }
            m_fatOffsets[used++] = at;
        }
        if (stop) {
            ++read;
            break;
        }
        next = ReadLe32(sector + 508);
    }
    // The members are set only after the last failure exit, so a refused header leaves
    // m_headerLoaded unset and a later call tries again.
    m_nFat = nFat;
    m_difatRead = read;
    m_firstDirectorySector = ReadLe32(header + 0x30);
    m_firstMiniFatSector = ReadLe32(header + 0x3C);
    m_headerLoaded = TRUE;
    return TRUE;
}

// Takes a byte offset into the FAT, not a sector number, and makes sure the 512 bytes around it
// are in m_fat. For sector 200 the link is at byte 800, which lies in slot 1.
BOOL COle2Storage::EnsureFatSector(LONGLONG offset)
{
    if (offset < 0)
        return FALSE;
    ULONGLONG index = (ULONGLONG)offset / kSector;
    if (index >= (ULONGLONG)m_nFat + m_difatRead || index >= m_fatOffsets.size())
        return FALSE;
    if (m_fatOffsets[(size_t)index] == 0)
        return TRUE;
    if (!ReadAt(m_fatOffsets[(size_t)index], &m_fat[(size_t)(index * kSector)], kSector))
        return FALSE;
    // Zeroing the slot marks it as read. It must come after the successful read, or a failed
    // sector would pass for loaded and yield zero links.
    m_fatOffsets[(size_t)index] = 0;
    return TRUE;
}

BOOL COle2Storage::EnsureMiniFatSector(LONGLONG offset)
{
    if (offset < 0)
        return FALSE;
    ULONGLONG index = (ULONGLONG)offset / kSector;
    if (index >= m_miniFatOffsets.size())
        return FALSE;
    if (m_miniFatOffsets[(size_t)index] == 0)
        return TRUE;
    if (!ReadAt(m_miniFatOffsets[(size_t)index], &m_miniFat[(size_t)(index * kSector)], kSector))
        return FALSE;
    m_miniFatOffsets[(size_t)index] = 0;
    return TRUE;
}

// ok tells a failed lookup from a real free mark, since both return OLE2_FREE_SECTOR.
DWORD COle2Storage::FatLink(DWORD sector, bool& ok)
{
    LONGLONG at = (LONGLONG)sector * 4;
    ok = EnsureFatSector(at);
    return ok ? ReadLe32(&m_fat[(size_t)at]) : OLE2_FREE_SECTOR;
}

// A start that is already the end mark gives TRUE with an empty chain: LoadMiniFat accepts that as
// a document without a MiniFAT, while LoadDirectory refuses it.
BOOL COle2Storage::FollowTable(DWORD start, bool bounded, std::vector<DWORD>& chain)
{
    chain.clear();
    std::vector<bool> seen;
    DWORD s = start;
    while (s != OLE2_END_OF_CHAIN) {
        if (s == OLE2_FREE_SECTOR || s == OLE2_FAT_SECTOR || (bounded && (ULONGLONG)s >= (ULONGLONG)m_nFat * 128))
            return FALSE;
        bool ok;
        // The lookup comes before seen grows, so a wild sector number fails here instead of
        // causing a huge resize.
        DWORD link = FatLink(s, ok);
        if (!ok)
            return FALSE;
        if (seen.size() <= s)
            seen.resize((size_t)s + 1, false);
        seen[s] = true;
        chain.push_back(s);
        if (link < seen.size() && seen[link])
            break;
        s = link;
    }
    return TRUE;
}

// Only notes where the MiniFAT sectors lie; EnsureMiniFatSector reads them later. It uses header
// fields without loading them, so LoadHeader must have succeeded first, as GetStreamChain sees to.
BOOL COle2Storage::LoadMiniFat()
{
    if (m_miniFatLoaded)
        return TRUE;
    std::vector<DWORD> chain;
    if (!FollowTable(m_firstMiniFatSector, true, chain))
        return FALSE;
    m_miniFatOffsets.clear();
    for (DWORD s : chain)
        m_miniFatOffsets.push_back(((ULONGLONG)s + 1) * kSector);
    m_miniFat.assign(chain.size() * kSector, 0);
    m_miniFatLoaded = TRUE;
    return TRUE;
}

BOOL COle2Storage::LoadDirectory()
{
    if (m_directoryLoaded)
        return TRUE;
    if (!LoadHeader())
        return FALSE;
    std::vector<DWORD> chain;
    if (!FollowTable(m_firstDirectorySector, false, chain) || chain.empty())
        return FALSE;
    m_directory.assign(chain.size() * kSector, 0);
    for (size_t k = 0; k < chain.size(); ++k)
        if (!ReadAt(((ULONGLONG)chain[k] + 1) * kSector, &m_directory[k * kSector], kSector))
            return FALSE;
    // A 512-byte sector holds four entries of 128 bytes. The count is set only once the whole
    // directory is read, so a failed load leaves no entries to walk.
    m_entryCount = (int)chain.size() * 4;
    m_directoryLoaded = TRUE;
    return TRUE;
}

// Returns one file offset per sector until size is covered: 1,000 bytes leave 488 after the first
// sector and nothing after the second, giving two offsets. A loop or an offset past kMaxOffset
// ends the chain early and returns what was gathered, so count can be smaller than size calls for.
DWORD* COle2Storage::SectorChain(ULONGLONG size, DWORD start, int& count)
{
    count = 0;
    if (size == 0)
        return nullptr;
    std::vector<DWORD> offsets;
    std::vector<bool> seen;
    DWORD s = start;
    while (true) {
        // The end mark is negative as a LONG, so a chain that ends before size is used up fails as
        // a whole.
        if ((LONG)s < 0)
            return nullptr;
        ULONGLONG offset = ((ULONGLONG)s + 1) * kSector;
        if (offset > kMaxOffset)
            break;
        if (seen.size() <= s)
            seen.resize((size_t)s + 1, false);
        // A loop: the chain read so far.
        if (seen[s])
            break;
        seen[s] = true;
        offsets.push_back((DWORD)offset);
        bool ok;
        DWORD link = FatLink(s, ok);
        // Checked before size is reduced, so even the last sector needed must not link to a free
        // or FAT mark.
        if (!ok || link == OLE2_FAT_SECTOR || link == OLE2_FREE_SECTOR)
            return nullptr;
        size -= std::min(size, kSector);
        if (!size)
            break;
        s = link;
    }
    return ToHeap(offsets, count);
}

// The entry of type 5 is the root, whose own stream holds the mini sectors. Its full sectors are
// stored as file offsets for MiniSectorChain to index.
BOOL COle2Storage::LoadMiniStreamChain()
{
    if (m_miniStreamLoaded)
        return TRUE;
    for (int i = 0; i < m_entryCount; ++i) {
        const BYTE* e = &m_directory[(size_t)i * 128];
        if (e[66] != 5)
            continue;
        int n = 0;
        DWORD* chain = SectorChain(ReadLe32(e + 120), ReadLe32(e + 116), n);
        if (!chain)
            return FALSE;
        m_miniStream.assign(chain, chain + n);
        free(chain);
        m_miniStreamLoaded = TRUE;
        return TRUE;
    }
    return FALSE;
}

DWORD* COle2Storage::MiniSectorChain(ULONGLONG size, DWORD start, int& count)
{
    count = 0;
    if (size == 0 || !LoadMiniFat())
        return nullptr;
    std::vector<DWORD> offsets;
    std::vector<bool> seen;
    DWORD m = start;
    while (true) {
        if ((LONG)m < 0)
            return nullptr;
        ULONGLONG at = (ULONGLONG)m * kMini;
        if (at / kSector >= m_miniStream.size())
            return nullptr;
        if (seen.size() <= m)
            seen.resize((size_t)m + 1, false);
        if (seen[m])
            break;
        seen[m] = true;
        // Eight mini sectors share one sector. Mini sector 9 starts at byte 576 of the mini
        // stream, so its file offset is m_miniStream[1] plus 64.
        offsets.push_back(m_miniStream[(size_t)(at / kSector)] + (DWORD)(at % kSector));
        LONGLONG linkAt = (LONGLONG)m * 4;
        if (!EnsureMiniFatSector(linkAt))
            return nullptr;
        DWORD link = ReadLe32(&m_miniFat[(size_t)linkAt]);
        if (link == OLE2_FAT_SECTOR || link == OLE2_FREE_SECTOR)
            return nullptr;
        size -= std::min(size, kMini);
        if (!size)
            break;
        m = link;
    }
    return ToHeap(offsets, count);
}

// The size alone decides which table startSector belongs to: from the cutoff up it is a sector
// number, below it a mini sector number. An empty stream yields null and count 0, just like a
// failure.
DWORD* COle2Storage::GetStreamChain(ULONGLONG size, DWORD startSector, int& count)
{
    count = 0;
    if (!LoadHeader() || !LoadDirectory())
        return nullptr;
    if (size >= OLE2_MINI_STREAM_CUTOFF)
        return SectorChain(size, startSector, count);
    if (!LoadMiniStreamChain())
        return nullptr;
    return MiniSectorChain(size, startSector, count);
}

void COle2Storage::FillEntry(int index, COle2StorageEntry& out) const
{
    memset(&out, 0, sizeof out);
    const BYTE* e = &m_directory[(size_t)index * 128];
    // The stored length is in bytes and includes the terminator: "Book" has 10. The cap of 64
    // keeps the loop inside the name field.
    int length = std::min<int>(ReadLe16(e + 64), 64);
    int n = 0;
    for (int i = 0; i + 1 < length && n < (int)sizeof out.name - 1; i += 2) {
        if (!e[i])
            break;
        // Only the low byte of each UTF-16 unit is kept, so names beyond Latin-1 do not survive
        // intact. The memset above supplies the terminating zero.
        out.name[n++] = (char)e[i];
    }
    out.nameLength = n;
    out.type = e[66];
    out.left = ReadLe32(e + 68);
    out.right = ReadLe32(e + 72);
    out.child = ReadLe32(e + 76);
    out.created.dwLowDateTime = ReadLe32(e + 100);
    out.created.dwHighDateTime = ReadLe32(e + 104);
    out.modified.dwLowDateTime = ReadLe32(e + 108);
    out.modified.dwHighDateTime = ReadLe32(e + 112);
    out.startSector = ReadLe32(e + 116);
    out.size = ReadLe32(e + 120);
    out.index = index;
}

BOOL COle2Storage::OpenIteration()
{
    if (!LoadDirectory() || m_entryCount <= 0)
        return FALSE;
    m_cursor = 0;
    return TRUE;
}

// Returns entries in directory order, unused ones included. The pointer refers to m_next, so the
// next call overwrites what it shows.
const COle2StorageEntry* COle2Storage::NextEntry()
{
    if (m_cursor < 0 || m_cursor >= m_entryCount)
        return nullptr;
    FillEntry(m_cursor++, m_next);
    return &m_next;
}

void COle2Storage::CloseIteration()
{
    m_cursor = -1;
}

// Expects a loaded directory. The scan goes on after a match, so of several entries with the same
// name the last wins. The result lives in m_found until the next successful search.
const COle2StorageEntry* COle2Storage::FindEntryByName(const char* name)
{
    if (!name)
        return nullptr;
    int length = (int)strlen(name);
    bool found = false;
    for (int i = 0; i < m_entryCount; ++i) {
        COle2StorageEntry e;
        FillEntry(i, e);
        if (e.nameLength == length && strcasecmp(e.name, name) == 0) {
            m_found = e;
            found = true;
        }
    }
    return found ? &m_found : nullptr;
}

const COle2StorageEntry* COle2Storage::FindStream(const char* name)
{
    if (m_busy)
        return nullptr;
    m_busy = TRUE;
    if (!LoadHeader() || !LoadDirectory())
        return nullptr;
    m_busy = FALSE;
    const COle2StorageEntry* e = FindEntryByName(name);
    return IsStreamEntry(e) ? e : nullptr;
}

const COle2StorageEntry* COle2Storage::FindStorage(const char* name)
{
    if (m_busy)
        return nullptr;
    m_busy = TRUE;
    if (!LoadHeader() || !LoadDirectory())
        return nullptr;
    m_busy = FALSE;
    const COle2StorageEntry* e = FindEntryByName(name);
    return IsStorageEntry(e) ? e : nullptr;
}

// The first entry in directory order that matches decides, whatever the order of the table. Unlike
// FindEntryByName, the comparison respects case and needs each high byte to be zero.
int OleKindOf(COle2Storage& storage)
{
    if (!storage.LoadHeader())
        return -1;
    if (!storage.LoadDirectory())
        return 0;
    static const struct {
        const char* name;
        int kind;
    } kinds[] = {{"WordDocument", OLE2_KIND_WORD},
                 {"Workbook", OLE2_KIND_EXCEL},
                 {"Book", OLE2_KIND_EXCEL},
                 {"PowerPoint Document", OLE2_KIND_POWERPOINT},
                 {"\005HwpSummaryInformation", OLE2_KIND_HWP}};
    auto rawEquals = [](const BYTE* e, const char* text, size_t chars) {
        for (size_t i = 0; i < chars; ++i)
            if (e[2 * i] != (BYTE)text[i] || e[2 * i + 1] != 0)
                return false;
        return true;
    };
    const BYTE* directory = storage.GetDirectory();
    int gulParts = 0;
    for (int i = 0; i < storage.GetEntryCount(); ++i) {
        const BYTE* e = directory + (size_t)i * 128;
        int length = std::min<int>(ReadLe16(e + 64), 64);
        if (length == 0)
            continue;
        // Only the first entry may be a root; another one further on makes the kind unknown,
        // unless an earlier entry has already decided it.
        if (e[66] == 5 && i != 0)
            return 0;
        if (length <= 2 || e[length - 2] != 0)
            continue;
        for (const auto& k : kinds)
            if (rawEquals(e, k.name, strlen(k.name)))
                return k.kind;
        // One such entry proves nothing; the second one settles the kind.
        if (rawEquals(e, "Contents", 8) || rawEquals(e, "Anchored Frame", 14))
            if (++gulParts == 2)
                return OLE2_KIND_GUL;
    }
    return 0;
}

namespace {
// extension when the recogniser lists it, else the recogniser's own.
template <class Type>
void ExtensionOfType(std::string& out, const char* extension)
{
    Type type;
    if (extension)
        for (const char* const* e = type.GetExtensionList(); e && *e; ++e)
            if (strcasecmp(*e, extension) == 0) {
                // Hands back the caller's spelling, so its upper or lower case is preserved.
                out = extension;
                return;
            }
    out = type.GetExtension();
}
}

void COle2Storage::ExtensionForKind(std::string& extensionOut, const char* extension)
{
    extensionOut.clear();
    // Both an unreadable header (-1) and an unknown kind (0) reach the default and leave the
    // string empty.
    switch (OleKindOf(*this)) {
    case OLE2_KIND_WORD:
        return ExtensionOfType<CDocFileType>(extensionOut, extension);
    case OLE2_KIND_EXCEL:
        return ExtensionOfType<CXlsFileType>(extensionOut, extension);
    case OLE2_KIND_POWERPOINT:
        return ExtensionOfType<CPptFileType>(extensionOut, extension);
    case OLE2_KIND_HWP:
        return ExtensionOfType<CHwp2FileType>(extensionOut, extension);
    case OLE2_KIND_GUL:
        return ExtensionOfType<CGul2FileType>(extensionOut, extension);
    default:
        return;
    }
}
