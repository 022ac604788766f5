/*
 * Tells which type a header belongs to by asking recognisers in a fixed order and taking the first
 * that accepts. DetectFileType brings the user-defined types up to date, skips built-in types that
 * an index rules out, and asks the user-defined ones last. Types and found lists share their
 * indices, built-in types in front, so a user-defined index holds only until the next rebuild. A
 * name found in the content goes through MakeLostFileName, which keeps it or replaces it with one
 * made from the cluster number. Two scan modes bypass this list and ask types of their own.
 */
#include "filetypes/FileTypeRegistry.h"

#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "engine/CorvessaDoc.h"
#include "filetypes/BuiltinFileTypes.h"
#include "filetypes/CustomFileType.h"
#include "filetypes/CustomFormatList.h"
#include "filetypes/Ole2Probe.h"
#include "filetypes/OoxmlLengthFinder.h"
#include "filetypes/ZeroRunScan.h"
#include "platform/win32/MbcsLead.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <typeinfo>

namespace {
ULONGLONG SectorOf(DWORD low, DWORD high)
{
    return ((ULONGLONG)high << 32) | low;
}

DWORD ScanMode(const CCorvessaDoc* doc)
{
    return doc ? doc->m_recoveryKind : 1;
}

bool IsZeroHeader(const BYTE* header)
{
    static const BYTE kZeros[FILETYPE_HEADER_BYTES] = {};
    return memcmp(header, kZeros, sizeof kZeros) == 0;
}

// Spaces and tabs before the first other character go.
void StripLeadingBlanks(char* name)
{
    size_t skip = strspn(name, " \t");
    // The two ranges overlap, hence memmove; the extra byte carries the terminator along.
    if (skip)
        memmove(name, name + skip, strlen(name + skip) + 1);
}
}

namespace {
// Signature pairs the registry tests in one pass (a bit each).
const size_t kMaxSignaturePairs = 32;

// Bit k set when pairs[k] stands at some offset below FILETYPE_PAIR_SPAN:
// sixteen offsets at a time, two pairs per pass.
unsigned FindSignaturePairs(const BYTE* header, const std::vector<std::array<BYTE, 2>>& pairs)
{
    typedef BYTE Lanes __attribute__((vector_size(16)));
    unsigned found = 0;
    for (size_t k = 0; k < pairs.size(); k += 2) {
        const std::array<BYTE, 2>& a = pairs[k];
        // With an odd number of pairs the last one is paired with itself, which keeps the index in
        // range.
        const std::array<BYTE, 2>& b = pairs[k + 1 < pairs.size() ? k + 1 : k];
        Lanes hitA = {}, hitB = {};
        // The last round starts at 480 and loads bytes 481 to 496 for the second half of the pair,
        // still inside the header.
        for (int i = 0; i < FILETYPE_PAIR_SPAN; i += 16) {
            Lanes x, y;
            memcpy(&x, header + i, 16);
            memcpy(&y, header + i + 1, 16);
            // Each comparison leaves a lane all ones or zero, so a lane survives only where both
            // bytes of the pair stand side by side; hits of earlier rounds are kept.
            hitA |= (x == a[0]) & (y == a[1]);
            hitB |= (x == b[0]) & (y == b[1]);
        }
        ULONGLONG halves[4];
        memcpy(halves, &hitA, 16);
        memcpy(halves + 2, &hitB, 16);
        if (halves[0] | halves[1])
            found |= 1u << k;
        if (halves[2] | halves[3])
            found |= 1u << (k + 1 < pairs.size() ? k + 1 : k);
    }
    return found;
}
} // namespace

CCustomFormatList* GetCustomFormatList(const CCorvessaDoc& doc)
{
    IDocumentModel& model = doc.GetCustomFormats();
    // Asked at every detection: the list itself, as the document's owners
    // set it, without the cast's search.
    if (typeid(model) == typeid(CCustomFormatList))
        return static_cast<CCustomFormatList*>(&model);
    return dynamic_cast<CCustomFormatList*>(&model);
}

CFileTypeRegistry::CFileTypeRegistry()
{
    LoadBuiltinTypes();
}

CFileTypeRegistry::~CFileTypeRegistry() = default;

void CFileTypeRegistry::LoadBuiltinTypes()
{
    int count = 0;
    while (g_mainFileTypes[count])
        ++count;
    try {
        // Everything that may run out of memory is built in locals first; the swaps after it
        // cannot fail, so the members never end up half filled.
        std::vector<CFileTypeBase*> types(g_mainFileTypes, g_mainFileTypes + count);
        std::vector<std::unique_ptr<CFileRecordList>> found;
        for (int i = 0; i < count; ++i)
            found.push_back(std::make_unique<CFileRecordList>());
        m_types.swap(types);
        m_foundLists.swap(found);
        m_customTypes.clear();
        m_builtinCount = count;
        m_firstCustomIndex = -1;
    } catch (const std::bad_alloc&) {
        // Nothing is registered.
    }
}

// Made at the first detection, not with the registry: a registry made
// during static initialisation must not call into type objects other
// files have not constructed yet.
bool CFileTypeRegistry::BuildLeadingByteIndex()
{
    // An allocation failure is caught inside the lambda, so the call still counts as done: the
    // index is not tried again and later detections ask the whole list.
    std::call_once(m_leadingIndexOnce, [this] {
        try {
            int count = m_builtinCount;
            std::vector<int> byLeadingByte[256];
            std::vector<LeadingTest> tests((size_t)count);
            std::vector<std::array<BYTE, 2>> pairs;
            for (int i = 0; i < count; ++i) {
                std::string_view leading = m_types[(size_t)i]->GetLeadingBytes();
                int offset = m_types[(size_t)i]->GetLeadingOffset();
                // An offset outside the header cannot be tested, so the type is treated as one
                // without leading bytes and is not filtered by them.
                if (offset < 0 || offset >= FILETYPE_HEADER_BYTES)
                    leading = {};
                LeadingTest& test = tests[(size_t)i];
                for (char c : leading)
                    test.bytes.set((BYTE)c);
                test.offset = leading.empty() ? 0 : offset;
                std::string_view pair = leading.empty() ? m_types[(size_t)i]->GetSignaturePair() : std::string_view();
                if (pair.size() == 2) {
                    std::array<BYTE, 2> bytes = {(BYTE)pair[0], (BYTE)pair[1]};
                    size_t k = 0;
                    while (k < pairs.size() && pairs[k] != bytes)
                        ++k;
                    // Types with the same pair share one bit. Once 32 different pairs are held, a
                    // type with a further one gets no bit.
                    if (k == pairs.size() && k < kMaxSignaturePairs)
                        pairs.push_back(bytes);
                    if (k < pairs.size())
                        test.pair = (int)k;
                }
                // A type whose bytes stand at a later offset goes under all 256 first bytes,
                // because byte 0 says nothing about it. Adding types by rising index keeps the
                // registry's order within each list.
                for (int b = 0; b < 256; ++b)
                    if (leading.empty() || offset > 0 || test.bytes.test((size_t)b))
                        byLeadingByte[b].push_back(i);
            }
            for (int b = 0; b < 256; ++b)
                m_builtinsByLeadingByte[b].swap(byLeadingByte[b]);
            m_leadingTests.swap(tests);
            m_signaturePairs.swap(pairs);
            // Set last, so that the flag vouches for complete tables.
            m_leadingIndexBuilt = true;
        } catch (const std::bad_alloc&) {
            // The whole list is asked instead.
        }
    });
    return m_leadingIndexBuilt;
}

void CFileTypeRegistry::ClearFoundLists()
{
    for (auto& list : m_foundLists)
        list->RemoveAll();
}

int CFileTypeRegistry::RebuildTypeList(const CCorvessaDoc& doc)
{
    CCustomFormatList* formats = GetCustomFormatList(doc);
    // An unchanged list returns before anything is touched, which also preserves the finds
    // gathered so far.
    if (formats && !formats->IsChanged())
        return 1;
    int formatCount = formats ? formats->GetCount() : 0;
    // With no list or an empty one, the rebuild still has to run if user-defined types of an
    // earlier list remain.
    if (formatCount == 0 && m_customTypes.empty())
        return 1;
    // The new arrays are made first and take over only when complete.
    try {
        // The built-in types go in first and keep their indices: with 100 of them and 2 formats,
        // the user-defined types get 100 and 101.
        std::vector<CFileTypeBase*> types(g_mainFileTypes, g_mainFileTypes + m_builtinCount);
        std::vector<std::unique_ptr<CCustomFileType>> customs;
        for (int k = 0; k < formatCount; ++k) {
            customs.push_back(std::make_unique<CCustomFileType>(formats->GetAt(k)));
            types.push_back(customs.back().get());
        }
        std::vector<std::unique_ptr<CFileRecordList>> found;
        for (size_t i = 0; i < types.size(); ++i)
            found.push_back(std::make_unique<CFileRecordList>());
        // The old recognisers are destroyed when the block ends, after m_types has stopped
        // pointing at them. The old found lists go as well, so a completed rebuild drops the finds
        // of built-in types too.
        m_types.swap(types);
        m_customTypes.swap(customs);
        m_foundLists.swap(found);
        m_firstCustomIndex = formatCount ? m_builtinCount : -1;
    } catch (const std::bad_alloc&) {
        // No user-defined recogniser may outlive its format: they go, and
        // the finds with them.
        m_types.resize((size_t)m_builtinCount);
        m_customTypes.clear();
        m_foundLists.resize((size_t)m_builtinCount);
        ClearFoundLists();
        m_firstCustomIndex = -1;
        return 0;
    }
    // Reached only after success: a failed rebuild leaves the mark set, and the next call tries
    // again.
    if (formats)
        formats->ClearChanged();
    return 1;
}

int CFileTypeRegistry::GetBuiltinCount(const CCorvessaDoc& doc) const
{
    // The rebuild changes only the registry's own lists.
    if (!const_cast<CFileTypeRegistry*>(this)->RebuildTypeList(doc))
        return -1;
    return m_builtinCount;
}

CFileTypeBase* CFileTypeRegistry::GetType(const CCorvessaDoc* doc, int index) const
{
    // In this mode there is a single type, and the index is ignored.
    if (ScanMode(doc) == SCAN_MODE_INDEX_DAT)
        return &GetIndexDatFileType();
    return index >= 0 && index < GetCount() ? m_types[(size_t)index] : nullptr;
}

const char* CFileTypeRegistry::GetTypeName(const CCorvessaDoc& doc, int index) const
{
    CFileTypeBase* type = GetType(&doc, index);
    return type ? type->GetExtension() : "";
}

CFileRecordList* CFileTypeRegistry::GetFoundList(int index)
{
    // A pointer obtained here dangles once a rebuild has swapped the lists.
    return index >= 0 && index < (int)m_foundLists.size() ? m_foundLists[(size_t)index].get() : nullptr;
}

int CFileTypeRegistry::GetTypeDate(int index, SYSTEMTIME* out) const
{
    return index >= 0 && index < GetCount() ? m_types[(size_t)index]->GetDate(out) : 0;
}

int CFileTypeRegistry::HasFoundFiles() const
{
    for (const auto& list : m_foundLists)
        if (list->GetCount() > 0)
            return 1;
    return 0;
}

bool CFileTypeRegistry::MeasuresSize(int index) const
{
    // The zero-run state is cleared at the start of each detection, so the answer belongs to the
    // latest one.
    return index >= 0 && index < GetCount() && !m_types[(size_t)index]->HasFixedSize() && !IsZeroRunSize();
}

int CFileTypeRegistry::DetectFileType(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                                      const BYTE* header, DWORD* size, int measure, char* name)
{
    DWORD scratch = 0;
    if (!size)
        size = &scratch;
    *size = 0;
    if (name)
        name[0] = 0;
    if (!header)
        return -1;
    // Cleared before the first type is asked, so that nothing left from an earlier header counts
    // for this one.
    ResetOle2Probe();
    ResetOoxmlProbe();
    ClearZeroRunSize();
    // Every member is asked with a cleared size and name, so that nothing a
    // declining member wrote reaches the caller.
    auto ask = [&](CFileTypeBase* type) {
        *size = 0;
        if (name)
            name[0] = 0;
        return type->Match(doc, reader, sectorLow, sectorHigh, header, size, measure, name) != 0;
    };
    // The mode decides what the returned index means: 0 for the single type, a place in
    // g_emailFileTypes, or a place in m_types. The first two ways neither check IsEnabled nor
    // rework the name.
    DWORD mode = ScanMode(doc);
    if (mode == SCAN_MODE_INDEX_DAT) {
        if (ask(&GetIndexDatFileType()))
            return 0;
    } else if (mode == SCAN_MODE_EMAIL) {
        for (int i = 0; g_emailFileTypes[i]; ++i)
            if (ask(g_emailFileTypes[i]))
                return i;
    } else {
        // Must come before any index is used, since it can replace m_types.
        if (doc && !RebuildTypeList(*doc))
            return -1;
        // No built-in type starts with a sector of zeros (the test pins it
        // type by type); user-defined signatures may, so they are asked.
        if (m_customTypes.empty() && IsZeroHeader(header))
            return -1;
        auto tryType = [&](int i) {
            CFileTypeBase* type = m_types[(size_t)i];
            if (!type->IsEnabled() || !ask(type))
                return false;
            MakeLostFileName(doc, name, sectorLow, sectorHigh, i);
            return true;
        };
        // The built-in types that can begin with the header's first byte,
        // then the user-defined ones.
        int first = m_builtinCount;
        if (m_useLeadingBytes && BuildLeadingByteIndex()) {
            unsigned pairs = 0;
            bool pairsSought = false;
            // The list runs in registry order, so the first match is the one a walk over the whole
            // list would give.
            for (int i : m_builtinsByLeadingByte[header[0]]) {
                const LeadingTest& test = m_leadingTests[(size_t)i];
                if (test.offset > 0 && !test.bytes.test(header[test.offset]))
                    continue;
                if (test.pair >= 0) {
                    // The header is searched once at most, and only when a type with a pair comes
                    // up.
                    if (!pairsSought)
                        pairs = FindSignaturePairs(header, m_signaturePairs);
                    pairsSought = true;
                    if (!(pairs >> test.pair & 1))
                        continue;
                }
                if (tryType(i))
                    return i;
            }
        } else {
            first = 0;
        }
        // Starts behind the built-in types when the index served them, else at 0. A user-defined
        // type therefore wins only if no enabled built-in type accepts.
        for (int i = first; i < GetCount(); ++i)
            if (tryType(i))
                return i;
    }
    *size = 0;
    if (name)
        name[0] = 0;
    return -1;
}

int CFileTypeRegistry::DetectFileType(CCorvessaDoc& document, CEntryReader* reader, ULONGLONG sector,
                                      const BYTE* data, ULONGLONG& size, int measure, char* name, size_t nameSize)
{
    char local[FILETYPE_NAME_BYTES];
    // Recognisers may write up to 1,024 bytes, so a smaller buffer of the caller is never handed
    // to them; the name is made in local and cut afterwards.
    char* buffer = !name || nameSize == 0 ? nullptr : nameSize >= sizeof local ? name : local;
    DWORD found = 0;
    int type = DetectFileType(&document, reader, (DWORD)sector, (DWORD)(sector >> 32), data, &found, measure, buffer);
    size = found;
    if (buffer == local) {
        // Cut to the caller's buffer without splitting a double-byte character.
        size_t n = 0;
        while (local[n] && n + 1 < nameSize) {
            size_t step = IsDBCSLeadByte((BYTE)local[n]) && local[n + 1] ? 2 : 1;
            // With nameSize 5, four single bytes fit before the terminator; a double-byte
            // character starting at byte 3 would need 5 and is left out whole.
            if (n + step >= nameSize)
                break;
            n += step;
        }
        memcpy(name, local, n);
        name[n] = 0;
    }
    return type;
}

int CFileTypeRegistry::MatchTypeAt(int index, CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow,
                                   DWORD sectorHigh, const BYTE* header, DWORD* size, int measure, char* name)
{
    if (index < 0 || index >= GetCount() || !header)
        return 0;
    DWORD scratch = 0;
    if (!size)
        size = &scratch;
    *size = 0;
    if (name)
        name[0] = 0;
    // Asks the type even when it is disabled, and without a rebuild, so the index must come from
    // the current list.
    if (!m_types[(size_t)index]->Match(doc, reader, sectorLow, sectorHigh, header, size, measure, name))
        return 0;
    MakeLostFileName(doc, name, sectorLow, sectorHigh, index);
    return 1;
}

int CFileTypeRegistry::MatchTypeAt(int type, CCorvessaDoc& document, CEntryReader& reader, BYTE* data)
{
    DWORD size = 0;
    return MatchTypeAt(type, &document, &reader, 0, 0, data, &size, 0, nullptr);
}

int CFileTypeRegistry::MakeLostFileName(CCorvessaDoc* doc, char* name, DWORD sectorLow, DWORD sectorHigh,
                                        int index) const
{
    // An empty name stays empty: a cluster name only replaces one that the content supplied.
    if (!name || !doc || !name[0])
        return 0;
    if (doc->m_lostNameOption && IsValidFileName(name)) {
        StripLeadingBlanks(name);
        if (strlen(name) > 1 && name[0] == '#' && name[1] >= '0' && name[1] <= '9')
            return 1; // already a lost-file name
        // A name of blanks alone is empty after the strip and counts as dots, so it falls through
        // to the cluster name.
        if (!IsDotsOnly(name))
            return 1;
    }
    // Without a volume there is no cluster number, and the rejected name must not reach the
    // caller.
    if (!doc->m_volume) {
        name[0] = 0;
        return 0;
    }
    DWORD cluster = doc->m_volume->SectorToCluster(SectorOf(sectorLow, sectorHigh));
    CFileTypeBase* type = GetType(doc, index);
    // Cluster 1234 of a type with extension .EML becomes #1234.EML; the limit assumes the full
    // name buffer, not a shorter one.
    snprintf(name, FILETYPE_NAME_BYTES, "#%lu%s", (unsigned long)cluster, type ? type->GetExtension() : "");
    return 1;
}

bool CFileTypeRegistry::IsDotsOnly(const char* name)
{
    if (!name || !*name)
        return true;
    const char* dot = strrchr(name, '.');
    if (dot == name)
        return true;
    // Only the part before the last dot is judged: "...txt" leaves two dots and is refused,
    // "a.txt" leaves a letter and passes.
    const char* end = dot ? dot : name + strlen(name);
    for (const char* p = name; p < end; ++p)
        if (*p != '.')
            return false;
    return true;
}

int CFileTypeRegistry::MatchBasicTypes(CCorvessaDoc* doc, const BYTE* header)
{
    if (!header)
        return -1;
    // Asks without reader or measuring, so the header alone decides; the index counts in
    // g_basicFileTypes, not in m_types.
    for (int i = 0; g_basicFileTypes[i]; ++i) {
        DWORD scratch = 0;
        if (g_basicFileTypes[i]->Match(doc, nullptr, 0, 0, header, &scratch, 0, nullptr))
            return i;
    }
    return -1;
}

int CFileTypeRegistry::CountMultiByteChars(const char* text)
{
    int count = 0;
    // A lead byte right before the terminator counts as a single character, which keeps the step
    // from passing the end.
    for (const char* p = text; p && *p; ++count)
        p += IsDBCSLeadByte((BYTE)*p) && p[1] ? 2 : 1;
    return count;
}
