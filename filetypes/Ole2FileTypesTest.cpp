// The compound-document recognisers: Word, Excel and PowerPoint files written
// by LibreOffice (made once per build by a fixture script), copies of them
// patched by the test, the real Office samples of the shared fixtures, and the
// zip-based documents with and without the growth hint.
#include "engine/EntryReader.h"
#include "filetypes/BiffFileType.h"
#include "filetypes/DocHeaderFileType.h"
#include "filetypes/FileTypeTestSupport.h"
#include "filetypes/OfficeTestFixtures.h"
#include "filetypes/Ole2Probe.h"
#include "filetypes/OoxmlLengthFinder.h"
#include "office/Ole2DocumentChecks.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

using namespace filetypetest;

namespace {
struct Found {
    std::string type; // "" when no type matched
    DWORD size = 0;
    int probeKind = OLE2_KIND_NONE;
    int detectedKind = 0;
    std::string name; // the proposed name, "" for none
};

struct Options {
    DWORD skipOffice = 0;
    DWORD foundFileSize = 0; // 0: the document's default
};

Found Detect(const std::string& bytes, const Options& options = Options())
{
    MemoryMedium m((bytes.size() + 65536) / 512 + 1);
    m.Put(0, bytes);
    m.doc.m_recogniserOptions[2] = options.skipOffice;
    if (options.foundFileSize)
        m.doc.m_foundFileSize = options.foundFileSize;
    EXPECT_EQ(m.registry.RebuildTypeList(m.doc), 1);
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, bytes.data(), std::min(bytes.size(), sizeof header));
    char name[FILETYPE_NAME_BYTES] = {};
    Found f;
    int type = m.registry.DetectFileType(&m.doc, nullptr, 0, 0, header, &f.size, 1, name);
    if (type >= 0)
        f.type = m.registry.GetType(&m.doc, type)->GetExtension();
    f.name = name;
    f.probeKind = GetOle2Probe().kind;
    CEntryReader reader(&m.volume);
    if (reader.OpenAtCluster(bytes.size(), 0, 0))
        f.detectedKind = DetectOle2DocumentKind(&reader);
    return f;
}

class Ole2FileTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = OfficeFixtureDir();
        if (m_dir.empty())
            GTEST_SKIP() << "LibreOffice or python3-olefile missing";
        m_facts = OfficeFacts(m_dir);
    }
    std::string Bytes(const std::string& name) { return ReadHostFile(m_dir + "/" + name); }
    // The documents end with their last used sector, as LibreOffice writes
    // them: the file's own size.
    DWORD SizeOf(const std::string& name) { return (DWORD)Bytes(name).size(); }

    std::string m_dir;
    std::map<std::string, std::pair<DWORD, DWORD>> m_facts;
};
}

TEST_F(Ole2FileTypes, LibreOfficeDocumentsAreTypedAndSizedToTheirLastUsedSector)
{
    struct Case {
        const char* file;
        const char* type;
        int kind;
    } cases[] = {
        {"letter.doc", ".DOC", 1},
        {"sheet.xls", ".XLS", 2},
        {"slides.ppt", ".PPT", 3},
        {"big.xls", ".XLS", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(m_facts.count(c.file), 1u);
        Found f = Detect(Bytes(c.file));
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.size, SizeOf(c.file));
        EXPECT_EQ(f.probeKind, c.kind);
        EXPECT_EQ(f.detectedKind, c.kind);
    }
    EXPECT_GE(m_facts["big.xls"].second, 1u) << "the large workbook needs DIFAT sectors";
}

TEST_F(Ole2FileTypes, PatchedHeadersAndDirectories)
{
    const std::string doc = Bytes("letter.doc");
    const DWORD docSize = SizeOf("letter.doc");

    // More FAT sectors than the header can list: the walker itself, size 0.
    std::string manyFat = doc;
    PutLe32(manyFat, 0x2C, 200);
    PutLe32(manyFat, 0x48, 0);
    Found f = Detect(manyFat);
    EXPECT_EQ(f.type, ".BIFF");
    EXPECT_EQ(f.size, 0u);
    EXPECT_EQ(f.detectedKind, 0);

    // Too many DIFAT sectors: no member of the family.
    std::string manyDif = doc;
    PutLe32(manyDif, 0x48, 600);
    f = Detect(manyDif);
    EXPECT_EQ(f.type, "");
    EXPECT_EQ(f.probeKind, OLE2_KIND_NONE);
    EXPECT_EQ(f.detectedKind, 0);

    // A later entry of the same directory sector wins.
    std::string both = doc;
    size_t dir = ((size_t)ReadLe32At((const BYTE*)both.data() + 0x30) + 1) * 512;
    std::string word = Utf16("WordDocument") + std::string(2, '\0');
    std::string contents = Utf16("Contents") + std::string(2, '\0');
    both.replace(dir + 128, word.size(), word);
    both.replace(dir + 3 * 128, contents.size(), contents);
    Detect(both);
    EXPECT_EQ(GetOle2Probe().kind, OLE2_KIND_CONTENTS);
    EXPECT_EQ(GetOle2Probe().walkKind, OLE2_KIND_CONTENTS);

    // No stream of a known kind: the later catch-all member, probe size.
    std::string unknown = RenameStream(doc, "WordDocument", "WordDocumenX");
    f = Detect(unknown);
    EXPECT_EQ(f.type, ".BIFF");
    EXPECT_EQ(f.size, docSize);
    EXPECT_EQ(GetOle2Probe().walkKind, OLE2_KIND_NONE);
    EXPECT_EQ(f.detectedKind, 0);

    // Office sizes skipped: the Word member takes the default size, the
    // catch-all keeps the probe size.
    Options skip;
    skip.skipOffice = 1;
    f = Detect(doc, skip);
    EXPECT_EQ(f.type, ".DOC");
    EXPECT_EQ(f.size, 0u);
    f = Detect(unknown, skip);
    EXPECT_EQ(f.type, ".BIFF");
    EXPECT_EQ(f.size, docSize);

    // A directory chain that names itself and no known stream ends.
    std::string loop = doc;
    size_t dirSector = ReadLe32At((const BYTE*)loop.data() + 0x30);
    size_t fat = ((size_t)ReadLe32At((const BYTE*)loop.data() + 0x4C) + 1) * 512;
    PutLe32(loop, fat + 4 * dirSector, (DWORD)dirSector);
    loop.replace((dirSector + 1) * 512, 512, std::string(512, '\0'));
    f = Detect(loop);
    EXPECT_EQ(f.type, ".BIFF");
    EXPECT_EQ(f.size, docSize);

    // F = 10, D = 1 with no DIFAT chain: unknown kind, the header's size.
    std::string tenFat = doc;
    PutLe32(tenFat, 0x2C, 10);
    PutLe32(tenFat, 0x48, 1);
    f = Detect(tenFat);
    EXPECT_EQ(f.type, ".BIFF");
    EXPECT_EQ(f.size, 721408u);
}

TEST_F(Ole2FileTypes, TablesBeyondTheFoundFileSizeAreStillRead)
{
    const std::string ppt = Bytes("slides.ppt");
    Options small;
    small.foundFileSize = 1024;
    const BYTE* h = (const BYTE*)ppt.data();
    DWORD lastFat = ReadLe32At(h + 0x4C + 4 * (ReadLe32At(h + 0x2C) - 1));
    ASSERT_GT(((size_t)lastFat + 1) * 512, (size_t)small.foundFileSize);
    Found f = Detect(ppt, small);
    EXPECT_EQ(f.type, ".PPT");
    EXPECT_EQ(f.size, SizeOf("slides.ppt"));
}

// The documents of the Office tests, whose summaries hold titles and
// authors; "" when they cannot be made.
std::string TitledDocuments()
{
    std::string dir = std::string(CORVESSA_BINARY_DIR) + "/office-fixtures";
    if (RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/office/make-office-fixtures.py' '" + dir +
                "' >/dev/null 2>&1") != 0)
        return "";
    return dir;
}

// A copy whose summary title "Letter title" is replaced in place.
std::string WithTitle(std::string bytes, const std::string& title)
{
    size_t at = bytes.find(std::string("Letter title\0", 13));
    if (at == std::string::npos || at < 4 || title.size() > 12)
        return "";
    PutLe32(bytes, at - 4, (DWORD)title.size() + 1);
    std::string padded = title + std::string(13 - title.size(), '\0');
    bytes.replace(at, 13, padded);
    return bytes;
}

TEST(Ole2SummaryTitles, TitlesOrAuthorsNameTheDocuments)
{
    std::string dir = TitledDocuments();
    if (dir.empty())
        GTEST_SKIP() << "LibreOffice, xlwt or python3-olefile missing";
    RegisterOle2DocumentChecks();
    std::string letter = ReadHostFile(dir + "/letter.doc");
    struct Case {
        const char* what;
        std::string bytes;
        const char* type;
        const char* name;
    } cases[] = {
        {"Word title", letter, ".DOC", "Letter title.doc"},
        {"Excel title", ReadHostFile(dir + "/sheet.xls"), ".XLS", "Sheet title.xls"},
        {"PowerPoint title", ReadHostFile(dir + "/slides.ppt"), ".PPT", "Deck title.ppt"},
        {"no summary", ReadHostFile(dir + "/biff8.xls"), ".XLS", ""},
        {"empty title: the author", WithTitle(letter, ""), ".DOC", "Ayumi Writer.doc"},
        {"title \".\": no name", WithTitle(letter, "."), ".DOC", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        Found f = Detect(c.bytes);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.name, c.name);
    }
    // Titles are cut to the buffer, at a character's start.
    MemoryMedium m(letter.size() / 512 + 2);
    m.Put(0, letter);
    CEntryReader reader(&m.volume);
    ASSERT_TRUE(reader.OpenAtCluster(letter.size(), 0, 0));
    char title[6];
    ASSERT_TRUE(GetOle2DocumentChecks()->ReadSummaryTitle(&reader, title, sizeof title));
    EXPECT_STREQ(title, "Lette");
    // Without the Office service no name is proposed.
    UnregisterOle2DocumentChecks();
    EXPECT_EQ(Detect(letter).name, "");
}

TEST(Ole2RealFiles, SharedOfficeSamples)
{
    std::string doc = SharedFixturePath("real/office/hachoir_radpoor.doc");
    std::string fpx = SharedFixturePath("real/office/exiftool_FlashPix.ppt");
    std::string biff4 = SharedFixturePath("real/office/biff4_no_format_no_window2.xls");
    if (doc.empty() || fpx.empty() || biff4.empty())
        GTEST_SKIP() << "no real/office fixtures";

    std::string bytes = ReadHostFile(doc);
    Found f = Detect(bytes);
    EXPECT_EQ(f.type, ".DOC");
    EXPECT_EQ(f.size, bytes.size()) << "the end of the last used sector";
    EXPECT_EQ(f.detectedKind, 1);

    // The metadata sample named .ppt holds a "PowerPoint Document" stream.
    bytes = ReadHostFile(fpx);
    f = Detect(bytes);
    EXPECT_EQ(f.type, ".PPT");
    EXPECT_EQ(f.size, bytes.size());
    EXPECT_EQ(f.detectedKind, 3);

    // A bare worksheet stream is no compound file.
    f = Detect(ReadHostFile(biff4));
    EXPECT_EQ(f.probeKind, OLE2_KIND_NONE);
    EXPECT_EQ(f.detectedKind, 0);
    EXPECT_NE(f.type, ".XLS");
}

TEST(Ole2DocHeader, CompoundAndOlderWordHeads)
{
    CDocHeaderFileType type;
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    DWORD size = 7;
    EXPECT_EQ(type.Match(nullptr, nullptr, 0, 0, header, &size, 0, nullptr), 0);
    const BYTE ole2[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    memcpy(header, ole2, sizeof ole2);
    EXPECT_EQ(type.Match(nullptr, nullptr, 0, 0, header, &size, 0, nullptr), 1);
    EXPECT_EQ(size, 0u);
    header[20] = 1; // a class id
    EXPECT_EQ(type.Match(nullptr, nullptr, 0, 0, header, &size, 0, nullptr), 0);
    const BYTE older[16] = {0x95, 0xA6, 0x2F, 0x00, 0x00, 0x00, 0x09, 0x04};
    memcpy(header, older, sizeof older);
    EXPECT_EQ(type.Match(nullptr, nullptr, 0, 0, header, &size, 0, nullptr), 1);
    header[6] = 0x0A;
    EXPECT_EQ(type.Match(nullptr, nullptr, 0, 0, header, &size, 0, nullptr), 0);
}

TEST_F(Ole2FileTypes, ZipBasedDocumentsWithAndWithoutTheGrowthHint)
{
    struct Case {
        const char* file;
        const char* type;
    } cases[] = {
        // LibreOffice writes no growth hint, the relations first and data
        // descriptors: typed by their member names, measured to the end.
        {"letter.docx", ".DOCX"},
        {"sheet.xlsx", ".XLSX"},
        {"slides.pptx", ".PPTX"},
        {"hint.docx", ".DOCX"},
        {"hint.xlsx", ".XLSX"},
        {"hint.pptx", ".PPTX"},
        // Excel's names are searched before PowerPoint's.
        {"thumb.xlsx", ".XLSX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string bytes = Bytes(c.file);
        Found f = Detect(bytes);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.size, bytes.size());
    }
    Options skip;
    skip.skipOffice = 1;
    Found f = Detect(Bytes("hint.docx"), skip);
    EXPECT_EQ(f.type, ".DOCX");
    EXPECT_EQ(f.size, 0u);
}

namespace {
// A stored member (bytes written here): local header, growth hint when
// asked, data, and the 12-byte descriptor when flagged.
std::string LocalMember(const std::string& name, const std::string& data, bool hint, bool descriptor)
{
    std::string extra = hint ? std::string("\x20\xA2\x06\x00\x28\xA0\0\0\0\0", 10) : std::string();
    std::string h = "PK\x03\x04";
    h += std::string("\x14\0", 2);
    h += descriptor ? std::string("\x08\0", 2) : std::string("\0\0", 2);
    h += std::string(10, '\0'); // method, time, date, crc
    std::string sizes(8, '\0');
    PutLe32(sizes, 0, (DWORD)data.size());
    PutLe32(sizes, 4, (DWORD)data.size());
    h += sizes;
    std::string lengths(4, '\0');
    lengths[0] = (char)name.size();
    lengths[2] = (char)extra.size();
    return h + lengths + name + extra + data + (descriptor ? std::string(12, '\x11') : std::string());
}

std::string CentralMember(const std::string& name, DWORD offset)
{
    std::string h = "PK\x01\x02" + std::string(24, '\0');
    h += (char)name.size();
    h += std::string(13, '\0');
    std::string at(4, '\0');
    PutLe32(at, 0, offset);
    return h + at + name;
}
}

TEST(OoxmlLengthFinder, RecordsWrittenHere)
{
    for (bool descriptor : {false, true}) {
        SCOPED_TRACE(descriptor);
        std::string first = LocalMember("[Content_Types].xml", std::string(300, 'x'), true, false);
        std::string second = LocalMember("word/document.xml", "<w/>", false, descriptor);
        std::string zip = first + second;
        std::string central = CentralMember("[Content_Types].xml", 0) +
                              CentralMember("word/document.xml", (DWORD)first.size());
        zip += central + "PK\x05\x06" + std::string(18, '\0');
        EXPECT_EQ(second.size(), 30 + 17 + 4 + (descriptor ? 12u : 0u));
        ASSERT_TRUE(COoxmlLengthFinder::IsOoxmlHeader((const BYTE*)(zip + std::string(512, '\0')).data(), 512));
        Found f = Detect(zip);
        EXPECT_EQ(f.type, ".DOCX");
        EXPECT_EQ(f.size, zip.size());
    }
    // Only an unlisted name and "docProps/custom.xml": PowerPoint.
    std::string zip = LocalMember("[Content_Types].xml", "t", true, false) +
                      LocalMember("docProps/custom.xml", "c", false, false);
    EXPECT_EQ(Detect(zip).type, ".PPTX");
    // No growth hint, or the relations first (as LibreOffice writes them):
    // the member names still tell the kind; other first members leave the
    // file to the archive recogniser.
    for (const char* first : {"[Content_Types].xml", "_rels/.rels"}) {
        std::string plain = LocalMember(first, "t", false, false) + LocalMember("xl/workbook.xml", "w", false, false);
        EXPECT_TRUE(COoxmlLengthFinder::IsOoxmlHeader((const BYTE*)(plain + std::string(512, '\0')).data(), 512));
        EXPECT_EQ(Detect(plain).type, ".XLSX") << first;
    }
    std::string other = LocalMember("mimetype", "t", false, false) + LocalMember("xl/workbook.xml", "w", false, false);
    EXPECT_FALSE(COoxmlLengthFinder::IsOoxmlHeader((const BYTE*)(other + std::string(512, '\0')).data(), 512));
    struct Sig {
        const char* bytes;
        int length;
        int cls;
    } sigs[] = {{"PK\x03\x04", 4, 1}, {"PK\x01\x02", 4, 2}, {"PK\x05\x06", 4, 4}, {"PK\x07\x08", 4, 0}, {"PK\x03", 3, 0}};
    for (const Sig& s : sigs)
        EXPECT_EQ(COoxmlLengthFinder::ClassifySignature((const BYTE*)s.bytes, s.length), s.cls) << s.length;
}
