/*
 * Keeps records in fixed blocks reached through a growing pointer table, with an optional vector
 * of storage indexes over them as the sorted view. Adding obtains the slot after the last record
 * and counts it only once it is filled. Sort first stores in the records what the comparison needs
 * from the document, then orders the indexes, either by precomputed key words or by calling the
 * comparison; both routes must give the same order. Reading, renaming, searching and removing by
 * index go through the view while it exists, so an index then means a place in the view, not in
 * storage.
 */
#include "engine/FileRecordList.h"

#include "core/DiskVolume.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/Time.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
const UINT IDS_MEMORY_ERROR = 51303;
// Shared by all lists, as AllocSlot compares it with the block number of whichever list is
// growing; 0 means no limit.
int g_blockLimit = 0;

const char* NameOf(const char* name)
{
    return name ? name : "";
}

bool IsDot(const CFileRecord& r)
{
    return r.m_name && strcmp(r.m_name, ".") == 0;
}

bool IsDotDot(const CFileRecord& r)
{
    return r.m_name && strcmp(r.m_name, "..") == 0;
}

// Compares instead of subtracting: a difference of two 64-bit sizes or sectors would not fit the
// int result, and an unsigned one would never be negative.
template <typename T>
int Order(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Gives the ascending order; the caller reverses it. CompareFileRecords settles folder against
// file first, so both records are of the same sort here. Any change to a column must be repeated
// in FillSortRow, or the keyed sort and the comparison will disagree.
int CompareColumn(const CFileRecord& a, const CFileRecord& b, const CRecordSortKey& key)
{
    switch (key.column) {
    case RECORD_COLUMN_NAME:
        return lstrcmpi(NameOf(a.m_name), NameOf(b.m_name));
    case RECORD_COLUMN_SHORT_NAME:
        return lstrcmpi(a.m_shortName, b.m_shortName);
    case RECORD_COLUMN_STATE:
        return Order(a.m_stateTextId, b.m_stateTextId);
    case RECORD_COLUMN_POSITION:
        // For NTFS files Sort has just written the value to compare into m_dataStart; folders are
        // not given one and go by location.
        if (key.fsCode == FS_NTFS && !a.IsDirectory() && !b.IsDirectory())
            return Order(a.m_dataStart, b.m_dataStart);
        return Order(a.m_location, b.m_location);
    case RECORD_COLUMN_SIZE:
        return Order(a.m_size, b.m_size);
    case RECORD_COLUMN_CREATED:
        return CompareFileTime(&a.m_created, &b.m_created);
    case RECORD_COLUMN_MODIFIED:
        return CompareFileTime(&a.m_modified, &b.m_modified);
    case RECORD_COLUMN_ACCESSED:
        return CompareFileTime(&a.m_accessed, &b.m_accessed);
    case RECORD_COLUMN_EXTENSION: {
        if (!key.hasDocument)
            return 0;
        CString x, y;
        GetFileRecordExtension(&a, x);
        GetFileRecordExtension(&b, y);
        return lstrcmpi(x.GetString(), y.GetString());
    }
    case RECORD_COLUMN_PARENT:
        if (key.fsCode == FS_FAT || key.fsCode == FS_FAT32)
            return Order(a.m_parentLocation, b.m_parentLocation);
        if (key.fsCode == FS_NTFS)
            return Order(a.m_parentRecordNumber, b.m_parentRecordNumber);
        return 0;
    default:
        return 0;
    }
}

// The extension GetFileNameExtension copies: a pointer into the name.
const char* ExtensionOf(const char* name)
{
    if (!name)
        return "";
    size_t n = strnlen(name, 1024);
    if (n >= 1024)
        return "";
    // Walks back from the last character and stops before index 0, so ".profile" has no extension,
    // while "a.txt" (n = 5, dot at 1) gives the 4 characters ".txt". Only the last dot counts: if
    // 100 or more characters start there, the result is empty and no earlier dot is tried.
    for (size_t i = n; i-- > 1;) {
        if (name[i] == '.')
            return n - i < 100 ? name + i : "";
    }
    return "";
}

// One record's keys for the keyed sort: the group of the folder rules, then
// the column (and for CompareFileRecordsThenNames the name) in three
// unsigned words that order as the comparison does. Equal words that are not
// whole leave the pair to the comparison itself; the storage index keeps the
// sort stable.
struct SortRow {
    ULONGLONG word[3];
    int index;
    unsigned char group; // 0 ".", 1 "..", 2 other folders, 3 files
    bool whole;          // equal words mean an equal comparison
};

// Fills the words: a number takes a word; text goes on in 16-bit slots, four
// a word, each character as lstrcmpi orders it (lower-cased; a single byte b
// as b << 8, a double-byte character as lead << 8 | trail) and its terminator
// as 0, which sorts below every character, so a text and the one after it
// compare as the pair. The row is whole when every terminator found a slot:
// then equal words always mean equal values.
class RowWriter {
public:
    explicit RowWriter(SortRow& row) : m_row(row)
    {
        m_row.word[0] = m_row.word[1] = m_row.word[2] = 0;
    }
    // The flag reaches the row only here, so the writer must be destroyed before row.whole is
    // read; the end of FillSortRow does that.
    ~RowWriter() { m_row.whole = m_whole; }

    void Number(ULONGLONG value)
    {
        // Rounds up to the next word boundary, as a number needs all four slots of a word: slot 5
        // becomes 8, slot 4 stays 4.
        m_slot = (m_slot + 3) / 4 * 4;
        if (m_whole && m_slot < SLOTS) {
            m_row.word[m_slot / 4] = value;
            m_slot += 4;
        } else {
            m_whole = false;
        }
    }

    void Text(const char* text)
    {
        const unsigned char* p = (const unsigned char*)NameOf(text);
        while (m_whole) {
            // Eleven characters and their terminator fill the 12 slots and keep the row whole. A
            // twelfth character takes the terminator's place, so the row is marked as not whole
            // and ties go to the comparison.
            if (m_slot == SLOTS) {
                m_whole = false;
                break;
            }
            unsigned int k = 0;
            // A lead byte right before the terminator has no trail byte. It is taken as a single
            // byte, since stepping over two would skip the terminator and read past the text.
            if (IsCp932LeadByte(*p) && p[1] != 0) {
                k = (unsigned int)(p[0] << 8 | p[1]);
                // Full-width capitals fold to their small letters: 0x8260 + 0x21 = 0x8281.
                if (k >= 0x8260 && k <= 0x8279)
                    k += 0x21;
                p += 2;
            } else if (*p != 0) {
                k = *p;
                if (k >= 'A' && k <= 'Z')
                    k += 0x20;
                k <<= 8;
                ++p;
            }
            // The earliest character goes into the highest bits, so an unsigned comparison of
            // words is decided by the first difference. Slot 0 shifts by 48; slot 5 lands in word
            // 1, shifted by 32.
            m_row.word[m_slot / 4] |= (ULONGLONG)k << (16 * (3 - m_slot % 4));
            ++m_slot;
            if (k == 0)
                break;
        }
    }

private:
    static const int SLOTS = 12;
    SortRow& m_row;
    int m_slot = 0;
    bool m_whole = true;
};

void FillSortRow(SortRow& row, const CFileRecord& r, int index, const CRecordSortKey& key, bool thenNames)
{
    row.index = index;
    bool folder = r.IsDirectory();
    // The dot names count only for folders; a file called "." stays in group 3, as in
    // CompareFileRecords.
    row.group = !folder ? 3 : (IsDot(r) ? 0 : (IsDotDot(r) ? 1 : 2));
    RowWriter out(row);
    switch (key.column) {
    case RECORD_COLUMN_NAME:
        out.Text(r.m_name);
        thenNames = false; // already the names
        break;
    case RECORD_COLUMN_SHORT_NAME:
        out.Text(r.m_shortName);
        break;
    case RECORD_COLUMN_STATE:
        // Flipping the sign bit makes signed ids order as unsigned numbers: -1 becomes 0x7FFFFFFF
        // and 0 becomes 0x80000000.
        out.Number((ULONGLONG)((DWORD)r.m_stateTextId ^ 0x80000000u));
        break;
    case RECORD_COLUMN_POSITION:
        out.Number(key.fsCode == FS_NTFS && !folder ? r.m_dataStart : r.m_location);
        break;
    case RECORD_COLUMN_SIZE:
        out.Number(r.m_size);
        break;
    case RECORD_COLUMN_CREATED:
        out.Number(FileTimeToQuad(r.m_created));
        break;
    case RECORD_COLUMN_MODIFIED:
        out.Number(FileTimeToQuad(r.m_modified));
        break;
    case RECORD_COLUMN_ACCESSED:
        out.Number(FileTimeToQuad(r.m_accessed));
        break;
    case RECORD_COLUMN_EXTENSION:
        if (key.hasDocument)
            out.Text(ExtensionOf(r.m_name));
        else
            out.Number(0);
        break;
    case RECORD_COLUMN_PARENT:
        if (key.fsCode == FS_FAT || key.fsCode == FS_FAT32)
            out.Number(r.m_parentLocation);
        else if (key.fsCode == FS_NTFS)
            out.Number(r.m_parentRecordNumber);
        else
            out.Number(0);
        break;
    // An unknown column gives every row the same key, matching the 0 that CompareColumn returns
    // for it.
    default:
        out.Number(0);
        break;
    }
    // The name takes the slots the column left over. After a number these are 8, enough for seven
    // characters and the terminator; longer names make the row not whole.
    if (thenNames)
        out.Text(r.m_name);
}
}

int CompareFileRecords(const CFileRecord& a, const CFileRecord& b, const CRecordSortKey& key)
{
    bool folderA = a.IsDirectory();
    bool folderB = b.IsDirectory();
    if (folderA != folderB)
        return folderA ? -1 : 1;
    if (folderA) {
        // "." then ".."; two equal dot names fall through, so the order stays strict.
        bool dotA = IsDot(a), dotB = IsDot(b);
        if (dotA != dotB)
            return dotA ? -1 : 1;
        bool dotDotA = IsDotDot(a), dotDotB = IsDotDot(b);
        if (!dotA && dotDotA != dotDotB)
            return dotDotA ? -1 : 1;
    }
    int r = CompareColumn(a, b, key);
    // Only the column result is reversed. The folder and dot rules have returned before this
    // point, so they hold in both directions.
    if (key.direction != 1)
        r = r < 0 ? 1 : (r > 0 ? -1 : 0);
    return r;
}

int CompareFileRecordsThenNames(const CFileRecord& a, const CFileRecord& b, const CRecordSortKey& key)
{
    int r = CompareFileRecords(a, b, key);
    if (r != 0)
        return r;
    r = lstrcmpi(NameOf(a.m_name), NameOf(b.m_name));
    if (key.direction != 1)
        r = r < 0 ? 1 : (r > 0 ? -1 : 0);
    return r;
}

void SetFileRecordBlockLimitForTest(int maxBlocks)
{
    g_blockLimit = maxBlocks;
}

CFileRecordList::CFileRecordList() : m_count(0), m_blockCount(0), m_blocks(nullptr), m_compare(CompareFileRecords)
{
}

CFileRecordList::~CFileRecordList()
{
    RemoveAll();
}

void CFileRecordList::RemoveAll()
{
    m_count = 0;
    // Blocks are allocated in ascending order, so the first null entry ends the used part of the
    // table.
    for (int b = 0; b < m_blockCount && m_blocks[b]; ++b)
        delete[] m_blocks[b];
    delete[] m_blocks;
    m_blocks = nullptr;
    m_blockCount = 0;
    std::vector<int>().swap(m_index);
}

CFileRecord* CFileRecordList::Storage(int i) const
{
    // Takes a storage index, not a view index, and checks nothing: the block must exist. Index 600
    // is record 88 of block 2.
    return &m_blocks[i / BLOCK_RECORDS][i % BLOCK_RECORDS];
}

CFileRecord* CFileRecordList::AllocSlot()
{
    int b = m_count / BLOCK_RECORDS;
    if (b >= m_blockCount) {
        // The trailing () zeroes the table, and a null entry is what marks a block as not yet
        // allocated. Only block pointers are copied to the new table, so pointers to records stay
        // valid. One step of 128 blocks covers 32,768 records.
        CFileRecord** table = new (std::nothrow) CFileRecord*[(size_t)m_blockCount + BLOCK_TABLE_STEP]();
        if (!table) {
            PromptMessageId(IDS_MEMORY_ERROR, MB_OK | MB_ICONEXCLAMATION);
            return nullptr;
        }
        if (m_blocks)
            memcpy(table, m_blocks, sizeof(CFileRecord*) * (size_t)m_blockCount);
        delete[] m_blocks;
        m_blocks = table;
        m_blockCount += BLOCK_TABLE_STEP;
    }
    if (!m_blocks[b]) {
        // Fails in the same way as a failed allocation below, with the same message and a null
        // result, so callers see no difference.
        if (g_blockLimit > 0 && b >= g_blockLimit) {
            PromptMessageId(IDS_MEMORY_ERROR, MB_OK | MB_ICONEXCLAMATION);
            return nullptr;
        }
        m_blocks[b] = new (std::nothrow) CFileRecord[BLOCK_RECORDS];
        if (!m_blocks[b]) {
            PromptMessageId(IDS_MEMORY_ERROR, MB_OK | MB_ICONEXCLAMATION);
            return nullptr;
        }
    }
    return Storage(m_count);
}

BOOL CFileRecordList::Add(const CFileRecord* record)
{
    if (!record)
        return FALSE;
    CFileRecord* slot = AllocSlot();
    if (!slot)
        return FALSE;
    *slot = *record;
    // The slot is left uncounted, so the next add simply overwrites it.
    if (record->m_name && !slot->m_name)
        return FALSE; // the name could not be copied
    ++m_count;
    return TRUE;
}

BOOL CFileRecordList::AddTaking(CFileRecord& record)
{
    CFileRecord* slot = AllocSlot();
    if (!slot)
        return FALSE;
    // No name check is needed as in Add, because nothing is copied. If AllocSlot failed above, the
    // caller's record still has its name.
    slot->TakeFrom(record);
    ++m_count;
    return TRUE;
}

CFileRecord* CFileRecordList::GetAt(int i)
{
    return const_cast<CFileRecord*>(static_cast<const CFileRecordList*>(this)->GetAt(i));
}

const CFileRecord* CFileRecordList::GetAt(int i) const
{
    if (i < 0 || i >= m_count)
        return nullptr;
    if (!m_index.empty()) {
        // The view covers the records of the last sort only.
        if (i >= (int)m_index.size())
            return nullptr;
        return Storage(m_index[(size_t)i]);
    }
    return Storage(i);
}

const char* CFileRecordList::GetName(int i) const
{
    const CFileRecord* r = GetAt(i);
    return r ? r->m_name : nullptr;
}

BOOL CFileRecordList::SetName(int i, const char* text)
{
    CFileRecord* r = GetAt(i);
    return r && r->SetName(text);
}

BOOL CFileRecordList::RemoveAt(int i)
{
    if (m_count == 0)
        return TRUE;
    if (i < 0 || i >= m_count)
        return FALSE;
    int s = i; // storage index of the record removed
    if (!m_index.empty()) {
        if (i >= (int)m_index.size())
            return FALSE;
        // Read the storage index before erasing the entry. With view {1, 2, 0}, removing place 0
        // takes storage record 1; the view becomes {2, 0} and, after the shift below, {1, 0}.
        s = m_index[(size_t)i];
        m_index.erase(m_index.begin() + i);
        // The records after s move down one place; so do their view entries.
        for (int& v : m_index) {
            if (v > s)
                --v;
        }
    }
    // Moves go through Storage, since the view no longer matches the records until the shift is
    // done. The last slot, now a duplicate, is reset to free its name, and the count drops last
    // because both steps use the old one.
    for (int k = s; k + 1 < m_count; ++k)
        *Storage(k) = *Storage(k + 1);
    *Storage(m_count - 1) = CFileRecord();
    --m_count;
    return TRUE;
}

CFileRecord* CFileRecordList::FindFirst(void* context, FileRecordPredicate predicate)
{
    if (!predicate)
        return nullptr;
    for (int i = 0; i < m_count; ++i) {
        // Searches in view order when sorted, so the first match is the topmost one shown. GetAt
        // gives null for records added since the sort, and those are passed over.
        CFileRecord* r = GetAt(i);
        if (r && predicate(r, context) == 0)
            return r;
    }
    return nullptr;
}

void CFileRecordList::SortByComparison(std::vector<int>& view, const CRecordSortKey& key) const
{
    // The view comes in as 0, 1, 2 and so on, so a stable sort leaves equal records in storage
    // order.
    FileRecordCompare compare = m_compare ? m_compare : CompareFileRecords;
    std::stable_sort(view.begin(), view.end(),
                     [&](int a, int b) { return compare(*Storage(a), *Storage(b), key) < 0; });
}

bool CFileRecordList::SortByKeys(std::vector<int>& view, const CRecordSortKey& key, bool thenNames) const
{
    std::vector<SortRow> rows;
    try {
        // The only allocation here comes before view is written, so Sort can fall back to
        // SortByComparison with the view intact.
        rows.resize((size_t)m_count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    bool descending = key.direction != 1;
    for (int i = 0; i < m_count; ++i) {
        SortRow& row = rows[(size_t)i];
        FillSortRow(row, *Storage(i), i, key, thenNames);
        // Inverting every word reverses the order, including for short texts: the terminator 0
        // becomes 0xFFFF and sorts last. The group is left alone, so folders stay on top.
        if (descending) {
            for (ULONGLONG& w : row.word)
                w = ~w;
        }
    }
    FileRecordCompare compare = thenNames ? CompareFileRecordsThenNames : CompareFileRecords;
    // Unique rows (the index breaks ties), so the plain sort gives the stable order.
    std::sort(rows.begin(), rows.end(), [&](const SortRow& a, const SortRow& b) {
        if (a.group != b.group)
            return a.group < b.group;
        for (int w = 0; w < 3; ++w) {
            if (a.word[w] != b.word[w])
                return a.word[w] < b.word[w];
        }
        // Equal words prove equality only if both rows are whole. Otherwise the records themselves
        // decide; compare already applies the direction, so its result is not reversed again.
        if (!a.whole || !b.whole) {
            int r = compare(*Storage(a.index), *Storage(b.index), key);
            if (r != 0)
                return r < 0;
        }
        // Ascending in both directions, as a stable sort keeps equal records in storage order even
        // when descending.
        return a.index < b.index;
    });
    for (int i = 0; i < m_count; ++i)
        view[(size_t)i] = rows[(size_t)i].index;
    return true;
}

void CFileRecordList::Sort(int column, int direction, const IRecordSortContext* document)
{
    // The old view goes first, so direction 0, an empty list or a failed allocation leaves the
    // list in storage order.
    std::vector<int>().swap(m_index);
    if (m_count == 0 || direction == 0)
        return;
    std::vector<int> view;
    try {
        view.resize((size_t)m_count);
    } catch (const std::bad_alloc&) {
        PromptMessageId(IDS_MEMORY_ERROR, MB_OK);
        return;
    }
    const CDiskVolume* volume = document ? document->GetVolume() : nullptr;
    CRecordSortKey key;
    key.column = column;
    key.direction = direction;
    key.fsCode = volume ? volume->m_fsCode : (WORD)FS_NONE;
    key.hasDocument = document != nullptr;
    // What the comparison reads of the document goes into the records first.
    for (int i = 0; i < m_count; ++i) {
        view[(size_t)i] = i;
        CFileRecord& r = *Storage(i);
        if (column == RECORD_COLUMN_STATE && document)
            r.m_stateTextId = document->GetStateTextId(r);
        // A match on fsCode also means volume is not null, as the code was read from it.
        if (column == RECORD_COLUMN_POSITION && key.fsCode == FS_NTFS && !r.IsDirectory()) {
            DWORD first = GetRecordFirstCluster(&r, volume);
            if (first == 0) {
                // Without a first cluster, the cluster holding the record's own location is used,
                // and if that is 0 too, the location itself.
                DWORD holding = volume->SectorToCluster(r.m_location);
                r.m_dataStart = holding ? holding : r.m_location;
            } else {
                r.m_dataStart = first;
            }
        }
    }
    FileRecordCompare compare = m_compare ? m_compare : CompareFileRecords;
    // The key words reproduce only these two comparisons; with another one installed, it must be
    // called for each pair.
    bool keyed = compare == CompareFileRecords || compare == CompareFileRecordsThenNames;
    // Without room for the keys the comparison alone still sorts.
    if (!keyed || !SortByKeys(view, key, compare == CompareFileRecordsThenNames))
        SortByComparison(view, key);
    // Installed only when complete, so GetAt never reads a half-sorted view.
    m_index = std::move(view);
}
