// The registry: order as behaviour, the enabled flag, the scan modes, the
// naming rule for found files, and user-defined formats appended behind the
// built-in types.
#include "filetypes/FileTypeRegistry.h"

#include "archives/ArchiveProbes.h"
#include "filetypes/BuiltinFileTypes.h"
#include "filetypes/FileTypeTestSupport.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {
// Exercises the registry through small media built in memory: each test adds user formats and
// sectors to a MemoryMedium, asks for a detection, a name or a rebuild, and compares the index,
// size, name and found lists that come back. Literal indices carry the order of the types: the
// built-in list takes 0 to 126, so the first user format is 127 and the next 128. Format changes
// reach the registry only when a rebuild runs, so the tests add formats first and detect
// afterwards. The recognisers in the main list are static and outlive a test, so a changed flag
// has to be put back. The closing test runs each detection twice, with and without the
// leading-byte index, and wants equal answers.
const int WRK_INDEX = 61;

// A format whose one signature must stand at offset 0.
CCustomFileFormat* MakeFormat(const char* name, const std::string& pattern, ULONGLONG size = 1048576)
{
    // The format is returned as a raw pointer; the tests hand it to the format list's Add and do
    // not delete it themselves.
    auto* format = new CCustomFileFormat;
    snprintf(format->m_name, sizeof format->m_name, "%s", name);
    format->m_size = size;
    CCustomSignature s;
    // The copy has no bound of its own, so the pattern must fit into m_pattern. The length is
    // stored separately, which lets a pattern hold zero bytes.
    memcpy(s.m_pattern, pattern.data(), pattern.size());
    s.m_length = (LONG)pattern.size();
    s.m_connective = CUSTOM_FIRST;
    s.m_offset = 0;
    format->AddSignature(s);
    return format;
}

std::vector<BYTE> Header(const std::string& start)
{
    // A full sector of zeros with the text at its front, so nothing but the given start can match.
    // The text must not exceed 512 bytes.
    std::vector<BYTE> h(512, 0);
    memcpy(h.data(), start.data(), start.size());
    return h;
}

// Keeps a static recogniser's flag for the length of a test.
struct DisabledType {
    // The destructor sets the flag to 1 rather than to its earlier value, so the type must be
    // enabled beforehand. Being a destructor, it also runs when an ASSERT leaves the test early.
    explicit DisabledType(CFileTypeBase* t) : type(t) { type->SetEnabled(0); }
    ~DisabledType() { type->SetEnabled(1); }
    CFileTypeBase* type;
};
}

TEST(FileTypeRegistry, TheSmallerIndexWinsAndTheLaterFoundListStaysEmpty)
{
    MemoryMedium m(64);
    // Both formats match the same sector and differ in name and size, so the stored find shows
    // which was asked first: 700 bytes means index 127, 900 would mean 128. All formats are added
    // before the first find because a later rebuild would empty the found lists.
    m.formats.Add(MakeFormat("first", "ZQX1", 700));
    m.formats.Add(MakeFormat("second", "ZQX1", 900));
    m.formats.Add(MakeFormat("cake", "CAKEWALK"));
    m.Put(10 * 512, "ZQX1 payload");
    m.Put(20 * 512, "CAKEWALK work");
    EXPECT_EQ(m.doc.AddFoundFile(10, 0, m.Sector(10)), 1);
    EXPECT_EQ(m.doc.AddFoundFile(20, 0, m.Sector(20)), 1);
    // GetCount does not rebuild by itself; it reads 130 (127 built-in types plus 3 formats)
    // because the AddFoundFile calls above have already brought the list up to date.
    ASSERT_EQ(m.registry.GetCount(), 130);
    ASSERT_EQ(m.registry.GetFoundList(127)->GetCount(), 1);
    EXPECT_STREQ(m.registry.GetFoundList(127)->GetAt(0)->GetName(), "#10.first");
    EXPECT_EQ(m.registry.GetFoundList(127)->GetAt(0)->m_size, 700u);
    EXPECT_EQ(m.registry.GetFoundList(128)->GetCount(), 0);
    // A built-in type stands before every user format.
    ASSERT_EQ(m.registry.GetFoundList(WRK_INDEX)->GetCount(), 1);
    EXPECT_STREQ(m.registry.GetFoundList(WRK_INDEX)->GetAt(0)->GetName(), "#20.WRK");
    EXPECT_EQ(m.registry.GetFoundList(WRK_INDEX)->GetAt(0)->m_size, 1048576u) << "size 0: the default";
    EXPECT_EQ(m.registry.GetFoundList(129)->GetCount(), 0);
    EXPECT_EQ(m.registry.HasFoundFiles(), 1);
    m.registry.ClearFoundLists();
    EXPECT_EQ(m.registry.HasFoundFiles(), 0);
}

TEST(FileTypeRegistry, ADisabledTypeIsSkippedByDetectionButAskedByMatchTypeAt)
{
    MemoryMedium m(4);
    m.formats.Add(MakeFormat("cake", "CAKEWALK", 1234));
    std::vector<BYTE> h = Header("CAKEWALK");
    DWORD size = 0;
    // Both the built-in type 61 and the user format 127 know this header; the lower index answers
    // while it is enabled.
    EXPECT_EQ(m.registry.DetectFileType(&m.doc, nullptr, 0, 0, h.data(), &size, 1, nullptr), WRK_INDEX);
    {
        DisabledType off(g_mainFileTypes[WRK_INDEX]);
        EXPECT_EQ(m.registry.DetectFileType(&m.doc, nullptr, 0, 0, h.data(), &size, 1, nullptr), 127);
        EXPECT_EQ(size, 1234u);
        // A marker value: the 0 expected below proves that MatchTypeAt wrote the size itself and
        // did not leave the caller's value standing.
        size = 99;
        EXPECT_EQ(m.registry.MatchTypeAt(WRK_INDEX, &m.doc, nullptr, 0, 0, h.data(), &size, 1, nullptr), 1);
        EXPECT_EQ(size, 0u);
    }
    EXPECT_EQ(m.registry.MatchTypeAt(127, &m.doc, nullptr, 0, 0, h.data(), &size, 1, nullptr), 1);
    // With one user format the valid indices run from 0 to 127, so 130 and -1 both lie outside and
    // must answer 0 without touching a recogniser.
    EXPECT_EQ(m.registry.MatchTypeAt(130, &m.doc, nullptr, 0, 0, h.data(), &size, 1, nullptr), 0);
    EXPECT_EQ(m.registry.MatchTypeAt(-1, &m.doc, nullptr, 0, 0, h.data(), &size, 1, nullptr), 0);
    std::vector<BYTE> other = Header("nothing known");
    // Another marker: a detection without a match must still reset the size to 0.
    size = 5;
    EXPECT_EQ(m.registry.DetectFileType(&m.doc, nullptr, 0, 0, other.data(), &size, 1, nullptr), -1);
    EXPECT_EQ(size, 0u);
}

TEST(FileTypeRegistry, ScanModesAskTheirOwnLists)
{
    MemoryMedium m(4);
    m.formats.Add(MakeFormat("cake", "CAKEWALK"));
    std::vector<BYTE> h = Header("CAKEWALK");
    DWORD size = 0;
    char name[FILETYPE_NAME_BYTES];
    // The e-mail scan asks the e-mail list only, and answers by its index.
    m.doc.m_recoveryKind = SCAN_MODE_EMAIL;
    // The same header gives 61 in an ordinary scan, so -1 here shows that neither the main list
    // nor the user format was asked.
    EXPECT_EQ(m.registry.DetectFileType(&m.doc, nullptr, 0, 0, h.data(), &size, 1, name), -1);
    // In e-mail mode the answer is a position in this list, so the order is part of the behaviour.
    // The loop is bounded by EMAIL_FILETYPE_COUNT, not by this array; a new e-mail type therefore
    // needs an entry here too, or the loop reads past the end.
    const char* mail[] = {".MBX", ".DBX", ".MBX(Netscape)", ".MBX(Eudora)", ".ALM", ".PST", ".BMF", ".EML", ".emlx"};
    for (int i = 0; i < EMAIL_FILETYPE_COUNT; ++i)
        EXPECT_STREQ(g_emailFileTypes[i]->GetExtension(), mail[i]) << i;
    {
        // The flags do not count there.
        DisabledType off(g_emailFileTypes[0]);
        EXPECT_EQ(m.registry.DetectFileType(&m.doc, nullptr, 0, 0, h.data(), &size, 1, name), -1);
    }
    // The INDEX.DAT search asks one recogniser whatever the index.
    m.doc.m_recoveryKind = SCAN_MODE_INDEX_DAT;
    EXPECT_EQ(m.registry.DetectFileType(&m.doc, nullptr, 0, 0, h.data(), &size, 1, name), -1);
    // The indices cover the main list's first and last places, the first user place and one far
    // out of range; all must give the same recogniser object in this mode.
    for (int index : {0, 12, WRK_INDEX, 126, 127, 5000}) {
        EXPECT_EQ(m.registry.GetType(&m.doc, index), &GetIndexDatFileType()) << index;
        EXPECT_STREQ(m.registry.GetTypeName(m.doc, index), "INDEX.DAT") << index;
    }
    // Mode 1 is neither of the special modes, so the index counts again: 76 is the INDEX.DAT
    // entry's own place in the main list, and 5000 gives an empty name and a null type.
    m.doc.m_recoveryKind = 1;
    EXPECT_STREQ(m.registry.GetTypeName(m.doc, WRK_INDEX), ".WRK");
    EXPECT_STREQ(m.registry.GetTypeName(m.doc, 76), "INDEX.DAT");
    EXPECT_STREQ(m.registry.GetTypeName(m.doc, 5000), "");
    EXPECT_EQ(m.registry.GetType(&m.doc, 5000), nullptr);
    // One recogniser object stands at both places, so a type pointer does not identify an index,
    // and switching off the type at 12 switches off 25 as well.
    EXPECT_EQ(m.registry.GetType(&m.doc, 25), m.registry.GetType(&m.doc, 12));
}

TEST(FileTypeRegistry, ProposedNamesAndLostFileNames)
{
    MemoryMedium m(16);
    struct Row {
        const char* proposed;
        int index;
        DWORD useFoundNames;
        const char* result;
        int answer;
    };
    // The medium has no clusters to convert to, so sector 12345 appears unchanged in the made-up
    // names. Only blanks are stripped, so a leading tab spoils a name, as do a colon and a
    // backslash. With useFoundNames 0 even a usable proposal is replaced. An empty proposal is the
    // one row that answers 0, and it leaves the buffer empty.
    const Row rows[] = {
        {"  report.txt", 1, 1, "report.txt", 1},
        {"  lead and  inner  blanks", 1, 1, "lead and  inner  blanks", 1},
        {"\treport.txt", 1, 1, "#12345.JPG", 1},
        {".JPG", 1, 1, "#12345.JPG", 1},
        {"...JPG", 1, 1, "#12345.JPG", 1},
        {"..", 1, 1, "#12345.JPG", 1},
        {"   ", 1, 1, "#12345.JPG", 1},
        {"a:b.txt", 1, 1, "#12345.JPG", 1},
        {"a\\b.txt", 1, 1, "#12345.JPG", 1},
        {"#12x", 1, 1, "#12x", 1},
        {"#7", 1, 1, "#7", 1},
        {"#x.JPG", 1, 1, "#x.JPG", 1},
        {"name", 1, 1, "name", 1},
        {"a.b.c", 1, 1, "a.b.c", 1},
        {"report.txt", 1, 0, "#12345.JPG", 1},
        {"#12x", 1, 0, "#12345.JPG", 1},
        // The HTML type's proposals pass the same rule.
        {"Title: part 2", HTML_FILETYPE_INDEX, 1, "#12345.HTM", 1},
        {"Title", HTML_FILETYPE_INDEX, 1, "Title", 1},
        {"", 1, 1, "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.proposed);
        m.doc.m_lostNameOption = r.useFoundNames;
        char name[FILETYPE_NAME_BYTES];
        // The buffer is both input and output: it holds the proposal going in and the final name
        // coming out, so it needs the full name size even for a short proposal.
        snprintf(name, sizeof name, "%s", r.proposed);
        EXPECT_EQ(m.registry.MakeLostFileName(&m.doc, name, 12345, 0, r.index), r.answer);
        EXPECT_STREQ(name, r.result);
    }
    char name[FILETYPE_NAME_BYTES] = "x";
    // Without a document or without a buffer the call must return 0 before it uses either.
    EXPECT_EQ(m.registry.MakeLostFileName(nullptr, name, 0, 0, 1), 0);
    EXPECT_EQ(m.registry.MakeLostFileName(&m.doc, nullptr, 0, 0, 1), 0);

    struct Dots {
        const char* name;
        bool dotsOnly;
    };
    // The rule looks at what stands before the last dot. For "..a" that is ".", so the name counts
    // as dots only; for ".a.b" it is ".a" and for "a.." it is "a.", so neither does. "abc" has no
    // dot and is not empty, which gives false.
    for (const Dots& d : std::vector<Dots>{{"", true}, {".", true}, {"..", true}, {".JPG", true}, {"..JPG", true},
                                           {"...", true}, {"a.JPG", false}, {"abc", false}, {"a..", false},
                                           {".a.b", false}, {"..a", true}})
        EXPECT_EQ(CFileTypeRegistry::IsDotsOnly(d.name), d.dotsOnly) << d.name;
}

TEST(FileTypeRegistry, LostFileNameFromAClusterOfARealImage)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v convert >/dev/null && "
                "command -v istat >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat, mtools, ImageMagick or The Sleuth Kit missing";
    TempDir dir;
    const std::string image = dir.File("fat.img");
    // Four sectors per cluster make cluster and sector numbers differ. FIRST.TXT takes 15 clusters
    // of 2,048 bytes ahead of the photo, so the photo does not sit at the start of the cluster
    // area, where a wrong offset could go unnoticed.
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() + "'; mkfs.fat -C -F 16 -s 4 fat.img 20480 >/dev/null; "
                      "head -c 30000 /usr/share/common-licenses/GPL-3 > FIRST.TXT; convert rose: PHOTO.JPG; "
                      "MTOOLS_SKIP_CHECK=1 mcopy -i fat.img FIRST.TXT PHOTO.JPG ::/"),
              0);
    long long sector = FatFirstSector(image, "/PHOTO.JPG");
    ASSERT_GT(sector, 0);
    // The cluster as The Sleuth Kit counts it: from the cluster area's start, numbered from 2.
    std::string fsstat = Capture("fsstat '" + image + "'");
    size_t at = fsstat.find("Cluster Area: ");
    ASSERT_NE(at, std::string::npos);
    // The label is 14 characters long, so the number starts right behind it; atoll stops at the
    // first character that is not a digit.
    long long areaStart = std::atoll(fsstat.c_str() + at + 14);
    // The 4 must agree with the -s 4 given to mkfs.fat. A file starting 60 sectors into the area
    // has cluster 60 / 4 + 2 = 17.
    long long cluster = (sector - areaStart) / 4 + 2;
    ImageVolume fat(dir.Path(), "fat.img");
    ASSERT_TRUE(fat.Opened());
    CCustomFormatList formats;
    CFileTypeRegistry registry;
    CCorvessaDoc doc;
    doc.m_volume = &fat.Volume();
    // A bare extension has nothing before its last dot, so it is refused as a name and forces the
    // cluster-based one.
    char name[FILETYPE_NAME_BYTES] = ".JPG";
    EXPECT_EQ(registry.MakeLostFileName(&doc, name, (DWORD)sector, 0, 1), 1);
    EXPECT_EQ(std::string(name), "#" + std::to_string(cluster) + ".JPG");
    // The volume belongs to fat; the document only borrowed the pointer and gives it back before
    // it is destroyed.
    doc.m_volume = nullptr;
}

TEST(FileTypeRegistry, UserFormatsAreAppendedAndGoneAfterDeletion)
{
    MemoryMedium m(8);
    EXPECT_EQ(m.registry.GetCount(), MAIN_FILETYPE_COUNT);
    EXPECT_EQ(m.registry.GetBuiltinCount(m.doc), MAIN_FILETYPE_COUNT);
    m.formats.Add(MakeFormat("alpha", "AAAA"));
    m.formats.Add(MakeFormat("beta", "BBBB"));
    EXPECT_EQ(m.formats.IsChanged(), 1);
    // Asking the document for its type count is what triggers the rebuild here: the changed flag
    // falls from 1 to 0 and the registry grows to 129, while the returned count covers the
    // built-in types alone.
    EXPECT_EQ(m.doc.GetFileTypeCount(), MAIN_FILETYPE_COUNT) << "the rebuild leaves the built-in count";
    EXPECT_EQ(m.formats.IsChanged(), 0);
    ASSERT_EQ(m.registry.GetCount(), 129);
    EXPECT_STREQ(m.registry.GetTypeName(m.doc, 127), ".alpha");
    EXPECT_STREQ(m.registry.GetTypeName(m.doc, 128), ".beta");
    // Unchanged formats keep their recognisers and finds.
    m.Put(512, "BBBB");
    EXPECT_EQ(m.doc.AddFoundFile(1, 0, m.Sector(1)), 1);
    // The pointer is kept to tell an untouched recogniser from a new one built at the same index.
    // It is good only until the next format change, because the registry owns the user recognisers
    // and drops them on a rebuild.
    CFileTypeBase* beta = m.registry.GetType(&m.doc, 128);
    DWORD size = 0;
    EXPECT_EQ(m.registry.DetectFileType(&m.doc, nullptr, 1, 0, m.Sector(1), &size, 1, nullptr), 128);
    EXPECT_EQ(m.registry.GetType(&m.doc, 128), beta);
    EXPECT_EQ(m.registry.GetFoundList(128)->GetCount(), 1);
    // A change rebuilds them at the next detection, and the finds go.
    m.formats.RemoveAt(0);
    EXPECT_EQ(m.registry.DetectFileType(&m.doc, nullptr, 1, 0, m.Sector(1), &size, 1, nullptr), 127);
    EXPECT_EQ(m.registry.GetCount(), 128);
    EXPECT_STREQ(m.registry.GetTypeName(m.doc, 127), ".beta");
    EXPECT_EQ(m.registry.GetFoundList(127)->GetCount(), 0);
    m.formats.RemoveAll();
    EXPECT_EQ(m.registry.DetectFileType(&m.doc, nullptr, 1, 0, m.Sector(1), &size, 1, nullptr), -1);
    EXPECT_EQ(m.registry.GetCount(), MAIN_FILETYPE_COUNT);
    // With no user formats left, 127 is out of range and has no list at all, unlike a valid type
    // without finds, which has an empty one.
    EXPECT_EQ(m.registry.GetFoundList(127), nullptr);
    // A document without the format model keeps the built-in types only.
    m.formats.Add(MakeFormat("gamma", "GGGG"));
    EXPECT_EQ(m.registry.RebuildTypeList(m.doc), 1);
    EXPECT_EQ(m.registry.GetCount(), 128);
    // The format list still holds gamma; detaching it from the document is enough for the rebuild
    // to drop the user type.
    m.doc.SetCustomFormats(nullptr);
    EXPECT_EQ(m.registry.RebuildTypeList(m.doc), 1);
    EXPECT_EQ(m.registry.GetCount(), MAIN_FILETYPE_COUNT);
}

TEST(FileTypeRegistry, DetectionThroughTheDocumentInterface)
{
    MemoryMedium m(4);
    // The interface overload takes the sector as one 64-bit number, the size by reference and the
    // length of the name buffer, which is why a buffer of 8 bytes will do here.
    IFileTypeRegistry& types = m.doc.GetFileTypes();
    EXPECT_EQ(&types, &m.registry);
    std::vector<BYTE> h = Header("CAKEWALK");
    // Size and name start with leftovers, so the checks below prove that a match without a size or
    // a name of its own clears both.
    ULONGLONG size = 5;
    char name[8] = "junk";
    EXPECT_EQ(types.DetectFileType(m.doc, nullptr, 3, h.data(), size, 1, name, sizeof name), WRK_INDEX);
    EXPECT_EQ(size, 0u);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(types.GetTypeCount(), MAIN_FILETYPE_COUNT);
    EXPECT_EQ(types.MatchTypeAt(WRK_INDEX, m.doc, m.doc.m_entryReader, h.data()), 1);
    // Type 60 refuses the header that 61 accepts, so the answer comes from the one type asked and
    // not from a search through the list.
    EXPECT_EQ(types.MatchTypeAt(WRK_INDEX - 1, m.doc, m.doc.m_entryReader, h.data()), 0);
}

TEST(FileTypeRegistry, MultiByteCharacterCount)
{
    struct Row {
        const char* text;
        int count;
    };
    // The literal before "b" is split because the hex escape would otherwise take the b as a
    // further digit. In the last row the lead byte has no trail byte: it counts as one character,
    // and the terminator must not be consumed as its partner.
    for (const Row& r : std::vector<Row>{{"", 0},
                                         {"abc", 3},
                                         {"\x93\xfa\x96\x7b", 2},    // two double-byte characters
                                         {"a\x95\x5c" "b", 3},      // a trail byte that is a backslash
                                         {"\xb1\xb2", 2},            // half-width katakana: single bytes
                                         {"x\x82", 2}})              // a lead byte at the end
        EXPECT_EQ(CFileTypeRegistry::CountMultiByteChars(r.text), r.count) << r.text;
    EXPECT_EQ(CFileTypeRegistry::CountMultiByteChars(nullptr), 0);
}

// The detection passes over a sector of zeros without asking the built-in
// types: asked one by one, none of them takes such a sector, whatever
// follows it (zeros, 0xFF, text, pseudo-random bytes); a user-defined format
// still may.
TEST(FileTypeRegistry, NoBuiltInTypeStartsWithASectorOfZeros)
{
    const BYTE zeros[FILETYPE_HEADER_BYTES] = {};
    std::string text;
    while (text.size() < 64 * 512)
        text += "<html><head><title>t</title></head><body>PK\x03\x04 ID3 RIFF OggS</body></html>\r\n";
    text.resize(64 * 512);
    std::string random(64 * 512, '\0');
    // A fixed seed makes each run use the same bytes. The shift takes the higher bits of the
    // state, as the low bits of such a generator repeat after short periods.
    unsigned state = 7;
    for (char& c : random)
        c = (char)((state = state * 1103515245u + 12345u) >> 16);
    for (const std::string& after : {std::string(64 * 512, '\0'), std::string(64 * 512, '\xFF'), text, random}) {
        // Sector 0 is left as zeros to match the header being tested, and the 64 sectors behind it
        // hold the filling, for recognisers that read on past the header.
        MemoryMedium m(65);
        m.Put(512, after);
        // The types are asked one at a time through MatchTypeAt, because DetectFileType would skip
        // them for this header and so prove nothing about the recognisers themselves.
        for (int i = 0; i < m.registry.GetCount(); ++i) {
            DWORD size = 0;
            char name[FILETYPE_NAME_BYTES];
            EXPECT_EQ(m.registry.MatchTypeAt(i, &m.doc, nullptr, 0, 0, zeros, &size, 1, name), 0)
                << m.registry.GetTypeName(m.doc, i);
        }
        ULONGLONG size = 0;
        char name[FILETYPE_NAME_BYTES];
        EXPECT_EQ(m.registry.DetectFileType(m.doc, nullptr, 0, zeros, size, 1, name, sizeof name), -1);
    }
    // A format whose signature is zeros is asked.
    MemoryMedium m(2);
    auto* format = new CCustomFileFormat;
    snprintf(format->m_name, sizeof format->m_name, "%s", "nul");
    format->m_size = 512;
    // No pattern is set: the test relies on a new signature holding zeros, and the length of 4
    // makes four of them count.
    CCustomSignature signature;
    signature.m_length = 4;
    signature.m_connective = CUSTOM_FIRST;
    signature.m_offset = 0;
    format->AddSignature(signature);
    m.formats.Add(format);
    ULONGLONG size = 0;
    char name[FILETYPE_NAME_BYTES];
    int type = m.registry.DetectFileType(m.doc, nullptr, 0, zeros, size, 1, name, sizeof name);
    EXPECT_STREQ(m.registry.GetTypeName(m.doc, type), ".nul");
}

namespace {
// Every file below folder, whole.
void AddFilesBelow(const std::string& folder, std::vector<std::string>& samples)
{
    // With the error code a folder that is absent gives an empty walk instead of an exception. The
    // order of the files is up to the file system, so the callers must not depend on it.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            samples.push_back(ReadHostFile(entry.path().string()));
}

// The defaulted comparison covers all four members, so two detections that agree on the type but
// differ in size, name or measuring count as different.
struct Detection {
    int type;
    ULONGLONG size;
    std::string name;
    bool measured;
    bool operator==(const Detection&) const = default;
};

Detection Detect(MemoryMedium& m, ULONGLONG sector, const BYTE* header)
{
    ULONGLONG size = 0;
    char name[FILETYPE_NAME_BYTES];
    int type = m.registry.DetectFileType(m.doc, nullptr, sector, header, size, 1, name, sizeof name);
    // MeasuresSize depends on the last detection, so it has to be asked before the next one runs,
    // and only with a valid index. The name is read even without a match, so detection must always
    // leave the buffer terminated.
    return {type, size, name, type >= 0 && m.registry.MeasuresSize(type)};
}

Detection DetectBothWays(MemoryMedium& m, ULONGLONG sector, const BYTE* header)
{
    // The full search comes first and serves as the reference; the index is switched on again
    // afterwards, so the registry leaves in its default state. EXPECT rather than ASSERT lets the
    // scan go on after a difference and report the others too.
    m.registry.UseLeadingByteIndex(false);
    Detection whole = Detect(m, sector, header);
    m.registry.UseLeadingByteIndex(true);
    Detection indexed = Detect(m, sector, header);
    EXPECT_EQ(indexed, whole) << "sector " << sector << ": " << m.registry.GetTypeName(m.doc, indexed.type)
                              << " for " << m.registry.GetTypeName(m.doc, whole.type);
    return whole;
}
}

// Asking only the types whose leading bytes hold a header's first byte (and
// those that give none) finds what asking the whole main list finds: the
// same type, size, name and measure at every sector of a mixed medium (files
// made by real tools, the real sample files, the detection and carving
// inputs of the fuzz corpus, random bytes), and with every byte put at each
// place of a type's leading bytes in each file's first sector.
TEST(FileTypeRegistry, TheLeadingByteIndexFindsWhatTheWholeListFinds)
{
    if (Capture("for t in convert sox lame ffmpeg zip tar gzip lha; do command -v $t >/dev/null || echo $t; done") != "")
        GTEST_SKIP() << "ImageMagick, sox, lame, ffmpeg, zip, tar, gzip or lha missing";
    const std::string fixtures = SharedFixtureDir();
    if (fixtures.empty())
        GTEST_SKIP() << "the shared fixtures are absent";
    // LHA archives are measured by the archive library.
    struct ProbesRegistered {
        // Registration is tied to an object's lifetime so that the probes are removed again
        // however the test ends, including a failed ASSERT.
        ProbesRegistered() { RegisterArchiveProbes(); }
        ~ProbesRegistered() { UnregisterArchiveProbes(); }
    } probes;
    TempDir dir;
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() + "'; ff='ffmpeg -hide_banner -loglevel error'; "
                      "v='-f lavfi -i testsrc=size=96x64:rate=25 -f lavfi -i sine=frequency=300 -t 1'; "
                      "for f in JPG BMP PNG GIF PCX PSD; do convert -seed 3 -size 90x70 plasma:fractal p.$f; done; "
                      "convert -seed 3 -size 90x70 plasma:fractal -compress none p.TIF; "
                      "convert -seed 3 -size 90x70 plasma:fractal bmp3:p3.BMP; "
                      "sox -n -r 8000 -c 1 s.wav synth 0.5 sine 440; sox -n -r 8000 -c 1 s.aiff synth 0.5 sine 440; "
                      "sox -n -r 8000 -c 1 s.au synth 0.5 sine 440; lame --quiet -b 128 s.wav s.mp3; "
                      "$ff $v -f vob v.mpg; $ff $v v.mp4; $ff $v v.mov; $ff $v v.avi; $ff $v -f asf v.asf; "
                      "$ff $v -an -f swf v.swf; $ff $v -an v.flv; $ff $v -c:a aac -s 176x144 -ar 8000 -ac 1 v.3gp; "
                      "$ff -f lavfi -i sine=frequency=300 -t 1 -c:a aac -f adts a.aac; "
                      "$ff -f lavfi -i sine=frequency=300 -t 1 -c:a ac3 a.ac3; "
                      "printf '<html><head><title>t</title></head><body>page</body></html>\\n' > p.htm; "
                      "zip -q z.zip p.htm; tar cf t.tar p.htm; gzip -c p.htm > p.gz; tar czf t.tgz p.htm; "
                      "lha aq l.lzh p.htm >/dev/null"),
              0);
    std::vector<std::string> samples;
    AddFilesBelow(dir.Path(), samples);
    AddFilesBelow(fixtures + "/real", samples);
    AddFilesBelow(std::string(CORVESSA_SOURCE_DIR) + "/fuzz/corpus/FileTypeDetect", samples);
    AddFilesBelow(std::string(CORVESSA_SOURCE_DIR) + "/fuzz/corpus/CarveWalk", samples);
    // One mebibyte, or 2,048 sectors, from a fixed seed. It is added last and is not empty, so
    // starts.back() is the first sector of the random bytes; the signature search below depends on
    // that.
    std::string random(1 << 20, '\0');
    std::mt19937 generator(5);
    for (char& c : random)
        c = (char)generator();
    samples.push_back(random);
    ULONGLONG sectors = 0;
    // Each sample is rounded up to whole sectors, so 513 bytes take 2 and an empty file takes
    // none. The placement loop must use the same rounding, or the samples would overrun the medium
    // or overlap.
    for (const std::string& sample : samples)
        sectors += (sample.size() + 511) / 512;
    MemoryMedium m(sectors);
    std::vector<ULONGLONG> starts;
    ULONGLONG at = 0;
    for (const std::string& sample : samples) {
        starts.push_back(at);
        m.Put(at * 512, sample);
        at += (sample.size() + 511) / 512;
    }
    // Collects the answers of the full search. A sector without a match adds -1, which counts as
    // one member of the set.
    std::set<int> found;
    for (ULONGLONG sector = 0; sector < sectors; ++sector)
        found.insert(DetectBothWays(m, sector, m.Sector(sector)).type);
    // Every byte at each place a type's leading bytes stand.
    std::set<int> offsets = {0};
    // The main list ends with a null entry. Types without leading bytes have no offset to try;
    // offset 0 is in the set from the start.
    for (int i = 0; g_mainFileTypes[i]; ++i)
        if (!g_mainFileTypes[i]->GetLeadingBytes().empty())
            offsets.insert(g_mainFileTypes[i]->GetLeadingOffset());
    for (ULONGLONG start : starts) {
        for (int offset : offsets) {
            // The header is copied afresh for each offset, so it differs from the real sector in a
            // single byte. The medium itself stays unchanged, and a recogniser that reads on still
            // meets the sample's own data.
            BYTE header[FILETYPE_HEADER_BYTES];
            memcpy(header, m.Sector(start), sizeof header);
            for (int b = 0; b < 256; ++b) {
                header[offset] = (BYTE)b;
                found.insert(DetectBothWays(m, start, header).type);
            }
        }
    }
    // The signatures searched over the whole header, at every offset of a
    // sector of random bytes (cut where the sector ends).
    const std::string anywhere[] = {std::string("ftypisom\0\0\2\0isom", 16), "-lh5-", "-lz4-", "%PDF-"};
    std::set<std::string> anywhereFound;
    for (const std::string& signature : anywhere) {
        for (size_t at = 0; at < FILETYPE_HEADER_BYTES; ++at) {
            BYTE header[FILETYPE_HEADER_BYTES];
            memcpy(header, random.data(), sizeof header);
            // Near the end only the part that fits is copied: two bytes before the end, "-lh5-"
            // leaves just "-l". Both searches must cope alike with such a cut signature.
            memcpy(header + at, signature.data(), std::min(signature.size(), sizeof header - at));
            int type = DetectBothWays(m, starts.back(), header).type;
            if (type >= 0)
                anywhereFound.insert(m.registry.GetTypeName(m.doc, type));
        }
    }
    // Two searches that find nothing would also agree, so these checks make sure that the planted
    // signatures were really accepted somewhere.
    EXPECT_EQ(anywhereFound.count(".MP4"), 1u);
    EXPECT_EQ(anywhereFound.count(".LZH"), 1u);
    // The medium holds files of many types.
    EXPECT_GE(found.size(), 25u);
}
