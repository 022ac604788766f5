#include "filetypes/Ole2LengthFinder.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "filetypes/Ole2DocumentChecks.h"
#include "filetypes/Ole2Probe.h"
#include "platform/win32/Prompt.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {
const UINT IDS_NOT_AN_OFFICE_FILE = 51357;
const ULONGLONG kCompoundSector = 512;
const DWORD kFreeSector = 0xFFFFFFFF;
const DWORD kEndOfChain = 0xFFFFFFFE;
const DWORD kFatSector = 0xFFFFFFFD;
const DWORD kDifatSector = 0xFFFFFFFC;
const WORD kBiffLongest = 8225;
const DWORD kRecordMost = 8228;

enum : BYTE {
    INFO_BIFF = 1,
    INFO_BIFF_FIXED = 2,
    INFO_POWERPOINT = 4,
    INFO_CONTAINER = 8,
    INFO_DRAWING = 16,
};

const BYTE kSummaryId[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                             0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
const BYTE kDocSummaryId[16] = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};

bool IsChainMark(DWORD v)
{
    return v == kFreeSector || v == kEndOfChain || v == kFatSector;
}

// FAT entries that are marks: the chain marks and that of a DIFAT sector.
bool IsFatMark(DWORD v)
{
    return IsChainMark(v) || v == kDifatSector;
}

// The signature and eight zero bytes of a compound-file header.
bool IsHeaderSector(const BYTE* s, int length)
{
    static const BYTE kHead[16] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0, 0, 0, 0, 0};
    return length >= 16 && memcmp(s, kHead, 16) == 0;
}

// The name of a directory entry as narrow text: the non-zero bytes of its
// first name-length bytes.
std::string EntryName(const BYTE* entry)
{
    DWORD length = ReadLe16At(entry + 64);
    std::string name;
    for (DWORD i = 0; i < length && i < 64; ++i)
        if (entry[i])
            name += (char)entry[i];
    return name;
}

// What the registered checks say of each of the 65,536 record types; asked
// once per checks object, not once per measured file.
std::vector<BYTE> RecordClasses(IOle2DocumentChecks* checks)
{
    static std::mutex lock;
    static IOle2DocumentChecks* builtFor = nullptr;
    static std::vector<BYTE> built;
    std::lock_guard<std::mutex> hold(lock);
    if (checks != builtFor || built.empty()) {
        built.assign(0x10000, 0);
        for (DWORD t = 0; t < 0x10000; ++t) {
            BYTE info = 0;
            int fixed = -1, container = 0;
            if (checks->FindBiffRecord((WORD)t, &fixed))
                info |= INFO_BIFF | (fixed == 0 ? (BYTE)INFO_BIFF_FIXED : (BYTE)0);
            if (checks->FindPowerPointRecord((WORD)t, &container))
                info |= INFO_POWERPOINT | (container ? (BYTE)INFO_CONTAINER : (BYTE)0);
            if (checks->IsDrawingRecord((WORD)t))
                info |= INFO_DRAWING;
            built[t] = info;
        }
        builtFor = checks;
    }
    return built;
}

bool AllBytes(const BYTE* s, int length, BYTE value)
{
    for (int i = 0; i < length; ++i)
        if (s[i] != value)
            return false;
    return true;
}
}

COle2LengthFinder::COle2LengthFinder(CCorvessaDoc* document, CFileRecord* record)
    : m_document(document), m_record(record), m_recordInfo(0x10000, 0)
{
    if (IOle2DocumentChecks* checks = GetOle2DocumentChecks())
        m_recordInfo = RecordClasses(checks);
}

COle2LengthFinder::~COle2LengthFinder() = default;

int COle2LengthFinder::GetClusterClass(DWORD cluster) const
{
    auto it = m_classMap.find(cluster);
    return it == m_classMap.end() ? (int)OLE2_CLASS_UNCLASSIFIED : (int)it->second;
}

int COle2LengthFinder::MeasureOle2Length(CCorvessaDoc* document, int, CFileRecord* record, int count,
                                         DWORD* clusters, int useFreeClusters)
{
    if (m_kind < 1 || m_kind > 4) {
        PromptMessageId(IDS_NOT_AN_OFFICE_FILE, MB_OK | MB_ICONEXCLAMATION);
        return -1;
    }
    m_document = document;
    m_record = record;
    m_count = count > 0 && clusters ? count : 0;
    m_useFreeClusters = useFreeClusters;
    m_classMap.clear();
    // Nothing gathered: no position belongs to the file.
    if (m_count == 0)
        return -1;
    if (Verify(m_count, clusters))
        return KindEndSearch(m_count, clusters);
    int result = ClusterScan(m_count, clusters);
    if (m_count > 0 && result == m_count - 1) {
        int end = KindEndSearch(m_count, clusters);
        result = end == -1 ? ClusterScan(m_count, clusters) : end;
    }
    return result;
}

int COle2LengthFinder::KindEndSearch(int n, DWORD* list)
{
    return m_kind == OLE2_KIND_EXCEL || m_kind == OLE2_KIND_POWERPOINT ? StreamEndSearch(n, list, true)
                                                                        : WordEndSearch(n, list);
}

bool COle2LengthFinder::Verify(int n, const DWORD* list)
{
    IOle2DocumentChecks* checks = GetOle2DocumentChecks();
    return checks && n > 0 && list && checks->VerifyFoundDocument(m_document, m_record, (DWORD)n, list);
}

DWORD COle2LengthFinder::ClusterBefore(DWORD cluster) const
{
    CDiskVolume* volume = m_document->m_volume;
    return m_useFreeClusters ? volume->FindPrevFreeFatCluster(m_document->m_engine.m_freeTestFatCopy, cluster)
                             : volume->GetPrevClusterWrap(cluster);
}

bool COle2LengthFinder::OpenReader(CEntryReader& reader, int n, const DWORD* list)
{
    if (!m_document || !m_document->m_volume || !m_record || n <= 0 || !list)
        return false;
    reader.SetVolume(m_document->m_volume);
    return reader.OpenClusterList(m_record, (DWORD)n, list, FALSE) != FALSE;
}

bool COle2LengthFinder::ReadCompoundSector(CEntryReader& reader, ULONGLONG sector, BYTE* out)
{
    ++m_sectorsRead;
    return reader.ReadAt(out, (sector + 1) * kCompoundSector, kCompoundSector) == kCompoundSector;
}

int COle2LengthFinder::PositionOf(ULONGLONG offset) const
{
    DWORD clusterSize = m_document && m_document->m_volume ? m_document->m_volume->m_clusterSize : 0;
    if (!clusterSize)
        return 0;
    ULONGLONG position = offset / clusterSize;
    return position > 0x7FFFFFFF ? 0x7FFFFFFF : (int)position;
}

bool COle2LengthFinder::FatEntriesValid(const BYTE* data, size_t bytes, DWORD fatSectors, size_t* failingIndex) const
{
    ULONGLONG limit = (ULONGLONG)fatSectors * kCompoundSector / 4;
    bool havePrevious = false;
    DWORD previous = 0;
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        DWORD v = ReadLe32At(data + i);
        if (IsFatMark(v))
            continue;
        if (v >= limit || (havePrevious && v == previous)) {
            if (failingIndex)
                *failingIndex = i / 4;
            return false;
        }
        previous = v;
        havePrevious = true;
    }
    return true;
}

int COle2LengthFinder::WordEndSearch(int n, DWORD* list)
{
    if (n <= 0 || !m_document || !m_record)
        return -1;
    CEntryReader reader;
    BYTE header[kCompoundSector], directory[kCompoundSector];
    if (!OpenReader(reader, n, list))
        return n - 2;
    bool rooted = ReadCompoundSector(reader, (ULONGLONG)-1, header) &&
                  ReadCompoundSector(reader, ReadLe32At(header + 0x30) & 0xFFFF, directory) &&
                  ReadLe16At(directory + 64) <= 64 && EntryName(directory) == "Root Entry";
    reader.Close();
    if (!rooted)
        return n - 2;
    int g = 1;
    while (g < n && list[g - 1] + 1 == list[g])
        ++g;
    if (g >= n)
        g = 1;
    std::vector<DWORD> copy(list, list + n);
    for (int p = n - 2; p >= g; --p)
        copy[(size_t)p] = ClusterBefore(copy[(size_t)p + 1]);
    if (!Verify(n, copy.data()))
        return n - 2;
    std::copy(copy.begin(), copy.end(), list);
    return n - 1;
}

int COle2LengthFinder::StreamEndSearch(int n, DWORD* list, bool repair)
{
    if (n <= 0 || !m_document || !m_record)
        return -1;
    CEntryReader reader;
    if (!OpenReader(reader, n, list))
        return 0;
    struct Closer {
        CEntryReader& r;
        ~Closer() { r.Close(); }
    } closer{reader};
    BYTE header[kCompoundSector], sector[kCompoundSector];
    if (!ReadCompoundSector(reader, (ULONGLONG)-1, header))
        return 0;
    DWORD d = ReadLe32At(header + 0x30) & 0xFFFF;
    if (!ReadCompoundSector(reader, d, sector) || ReadLe16At(sector + 64) > 64 || EntryName(sector) != "Root Entry")
        return PositionOf((d + 1) * kCompoundSector) - 1;

    // The FAT named in the header, no larger than the clusters can hold.
    DWORD fatCount = ReadLe32At(header + 0x2C);
    ULONGLONG runBytes = (ULONGLONG)n * m_document->m_volume->m_clusterSize;
    if (fatCount == 0 || (ULONGLONG)fatCount * kCompoundSector > runBytes)
        return 0;
    std::vector<BYTE> table;
    table.reserve((size_t)std::min<DWORD>(fatCount, 109) * kCompoundSector);
    // A FAT sector appended to the table; -1 when it fails the check.
    auto load = [&](DWORD s) -> int {
        if (!ReadCompoundSector(reader, s, sector))
            return 0;
        if (!FatEntriesValid(sector, kCompoundSector, fatCount, nullptr))
            return -1;
        table.insert(table.end(), sector, sector + kCompoundSector);
        return 1;
    };
    for (DWORD j = 0; j < std::min<DWORD>(fatCount, 109); ++j) {
        DWORD s = ReadLe32At(header + 0x4C + 4 * j);
        int loaded = load(s);
        if (loaded <= 0)
            return loaded < 0 ? PositionOf(((ULONGLONG)s + 1) * kCompoundSector) - 1 : 0;
    }
    // The rest from the DIFAT sectors, each read once; where they end early
    // the FAT is what was loaded.
    std::unordered_set<DWORD> difatSeen;
    for (DWORD s = ReadLe32At(header + 0x44); table.size() / kCompoundSector < fatCount && !IsChainMark(s);) {
        if (!difatSeen.insert(s).second || difatSeen.size() > ReadLe32At(header + 0x48))
            break;
        BYTE difat[kCompoundSector];
        if (!ReadCompoundSector(reader, s, difat))
            return 0;
        for (int e = 0; e < 127 && table.size() / kCompoundSector < fatCount; ++e) {
            DWORD f = ReadLe32At(difat + 4 * e);
            if (IsChainMark(f))
                break;
            int loaded = load(f);
            if (loaded <= 0)
                return loaded < 0 ? PositionOf(((ULONGLONG)f + 1) * kCompoundSector) - 1 : 0;
        }
        s = ReadLe32At(difat + 508);
    }
    fatCount = (DWORD)(table.size() / kCompoundSector);
    std::vector<DWORD> fat(table.size() / 4);
    for (size_t i = 0; i < fat.size(); ++i)
        fat[i] = ReadLe32At(&table[i * 4]);

    // The directory chain, each sector once.
    std::vector<DWORD> chain;
    std::unordered_set<DWORD> seen;
    for (DWORD s = ReadLe32At(header + 0x30); s != kEndOfChain;) {
        if (s >= fat.size() || !seen.insert(s).second)
            return 0;
        chain.push_back(s);
        s = fat[s];
    }
    std::vector<DirEntry> entries;
    int main = -1;
    bool ended = false;
    for (size_t k = 0; k < chain.size() && !ended; ++k) {
        if (!ReadCompoundSector(reader, chain[k], sector))
            return 0;
        for (int e = 0; e < 4; ++e) {
            const BYTE* p = sector + 128 * e;
            DWORD length = ReadLe16At(p + 64);
            if (length == 0 || length > 64) {
                ended = true;
                break;
            }
            DirEntry entry{p[66],           ReadLe32At(p + 68),  ReadLe32At(p + 72), ReadLe32At(p + 76),
                           ReadLe32At(p + 116), ReadLe32At(p + 120), (int)entries.size()};
            std::string name = EntryName(p);
            bool isMain = m_kind == OLE2_KIND_EXCEL ? (name == "Workbook" || name == "Book")
                                                    : name == "PowerPoint Document";
            if (isMain && main < 0)
                main = entry.index;
            entries.push_back(entry);
        }
    }
    if (entries.size() < 3 || main < 0)
        return 0;
    m_skipBytes = 0;
    m_pendingCount = 0;
    int r = m_kind == OLE2_KIND_EXCEL ? ExcelStreamWalk(reader, entries[(size_t)main].start, fat, n)
                                      : PowerPointStreamWalk(reader, entries[(size_t)main].start, fat, n);
    if (r == -1)
        return n - 1;
    for (int p = 1; p <= r && p < n; ++p)
        m_classMap[list[p]] = OLE2_CLASS_ACCEPTED;
    if (!repair)
        return r;
    closer.r.Close();
    return StreamRepair(entries[(size_t)main], n, list, r) ? n - 1 : r;
}

template <class Record>
int COle2LengthFinder::StreamRecordWalk(CEntryReader& reader, DWORD start, const std::vector<DWORD>& fat, int n,
                                        size_t headerBytes, Record record)
{
    BYTE data[kCompoundSector + 8];
    std::unordered_set<DWORD> seen;
    int reached = 0;
    for (DWORD s = start; !IsChainMark(s); s = fat[s]) {
        // A link out of the FAT or back into the chain: the stream is good
        // up to the sector walked last.
        if (s >= fat.size() || !seen.insert(s).second)
            return std::min(reached, n - 1);
        int here = PositionOf(((ULONGLONG)s + 1) * kCompoundSector);
        memcpy(data, m_pending, (size_t)m_pendingCount);
        if (!ReadCompoundSector(reader, s, data + m_pendingCount))
            return std::min(here, n) - 1;
        size_t length = (size_t)m_pendingCount + kCompoundSector;
        m_pendingCount = 0;
        reached = std::max(reached, here);
        if (m_skipBytes >= length) {
            m_skipBytes -= length;
            continue;
        }
        size_t i = (size_t)m_skipBytes;
        m_skipBytes = 0;
        while (i < length) {
            size_t left = length - i;
            if (left <= headerBytes) {
                memcpy(m_pending, data + i, left);
                m_pendingCount = (int)left;
                break;
            }
            ULONGLONG size = 0;
            RecordStep step = record(data + i, size);
            if (step == RecordStep::Bad)
                return here - 1;
            if (step == RecordStep::Resync) {
                m_skipBytes = 0;
                break;
            }
            ULONGLONG next = i + headerBytes + size;
            if (next > length) {
                m_skipBytes = next - length;
                break;
            }
            i = (size_t)next;
        }
    }
    return -1;
}

int COle2LengthFinder::ExcelStreamWalk(CEntryReader& reader, DWORD start, const std::vector<DWORD>& fat, int n)
{
    return StreamRecordWalk(reader, start, fat, n, 4, [this](const BYTE* header, ULONGLONG& size) {
        WORD type = (WORD)ReadLe16At(header);
        size = (WORD)ReadLe16At(header + 2);
        if ((type == 0 && size == 0) || (type == 0 && size == 10))
            return RecordStep::Next;
        int fixed = -1;
        if (size >= kBiffLongest || !IsBiffKnown(type, &fixed) || (fixed >= 0 && size != (ULONGLONG)fixed))
            return RecordStep::Bad;
        return RecordStep::Next;
    });
}

int COle2LengthFinder::PowerPointStreamWalk(CEntryReader& reader, DWORD start, const std::vector<DWORD>& fat, int n)
{
    return StreamRecordWalk(reader, start, fat, n, 8, [this](const BYTE* header, ULONGLONG& size) {
        WORD type = (WORD)ReadLe16At(header + 2);
        size = ReadLe32At(header + 4);
        if (type == 0 && size == 0)
            return RecordStep::Next;
        // Atoms of the table and drawing records are passed over whatever
        // their length up to 2 GiB: text and picture atoms often pass 170
        // bytes.
        // A container by the table is entered only when its header says
        // so too (version 0xF): writers store some as plain atoms.
        int container = 0;
        bool known = IsPowerPointKnown(type, &container);
        if (!known && !(m_recordInfo[type] & INFO_DRAWING))
            return RecordStep::Bad;
        if (container && (ReadLe16At(header) & 0xF) == 0xF)
            size = 0;
        else if (size > 0x80000000ULL)
            return RecordStep::Resync;
        return RecordStep::Next;
    });
}

bool COle2LengthFinder::StreamRepair(const DirEntry&, int n, DWORD* list, int r)
{
    std::vector<DWORD> copy(list, list + n);
    int p = n - 1;
    while (p >= 1 && copy[(size_t)p - 1] + 1 == copy[(size_t)p])
        --p;
    int b = p - 1;
    if (b >= r && b > 0)
        for (int q = b; q >= r + 1; --q)
            copy[(size_t)q] = ClusterBefore(copy[(size_t)q + 1]);
    // The rebuilt list is kept only when the main stream reads through it
    // to its end and the document verifies: the verification alone reads no
    // stream data, so it would pass a tail of foreign clusters.
    if (StreamEndSearch(n, copy.data(), false) != n - 1 || !Verify(n, copy.data()))
        return false;
    std::copy(copy.begin(), copy.end(), list);
    return true;
}

int COle2LengthFinder::ClusterScan(int n, const DWORD* list)
{
    if (m_kind == OLE2_KIND_EXCEL || m_kind == OLE2_KIND_POWERPOINT) {
        bool excel = m_kind == OLE2_KIND_EXCEL;
        for (int i = 0; i < n; ++i)
            if (!ClusterTest(list[i], i == 0, excel))
                return DirectoryCheck(i == 0 ? 0 : i - 1, list);
        return DirectoryCheck(n - 1, list);
    }
    return DirectoryCheck(n - 2, list);
}

int COle2LengthFinder::DirectoryCheck(int m, const DWORD* list)
{
    if (!m_savedHeader || !m_document || !m_document->m_volume)
        return m;
    // The list position that holds the first directory sector.
    int c = PositionOf(((ULONGLONG)ReadLe32At(m_savedHeader.get() + 0x30) + 1) * kCompoundSector);
    for (int i = 0; i <= m && i < m_count; ++i) {
        if (GetClusterClass(list[i]) != OLE2_CLASS_DIRECTORY)
            continue;
        if (i < c)
            return i - 1;
        if (i > c)
            return c - 1;
        return m;
    }
    return m >= c ? c - 1 : m;
}

bool COle2LengthFinder::ClusterTest(DWORD cluster, int headerExpected, bool excel)
{
    int known = GetClusterClass(cluster);
    if (known != OLE2_CLASS_UNCLASSIFIED) {
        switch (known) {
        case OLE2_CLASS_HEADER:
        case OLE2_CLASS_FAT:
        case OLE2_CLASS_DIRECTORY:
        case OLE2_CLASS_SUMMARY:
        case OLE2_CLASS_DOC_SUMMARY:
        case OLE2_CLASS_ACCEPTED:
            return true;
        case OLE2_CLASS_EXCEL_RECORDS:
        case OLE2_CLASS_EXCEL_STRINGS:
            return excel;
        case OLE2_CLASS_POWERPOINT_RECORDS:
        case OLE2_CLASS_PICTURE:
            return !excel;
        default:
            return false;
        }
    }
    CDiskVolume* volume = m_document ? m_document->m_volume : nullptr;
    if (!volume || volume->m_sectorsPerCluster == 0)
        return false;
    int perCluster = volume->m_sectorsPerCluster;
    int sectorSize = (int)volume->m_sectorSize;
    std::vector<BYTE> data((size_t)perCluster * (size_t)sectorSize);
    m_sectorsRead += (ULONGLONG)perCluster;
    if (volume->ReadClusterSectors(data.data(), cluster, perCluster) != perCluster) {
        m_classMap[cluster] = OLE2_CLASS_NONE;
        return false;
    }
    int records = 0, fatSectors = 0, directories = 0, summaries = 0, strings = 0;
    for (int k = 0; k < perCluster; ++k) {
        const BYTE* s = &data[(size_t)k * (size_t)sectorSize];
        int c = excel ? ClassifyExcelSector(s, sectorSize, headerExpected && k == 0)
                      : ClassifyPowerPointSector(s, sectorSize, headerExpected && k == 0);
        if (k == 0 && c == OLE2_CLASS_HEADER) {
            m_classMap[cluster] = OLE2_CLASS_HEADER;
            return true;
        }
        if (c == OLE2_CLASS_STRAY_HEADER || c == OLE2_CLASS_TEXT) {
            m_classMap[cluster] = OLE2_CLASS_NONE;
            return false;
        }
        records += c == (excel ? OLE2_CLASS_EXCEL_RECORDS : OLE2_CLASS_POWERPOINT_RECORDS);
        fatSectors += c == OLE2_CLASS_FAT;
        directories += c == OLE2_CLASS_DIRECTORY;
        summaries += c == OLE2_CLASS_SUMMARY || c == OLE2_CLASS_DOC_SUMMARY;
        strings += c == (excel ? OLE2_CLASS_EXCEL_STRINGS : OLE2_CLASS_PICTURE);
    }
    BYTE result = OLE2_CLASS_NONE;
    if (records > 0)
        result = excel ? OLE2_CLASS_EXCEL_RECORDS : OLE2_CLASS_POWERPOINT_RECORDS;
    else if (directories > 0 && fatSectors > 0)
        result = OLE2_CLASS_DIRECTORY;
    else if (summaries > 0)
        result = OLE2_CLASS_SUMMARY;
    else if (strings * 100 / perCluster >= 10)
        result = excel ? OLE2_CLASS_EXCEL_STRINGS : OLE2_CLASS_PICTURE;
    m_classMap[cluster] = result;
    return result != OLE2_CLASS_NONE;
}

bool COle2LengthFinder::IsBiffKnown(WORD type, int* fixedLength) const
{
    BYTE info = m_recordInfo[type];
    if (fixedLength)
        *fixedLength = info & INFO_BIFF_FIXED ? 0 : -1;
    return (info & INFO_BIFF) != 0;
}

bool COle2LengthFinder::IsPowerPointKnown(WORD type, int* container) const
{
    BYTE info = m_recordInfo[type];
    if (container)
        *container = info & INFO_CONTAINER ? 1 : 0;
    return (info & INFO_POWERPOINT) != 0;
}

bool COle2LengthFinder::IsPictureHeader(const BYTE* p) const
{
    static const WORD kPairs[][2] = {
        {0x46A0, 0xF01D}, {0x6E10, 0xF01E}, {0x6E00, 0xF01E}, {0x2160, 0xF01B}, {0x3D40, 0xF01A}};
    WORD head = (WORD)ReadLe16At(p), type = (WORD)ReadLe16At(p + 2);
    for (const auto& pair : kPairs)
        if (pair[0] == head && pair[1] == type)
            return true;
    return false;
}

// The FAT, directory and property-set tests both classifiers share; 0 when
// none applies.
int COle2LengthFinder::CommonSectorClass(const BYTE* sector, int length)
{
    DWORD fatCount = ReadLe32At(m_savedHeader.get() + 0x2C);
    if (FatEntriesValid(sector, (size_t)length, fatCount, nullptr))
        return OLE2_CLASS_FAT;
    if (length >= 128) {
        DWORD nameLength = ReadLe16At(sector + 64);
        BYTE type = sector[66];
        DWORD start = ReadLe32At(sector + 116);
        bool root = EntryName(sector) == "Root Entry";
        if (nameLength >= 1 && nameLength <= 64 && (type == 1 || type == 2 || type == 5) && (!root || type == 5) &&
            ((ULONGLONG)start <= (ULONGLONG)fatCount * kCompoundSector / 4 || start == kEndOfChain))
            return OLE2_CLASS_DIRECTORY;
    }
    if (length >= 44 && ReadLe16At(sector) == 0xFFFE && ReadLe16At(sector + 2) == 0 && ReadLe32At(sector + 24) == 1) {
        if (memcmp(sector + 28, kSummaryId, 16) == 0)
            return OLE2_CLASS_SUMMARY;
        if (memcmp(sector + 28, kDocSummaryId, 16) == 0)
            return OLE2_CLASS_DOC_SUMMARY;
    }
    return OLE2_CLASS_NONE;
}

int COle2LengthFinder::ClassifyExcelSector(const BYTE* sector, int length, int headerExpected)
{
    if (!sector || length < 16)
        return OLE2_CLASS_NONE;
    if (IsHeaderSector(sector, length)) {
        if (!headerExpected)
            return OLE2_CLASS_STRAY_HEADER;
        m_savedHeader = std::make_unique<BYTE[]>(kCompoundSector);
        memset(m_savedHeader.get(), 0, kCompoundSector);
        memcpy(m_savedHeader.get(), sector, std::min<size_t>((size_t)length, kCompoundSector));
        return OLE2_CLASS_HEADER;
    }
    if (!m_savedHeader)
        return OLE2_CLASS_NONE;
    if (int common = CommonSectorClass(sector, length))
        return common;
    // Three BIFF record headers in a row.
    auto header = [&](int at, bool bodyInside) {
        if (at + 4 > length)
            return false;
        WORD type = (WORD)ReadLe16At(sector + at), size = (WORD)ReadLe16At(sector + at + 2);
        return size <= kRecordMost && IsBiffKnown(type, nullptr) && (!bodyInside || at + 4 + size <= length);
    };
    for (int at = 0; at + 4 <= length; ++at) {
        if (AllBytes(sector + at, 4, 0) || AllBytes(sector + at, 4, 0xFF) || !header(at, true))
            continue;
        int second = at + 4 + (int)ReadLe16At(sector + at + 2);
        if (length - second > 3) {
            if (!header(second, false))
                continue;
            int third = second + 4 + (int)ReadLe16At(sector + second + 2);
            if (third + 4 <= length && !header(third, false))
                continue;
        }
        return OLE2_CLASS_EXCEL_RECORDS;
    }
    if (AllBytes(sector, length, 0))
        return OLE2_CLASS_ZEROS;
    bool text = true;
    for (int i = 0; i < length && text; ++i)
        text = (sector[i] >= 0x20 && sector[i] < 0x7F) || sector[i] == '\r' || sector[i] == '\n' || sector[i] == 0;
    if (text)
        return OLE2_CLASS_TEXT;
    // More than four Excel strings one after another.
    for (int at = 0; at + 3 <= length; ++at) {
        int chained = 0;
        for (int p = at; chained < 5 && p + 3 <= length; ++chained) {
            DWORD characters = ReadLe16At(sector + p);
            BYTE flags = sector[p + 2];
            if (flags & 0xF2)
                break;
            ULONGLONG size = 3 + (ULONGLONG)characters * (flags & 1 ? 2 : 1);
            if (flags & 4) {
                if (p + 7 > length)
                    break;
                size += 4 + (ULONGLONG)ReadLe32At(sector + p + 3);
            }
            if (size > kRecordMost || size > (ULONGLONG)length)
                break;
            p += (int)size;
        }
        if (chained >= 5)
            return OLE2_CLASS_EXCEL_STRINGS;
    }
    return OLE2_CLASS_NONE;
}

int COle2LengthFinder::ClassifyPowerPointSector(const BYTE* sector, int length, int headerExpected)
{
    if (!sector || length < 16)
        return OLE2_CLASS_NONE;
    if (IsHeaderSector(sector, length)) {
        if (!headerExpected)
            return OLE2_CLASS_STRAY_HEADER;
        m_savedHeader = std::make_unique<BYTE[]>(kCompoundSector);
        memset(m_savedHeader.get(), 0, kCompoundSector);
        memcpy(m_savedHeader.get(), sector, std::min<size_t>((size_t)length, kCompoundSector));
        return OLE2_CLASS_HEADER;
    }
    if (m_pictureRemainder > 0) {
        if (m_pictureRemainder >= length) {
            m_pictureRemainder -= length;
            return OLE2_CLASS_PICTURE;
        }
        // The picture ends here; another may start behind it.
        int at = (int)m_pictureRemainder;
        m_pictureRemainder = 0;
        if (at + 8 <= length && IsPictureHeader(sector + at))
            m_pictureRemainder = std::max<LONGLONG>(0, (LONGLONG)ReadLe32At(sector + at + 4) + 8 + at - length);
        return OLE2_CLASS_PICTURE;
    }
    if (AllBytes(sector, length, 0xFF) || !m_savedHeader)
        return OLE2_CLASS_NONE;
    if (int common = CommonSectorClass(sector, length))
        return common;
    // Three PowerPoint record headers in a row; a chain that reaches the
    // sector's end counts.
    for (int at = 0; at + 8 <= length; ++at) {
        int p = at, chained = 0;
        for (; chained < 3 && p + 8 <= length; ++chained) {
            int container = 0;
            WORD type = (WORD)ReadLe16At(sector + p + 2);
            DWORD size = ReadLe32At(sector + p + 4);
            if (size > kRecordMost || !IsPowerPointKnown(type, &container))
                break;
            p += 8 + (container ? 0 : (int)size);
        }
        if (chained >= 3 || (chained > 0 && p + 8 > length))
            return OLE2_CLASS_POWERPOINT_RECORDS;
    }
    if (AllBytes(sector, length, 0))
        return OLE2_CLASS_ZEROS;
    if (IsPictureHeader(sector)) {
        m_pictureRemainder = std::max<LONGLONG>(0, (LONGLONG)ReadLe32At(sector + 4) + 8 - length);
        return OLE2_CLASS_PICTURE;
    }
    return OLE2_CLASS_NONE;
}

int FindOle2LastCluster(int kind, CCorvessaDoc* document, int context, CFileRecord* record, int count,
                        DWORD* clusters, int useFreeClusters)
{
    COle2LengthFinder finder(document, record);
    finder.m_kind = kind;
    return finder.MeasureOle2Length(document, context, record, count, clusters, useFreeClusters);
}
