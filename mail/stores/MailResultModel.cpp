/*
 * Keeps mail messages, folders and fixed-size entries in memory and hands them out by index. The
 * base array cuts its elements into equal blocks reached through a pointer table, so adding an
 * element leaves the existing ones where they are; it can also build one contiguous copy and
 * reload itself from it. The message array adds a counted index of offsets, filled when a lookup
 * needs it. The folder map keeps lists and names in matching order, with buckets for lookup by
 * name. The model groups these containers and clears or swaps them together.
 */
#include "mail/stores/MailResultModel.h"

#include "core/CheckedAlloc.h"
#include "platform/afx/AfxException.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {
// ORs the bytes together eight at a time, then singly for the tail: 20 bytes take two words and
// four single bytes. The memcpy allows any alignment of the input.
bool IsAllZero(const BYTE* bytes, size_t n)
{
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, 8);
        any |= word;
    }
    for (; i < n; ++i)
        any |= bytes[i];
    return any == 0;
}
} // namespace

// Grows by allocating zeroed memory and copying, because realloc would leave the added part
// undefined. On failure the old block is neither freed nor changed, so the caller still owns it. A
// request that is not larger returns the same block, and size 0 frees it.
void* ReallocZeroed(void* block, size_t oldSize, size_t newSize)
{
    if (newSize == 0) {
        free(block);
        return nullptr;
    }
    if (newSize <= oldSize && block)
        return block;
    if (AllocationShouldFail(newSize))
        return nullptr;
    void* grown = calloc(1, newSize);
    if (!grown)
        return nullptr;
    if (block) {
        memcpy(grown, block, oldSize < newSize ? oldSize : newSize);
        free(block);
    }
    return grown;
}

CBlockArray::CBlockArray(int elementSize, int perBlock) : m_perBlock(perBlock), m_elementSize(elementSize) {}

CBlockArray::~CBlockArray()
{
    RemoveAll();
    // An empty array may still hold a table (count 0 is left unchanged).
    free(m_blocks);
    MemFree(m_flat);
}

int CBlockArray::AddElement(const void* element)
{
    // A new element's place is still zero: runs of zero bytes (the unused
    // slots of a message record) are not written, so their pages are never
    // touched.
    BYTE* to = NewElement();
    const BYTE* from = static_cast<const BYTE*>(element);
    // An element of 1200 bytes is tested in runs of 512, 512 and 176.
    constexpr size_t kRun = 512;
    for (size_t at = 0; at < (size_t)m_elementSize; at += kRun) {
        const size_t n = std::min(kRun, (size_t)m_elementSize - at);
        if (!IsAllZero(from + at, n))
            memcpy(to + at, from + at, n);
    }
    return m_count++;
}

// Copies only the first used bytes, capped at the element size; the rest of the element keeps the
// zeros its block was allocated with.
int CBlockArray::AddElement(const void* element, size_t used)
{
    memcpy(NewElement(), element, std::min(used, (size_t)m_elementSize));
    return m_count++;
}

// Returns the place for element m_count but leaves the count alone; the caller raises it after
// writing. If an allocation throws, the count is therefore still right, and a table already grown
// is used by the next attempt.
BYTE* CBlockArray::NewElement()
{
    const int block = m_count / m_perBlock;
    const int slot = m_count % m_perBlock;
    if (slot == 0) {
        // The table grows by m_perBlock pointers at a time. With 4 per block, the 17th element
        // needs block 4, so a table of 4 becomes one of 8.
        if (block % m_perBlock == 0 && block >= m_tableSize) {
            void* table = ReallocZeroed(m_blocks, (size_t)m_tableSize * sizeof(void*),
                                        (size_t)(block + m_perBlock) * sizeof(void*));
            if (!table)
                AfxThrowMemoryException();
            m_blocks = static_cast<void**>(table);
            m_tableSize = block + m_perBlock;
        }
        if (!m_blocks[block]) {
            m_blocks[block] = ReallocZeroed(nullptr, 0, (size_t)m_perBlock * (size_t)m_elementSize);
            if (!m_blocks[block])
                AfxThrowMemoryException();
        }
    }
    return static_cast<BYTE*>(m_blocks[block]) + (size_t)slot * (size_t)m_elementSize;
}

void* CBlockArray::GetElement(int i) const
{
    if (i < 0 || i >= m_count || !m_blocks)
        return nullptr;
    return static_cast<BYTE*>(m_blocks[i / m_perBlock]) + (size_t)(i % m_perBlock) * (size_t)m_elementSize;
}

// Blocks are freed before the table that points to them. The element size and block length stay,
// so the array can be filled again.
void CBlockArray::RemoveAll()
{
    if (m_count <= 0)
        return;
    for (int b = 0; b < m_tableSize; ++b)
        MemFree(m_blocks[b]);
    free(m_blocks);
    MemFree(m_flat);
    ResetFields();
}

bool CMailMessageArray::ReplaceAt(int i, const CMailMessageRecord& record)
{
    CMailMessageRecord* slot = GetAt(i);
    if (!slot)
        return false;
    // Records from m_indexed on are not in the index yet and will be picked up by HasOffset. For
    // indexed ones the old offset loses one count and is erased only at zero, since other records
    // may share it.
    if (i < m_indexed && slot->offset != record.offset) {
        auto old = m_offsets.find(slot->offset);
        if (old != m_offsets.end() && --old->second == 0)
            m_offsets.erase(old);
        ++m_offsets[record.offset];
    }
    *slot = record;
    return true;
}

void CMailMessageArray::RemoveAll()
{
    m_offsets.clear();
    m_indexed = 0;
    CBlockArray::RemoveAll();
}

// Indexes just the records added since the last call: with 3 indexed and 5 present, it reads
// records 3 and 4. A count below m_indexed means the array shrank, so the index is rebuilt.
bool CMailMessageArray::HasOffset(DWORD offset)
{
    const int count = GetCount();
    if (count < m_indexed) {
        m_offsets.clear();
        m_indexed = 0;
    }
    for (; m_indexed < count; ++m_indexed)
        ++m_offsets[GetAt(m_indexed)->offset];
    return m_offsets.count(offset) != 0;
}

// Only forgets the pointers; whoever calls this must have freed them first.
void CBlockArray::ResetFields()
{
    m_blocks = nullptr;
    m_count = 0;
    m_flat = nullptr;
    m_tableSize = 0;
}

// Element size and block length are not exchanged, so both arrays must have been built with the
// same values.
void CBlockArray::SwapContents(CBlockArray& other)
{
    std::swap(m_blocks, other.m_blocks);
    std::swap(m_count, other.m_count);
    std::swap(m_flat, other.m_flat);
    std::swap(m_tableSize, other.m_tableSize);
}

void CMailMessageArray::Swap(CMailMessageArray& other)
{
    SwapContents(other);
    m_offsets.swap(other.m_offsets);
    std::swap(m_indexed, other.m_indexed);
}

// Buckets and m_lastFolder point to the same list objects as m_lists, so all must move together.
void CMailFolderMap::Swap(CMailFolderMap& other)
{
    m_lists.swap(other.m_lists);
    m_names.swap(other.m_names);
    for (int b = 0; b < kBuckets; ++b)
        m_byName[b].swap(other.m_byName[b]);
    std::swap(m_lastFolder, other.m_lastFolder);
}

void CMailResultModel::SwapResults(CMailResultModel& other)
{
    messages.Swap(other.messages);
    liveFolders.Swap(other.liveFolders);
    deletedFolders.Swap(other.deletedFolders);
    attachmentRefs.swap(other.attachmentRefs);
    entryList1.SwapContents(other.entryList1);
    entryList2.SwapContents(other.entryList2);
    entryList3.SwapContents(other.entryList3);
}

void CBlockArray::FreeFlatCopy()
{
    MemFree(m_flat);
    m_flat = nullptr;
}

// The array owns the returned copy, which stays as it was when elements are added later and is
// freed by the next call. One zeroed element follows the last real one. Null means empty or out of
// memory.
void* CBlockArray::FlattenElements()
{
    FreeFlatCopy();
    const int count = GetCount();
    if (count <= 0)
        return nullptr;
    const size_t size = (size_t)m_elementSize;
    const size_t blockBytes = (size_t)m_perBlock * size;
    const size_t total = ((size_t)count + 1) * size;
    if (AllocationShouldFail(total))
        return nullptr;
    BYTE* flat = static_cast<BYTE*>(malloc(total));
    if (!flat)
        return nullptr;
    memset(flat + (size_t)count * size, 0, size);
    // Whole blocks first; the last used block (full or not) after them.
    const int used = (count + m_perBlock - 1) / m_perBlock;
    for (int b = 0; b + 1 < used; ++b)
        memcpy(flat + (size_t)b * blockBytes, m_blocks[b], blockBytes);
    // With 10 elements and 4 per block, used is 3: two whole blocks are copied, then 10 - 2 * 4 =
    // 2 elements. With 8, the last block gives all 4.
    const size_t rest = (size_t)(count - (used - 1) * m_perBlock) * size;
    memcpy(flat + (size_t)(used - 1) * blockBytes, m_blocks[used - 1], rest);
    m_flat = flat;
    return flat;
}

// Replaces the contents with n elements. A null source leaves the array empty and still returns 1;
// running out of memory returns 0 and keeps the elements added so far.
int CBlockArray::LoadElements(const void* source, int n)
{
    // The own copy is taken out of the array before emptying it, and freed
    // once read.
    void* detached = nullptr;
    if (source && source == m_flat) {
        detached = m_flat;
        m_flat = nullptr;
    }
    RemoveAll();
    FreeFlatCopy();
    int result = 1;
    const BYTE* from = static_cast<const BYTE*>(source);
    try {
        for (int i = 0; from && i < n; ++i)
            AddElement(from + (size_t)i * (size_t)m_elementSize);
    } catch (CMemoryException* e) {
        e->Delete();
        result = 0;
    }
    MemFree(detached);
    return result;
}

int CMailMessageArray::LoadFromFlat(const CMailMessageRecord* source, int n)
{
    // Must be reset here: if the new count were not below m_indexed, HasOffset would not notice
    // the change and would answer from the old records.
    m_offsets.clear();
    m_indexed = 0;
    return LoadElements(source, n);
}

int CMailEntryArray::Contains(const BYTE* entry) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (memcmp(GetAt(i), entry, kEntrySize) == 0)
            return 1;
    return 0;
}

CMailFolderMap::~CMailFolderMap()
{
    RemoveAll();
}

CFolderIndexList* CMailFolderMap::Find(const char* name) const
{
    if (!name)
        return nullptr;
    // The bucket depends on the name's length alone, so names of equal length share one and the
    // exact, case-sensitive comparison decides.
    const size_t length = strlen(name);
    for (const Named& named : m_byName[length % kBuckets])
        if (named.name == name)
            return named.list;
    return nullptr;
}

CFolderIndexList* CMailFolderMap::FindOrAdd(const char* name)
{
    if (!name)
        return nullptr;
    if (CFolderIndexList* found = Find(name)) {
        m_lastFolder = found;
        return found;
    }
    std::vector<Named>& bucket = m_byName[strlen(name) % kBuckets];
    CFolderIndexList* list = nullptr;
    try {
        list = new CFolderIndexList;
        // Room is reserved in all three containers before anything is added, so the pushes need no
        // new vector storage. Copying the name can still throw, and the handler then undoes the
        // pushes.
        m_lists.reserve(m_lists.size() + 1);
        m_names.reserve(m_names.size() + 1);
        bucket.reserve(bucket.size() + 1);
        std::string copy(name);
        m_lists.push_back(list);
        m_names.push_back(copy);
        bucket.push_back(Named{std::move(copy), list});
    } catch (const std::bad_alloc&) {
        if (!m_lists.empty() && m_lists.back() == list)
            m_lists.pop_back();
        // The list has already been taken off, so a longer m_names means this call added its name
        // too.
        if (m_names.size() > m_lists.size())
            m_names.pop_back();
        delete list;
        return nullptr;
    }
    m_lastFolder = list;
    return list;
}

CFolderIndexList* CMailFolderMap::GetList(int folder) const
{
    return folder >= 0 && folder < GetCount() ? m_lists[(size_t)folder] : nullptr;
}

const char* CMailFolderMap::GetName(int folder) const
{
    return folder >= 0 && folder < GetCount() ? m_names[(size_t)folder].c_str() : nullptr;
}

// m_lists owns the list objects; the buckets and m_lastFolder merely refer to them, so each is
// deleted once.
void CMailFolderMap::RemoveAll()
{
    for (CFolderIndexList* list : m_lists)
        delete list;
    m_lists.clear();
    m_names.clear();
    for (std::vector<Named>& bucket : m_byName)
        bucket.clear();
    m_lastFolder = nullptr;
}

int GetPtrArrayCount(const CMailFolderMap& folders)
{
    return folders.GetCount();
}

void CMailResultModel::RemoveAll()
{
    messages.RemoveAll();
    liveFolders.RemoveAll();
    deletedFolders.RemoveAll();
    attachmentRefs.clear();
    entryList1.RemoveAll();
    entryList2.RemoveAll();
    entryList3.RemoveAll();
}

CMailEntryArray* CMailResultModel::EntryList(int list)
{
    // The cast to const selects the other overload; without it this function would call itself
    // forever.
    return const_cast<CMailEntryArray*>(static_cast<const CMailResultModel*>(this)->EntryList(list));
}

const CMailEntryArray* CMailResultModel::EntryList(int list) const
{
    switch (list) {
    case 1:
        return &entryList1;
    case 2:
        return &entryList2;
    case 3:
        return &entryList3;
    default:
        return nullptr;
    }
}

int CMailResultModel::GetStoreEntryCount(int list) const
{
    const CMailEntryArray* entries = EntryList(list);
    return entries ? entries->GetCount() : 0;
}

const BYTE* CMailResultModel::GetStoreEntry(int list, int index) const
{
    const CMailEntryArray* entries = EntryList(list);
    return entries ? entries->GetAt(index) : nullptr;
}

DWORD CMailResultModel::GetMessageFlags(const CMailMessageRecord* message) const
{
    return message ? message->flags : 0;
}

// A null message also gives 0, which cannot be told from a stored offset of 0.
DWORD CMailResultModel::GetMessageEntryIndex(const CMailMessageRecord* message) const
{
    return message ? message->offset : 0;
}

void CMailResultModel::SetAttachmentCount(CMailMessageRecord* message, DWORD count)
{
    // Capped at the number of attachment slots in the record, so the count can serve as a loop
    // limit over them.
    if (message)
        message->attachmentCount = (int32_t)(count > (DWORD)kMimeAttachmentSlots ? kMimeAttachmentSlots : count);
}

void CMailResultModel::SetAttachmentName(CMailMessageRecord* message, int slot, const char* name)
{
    if (!message || !name || slot < 0 || slot >= kMimeAttachmentSlots)
        return;
    char* out = message->attachments[slot].name;
    // Longer names are cut to leave room for a terminator. The rest of the field is zeroed, so
    // nothing of a longer earlier name remains.
    size_t n = strnlen(name, kMimeAttachmentNameSize - 1);
    memcpy(out, name, n);
    memset(out + n, 0, kMimeAttachmentNameSize - n);
}

CMailResultModel& GetMailResultModel()
{
    // Built on the first call and shared by all callers.
    static CMailResultModel model;
    return model;
}
