// The Japanese word-processor recognisers. No tool here writes these formats:
// the OLE2 kinds are LibreOffice documents whose directory entries the test
// renames, and the plain and signature heads are written by the test from the
// formats' layouts.
#include "filetypes/FwaFileType.h"
#include "filetypes/JfwFileType.h"
#include "filetypes/JtdFileType.h"
#include "filetypes/Oa3FileType.h"
#include "filetypes/Ole2Probe.h"
#include "filetypes/OfficeTestFixtures.h"
#include "filetypes/PdnFileType.h"
#include "filetypes/WordProcessorHeads.h"

#include <gtest/gtest.h>

#include <string>

using namespace filetypetest;

namespace {
struct Found {
    std::string type; // "" when no type matched
    DWORD size = 0;
};

// The registry's answer for bytes at sector 0 of a medium of zeros.
Found Detect(const std::string& bytes)
{
    MemoryMedium m((bytes.size() + 65536) / 512 + 1);
    m.Put(0, bytes);
    EXPECT_EQ(m.registry.RebuildTypeList(m.doc), 1);
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, bytes.data(), std::min(bytes.size(), sizeof header));
    char name[FILETYPE_NAME_BYTES] = {};
    Found f;
    int type = m.registry.DetectFileType(&m.doc, nullptr, 0, 0, header, &f.size, 1, name);
    if (type >= 0)
        f.type = m.registry.GetType(&m.doc, type)->GetExtension();
    return f;
}

// One member asked alone, as the registry would ask it.
int MatchAlone(CFileTypeBase& type, const std::string& bytes, DWORD* size)
{
    MemoryMedium m((bytes.size() + 65536) / 512 + 1);
    m.Put(0, bytes);
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, bytes.data(), std::min(bytes.size(), sizeof header));
    char name[FILETYPE_NAME_BYTES] = {};
    *size = 0;
    return type.Match(&m.doc, nullptr, 0, 0, header, size, 1, name);
}

const char kSummary[] = "\x04JSRV_SummaryInformation";

class WordProcessorFileTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string dir = OfficeFixtureDir();
        if (dir.empty())
            GTEST_SKIP() << "LibreOffice or python3-olefile missing";
        m_doc = ReadHostFile(dir + "/letter.doc");
        auto facts = OfficeFacts(dir);
        m_fat = facts["letter.doc"].first;
        m_dif = facts["letter.doc"].second;
        // The document's own Word stream would make it a Word file first.
        m_plain = RenameStream(m_doc, "WordDocument", "WordDocumenX");
    }
    // Entries 0-3 lie in the first directory sector, 4-7 in the second (the
    // layout LibreOffice writes for a short letter).
    std::string Renamed(std::initializer_list<std::pair<int, const char*>> names)
    {
        std::string bytes = m_plain;
        for (const auto& [index, name] : names)
            EXPECT_TRUE(RenameEntry(bytes, index, name));
        return bytes;
    }

    std::string m_doc, m_plain;
    DWORD m_fat = 0, m_dif = 0;
};
}

TEST_F(WordProcessorFileTypes, RenamedDirectoriesGiveTheKindsAndSizes)
{
    ASSERT_GE(m_fat, 1u);
    const DWORD fatSize = m_fat * 65536 + 512;
    // The compound-file probe ends a file with its last used sector.
    const DWORD tableSize = (DWORD)m_doc.size();
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int, const char*>> names;
        const char* type;
        DWORD size;
    } cases[] = {
        // The walk follows the directory chain into its second sector.
        {"summary and line-mark streams", {{4, kSummary}, {5, "LineMark"}}, ".JTD", fatSize},
        {"summary stream alone", {{4, kSummary}}, ".JFW", fatSize},
        {"summary in the first sector, line mark in the second", {{2, kSummary}, {6, "LineMark"}}, ".JTD", fatSize},
        {"\"Contents\" in the first sector", {{3, "Contents"}}, ".PDN", tableSize},
        {"an index stream in the first sector", {{2, "FDMIndex01"}}, ".JHD", tableSize},
        {"a hint stream in the first sector", {{1, "Hint2"}}, ".JLB", tableSize},
        {"document and format streams in any case", {{2, "Body.doc"}, {3, "STYLE.Fmt"}}, ".OA3", fatSize},
        {"a document stream alone", {{2, "Body.doc"}}, ".BIFF", tableSize},
        {"\"Contents\" in the second sector only", {{6, "Contents"}}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Found f = Detect(Renamed(c.names));
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.size, c.size);
    }
}

TEST_F(WordProcessorFileTypes, IndexStreamRulesOutBothSummaryKinds)
{
    CJfwFileType jfw;
    CJtdFileType jtd;
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int, const char*>> names;
        int jfwMatch;
        int jtdMatch;
    } cases[] = {
        {"summary, line mark and index", {{4, kSummary}, {5, "LineMark"}, {6, "FDMIndex"}}, 0, 0},
        {"summary and index", {{4, kSummary}, {6, "FDMIndex"}}, 0, 0},
        {"line mark without summary", {{5, "LineMark"}}, 0, 0},
        {"a summary name one letter short", {{4, "\x04JSRV_SummaryInformatio"}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = Renamed(c.names);
        DWORD size = 1;
        EXPECT_EQ(MatchAlone(jfw, bytes, &size), c.jfwMatch);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(MatchAlone(jtd, bytes, &size), c.jtdMatch);
        EXPECT_EQ(size, 0u);
    }
}

TEST_F(WordProcessorFileTypes, DamagedHeadersAndTables)
{
    CJfwFileType jfw;
    CJtdFileType jtd;
    CPdnFileType pdn;
    CFwaFileType fwa;
    DWORD size = 0;

    // More FAT sectors than the header lists: both summary kinds match with
    // size 0 and leave kind 4 for the later members.
    std::string many = Renamed({{4, kSummary}});
    PutLe32(many, 0x2C, 110);
    PutLe32(many, 0x48, 0);
    ResetOle2Probe();
    EXPECT_EQ(MatchAlone(jfw, many, &size), 1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(GetOle2Probe().kind, OLE2_KIND_OTHER);
    EXPECT_EQ(GetOle2Probe().walkKind, OLE2_KIND_OTHER);
    ResetOle2Probe();
    EXPECT_EQ(MatchAlone(jtd, many, &size), 1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(GetOle2Probe().kind, OLE2_KIND_OTHER);

    // Too many DIFAT sectors, and a FAT sector beyond the header's bound: no
    // directory is walked.
    std::string difs = Renamed({{4, kSummary}});
    PutLe32(difs, 0x48, 513);
    EXPECT_EQ(MatchAlone(jfw, difs, &size), 0);
    std::string farFat = Renamed({{4, kSummary}});
    PutLe32(farFat, 0x4C, 4000);
    EXPECT_EQ(MatchAlone(jfw, farFat, &size), 0);

    // A directory chain that loops on its first sector ends.
    std::string loop = Renamed({{5, "LineMark"}});
    DWORD dir = GetLe32(loop, 0x30);
    PutLe32(loop, (GetLe32(loop, 0x4C) + 1) * 512 + 4 * dir, dir);
    EXPECT_EQ(MatchAlone(jtd, loop, &size), 0);

    // A first directory sector beyond (F + D) x 65,536 + 512 is not read.
    std::string farDir = Renamed({{3, "Contents"}});
    ASSERT_EQ(MatchAlone(pdn, farDir, &size), 1);
    PutLe32(farDir, 0x30, (m_fat + m_dif) * 128 + 1);
    EXPECT_EQ(MatchAlone(pdn, farDir, &size), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_NE(Detect(farDir).type, ".PDN");

    // The 512-byte head before a compound file, and before anything else.
    std::string head = "MRNDBFMT" + std::string(504, '\0');
    Found f = Detect(head + m_doc);
    EXPECT_EQ(f.type, ".FWA");
    EXPECT_EQ(f.size, (m_fat + m_dif) * 65536 + 1024);
    std::string notOle = m_doc;
    notOle[0] = 'X';
    EXPECT_EQ(MatchAlone(fwa, head + notOle, &size), 0);
    EXPECT_NE(Detect(head + notOle).type, ".FWA");
}

TEST(WordProcessorHeads, PlainAndSignatureHeads)
{
    auto plain = [](DWORD version, DWORD field40) {
        std::string h = std::string("DOC", 3) + std::string(5, '\0') + std::string(8, ' ');
        h += std::string(4, '\0');
        PutLe32(h, 16, version);
        h += std::string(24, '\0');
        PutLe32(h, 40, field40);
        return h + std::string(600, '\0');
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* type;
    } cases[] = {
        {"version 1", plain(0x00010000, 0), ".JSW"},
        {"version 1, field set", plain(0x00010000, 7), ".JSW"},
        {"version 2, field set", plain(0x00020000, 1), ".JAW"},
        {"version 2, field zero", plain(0x00020000, 0), ".JTW"},
        {"version 3, field set", plain(0x00030000, 0x100), ".JBW"},
        {"version 3, field zero", plain(0x00030000, 0), ".JUW"},
        {"version 4", plain(0x00040000, 0), ""},
        {"a space short", plain(0x00020000, 0).replace(15, 1, "\0", 1), ""},
        {"typesetting source", std::string("\\documentstyle[a4j]{jarticle}\n") + std::string(600, '\0'), ".JXW"},
        {"short signature of the older word processor", std::string("\xF1\x10\x80\x00\xF7\x7E\x80\x00", 8) + "body",
         ".OA2"},
        {"one byte off", std::string("\xF1\x10\x80\x00\xF7\x7E\x80\x01", 8) + "body", ""},
        {"spreadsheet signature", std::string("\xF0\xF2\xF2\xD6", 4) + "body", ".OAS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Found f = Detect(c.bytes);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.size, 0u);
    }
}

TEST(WordProcessorHeads, DirectoryScansOfSectorsWrittenHere)
{
    auto entry = [](const std::string& name, int count = -1) {
        std::string e = Utf16(name);
        e.resize(128, '\0');
        DWORD n = count >= 0 ? (DWORD)count : (DWORD)(name.size() + 1) * 2;
        e[64] = (char)(n & 0xFF);
        e[65] = (char)(n >> 8);
        return e;
    };
    std::string sector = entry("Root Entry") + entry(kSummary) + entry("LineMarkX") + entry("FDMIndexes");
    int summary = 0, lineMark = 0, index = 0;
    EXPECT_EQ(ScanIchitaroDirectory((const BYTE*)sector.data(), 512, &summary, &lineMark, &index), 1);
    EXPECT_EQ(summary + lineMark + index, 3);
    // Flags are only ever set; bad lengths and missing outputs are refused.
    std::string empty(1024, '\0');
    EXPECT_EQ(ScanIchitaroDirectory((const BYTE*)empty.data(), 1024, &summary, &lineMark, &index), 1);
    EXPECT_EQ(summary + lineMark + index, 3);
    EXPECT_EQ(ScanIchitaroDirectory((const BYTE*)empty.data(), 0, &summary, &lineMark, &index), 0);
    EXPECT_EQ(ScanIchitaroDirectory((const BYTE*)empty.data(), 500, &summary, &lineMark, &index), 0);
    EXPECT_EQ(ScanIchitaroDirectory((const BYTE*)empty.data(), 512, nullptr, &lineMark, &index), 0);

    struct Case {
        const char* what;
        std::string entries;
        bool both;
    } cases[] = {
        {"document then format", entry("Root Entry") + entry("a.doc") + entry("b.fmt"), true},
        {"format then document, upper case", entry("B.FMT") + entry("A.DOC"), true},
        {"document alone", entry("a.doc") + entry("a.doc"), false},
        {"a name holding both counts as the document", entry("x.doc.fmt"), false},
        {"the list ends at a zero count", entry("a.doc") + entry("", 0) + entry("b.fmt"), false},
        {"the list ends at a count above 64", entry("a.doc") + entry("b.fmt", 66), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.entries.resize(1024, '\0');
        EXPECT_EQ(HasOasysDocumentStreams((const BYTE*)c.entries.data()), c.both);
    }
    std::string eighth;
    for (int i = 0; i < 7; ++i)
        eighth += entry(i ? "pad" : "a.doc");
    eighth += entry("z.fmt");
    EXPECT_TRUE(HasOasysDocumentStreams((const BYTE*)eighth.data()));
}
