// The compound-file reader and storage over documents written by
// LibreOffice, xlwt and ssconvert: every stream read by name and through the
// storage's chains equals python3-olefile's read (and gsf's), the kinds, the
// DIFAT of a large file, and damaged headers.
#include "office/Ole2Reader.h"
#include "office/Ole2Storage.h"
#include "office/OfficeTestSupport.h"

#include <cstdlib>
#include <strings.h>

using namespace officetest;

namespace {

struct Made {
    const char* name;
    int kind;
};
const Made kMade[] = {{"letter.doc", 1}, {"note.doc", 1}, {"large.doc", 1}, {"sheet.xls", 2},
                      {"biff8.xls", 2},  {"biff5.xls", 2}, {"slides.ppt", 3}};

std::vector<Made> Available(const std::string& fixtures)
{
    std::vector<Made> out;
    for (const Made& m : kMade)
        if (FileExists(fixtures + "/" + m.name))
            out.push_back(m);
    return out;
}

std::string ReadByName(CEntryReader* reader, const std::string& name, int& kind, BOOL* ok = nullptr)
{
    std::string wide = Utf16(name);
    BYTE* buffer = nullptr;
    DWORD size = 0;
    COle2Reader r;
    BOOL result = r.ReadStreamByName(reader, wide.data(), (int)wide.size(), &buffer, &size, &kind, 0);
    if (ok)
        *ok = result;
    if (!result)
        return std::string();
    std::string out((const char*)buffer, size);
    free(buffer);
    return out;
}

std::string ReadByChain(CRecoveredFile& file, COle2Storage& storage, const COle2StorageEntry& e)
{
    if (e.size == 0)
        return std::string();
    COle2ChainStream stream;
    if (!stream.Open(&file, e.size, e.startSector, &storage))
        return "<no chain>";
    std::string got((size_t)e.size + 600, '\0');
    ULONGLONG n = stream.Read(got.data(), got.size());
    got.resize(std::min<ULONGLONG>(n, e.size));
    return got;
}

TEST(Ole2Reader, EveryStreamOfMadeDocumentsEqualsOlefile)
{
    if (!HaveTools("soffice mkfs.fat mcopy") || !HaveOlefile())
        GTEST_SKIP() << "soffice, python3-olefile or mtools missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    std::vector<Made> made = Available(fixtures);
    ASSERT_GE(made.size(), 4u);
    bool gsf = HaveTools("gsf");
    TempDir dir;
    std::vector<std::string> paths;
    for (const Made& m : made)
        paths.push_back(fixtures + "/" + m.name);
    FilesOnImage image(dir, paths);
    ASSERT_TRUE(image.Ok());
    int large = 0, small = 0, bigFat = 0;
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        OleReading ole = ReadWithOlefile(dir, fixtures + "/" + m.name);
        ASSERT_TRUE(ole.ok);
        ASSERT_FALSE(ole.streams.empty());
        auto file = image.Open(m.name);
        ASSERT_TRUE(file);
        std::string head = ReadHostFile(fixtures + "/" + m.name).substr(0, 512);
        if (ReadLe32((const BYTE*)head.data() + 0x2C) > 109)
            ++bigFat;
        COle2Storage storage(file.get());
        EXPECT_EQ(OleKindOf(storage), m.kind);
        // Streams by their directory entries, in the storage's order.
        std::map<int, COle2StorageEntry> entries;
        ASSERT_TRUE(storage.OpenIteration());
        while (const COle2StorageEntry* e = storage.NextEntry())
            entries[e->index] = *e;
        storage.CloseIteration();
        for (const OleStream& s : ole.streams) {
            SCOPED_TRACE(s.path);
            ASSERT_TRUE(entries.count(s.sid));
            const COle2StorageEntry& e = entries[s.sid];
            EXPECT_EQ(e.size, s.size);
            EXPECT_TRUE(ReadByChain(*file, storage, e) == s.bytes);
            (s.size < 4096 ? small : large) += 1;
            if (ole.nameCount(s.name) != 1)
                continue;
            // Names met once: by name, in any case, through both readers.
            std::string upper = s.name;
            for (char& c : upper)
                c = (char)toupper((unsigned char)c);
            const COle2StorageEntry* found = storage.FindStream(upper.c_str());
            if (s.name.size() < 32) {
                ASSERT_TRUE(found);
                EXPECT_EQ(found->index, s.sid);
            }
            int kind = 0;
            BOOL ok = FALSE;
            std::string byName = ReadByName(file->GetReader(), s.name, kind, &ok);
            EXPECT_TRUE(ok);
            EXPECT_EQ(kind, m.kind);
            EXPECT_TRUE(byName == s.bytes);
            if (gsf && s.path.find('/') == std::string::npos && s.name[0] > ' ') {
                std::string g = Output("gsf cat '" + fixtures + "/" + m.name + "' '" + s.name + "' 2>/dev/null");
                EXPECT_TRUE(g == s.bytes) << "gsf";
            }
        }
        // The whole directory: four entries a sector, the first the root.
        BYTE* directory = nullptr;
        DWORD size = 0;
        COle2Reader r;
        ASSERT_TRUE(r.ReadDirectoryStream(file->GetReader(), &directory, &size));
        EXPECT_EQ(size % 512, 0u);
        EXPECT_EQ((int)size / 128, storage.GetEntryCount());
        EXPECT_EQ(memcmp(directory, storage.GetDirectory(), size), 0);
        free(directory);
    }
    EXPECT_GT(large, 0);
    EXPECT_GT(small, 0);
    // large.doc's FAT is listed through DIFAT sectors.
    EXPECT_EQ(bigFat, 1);
}

// A copy of a document with bytes patched at an offset.
std::string Patched(std::string bytes, size_t at, const std::string& with)
{
    if (at + with.size() <= bytes.size())
        bytes.replace(at, with.size(), with);
    return bytes;
}

TEST(Ole2Reader, KindsAndDamagedHeaders)
{
    if (!HaveTools("soffice mkfs.fat mcopy") || !HaveOlefile())
        GTEST_SKIP() << "soffice, python3-olefile or mtools missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    std::string doc = ReadHostFile(fixtures + "/note.doc");
    ASSERT_GT(doc.size(), 4096u);
    TempDir dir;
    // The WordDocument entry renamed to the HWP summary name.
    std::string wide = Utf16("WordDocument") + std::string(2, '\0');
    size_t entry = doc.find(wide);
    ASSERT_NE(entry, std::string::npos);
    std::string hwp = Utf16("\005HwpSummaryInformation") + std::string(2, '\0');
    std::string renamed = Patched(Patched(doc, entry, hwp), entry + 64, std::string("\x2E\x00", 2));
    std::string shift12 = Patched(doc, 0x1E, std::string("\x0C\x00", 2));
    std::string manyDifat = Patched(doc, 0x48, std::string("\x01\x02\x00\x00", 4));
    std::string tooManyFat = Patched(doc, 0x2C, std::string("\x6E\x00\x00\x00", 4));
    std::string bigFat = Patched(Patched(doc, 0x2C, std::string("\x00\x00\x01\x00", 4)), 0x48,
                                 std::string("\x00\x02\x00\x00", 4));
    std::string badSignature = Patched(doc, 8, std::string("\x01", 1));
    std::string loop = doc;
    {
        // The FAT's own chain pointing at itself: every chain walk must end.
        const BYTE* h = (const BYTE*)doc.data();
        size_t fat = ((size_t)ReadLe32(h + 0x4C) + 1) * 512;
        std::string self;
        for (int i = 0; i < 128; ++i)
            self += std::string("\x00\x00\x00\x00", 4);
        loop = Patched(doc, fat, self);
    }
    struct Case {
        const char* name;
        const std::string* bytes;
        BOOL byName;
        int kind;
        int oleKind;
    } cases[] = {
        {"renamed.doc", &renamed, FALSE, 6, 6},  // no WordDocument any more
        {"shift12.doc", &shift12, FALSE, 0, -1},
        {"difat513.doc", &manyDifat, FALSE, 0, -1},
        {"fat110.doc", &tooManyFat, FALSE, 0, -1},
        {"fat65536.doc", &bigFat, FALSE, 0, -1},
        {"badsig.doc", &badSignature, FALSE, 0, 1},  // the storage looks at the first eight bytes only
        {"loop.doc", &loop, FALSE, -1, -2},
        {"truncated.doc", nullptr, FALSE, -1, -2},
    };
    std::string truncated = doc.substr(0, 300);
    cases[7].bytes = &truncated;
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteHostFile(dir.File(c.name), *c.bytes));
        paths.push_back(dir.File(c.name));
    }
    FilesOnImage image(dir, paths, 8000);
    ASSERT_TRUE(image.Ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = image.Open(c.name);
        ASSERT_TRUE(file);
        int kind = 0;
        BOOL ok = TRUE;
        ReadByName(file->GetReader(), "WordDocument", kind, &ok);
        EXPECT_EQ(ok, c.byName);
        if (c.kind >= 0) {
            EXPECT_EQ(kind, c.kind);
        }
        COle2Storage storage(file.get());
        int oleKind = OleKindOf(storage);
        if (c.oleKind >= -1) {
            EXPECT_EQ(oleKind, c.oleKind);
        }
        // Whatever the damage, chains of every entry end.
        if (storage.OpenIteration())
            while (const COle2StorageEntry* e = storage.NextEntry()) {
                int n = 0;
                DWORD* chain = storage.GetStreamChain(e->size, e->startSector, n);
                EXPECT_LE((ULONGLONG)n * 64, c.bytes->size() + 512);
                free(chain);
            }
    }
    // The renamed stream is still read under its new name.
    auto file = image.Open("renamed.doc");
    ASSERT_TRUE(file);
    int kind = 0;
    BOOL ok = FALSE;
    std::string body = ReadByName(file->GetReader(), "\005HwpSummaryInformation", kind, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(kind, 6);
}
}

namespace {

TEST(Ole2Storage, ExtensionForKindKeepsAListedExtensionElseGivesTheKindsOwn)
{
    if (!HaveTools("soffice mkfs.fat mcopy"))
        GTEST_SKIP() << "soffice or mtools missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    std::string doc = ReadHostFile(fixtures + "/note.doc");
    TempDir dir;
    auto rename = [](std::string bytes, const std::string& from, const std::string& to) {
        std::string wide = Utf16(from) + std::string(2, '\0');
        size_t at = bytes.find(wide);
        if (at == std::string::npos)
            return std::string();
        std::string with = Utf16(to) + std::string(2, '\0');
        bytes.replace(at, with.size(), with);
        WORD length = (WORD)with.size();
        memcpy(&bytes[at + 64], &length, 2);
        return bytes;
    };
    std::string hwp = rename(doc, "WordDocument", "\005HwpSummaryInformation");
    std::string gul = rename(rename(doc, "WordDocument", "ContentsWord"), "\001CompObj", "Contents");
    ASSERT_FALSE(hwp.empty());
    ASSERT_FALSE(gul.empty());
    ASSERT_TRUE(WriteHostFile(dir.File("hwp.doc"), hwp));
    ASSERT_TRUE(WriteHostFile(dir.File("gul.doc"), gul));
    ASSERT_TRUE(WriteHostFile(dir.File("cut.doc"), doc.substr(0, 300)));
    FilesOnImage image(dir, {fixtures + "/note.doc", fixtures + "/sheet.xls", fixtures + "/slides.ppt",
                             dir.File("hwp.doc"), dir.File("gul.doc"), dir.File("cut.doc")},
                       8000);
    ASSERT_TRUE(image.Ok());
    struct Case {
        const char* file;
        const char* given;
        const char* expected;
    } cases[] = {
        {"note.doc", ".wbk", ".wbk"},   {"note.doc", ".xls", ".DOC"},  {"note.doc", "", ".DOC"},
        {"sheet.xls", ".Xlt", ".Xlt"},  {"sheet.xls", ".doc", ".XLS"}, {"slides.ppt", ".pps", ".pps"},
        {"slides.ppt", nullptr, ".PPT"}, {"hwp.doc", ".hwt", ".hwt"},   {"hwp.doc", ".doc", ".HWP2"},
        {"gul.doc", ".gul", ".gul"},    {"gul.doc", ".gul2", ".GUL2"}, {"cut.doc", ".doc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + (c.given ? c.given : "(none)"));
        auto file = image.Open(c.file);
        ASSERT_TRUE(file);
        COle2Storage storage(file.get());
        std::string out = "stale";
        storage.ExtensionForKind(out, c.given);
        EXPECT_EQ(out, c.expected);
    }
}
}

namespace {

TEST(Ole2Storage, OfTwoNamesDifferingInCaseTheLastIsFound)
{
    if (!HaveTools("soffice mkfs.fat mcopy"))
        GTEST_SKIP() << "soffice or mtools missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    std::string doc = ReadHostFile(fixtures + "/note.doc");
    std::string from = Utf16("WordDocument") + std::string(2, '\0');
    size_t at = doc.find(from);
    ASSERT_NE(at, std::string::npos);
    std::string to = Utf16("1table") + std::string(2, '\0');
    doc.replace(at, from.size(), to + std::string(from.size() - to.size(), '\0'));
    WORD length = (WORD)to.size();
    memcpy(&doc[at + 64], &length, 2);
    TempDir dir;
    ASSERT_TRUE(WriteHostFile(dir.File("twice.doc"), doc));
    FilesOnImage image(dir, {dir.File("twice.doc")}, 8000);
    ASSERT_TRUE(image.Ok());
    auto file = image.Open("twice.doc");
    ASSERT_TRUE(file);
    COle2Storage storage(file.get());
    int first = -1, last = -1;
    ASSERT_TRUE(storage.OpenIteration());
    while (const COle2StorageEntry* e = storage.NextEntry())
        if (strcasecmp(e->name, "1table") == 0)
            (first < 0 ? first : last) = e->index;
    storage.CloseIteration();
    ASSERT_GE(first, 0);
    ASSERT_GT(last, first);
    for (const char* name : {"1TABLE", "1Table", "1table"}) {
        const COle2StorageEntry* found = storage.FindStream(name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->index, last) << name;
    }
    EXPECT_EQ(storage.FindStream("1Tabl"), nullptr);
    EXPECT_EQ(OleKindOf(storage), 0);
}
}
