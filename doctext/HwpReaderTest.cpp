// The HWP 2.x/3.x walk over documents of versions 1, 2 and 3 written by a
// script from the format's layout (raw and deflated): results, end offsets,
// summary and extended blocks, titles against iconv, the damage cases, cut
// documents, a cluster list on a FAT image, the registered document-text
// service and docprobe's output.
#include "doctext/HwpDocumentTextService.h"
#include "doctext/HwpReader.h"
#include "engine/EntryReader.h"
#include "engine/StreamTestSupport.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace streamtest;

namespace {

// The documents made once per build folder; empty when they cannot be made.
std::string Documents()
{
    // The folder name is kept only after the script succeeds, so a failed run is tried again by
    // the next test that asks.
    static std::string dir;
    if (dir.empty()) {
        std::string d = std::string(CORVESSA_BINARY_DIR) + "/doctext-fixtures/hwp";
        if (RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/doctext/make-hwp-documents.py' '" + d +
                    "' >/dev/null 2>&1") == 0)
            dir = d;
    }
    return dir;
}

// The contents of one .expect file. The result starts at -1, which no walk returns, so a file that
// cannot be opened does not pass as a complete document.
struct Expect {
    int result = -1;
    unsigned long long end = 0, summary = 0, ext1 = 0, ext1Length = 0, ext2 = 0, ext2Length = 0;
    std::string title; // UTF-8
};

Expect ReadExpect(const std::string& path)
{
    Expect e;
    std::ifstream in(path);
    in >> e.result >> e.end >> e.summary >> e.ext1 >> e.ext1Length >> e.ext2 >> e.ext2Length;
    // The extraction stops before the line break after the numbers. The first getline takes the
    // rest of that line, the second the title.
    std::getline(in, e.title);
    std::getline(in, e.title);
    return e;
}

std::string Bytes(const std::string& path)
{
    return ReadHostFile(path);
}

// The walk is finished when this returns, so a caller may pass a temporary string and look only at
// the reader's result fields afterwards.
int Walk(const std::string& bytes, HwpReader& hwp, char* name = nullptr)
{
    hwp.OpenMemory(bytes.data(), bytes.size());
    return hwp.LoadWithName(0, name);
}

// iconv's KS X 1001 (code page 949) form of a UTF-8 text.
std::string Cp949(const std::string& utf8, const TempDir& dir)
{
    // The title reaches iconv through a file, so quotes in it cannot break the shell command.
    WriteHostFile(dir.File("title.txt"), utf8);
    return Output("iconv -f UTF-8 -t CP949 '" + dir.File("title.txt") + "'");
}

// Base names: each has a .hwp document and an .expect file with the values the walk must find.
const char* const kNames[] = {"v1-raw",     "v1-deflate",  "v2-raw",      "v2-deflate",     "v3-raw",
                              "v3-deflate", "v3-trailing", "v3-no-trailer", "fonts-1024",   "fonts-negative",
                              "last-code",  "bad-shape",   "left-undecoded", "four-undecoded", "ext1-id",
                              "nested-70",  "cluster8"};

}

// Each document is walked twice with separate readers, once for the result fields and once through
// GetDocumentLength, so no state passes from one check to the other.
TEST(HwpReader, ScriptWrittenDocumentsGiveTheirLayout)
{
    std::string dir = Documents();
    ASSERT_FALSE(dir.empty());
    TempDir temp;
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        std::string bytes = Bytes(dir + "/" + name + ".hwp");
        ASSERT_FALSE(bytes.empty());
        Expect e = ReadExpect(dir + "/" + name + ".expect");
        HwpReader hwp;
        char title[HWP_NAME_SIZE] = {};
        int result = Walk(bytes, hwp, title);
        EXPECT_EQ(result, e.result);
        EXPECT_EQ(hwp.m_summaryOffset, e.summary);
        // The title is expected for the damaged documents too, because the summary is read before
        // the body in which they fail.
        EXPECT_EQ(std::string(title), Cp949(e.title, temp) + ".HWP");
        // Offsets are compared for complete walks only, as a walk that stops early has not reached
        // the trailing blocks.
        if (e.result == HWP_COMPLETE) {
            EXPECT_EQ(hwp.m_endOffset, e.end);
            EXPECT_EQ(hwp.m_ext1Offset, e.ext1);
            EXPECT_EQ(hwp.m_ext1Length, e.ext1Length);
            EXPECT_EQ(hwp.m_ext2Offset, e.ext2);
            EXPECT_EQ(hwp.m_ext2Length, e.ext2Length);
            EXPECT_EQ(hwp.m_damaged, 0);
        }
        // The measure: the end offset of a complete walk, else 0.
        HwpReader measure;
        measure.OpenMemory(bytes.data(), bytes.size());
        // The starting value 99 is neither an expected end nor 0, so a call that leaves length
        // untouched fails the comparison.
        ULONGLONG length = 99;
        EXPECT_TRUE(measure.GetDocumentLength(&length, nullptr));
        EXPECT_EQ(length, e.result == HWP_COMPLETE ? e.end : 0);
    }
}

// Separates the failures that set m_damaged from those that do not. last-code and bad-shape are
// turned down inside ReadParagraph, which returns -1 without marking. The counts, the block id and
// the undecoded rest are marked in Walk, and nested-70 passes the limit of 64 levels.
// four-undecoded is complete because FinishBody accepts up to four left-over bytes.
TEST(HwpReader, DamageCasesMarkTheDocument)
{
    std::string dir = Documents();
    ASSERT_FALSE(dir.empty());
    struct Case {
        const char* name;
        int result;
        int damaged;
    } cases[] = {{"fonts-1024", HWP_OUT_OF_RANGE, 1}, {"fonts-negative", HWP_OUT_OF_RANGE, 1},
                 {"last-code", HWP_DAMAGED, 0},       {"bad-shape", HWP_DAMAGED, 0},
                 {"left-undecoded", HWP_DAMAGED, 1},  {"ext1-id", HWP_OUT_OF_RANGE, 1},
                 {"nested-70", HWP_DAMAGED, 1},       {"four-undecoded", HWP_COMPLETE, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HwpReader hwp;
        EXPECT_EQ(Walk(Bytes(dir + "/" + c.name + ".hwp"), hwp), c.result);
        EXPECT_EQ(hwp.m_damaged, c.damaged);
        EXPECT_EQ(hwp.m_version, 3);
    }
}

TEST(HwpReader, NotSuchDocuments)
{
    std::string dir = Documents();
    ASSERT_FALSE(dir.empty());
    std::string good = Bytes(dir + "/v3-raw.hwp");
    std::string other = good;
    // Index 16 is the last letter of the 17-byte prefix, so this single change makes the signature
    // unknown.
    other[16] = 'X';
    std::string v2 = Bytes(dir + "/v2-raw.hwp");
    std::string v2other = v2;
    v2other[29] = 6; // not the full V2.10 signature: read as 3.x
    struct Case {
        std::string bytes;
        int result;
        // 29 bytes is one short of a signature and 30 is exactly one: the first is no such
        // document, the second is recognised as version 3 and then damaged because the info block
        // is absent. Where the signature cannot be read, the version keeps its initial 0.
        int version;
    } cases[] = {{"", HWP_NOT_HWP, 0},
                 {good.substr(0, 29), HWP_NOT_HWP, 0},
                 {other, HWP_NOT_HWP, 0},
                 {std::string(4096, '\0'), HWP_NOT_HWP, 0},
                 {good.substr(0, 30), HWP_DAMAGED, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        HwpReader hwp;
        EXPECT_EQ(Walk(c.bytes, hwp), c.result);
        EXPECT_EQ(hwp.m_version, c.version);
        HwpReader measure;
        measure.OpenMemory(c.bytes.data(), c.bytes.size());
        ULONGLONG length = 7;
        // Damaged documents answer true as well; only a missing signature gives false.
        EXPECT_EQ(measure.GetDocumentLength(&length, nullptr), c.result != HWP_NOT_HWP);
    }
    HwpReader hwp;
    // The rest of the file keeps the 2.10 layout, so only the recognition and the version are
    // checked, not the outcome.
    EXPECT_NE(Walk(v2other, hwp), HWP_NOT_HWP);
    EXPECT_EQ(hwp.m_version, 3);
}

TEST(HwpReader, CutDocumentsNeverPassForWhole)
{
    std::string dir = Documents();
    ASSERT_FALSE(dir.empty());
    for (const char* name : {"v3-raw", "v3-deflate", "v1-deflate"}) {
        SCOPED_TRACE(name);
        std::string bytes = Bytes(dir + "/" + name + ".hwp");
        // ext1 is the offset of the block's data. Ahead of it lie two 4-byte values, the block's
        // id and its length, which make the 16 bytes taken off below. Without such a block the
        // expected end serves as the end of the body.
        Expect e = ReadExpect(dir + "/" + name + ".expect");
        // The body ends before extended block list 2: its two values and the
        // ids of the blocks follow.
        unsigned long long bodyEnd = e.ext1 ? e.ext1 - 16 : e.end;
        // Below 200 each length is tried, which covers the signature, the info block and the start
        // of the summary; after that each 13th keeps the number of walks down.
        for (size_t cut = 0; cut < bytes.size(); cut += cut < 200 ? 1 : 13) {
            HwpReader hwp;
            int result = Walk(bytes.substr(0, cut), hwp);
            if (cut < 30)
                EXPECT_EQ(result, HWP_NOT_HWP) << cut;
            else if (cut < bodyEnd)
                EXPECT_TRUE(result == HWP_DAMAGED || result == HWP_OUT_OF_RANGE) << cut << " " << result;
            else
                EXPECT_EQ(result, HWP_COMPLETE) << cut;
            // The end must not lie past the data given; it stays 0 when the walk stops early.
            EXPECT_LE(hwp.m_endOffset, cut);
        }
    }
}

// The document fills 8 clusters of 512 bytes. It is walked over an exact list and over one that is
// two clusters too long, directly and through the registered service.
TEST(HwpReader, ClusterListOnAFatImage)
{
    if (!HaveTools("mkfs.fat mcopy iconv"))
        GTEST_SKIP() << "dosfstools or mtools missing";
    std::string dir = Documents();
    ASSERT_FALSE(dir.empty());
    TempDir temp;
    ASSERT_TRUE(MakeFatImage(temp.File("hwp.img"), 12, 512, 1, 1440, "'" + dir + "/cluster8.hwp'"));
    DocumentOnImage image(temp, "hwp.img");
    ASSERT_TRUE(image.Ok());
    std::vector<WalkedFile> files = WalkFiles(image.doc);
    ASSERT_EQ(files.size(), 1u);
    const CFileRecord& record = files[0].record;
    Expect e = ReadExpect(dir + "/cluster8.expect");
    ASSERT_EQ(record.m_size, e.end);
    struct Case {
        DWORD count;
        int result;
        DWORD used;
    } cases[] = {{10, HWP_OUT_OF_RANGE, 8}, {8, HWP_COMPLETE, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<DWORD> clusters;
        // The list runs on from the file's first cluster, so entries past the eighth lie behind
        // the document.
        for (DWORD i = 0; i < c.count; ++i)
            clusters.push_back((DWORD)record.m_location + i);
        CFileRecord listed = record;
        // The size is set to the whole list: 10 clusters make 5120 bytes, more than the document
        // holds.
        listed.m_size = (ULONGLONG)c.count * 512;
        HwpReader hwp;
        hwp.m_document = &image.doc;
        hwp.m_record = &listed;
        hwp.m_clusterCount = c.count;
        // The reader gets a pointer into the vector, which is declared before it and so outlives
        // it.
        hwp.m_clusterList = clusters.data();
        ASSERT_TRUE(hwp.OpenEntry());
        EXPECT_EQ(hwp.Load(0), c.result);
        EXPECT_EQ(hwp.m_clustersUsed, c.used);
        EXPECT_EQ(hwp.m_endOffset, e.end);
        EXPECT_EQ(hwp.m_ext2Offset, e.ext2);

        // The same through the service the recognisers call.
        RegisterDocumentTextService();
        IDocumentTextService* service = GetDocumentTextService();
        ASSERT_NE(service, nullptr);
        CEntryReader reader(image.doc.m_volume);
        ASSERT_TRUE(reader.OpenClusterList(&listed, c.count, clusters.data(), TRUE));
        DWORD used = 0;
        EXPECT_EQ(service->LoadHwpDocument(&image.doc, &reader, c.count, &used), c.result);
        EXPECT_EQ(used, c.used);
        CEntryReader whole(image.doc.m_volume);
        ASSERT_TRUE(whole.Open(&record, 0, TRUE));
        ULONGLONG length = 0;
        char name[HWP_NAME_SIZE];
        // A count of 0 stands for no explicit list: no number of used clusters is below it, so the
        // result stays complete and the length is the end offset.
        EXPECT_TRUE(service->MeasureHwpDocument(&image.doc, &whole, 0, &length, name));
        EXPECT_EQ(length, e.end);
        EXPECT_EQ(std::string(name), Cp949(e.title, temp) + ".HWP");
        // Puts null in the service slot at the end of each round; the next round registers the
        // service again.
        RegisterRecogniserService(SERVICE_DOCUMENT_TEXT, nullptr);
    }

    // docprobe walks the same list.
    std::string docprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/docprobe/docprobe";
    std::string out = Output(docprobe + " hwp CLUSTER8.HWP --clusters '" + temp.File("hwp.img") + "' 10");
    // Result 2 is HWP_OUT_OF_RANGE, as in the case of 10 clusters above.
    EXPECT_NE(out.find("result\t2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("clusters\t8\n"), std::string::npos) << out;
    EXPECT_NE(out.find("end\t" + std::to_string(e.end) + "\n"), std::string::npos) << out;
}

TEST(HwpReader, DocprobePrintsTheWalk)
{
    std::string dir = Documents();
    ASSERT_FALSE(dir.empty());
    Expect e = ReadExpect(dir + "/v3-deflate.expect");
    std::string docprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/docprobe/docprobe";
    std::string out = Output(docprobe + " hwp '" + dir + "/v3-deflate.hwp'");
    std::ostringstream expected;
    // The summary lies at 30 + 128 = 158, right after signature and info block, and takes 1008
    // bytes.
    expected << "result\t0\nversion\t3\ndamaged\t0\nend\t" << e.end << "\nsummary\t158\t1008\next1\t" << e.ext1 << "\t"
             << e.ext1Length << "\next2\t" << e.ext2 << "\t" << e.ext2Length << "\n";
    // Only the start of the output is compared, as more lines follow; the title is looked for
    // separately.
    EXPECT_EQ(out.substr(0, expected.str().size()), expected.str());
    EXPECT_NE(out.find("title\t" + e.title + ".HWP\n"), std::string::npos) << out;
}

// Checks the walk against an independent importer: the documents it calls whole must also open
// there and give their text, including the one with four undecoded bytes.
TEST(HwpReader, LibreOfficeOpensTheVersion3DocumentsTheWalkFindsWhole)
{
    if (!HaveTools("soffice"))
        GTEST_SKIP() << "libreoffice missing";
    std::string dir = Documents();
    ASSERT_FALSE(dir.empty());
    TempDir temp;
    const char* const names[] = {"v3-raw", "v3-deflate", "v3-trailing", "four-undecoded"};
    std::string files;
    for (const char* name : names)
        files += " '" + dir + "/" + name + ".hwp'";
    // One run converts the four files and writes a .txt of the same base name for each. HOME
    // points into the temporary folder, which keeps the user's own profile out of the test.
    RunTool("HOME='" + temp.File("home") + "' soffice --headless --infilter=Hwp --convert-to txt:Text --outdir '" +
            temp.Path() + "'" + files + " >/dev/null 2>&1");
    for (const char* name : names) {
        SCOPED_TRACE(name);
        HwpReader hwp;
        EXPECT_EQ(Walk(Bytes(dir + "/" + name + ".hwp"), hwp), HWP_COMPLETE);
        std::string text = ReadHostFile(temp.File(std::string(name) + ".txt"));
        // One Latin and one Korean piece of text are looked for, so a conversion that loses the
        // Korean characters fails.
        EXPECT_NE(text.find("plain text line"), std::string::npos);
        EXPECT_NE(text.find("한글 문단"), std::string::npos);
    }
}

// Compares both ways on real documents: what the importer opens must be complete for the walk, and
// what it does not open must not be.
TEST(HwpReader, PublicSamplesAgreeWithLibreOffice)
{
    std::string real = SharedFixtureDir().empty() ? std::string() : SharedFixtureDir() + "/real";
    std::string list = real.empty() ? std::string() : Output("find '" + real + "' -iname '*.hwp' -type f | sort");
    if (list.empty() || !HaveTools("soffice"))
        GTEST_SKIP() << "no public HWP samples in the shared fixtures, or libreoffice missing";
    TempDir temp;
    std::istringstream paths(list);
    std::string path;
    int index = 0;
    while (std::getline(paths, path)) {
        SCOPED_TRACE(path);
        // Copies get numbered names, so the name of the converted file is known whatever the
        // sample is called.
        std::string copy = temp.File("sample" + std::to_string(index++) + ".hwp");
        RunTool("cp '" + path + "' '" + copy + "'");
        RunTool("HOME='" + temp.File("home") + "' soffice --headless --infilter=Hwp --convert-to txt:Text --outdir '" +
                temp.Path() + "' '" + copy + "' >/dev/null 2>&1");
        // The last 4 characters, \".hwp\", are replaced by \".txt\". A missing or empty text file
        // counts as not opened.
        bool opened = !ReadHostFile(copy.substr(0, copy.size() - 4) + ".txt").empty();
        std::string bytes = Bytes(path);
        HwpReader hwp;
        int result = Walk(bytes, hwp);
        // LibreOffice imports 3.x documents only.
        if (bytes.size() < 30 || HwpVersionFromSignature((const BYTE*)bytes.data()) != 3)
            continue;
        if (opened) {
            EXPECT_EQ(result, HWP_COMPLETE);
            // A real file may have bytes after the document, so the end is held between 1 and the
            // file size and not to an exact value.
            EXPECT_LE(hwp.m_endOffset, bytes.size());
            EXPECT_GT(hwp.m_endOffset, 0u);
        } else {
            EXPECT_NE(result, HWP_COMPLETE);
        }
    }
}
