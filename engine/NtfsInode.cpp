#include "engine/NtfsInode.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "platform/win32/CodePage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

namespace {
// An attribute list longer than this is taken as damaged.
const ULONGLONG MAX_ATTRIBUTE_LIST_BYTES = 4u << 20;
// Extension records loaded by one ParseExtensionRecords call at most.
const DWORD MAX_EXTENSION_RECORDS = 64;
// Attributes an inode keeps for the next record at most.
const size_t MAX_SPARE_ATTRIBUTES = 32;

// A list size the record may claim: capped, and for a non-resident list no
// more than its runs cover.
bool ListSizeFits(const CNtfsAttribute& list, ULONGLONG size, ULONGLONG clusterBytes)
{
    // Checked before memory is taken for the list. A list of 5000 bytes needs two clusters of
    // 4096; with one cluster of runs it is refused.
    if (size == 0 || size > MAX_ATTRIBUTE_LIST_BYTES)
        return false;
    return list.IsResident() || size <= list.m_runTotal * clusterBytes;
}

// Attribute arrays built from non-resident attribute lists, kept with the
// volume so that each list is read once: by record number and by sector.
class CNtfsAttributeCacheStore : public INtfsVolumeCache {
public:
    void Clear() override
    {
        m_byRecord.clear();
        m_bySector.clear();
    }
    // Two maps, because a record number and a sector of the same value mean different records.
    std::map<ULONGLONG, std::vector<CNtfsAttribute>> m_byRecord;
    std::map<ULONGLONG, std::vector<CNtfsAttribute>> m_bySector;
};

// Makes the store on first use and hands it to the volume, which owns it from then on. A cache of
// another type fails the cast as null does and is replaced.
CNtfsAttributeCacheStore& GetCacheStore(CDiskVolume& volume)
{
    auto* store = dynamic_cast<CNtfsAttributeCacheStore*>(volume.GetNtfsAttributeCache());
    if (!store) {
        auto made = std::make_unique<CNtfsAttributeCacheStore>();
        store = made.get();
        volume.SetNtfsAttributeCache(std::move(made));
    }
    return *store;
}

std::unique_ptr<INtfsFile> MakeInode()
{
    return std::make_unique<CNtfsInode>();
}

// Registered as soon as the inode code is part of the program.
const bool g_registered = (RegisterNtfsFileMaker(MakeInode), true);
}

// Registers the maker explicitly. A call from elsewhere also makes the linker keep this code when
// it sits in a static library, where the initializer above might be left out.
void RegisterNtfsInodes()
{
    (void)g_registered;
    RegisterNtfsFileMaker(MakeInode);
}

// Attributes.

ULONGLONG CNtfsAttribute::GetSize() const
{
    // A resident header has a 32-bit value length at 16; a non-resident one has the 64-bit data
    // size at 48.
    return IsResident() ? GetLe32(m_header + 16) : GetLe64(m_header + 48);
}

ULONGLONG CNtfsAttribute::GetAllocatedSize() const
{
    return IsResident() ? GetLe32(m_header + 16) : GetLe64(m_header + 40);
}

// Prepares a kept attribute for reuse. Clearing the vectors keeps their memory, which is the gain
// of the spare list.
void CNtfsAttribute::Reset()
{
    m_type = 0;
    m_name.clear();
    memset(m_header, 0, sizeof m_header);
    m_value.clear();
    m_runs.clear();
    m_runTotal = 0;
    m_cursorIndex = 0;
    m_cursorVcn = 0;
}

// Null and "" both ask for the unnamed attribute. Names must match exactly, including case.
bool CNtfsAttribute::HasName(const char* name) const
{
    size_t n = name ? strlen(name) : 0;
    if (n != m_name.size())
        return false;
    return n == 0 || CompareUtf16WithBytes(m_name.data(), name, (int)n) == 0;
}

// Run lists.

void FindRunForVcn(CNtfsAttribute& a, ULONGLONG vcn, size_t& index, ULONGLONG& start)
{
    // Starts from the run found last when the wanted VCN is not before it, so reading forward does
    // not scan a long list again. With runs of 4 and 8 clusters, VCN 5 gives index 1 and start 4.
    // Past the end, index equals the number of runs and start the clusters they cover.
    size_t i = 0;
    ULONGLONG s = 0;
    if (a.m_cursorIndex < a.m_runs.size() && a.m_cursorVcn <= vcn) {
        i = a.m_cursorIndex;
        s = a.m_cursorVcn;
    }
    while (i < a.m_runs.size() && s + a.m_runs[i].m_length <= vcn) {
        s += a.m_runs[i].m_length;
        ++i;
    }
    a.m_cursorIndex = i;
    a.m_cursorVcn = s;
    index = i;
    start = s;
}

void AddNtfsRun(CNtfsAttribute& a, size_t index, DWORD cluster, DWORD length)
{
    index = std::min(index, a.m_runs.size());
    a.m_runs.insert(a.m_runs.begin() + (std::ptrdiff_t)index, CNtfsRun{cluster, length});
    a.m_runTotal += length;
    // An inserted run can shift the ones after it, so the remembered place is dropped.
    a.m_cursorIndex = 0;
    a.m_cursorVcn = 0;
}

// Decodes one run. Bytes 21 18 34 56 (hex) mean 1 length byte and 2 offset bytes: 0x18 = 24
// clusters, starting 0x5634 = 22068 after the previous start. The cluster argument carries that
// start from call to call.
int ParseMappingPair(const BYTE*& p, const BYTE* end, DWORD& length, DWORD& cluster, int& sparse)
{
    if (p >= end)
        return -1;
    BYTE h = *p++;
    int lengthWidth = h & 0x0F;
    int offsetWidth = h >> 4;
    sparse = 0;
    // Lengths and offsets are kept in 32 bits, so wider fields are refused, as is a pair that runs
    // past the end.
    if (lengthWidth < 1 || lengthWidth > 4 || offsetWidth > 4 || end - p < lengthWidth + offsetWidth)
        return -1;
    length = 0;
    for (int i = 0; i < lengthWidth; ++i)
        length |= (DWORD)p[i] << (8 * i);
    p += lengthWidth;
    // No offset bytes mean a sparse run. The cluster stays as it was, since the next offset counts
    // from the last real run.
    if (offsetWidth == 0) {
        sparse = 2;
        return 0;
    }
    DWORD delta = 0;
    for (int i = 0; i < offsetWidth; ++i)
        delta |= (DWORD)p[i] << (8 * i);
    // Offsets are signed: a single byte F0 becomes 0xFFFFFFF0, and adding it to 100 wraps to 84.
    // Four bytes need no extension, and a shift by 32 would be undefined.
    if (offsetWidth < 4 && (p[offsetWidth - 1] & 0x80))
        delta |= ~0u << (8 * offsetWidth);
    p += offsetWidth;
    cluster += delta;
    return 0;
}

// Appends the runs of one attribute piece to a. Runs added before a failure stay there, but during
// a load the failure clears the whole inode.
BOOL DecodeRunlist(CNtfsAttribute& a, const BYTE* h, DWORD length, DWORD clusterBytes, ULONGLONG clusterCount)
{
    if (length < 64 || clusterBytes == 0)
        return FALSE;
    ULONGLONG first = GetLe64(h + 16);
    // Each piece must begin at the VCN where the runs so far end, so pieces have to arrive in
    // order and without gaps.
    if (first != a.m_runTotal) {
        DebugTrace("Problem with runlist in extended record");
        return FALSE;
    }
    ULONGLONG last = GetLe64(h + 24);
    // A last VCN of 0 may mean one cluster or a field not filled in, so it is worked out from the
    // allocated size: 12288 bytes in clusters of 4096 give (12288 - 1) / 4096 = 2.
    if (last == 0) {
        ULONGLONG allocated = GetLe64(h + 40);
        last = allocated ? (allocated - 1) / clusterBytes : 0;
    }
    DWORD pairs = GetLe16(h + 32);
    if (pairs >= length)
        return FALSE;
    const BYTE* p = h + pairs;
    const BYTE* end = h + length;
    // Offsets start again from cluster 0 in each piece.
    DWORD cluster = 0;
    ULONGLONG vcn = first;
    // The loop ends when the last VCN is covered. A zero end byte met before that fails in
    // ParseMappingPair, so a list that is too short is refused.
    while (vcn <= last) {
        if (p >= end)
            return FALSE;
        BYTE hb = *p;
        if ((ULONGLONG)(p - h) + (hb & 0x0F) + (hb >> 4) + 1 > length)
            return FALSE;
        DWORD runLength;
        int sparse;
        if (ParseMappingPair(p, end, runLength, cluster, sparse) != 0 || runLength == 0)
            return FALSE;
        // A run that leaves the volume is damage, not data.
        if (!sparse && clusterCount && ((ULONGLONG)cluster + runLength > clusterCount || cluster == NTFS_SPARSE_CLUSTER))
            return FALSE;
        // Sparse runs are stored too, under a marker cluster; otherwise the VCNs of later runs
        // would be wrong.
        AddNtfsRun(a, a.m_runs.size(), sparse ? NTFS_SPARSE_CLUSTER : cluster, runLength);
        vcn += runLength;
    }
    return TRUE;
}

// Text helpers.

int WideToAnsi(char* output, const WCHAR* text, int count)
{
    // The output must have room for 2 * count + 1 bytes, as a character may take two bytes in the
    // ANSI code page.
    if (count <= 0) {
        output[0] = 0;
        return 0;
    }
    int n = WideCharToMultiByte(CP_ACP, 0, text, count, output, 2 * count, nullptr, nullptr);
    if (n < 0)
        n = 0;
    // The conversion adds no end of its own when given a count. A failed call returns 0, so the
    // text is then empty.
    output[n] = 0;
    return n;
}

// Compares code units as unsigned numbers without folding case; a count of 0 is equal, so callers
// compare lengths themselves.
int CompareUtf16(const WCHAR* a, const WCHAR* b, int count)
{
    for (int i = 0; i < count; ++i) {
        if (a[i] != b[i])
            return (WORD)a[i] < (WORD)b[i] ? -1 : 1;
    }
    return 0;
}

int CompareUtf16WithBytes(const WCHAR* a, const char* b, int count)
{
    for (int i = 0; i < count; ++i) {
        WORD x = (WORD)a[i];
        // The cast to BYTE keeps characters above 127 from turning into negative numbers.
        WORD y = (BYTE)b[i];
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void DebugTrace(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
}

// The inode.

CNtfsInode::CNtfsInode() = default;

CNtfsInode::~CNtfsInode()
{
    Clear();
}

void CNtfsInode::Clear()
{
    m_record.clear();
    // The attributes stay where they are, for their storage.
    m_attributeCount = 0;
    if (m_attributes.size() > MAX_SPARE_ATTRIBUTES)
        m_attributes.erase(m_attributes.begin() + (std::ptrdiff_t)MAX_SPARE_ATTRIBUTES, m_attributes.end());
    m_visited.clear();
    m_encrypted = false;
    m_chunkIndex.clear();
    m_chunkIndexOwner = nullptr;
    for (SectorSlot& slot : m_slots) {
        slot.m_age = 0;
        slot.m_sector = -1;
    }
    m_indexTop = 0;
}

DWORD CNtfsInode::RecordBytes() const
{
    return m_volume ? m_volume->m_ntfsRecordBytes : 0;
}

DWORD CNtfsInode::ClusterBytes() const
{
    return m_volume ? m_volume->m_clusterSize : 0;
}

// The flags lie at 0x16, and bit 0 means in use. Without a loaded record the result is 0, the same
// as for a deleted file.
WORD CNtfsInode::GetRecordFlags() const
{
    return m_record.size() >= 0x18 ? GetLe16(m_record.data() + 0x16) : 0;
}

BOOL CNtfsInode::Load(CDiskVolume* volume, LONGLONG n)
{
    return LoadRecord(volume, n, 0, false);
}

BOOL CNtfsInode::LoadAtSector(CDiskVolume* volume, ULONGLONG sector)
{
    return LoadRecord(volume, -1, sector, true);
}

BOOL CNtfsInode::LoadRecord(CDiskVolume* volume, LONGLONG n, ULONGLONG sector, bool bySector)
{
    Clear();
    m_volume = volume;
    m_recordNumber = n;
    m_sector = sector;
    m_bySector = bySector;
    if (!volume || volume->m_firstRecords.empty())
        return FALSE;
    DWORD rb = volume->m_ntfsRecordBytes;
    // Cluster and sector sizes are divisors later on, so a zero must be refused here.
    if (rb < 256 || rb > NTFS_MAX_RECORD_BYTES || volume->m_clusterSize == 0 || volume->m_sectorSize == 0)
        return FALSE;
    m_record.assign((size_t)rb + 1024, 0);
    BOOL read;
    // Record 0 describes the MFT itself and is copied from the records the volume already holds,
    // instead of being looked up through the MFT.
    if (bySector)
        read = volume->ReadMftRecord(sector, m_record.data());
    else if (n == 0)
        read = (memcpy(m_record.data(), volume->m_firstRecords.data(), rb), TRUE);
    else
        read = n > 0 && volume->LoadMftRecord((ULONGLONG)n, m_record.data());
    // A failure at a later step leaves no half-built attribute array behind.
    if (!read || !CollectAttributes(n) || !PrepareReadBuffers()) {
        Clear();
        return FALSE;
    }
    return TRUE;
}

BOOL CNtfsInode::ParseRecordAttributes(const BYTE* record, LONGLONG n)
{
    // Marks the record before parsing it, so one named by several list entries is parsed once. A
    // negative number means unknown and is not noted.
    if (n >= 0) {
        if (std::find(m_visited.begin(), m_visited.end(), (DWORD)n) != m_visited.end())
            return TRUE;
        m_visited.push_back((DWORD)n);
    }
    DWORD rb = RecordBytes();
    DWORD a = GetLe16(record + 0x14);
    // Just 4 bytes are required at first, because the end marker may be the last thing in the
    // record, with no length after it.
    while (a + 4 <= rb) {
        DWORD type = GetLe32(record + a);
        if (type == NTFS_ATTR_END)
            return TRUE;
        if (a + 8 > rb)
            return FALSE;
        DWORD length = GetLe32(record + a + 4);
        // A length of 0 would keep the loop in place for ever; one past the record's end would
        // read outside it.
        if (length == 0 || length > rb - a)
            return FALSE;
        if (!InsertAttribute(record + a, length))
            return FALSE;
        a += length;
    }
    return TRUE;
}

BOOL CNtfsInode::InsertAttribute(const BYTE* h, DWORD length)
{
    if (length < 24)
        return FALSE;
    const DWORD type = GetLe32(h);
    const DWORD nameLength = h[9];
    const DWORD nameOffset = GetLe16(h + 10);
    WCHAR name[256];
    if (nameLength) {
        if (nameOffset + 2 * nameLength > length)
            return FALSE;
        for (DWORD i = 0; i < nameLength; ++i)
            name[i] = (WCHAR)GetLe16(h + nameOffset + 2 * i);
    }
    const bool resident = h[8] == 0;
    DWORD valueLength = 0;
    DWORD valueOffset = 0;
    if (resident) {
        valueLength = GetLe32(h + 16);
        valueOffset = GetLe16(h + 20);
        if ((ULONGLONG)valueOffset + valueLength > length)
            return FALSE;
    } else if (length < 64) {
        return FALSE;
    }

    // Sorted by type, then name; a second piece of a non-resident attribute
    // adds its runs to the first, a second resident one is passed over.
    size_t position = m_attributeCount;
    for (size_t i = 0; i < m_attributeCount; ++i) {
        CNtfsAttribute& e = m_attributes[i];
        int shorter = (int)std::min<size_t>(e.m_name.size(), nameLength);
        int c = CompareUtf16(e.m_name.data(), name, shorter);
        if (e.m_type == type && e.m_name.size() == nameLength && c == 0) {
            if (type != NTFS_ATTR_FILE_NAME) {
                if (resident)
                    return TRUE;
                if (e.IsResident())
                    return FALSE;
                return DecodeRunlist(e, h, length, ClusterBytes(), m_volume->m_clusterCount);
            }
            if (e.m_value.size() > 65 && e.m_value[65] == 1)
                return TRUE;
            position = i;
            break;
        }
        if (e.m_type < type || (e.m_type == type && c == 0))
            continue;
        position = i;
        break;
    }

    // Filled in place behind the others (in the storage of one kept from
    // an earlier record), then moved to its place when that is not the end.
    if (m_attributeCount == m_attributes.size())
        m_attributes.emplace_back();
    CNtfsAttribute& attribute = m_attributes[m_attributeCount];
    attribute.Reset();
    attribute.m_type = type;
    attribute.m_name.assign(name, nameLength);
    // A whole header in one fixed-size copy; a shorter one leaves zeros behind it.
    if (length >= sizeof attribute.m_header)
        memcpy(attribute.m_header, h, sizeof attribute.m_header);
    else
        memcpy(attribute.m_header, h, length);
    if (resident)
        attribute.m_value.assign(h + valueOffset, h + valueOffset + valueLength);
    if (!resident && GetLe64(h + 48) != 0 &&
        !DecodeRunlist(attribute, h, length, ClusterBytes(), m_volume->m_clusterCount))
        return FALSE;
    ++m_attributeCount;
    if (position + 1 < m_attributeCount) {
        const auto first = m_attributes.begin();
        std::rotate(first + (std::ptrdiff_t)position, first + (std::ptrdiff_t)m_attributeCount - 1,
                    first + (std::ptrdiff_t)m_attributeCount);
    }
    return TRUE;
}

BOOL CNtfsInode::CollectAttributes(LONGLONG n)
{
    LONGLONG key = n;
    if (m_bySector) {
        // The base record's own number keeps a list entry naming it from
        // parsing it twice.
        if (GetLe16(m_record.data() + 4) >= 0x30)
            m_visited.push_back(GetLe32(m_record.data() + 0x2C));
        key = -1;
    }
    if (!ParseRecordAttributes(m_record.data(), key))
        return FALSE;
    CNtfsAttribute* list = FindAttribute(NTFS_ATTR_ATTRIBUTE_LIST, nullptr);
    if (!list)
        return TRUE;
    ULONGLONG size = list->GetSize();
    if (list->IsResident()) {
        std::vector<BYTE> value = list->m_value;
        return ProcessAttributeList(value.data(), value.size());
    }
    CNtfsAttributeCacheStore& store = GetCacheStore(*m_volume);
    auto& cache = m_bySector ? store.m_bySector : store.m_byRecord;
    ULONGLONG cacheKey = m_bySector ? m_sector : (ULONGLONG)n;
    auto it = cache.find(cacheKey);
    if (it != cache.end() && !it->second.empty()) {
        m_attributes = it->second;
        m_attributeCount = m_attributes.size();
        return TRUE;
    }
    if (!ListSizeFits(*list, size, ClusterBytes()))
        return FALSE;
    std::vector<BYTE> bytes((size_t)size + 4096, 0);
    if (ReadAttributeAt(*list, 0, bytes.data(), (DWORD)size) < size)
        return FALSE;
    if (!ProcessAttributeList(bytes.data(), size))
        return FALSE;
    cache[cacheKey].assign(m_attributes.begin(), m_attributes.begin() + (std::ptrdiff_t)m_attributeCount);
    return TRUE;
}

// Loads the records named by the list and parses their attributes into this inode. The order of
// the entries matters, as DecodeRunlist accepts the pieces of an attribute just in VCN order.
BOOL CNtfsInode::ProcessAttributeList(const BYTE* list, ULONGLONG size)
{
    ULONGLONG previous = ~0ull;
    ULONGLONG pos = 0;
    std::vector<BYTE> record((size_t)RecordBytes() + 1024, 0);
    // pos cannot pass size, because an entry longer than the rest ends the loop; the subtraction
    // therefore does not wrap.
    while (size - pos > 8) {
        const BYTE* entry = list + pos;
        DWORD entryLength = GetLe16(entry + 4);
        if (entryLength == 0)
            return FALSE;
        if (size - pos < entryLength)
            break;
        // The record number is read from bytes 16 to 19, within the 24 required here.
        if (entryLength < 24)
            return FALSE;
        DWORD number = GetLe32(entry + 16);
        // Neighbouring entries often name the same record, which spares the search in m_visited.
        if (number != previous) {
            if (std::find(m_visited.begin(), m_visited.end(), number) == m_visited.end()) {
                if (!m_volume->LoadMftRecord(number, record.data()))
                    return FALSE;
                if (!ParseRecordAttributes(record.data(), number))
                    return FALSE;
            }
            previous = number;
        }
        pos += entryLength;
    }
    return TRUE;
}

// Adds the attributes of count consecutive records to the loaded inode, reading them in one
// request. Records already parsed are skipped, and a failure leaves what was added before it.
BOOL CNtfsInode::ParseExtensionRecords(ULONGLONG first, DWORD count)
{
    if (count == 0 || count > MAX_EXTENSION_RECORDS || !m_volume)
        return FALSE;
    DWORD rb = RecordBytes();
    std::vector<BYTE> records((size_t)rb * count + 1024, 0);
    if (!m_volume->LoadMftRecords(first, count, records.data()))
        return FALSE;
    for (DWORD i = 0; i < count; ++i) {
        if (!ParseRecordAttributes(records.data() + (size_t)i * rb, (LONGLONG)(first + i)))
            return FALSE;
    }
    return TRUE;
}

BOOL CNtfsInode::PrepareReadBuffers()
{
    // Encrypted data: the unnamed $DATA carries the encrypted flag, or the
    // record is marked encrypted and holds its $EFS stream.
    m_encrypted = false;
    const BYTE* data = GetDataAttribute();
    // The attribute's flags are at offset 12 of its header.
    if (data && (GetLe16(data + 12) & NTFS_ATTR_FLAG_ENCRYPTED))
        m_encrypted = true;
    BYTE info[48];
    if (ReadAttribute(NTFS_ATTR_STANDARD_INFORMATION, nullptr, 0, info, sizeof info) == sizeof info &&
        (GetLe32(info + 32) & NTFS_FILE_ATTRIBUTE_ENCRYPTED) && FindAttribute(NTFS_ATTR_LOGGED_UTILITY_STREAM, "$EFS"))
        m_encrypted = true;
    // The unit and sector buffers are made on the first compressed read.
    return TRUE;
}

CNtfsAttribute* CNtfsInode::FindAttribute(DWORD type, const char* name)
{
    for (CNtfsAttribute& a : std::span(m_attributes.data(), m_attributeCount)) {
        if (a.m_type > type)
            break;
        if (a.m_type == type && a.HasName(name))
            return &a;
    }
    return nullptr;
}

// Gives 0 for a missing attribute as well as for an empty one.
ULONGLONG CNtfsInode::GetAttributeSize(DWORD type, const char* name)
{
    CNtfsAttribute* a = FindAttribute(type, name);
    return a ? a->GetSize() : 0;
}

BOOL CNtfsInode::IsResidentAttribute(DWORD type, const char* name)
{
    CNtfsAttribute* a = FindAttribute(type, name);
    return a && a->IsResident();
}

CNtfsAttribute* CNtfsInode::FindDataAttribute()
{
    return FindAttribute(NTFS_ATTR_DATA, nullptr);
}

const BYTE* CNtfsInode::GetDataAttribute()
{
    CNtfsAttribute* a = FindDataAttribute();
    return a ? a->m_header : nullptr;
}

// A missing attribute returns 0 and leaves the buffer untouched, so callers must clear it first or
// go by the count.
DWORD CNtfsInode::ReadAttribute(DWORD type, const char* name, ULONGLONG offset, BYTE* buffer, DWORD length)
{
    CNtfsAttribute* a = FindAttribute(type, name);
    if (!a)
        return 0;
    return ReadAttributeAt(*a, offset, buffer, length);
}

DWORD CNtfsInode::ReadAttributeAt(CNtfsAttribute& a, ULONGLONG offset, BYTE* buffer, DWORD length)
{
    ULONGLONG size = a.GetSize();
    // An offset at or past the end is no error: the buffer is zeroed and the count is 0.
    if (offset >= size) {
        memset(buffer, 0, length);
        return 0;
    }
    if (a.IsResident()) {
        memset(buffer, 0, length);
        DWORD n = (DWORD)std::min<ULONGLONG>(length, size - offset);
        // The size comes from the header; the bytes copied are limited to what is really held.
        n = (DWORD)std::min<ULONGLONG>(n, a.m_value.size() > offset ? a.m_value.size() - offset : 0);
        memcpy(buffer, a.m_value.data() + offset, n);
        return n;
    }
    if (a.IsCompressed())
        return ReadCompressed(a, offset, buffer, length);
    return ReadPlain(a, offset, buffer, length);
}

// Reads whole stretches run by run. The length is not cut at the attribute's size: with two
// clusters of 4096 and a size of 5000, a read of 8192 returns 8192. On an error or at the end of
// the runs, the count covers what was read and the rest of the buffer is left as it was.
DWORD CNtfsInode::ReadPlain(CNtfsAttribute& a, ULONGLONG offset, BYTE* buffer, DWORD length)
{
    const ULONGLONG cb = ClusterBytes();
    if (a.m_runs.empty() || cb == 0 || length == 0)
        return 0;
    ULONGLONG vcn = offset / cb;
    size_t index;
    ULONGLONG start;
    FindRunForVcn(a, vcn, index, start);
    if (index >= a.m_runs.size()) {
        // Past the runs the data is taken to go on after the last one.
        const CNtfsRun& last = a.m_runs.back();
        if (last.m_cluster == NTFS_SPARSE_CLUSTER)
            return 0;
        // With a last run of 10 clusters from 1000 and 50 clusters covered in total, VCN 52 is
        // taken as 1000 + 10 + 2 = 1012.
        ULONGLONG cluster = (ULONGLONG)last.m_cluster + last.m_length + (vcn - a.m_runTotal);
        // Clusters touched, rounded up: 200 bytes from offset 4000 in a 4096-byte cluster touch
        // two. The read must stay inside the volume.
        ULONGLONG clusters = (offset % cb + length + cb - 1) / cb;
        if (cluster + clusters > m_volume->m_clusterCount)
            return 0;
        return m_volume->ReadClusterBytes((DWORD)cluster, offset % cb, length, buffer) ? length : 0;
    }
    DWORD done = 0;
    while (done < length && index < a.m_runs.size()) {
        const CNtfsRun& run = a.m_runs[index];
        ULONGLONG runEnd = (start + run.m_length) * cb;
        // One turn stays within one run, since the next run may lie elsewhere on the disk.
        DWORD take = (DWORD)std::min<ULONGLONG>(length - done, runEnd - offset);
        if (run.m_cluster == NTFS_SPARSE_CLUSTER) {
            memset(buffer + done, 0, take);
        } else {
            DWORD cluster = run.m_cluster + (DWORD)(offset / cb - start);
            if (!m_volume->ReadClusterBytes(cluster, offset % cb, take, buffer + done)) {
                DebugTrace("Read error");
                break;
            }
        }
        done += take;
        offset += take;
        if (offset >= runEnd) {
            start += run.m_length;
            ++index;
        }
    }
    return done;
}

// Finds an attribute whose VCNs lead straight to clusters. A folder without the wanted stream
// falls back to its index records. Resident data has no clusters, and compressed data does not
// match its runs byte for byte, so both give null.
CNtfsAttribute* CNtfsInode::GetMappedAttribute(DWORD type, const char* name)
{
    CNtfsAttribute* a = FindAttribute(type, name);
    if (!a)
        a = FindAttribute(NTFS_ATTR_INDEX_ALLOCATION, "$I30");
    if (!a || a->IsResident() || a->IsCompressed())
        return nullptr;
    return a;
}

// Meant for an inode whose data is a table of records, as the MFT's is. With 1024-byte records,
// 4096-byte clusters and 512-byte sectors, record 5 is at byte 5120: VCN 1, 1024 bytes in. If the
// first run starts at cluster 1000, the sector is 8 * 1001 + 2 = 8010.
LONGLONG CNtfsInode::GetRecordSector(ULONGLONG n)
{
    CNtfsAttribute* a = GetMappedAttribute(NTFS_ATTR_DATA, nullptr);
    const ULONGLONG cb = ClusterBytes();
    const ULONGLONG rb = RecordBytes();
    // The last test keeps n * rb from overflowing to a small offset that would look valid.
    if (!a || cb == 0 || rb == 0 || n > ~0ull / rb)
        return -1;
    ULONGLONG offset = n * rb;
    ULONGLONG size = a->GetSize();
    if (size == 0 || offset >= size)
        return -1;
    ULONGLONG vcn = offset / cb;
    size_t index;
    ULONGLONG start;
    FindRunForVcn(*a, vcn, index, start);
    if (index >= a->m_runs.size() || a->m_runs[index].m_cluster == NTFS_SPARSE_CLUSTER)
        return -1;
    DWORD cluster = a->m_runs[index].m_cluster + (DWORD)(vcn - start);
    // Counted from the volume's first sector, as record locations are.
    return (LONGLONG)((ULONGLONG)m_volume->m_sectorsPerCluster * cluster + (offset - vcn * cb) / m_volume->m_sectorSize);
}

// Cluster behind a VCN, or 0 when there is none: no mapped attribute, no runs, or a sparse run.
DWORD CNtfsInode::GetDataLcn(ULONGLONG vcn)
{
    CNtfsAttribute* a = GetMappedAttribute(NTFS_ATTR_DATA, nullptr);
    if (!a || a->m_runs.empty())
        return 0;
    size_t index;
    ULONGLONG start;
    FindRunForVcn(*a, vcn, index, start);
    if (index < a->m_runs.size()) {
        const CNtfsRun& run = a->m_runs[index];
        return run.m_cluster == NTFS_SPARSE_CLUSTER ? 0 : run.m_cluster + (DWORD)(vcn - start);
    }
    // Past the runs it goes on after the last one, by the same rule as ReadPlain.
    const CNtfsRun& last = a->m_runs.back();
    if (last.m_cluster == NTFS_SPARSE_CLUSTER)
        return 0;
    return last.m_cluster + last.m_length + (DWORD)(vcn - a->m_runTotal);
}

// Finds the record that holds the piece of an attribute covering offset, and returns its bytes, or
// an empty vector. The inode's own attributes stay unchanged.
std::vector<BYTE> CNtfsInode::LoadExtensionRecordFor(DWORD type, const char* name, ULONGLONG offset)
{
    std::vector<BYTE> none;
    CNtfsAttribute* list = FindAttribute(NTFS_ATTR_ATTRIBUTE_LIST, nullptr);
    const ULONGLONG cb = ClusterBytes();
    if (!list || cb == 0)
        return none;
    ULONGLONG size = list->GetSize();
    if (!ListSizeFits(*list, size, cb))
        return none;
    std::vector<BYTE> bytes((size_t)size, 0);
    if (ReadAttributeAt(*list, 0, bytes.data(), (DWORD)size) < size)
        return none;
    size_t wanted = name ? strlen(name) : 0;
    LONGLONG found = -1;
    for (ULONGLONG pos = 0; size - pos > 8;) {
        const BYTE* e = bytes.data() + pos;
        DWORD entryLength = GetLe16(e + 4);
        // The fixed part of an entry takes 26 bytes, with the name after it. A damaged entry ends
        // the search, but a match found before it still counts.
        if (entryLength < 26 || size - pos < entryLength)
            break;
        DWORD nameLength = e[6];
        bool sameName = nameLength == wanted && 26 + 2 * nameLength <= entryLength;
        for (DWORD i = 0; sameName && i < nameLength; ++i)
            sameName = GetLe16(e + 26 + 2 * i) == (BYTE)name[i];
        // The last match wins, as pieces are listed by rising first VCN: with pieces from 0, 100
        // and 250, an offset in cluster 120 ends with the one from 100.
        if (GetLe32(e) == type && sameName && GetLe64(e + 8) <= offset / cb)
            found = GetLe32(e + 16);
        pos += entryLength;
    }
    if (found < 0)
        return none;
    std::vector<BYTE> record((size_t)RecordBytes() + 1024, 0);
    if (!m_volume->LoadMftRecord((ULONGLONG)found, record.data()))
        return none;
    return record;
}
