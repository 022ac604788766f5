// The zip-based package reader and its handlers over packages written by
// python-docx, xlsxwriter, Python's zipfile, Info-ZIP and LibreOffice, and
// damaged copies of them; Python's zipfile and unzip are the references.
#include "office/OfficeTestSupport.h"
#include "office/Ole2DocumentChecks.h"
#include "office/OoxmlRepairers.h"
#include "platform/win32/TestDrives.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace officetest;

namespace {

std::string Packages()
{
    static std::string dir;
    if (dir.empty()) {
        std::string d = std::string(CORVESSA_BINARY_DIR) + "/ooxml-fixtures";
        if (RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/office/make-ooxml-fixtures.py' '" + d +
                    "' >/dev/null 2>&1") == 0)
            dir = d;
    }
    return dir;
}

// A drive W: over a private folder holding copies of the packages.
struct PackageDrive {
    PackageDrive()
        : drives(dir.File("drives.txt"), "drive W type=3 folder=\"" + dir.Path() + "\"")
    {
        ok = !Packages().empty() && RunTool("cp '" + Packages() + "'/*.docx '" + Packages() + "'/*.xlsx '" +
                                            Packages() + "'/*.pptx '" + Packages() + "'/*.zip '" + dir.Path() +
                                            "/'") == 0;
    }
    std::string Win(const std::string& name) const { return "W:\\" + name; }
    std::string Host(const std::string& name) const { return dir.File(name); }
    TempDir dir;
    ScopedDriveTable drives;
    bool ok = false;
};

bool Exists(const std::string& host)
{
    return RunTool("test -e '" + host + "'") == 0;
}

std::string Listing(const COoxmlPackage& package)
{
    std::ostringstream out;
    for (int i = 0; i < package.GetEntryCount(); ++i) {
        const CPackageEntry* e = package.GetEntry(i);
        out << e->m_name << '\t' << e->m_method << '\t' << e->m_compressedSize << '\t' << e->m_uncompressedSize
            << '\t' << e->m_crc << '\t' << e->m_headerOffset << '\n';
    }
    return out.str();
}

std::string ZipfileListing(const std::string& host)
{
    return Output("/usr/bin/python3 -c 'import sys, zipfile\n"
                  "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                  "  print(\"%s\\t%d\\t%d\\t%d\\t%d\\t%d\" % (i.filename, i.compress_type, i.compress_size, i.file_size,"
                  " i.CRC, i.header_offset))' '" +
                  host + "'");
}

std::unique_ptr<COoxmlRepairer> HandlerFor(const std::string& name)
{
    switch (OoxmlKindOfName(name.c_str())) {
    case 1:
        return std::make_unique<CDocxRepairer>();
    case 2:
        return std::make_unique<CXlsxRepairer>();
    case 3:
        return std::make_unique<CPptxRepairer>();
    }
    return nullptr;
}

TEST(OoxmlPackage, ListingAgreesWithZipfileForEveryWriter)
{
    PackageDrive drive;
    ASSERT_TRUE(drive.ok);
    for (const char* name : {"pydocx.docx", "xlsxwriter.xlsx", "deck.pptx", "streamed-pydocx.docx",
                             "streamed-xlsxwriter.xlsx", "streamed-deck.pptx", "stored-pydocx.docx",
                             "stored-xlsxwriter.xlsx", "lo.docx", "lo.xlsx"}) {
        SCOPED_TRACE(name);
        if (!Exists(drive.Host(name))) {
            ADD_FAILURE() << "fixture missing";
            continue;
        }
        COoxmlPackage package;
        ASSERT_TRUE(package.OpenFile(drive.Win(name).c_str()));
        std::string expected = ZipfileListing(drive.Host(name));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Listing(package), expected);
        // unzip's view of the names, in order.
        std::string names;
        for (int i = 0; i < package.GetEntryCount(); ++i) {
            const CPackageEntry* e = package.GetEntry(i);
            names += e->m_name + "\n";
            EXPECT_TRUE(e->m_foundLocally && e->m_inCentralDirectory && e->m_consistent) << e->m_name;
        }
        EXPECT_EQ(names, Output("unzip -Z1 '" + drive.Host(name) + "'"));
    }
}

TEST(OoxmlPackage, KindAndGrade)
{
    PackageDrive drive;
    ASSERT_TRUE(drive.ok);
    struct Case {
        const char* name;
        int kind;
        int grade;
    };
    const Case cases[] = {
        {"pydocx.docx", 1, 0},          {"streamed-pydocx.docx", 1, 0}, {"stored-pydocx.docx", 1, 0},
        {"lo.docx", 1, 0},              {"nocd-pydocx.docx", 1, 1},     {"nokey.docx", 1, 2},
        {"xlsxwriter.xlsx", 2, 0},      {"stored-xlsxwriter.xlsx", 2, 0}, {"nocd-xlsxwriter.xlsx", 2, 1},
        {"nosst.xlsx", 2, 2},           {"lo.xlsx", 2, 0},              {"deck.pptx", 3, 0},
        {"streamed-deck.pptx", 3, 0},   {"noslides.pptx", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = HandlerFor(c.name);
        ASSERT_TRUE(handler);
        ASSERT_TRUE(handler->OpenFile(drive.Win(c.name).c_str()));
        EXPECT_TRUE(handler->IsKindPresent());
        EXPECT_EQ(handler->Assess(), c.grade);
        EXPECT_GT(handler->GetTotalSize(), 0u);
    }
    EXPECT_EQ(OoxmlKindOfName("A.DOCX"), 1);
    EXPECT_EQ(OoxmlKindOfName("b.Xlsx"), 2);
    EXPECT_EQ(OoxmlKindOfName("c.pptx"), 3);
    EXPECT_EQ(OoxmlKindOfName("d.docm"), 0);
    EXPECT_EQ(OoxmlKindOfName("docx"), 0);
    // Not packages: a zip with another first entry but no document parts,
    // a zip holding no content types part, a text file.
    COoxmlPackage package;
    EXPECT_TRUE(package.OpenFile(drive.Win("other.zip").c_str()));
    RunTool("printf 'PK\\003\\004 not really' > '" + drive.Host("fake.docx") + "'");
    EXPECT_FALSE(package.OpenFile(drive.Win("fake.docx").c_str()));
    EXPECT_FALSE(package.OpenFile(drive.Win("missing.docx").c_str()));
}

TEST(OoxmlPackage, KindOfRecordsOnAVolume)
{
    if (Packages().empty())
        GTEST_SKIP() << "fixtures could not be made";
    TempDir dir;
    std::vector<std::string> files;
    for (const char* name :
         {"pydocx.docx", "xlsxwriter.xlsx", "deck.pptx", "lo.docx", "other.zip", "nokey.docx", "bigmedia.docx"})
        files.push_back(Packages() + "/" + name);
    FilesOnImage image(dir, files, 8000);
    ASSERT_TRUE(image.Ok());
    struct Case {
        const char* name;
        int kind;
    };
    for (const Case& c : {Case{"pydocx.docx", 1}, Case{"xlsxwriter.xlsx", 2}, Case{"deck.pptx", 3},
                          Case{"lo.docx", 1}, Case{"other.zip", 0}, Case{"nokey.docx", 1},
                          Case{"bigmedia.docx", 1}}) {
        SCOPED_TRACE(c.name);
        auto file = image.Open(c.name);
        ASSERT_TRUE(file);
        EXPECT_EQ(OoxmlKindOf(file->GetReader()), c.kind);
        EXPECT_EQ(IsOoxmlDocument(file->GetReader()), c.kind != 0);
        EXPECT_EQ(RegisterOle2DocumentChecks()->IsOoxmlDocument(file->GetReader()), c.kind != 0);
        CDocxRepairer handler;
        ASSERT_TRUE(handler.OpenVolumeRecord(image.Doc().GetSaveVolume(), image.Record(c.name), 0));
        EXPECT_EQ(handler.Package().GetSource()->GetName(), c.name);
        EXPECT_EQ(handler.Assess(), c.kind == 1 && std::string(c.name) != "nokey.docx" ? 0 : 2);
    }
    UnregisterOle2DocumentChecks();
}

TEST(OoxmlPackage, WordPicturesMatchUnzip)
{
    PackageDrive drive;
    ASSERT_TRUE(drive.ok);
    ASSERT_EQ(RunTool("mkdir '" + drive.Host("out") + "'"), 0);
    for (const char* name : {"pydocx.docx", "streamed-pydocx.docx", "stored-pydocx.docx", "nocd-pydocx.docx"}) {
        SCOPED_TRACE(name);
        CDocxRepairer handler;
        ASSERT_TRUE(handler.OpenFile(drive.Win(name).c_str()));
        handler.Assess();
        ASSERT_EQ(handler.Salvage("W:\\out", nullptr), 2);
        std::string folder = drive.Host(std::string("out/") + name);
        for (const char* media : {"image1.png", "image2.png"}) {
            std::string got = ReadHostFile(folder + "/" + media);
            EXPECT_FALSE(got.empty()) << media;
            EXPECT_EQ(got, Output("unzip -p '" + drive.Host("pydocx.docx") + "' word/media/" + media)) << media;
        }
        EXPECT_FALSE(Exists(folder + "/document.xml"));
    }
    // The same name again gets a folder of its own.
    CDocxRepairer again;
    ASSERT_TRUE(again.OpenFile(drive.Win("pydocx.docx").c_str()));
    again.Assess();
    EXPECT_EQ(again.Salvage("W:\\out", nullptr), 2);
    EXPECT_TRUE(Exists(drive.Host("out/pydocx(1).docx/image1.png")));
    // A document without pictures writes nothing.
    CDocxRepairer plain;
    ASSERT_TRUE(plain.OpenFile(drive.Win("plain.docx").c_str()));
    EXPECT_EQ(plain.Assess(), 0);
    EXPECT_EQ(plain.Salvage("W:\\out", nullptr), 0);
    EXPECT_EQ(Output("find '" + drive.Host("out/plain.docx") + "' -type f | wc -l"), "0\n");
}

TEST(OoxmlPackage, MediaNamesStayInsideTheFolder)
{
    PackageDrive drive;
    ASSERT_TRUE(drive.ok);
    ASSERT_EQ(RunTool("mkdir -p '" + drive.Host("deep/out") + "'"), 0);
    CDocxRepairer handler;
    ASSERT_TRUE(handler.OpenFile(drive.Win("evil.docx").c_str()));
    handler.Assess();
    EXPECT_EQ(handler.Salvage("W:\\deep\\out", nullptr), 3);
    EXPECT_EQ(Output("find '" + drive.Host("deep") + "' -type f | wc -l"), "3\n");
    EXPECT_EQ(Output("find '" + drive.Host("deep/out/evil.docx") + "' -type f | wc -l"), "3\n");
    for (const char* outside : {"x.png", "y.png", "deep/x.png", "deep/y.png", "b.png"})
        EXPECT_FALSE(Exists(drive.Host(outside))) << outside;
}

struct Cancelling : CPackageProgress {
    void Report(int percent, BOOL& cancel) override
    {
        reports.push_back(percent);
        cancel = TRUE;
    }
    std::vector<int> reports;
};

TEST(OoxmlPackage, DamagedPartsLeaveNoFile)
{
    PackageDrive drive;
    ASSERT_TRUE(drive.ok);
    // A header declaring half the inflated size.
    COoxmlPackage lying;
    ASSERT_TRUE(lying.OpenFile(drive.Win("lying.docx").c_str()));
    EXPECT_EQ(lying.ExtractToFile("word/document.xml", "W:\\document.xml", nullptr), 0u);
    EXPECT_FALSE(Exists(drive.Host("document.xml")));
    // A picture's bytes changed: its CRC no longer matches.
    std::string bytes = ReadHostFile(drive.Host("stored-pydocx.docx"));
    size_t at = bytes.find("IDAT");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 20] ^= 0x55;
    {
        FILE* f = fopen(drive.Host("changed.docx").c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    CDocxRepairer changed;
    ASSERT_TRUE(changed.OpenFile(drive.Win("changed.docx").c_str()));
    EXPECT_EQ(changed.Assess(), 0);
    ASSERT_EQ(RunTool("mkdir '" + drive.Host("out") + "'"), 0);
    EXPECT_EQ(changed.Salvage("W:\\out", nullptr), 1);
    EXPECT_EQ(Output("find '" + drive.Host("out") + "' -type f | wc -l"), "1\n");
    // Cut inside an entry's data: the entries before the cut are listed and
    // read as unzip reads them from the whole file; the cut one is not.
    std::string whole = ReadHostFile(drive.Host("pydocx.docx"));
    ASSERT_EQ(RunTool("head -c " + std::to_string(whole.size() / 2) + " '" + drive.Host("pydocx.docx") + "' > '" +
                      drive.Host("cut.docx") + "'"),
              0);
    COoxmlPackage cut;
    ASSERT_TRUE(cut.OpenFile(drive.Win("cut.docx").c_str()));
    ASSERT_GT(cut.GetEntryCount(), 1);
    std::string names = Output("unzip -Z1 '" + drive.Host("pydocx.docx") + "'");
    for (int i = 0; i < cut.GetEntryCount(); ++i) {
        const CPackageEntry* e = cut.GetEntry(i);
        SCOPED_TRACE(e->m_name);
        EXPECT_NE(names.find(e->m_name + "\n"), std::string::npos);
        EXPECT_LE(e->m_dataOffset + e->m_compressedSize, whole.size() / 2);
        std::string pattern; // unzip reads "[" as a wildcard
        for (char ch : e->m_name)
            pattern += ch == '[' || ch == ']' ? std::string("\\") + ch : std::string(1, ch);
        std::string expected = Output("unzip -p '" + drive.Host("pydocx.docx") + "' '" + pattern + "'");
        std::vector<BYTE> got(expected.size() + 1);
        ASSERT_EQ(cut.ExtractToMemory(e, got.data(), got.size(), nullptr), expected.size());
        EXPECT_EQ(std::string(got.begin(), got.begin() + (long)expected.size()), expected);
    }
    // Cut before its first Office part: not a package.
    ASSERT_EQ(RunTool("head -c 100 '" + drive.Host("pydocx.docx") + "' > '" + drive.Host("stub.docx") + "'"), 0);
    COoxmlPackage stub;
    EXPECT_FALSE(stub.OpenFile(drive.Win("stub.docx").c_str()));
    // A cancel during a part removes what was written of it.
    COoxmlPackage package;
    ASSERT_TRUE(package.OpenFile(drive.Win("bigmedia.docx").c_str()));
    Cancelling cancel;
    EXPECT_EQ(package.ExtractToFile("word/media/big.bin", "W:\\big.bin", &cancel), 0u);
    ASSERT_EQ(cancel.reports.size(), 1u);
    EXPECT_GT(cancel.reports[0], 0);
    EXPECT_LT(cancel.reports[0], 100);
    EXPECT_FALSE(Exists(drive.Host("big.bin")));
    EXPECT_EQ(package.ExtractToFile("word/media/big.bin", "W:\\big.bin", nullptr), 200000u);
}

TEST(OoxmlPackage, ExtractToMemoryStopsWhenTheBufferIsFull)
{
    PackageDrive drive;
    ASSERT_TRUE(drive.ok);
    std::string expected = Output("unzip -p '" + drive.Host("pydocx.docx") + "' word/document.xml");
    ASSERT_GT(expected.size(), 100u);
    for (const char* name : {"pydocx.docx", "stored-pydocx.docx", "streamed-pydocx.docx"}) {
        SCOPED_TRACE(name);
        COoxmlPackage package;
        ASSERT_TRUE(package.OpenFile(drive.Win(name).c_str()));
        std::vector<BYTE> whole(expected.size() + 10), part(100);
        ASSERT_EQ(package.ExtractToMemory("word/document.xml", whole.data(), whole.size(), nullptr), expected.size());
        EXPECT_EQ(std::string(whole.begin(), whole.begin() + (long)expected.size()), expected);
        ASSERT_EQ(package.ExtractToMemory("word/document.xml", part.data(), part.size(), nullptr), 100u);
        EXPECT_EQ(std::string(part.begin(), part.end()), expected.substr(0, 100));
        EXPECT_EQ(package.ExtractToMemory("no/such/part", whole.data(), whole.size(), nullptr), 0u);
    }
}

TEST(OoxmlPackage, RepairRoadCodesByTask)
{
    PackageDrive drive;
    ASSERT_TRUE(drive.ok);
    ASSERT_EQ(RunTool("mkdir '" + drive.Host("out") + "'"), 0);
    struct Case {
        int task;
        const char* name;
        bool entry;
        int code, written;
    };
    const Case cases[] = {
        {1, "pydocx.docx", true, 1, 2},       {1, "nocd-pydocx.docx", true, 3, 2}, {1, "nokey.docx", true, 5, 0},
        {1, "plain.docx", true, 1, 0},        {2, "pydocx.docx", false, 0, 0},     {2, "xlsxwriter.xlsx", true, 1, 0},
        {2, "nocd-xlsxwriter.xlsx", true, 3, 0}, {2, "nosst.xlsx", true, 5, 0},    {3, "deck.pptx", true, 1, 0},
        {1, "deck.pptx", false, 0, 0},        {1, "other.zip", false, 0, 0},
        // Cut in its last part, after the pictures: they are salvaged.
        {1, "cut-pydocx.docx", true, 3, 2},
    };
    std::string whole = ReadHostFile(drive.Host("pydocx.docx"));
    ASSERT_EQ(RunTool("head -c " + std::to_string(whole.size() * 93 / 100) + " '" + drive.Host("pydocx.docx") + "' > '" +
                      drive.Host("cut-pydocx.docx") + "'"),
              0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.task) + " " + c.name);
        auto handler = MakePackageRepairer(c.task);
        ASSERT_TRUE(handler);
        ASSERT_TRUE(handler->OpenFile(drive.Win(c.name).c_str()));
        PackageRepairResult result;
        EXPECT_EQ(RepairPackage(c.task, handler.get(), "W:\\out", result), c.entry);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.written, c.written);
    }
    EXPECT_FALSE(MakePackageRepairer(0));
    // docprobe repair takes the same road.
    std::string docprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/docprobe/docprobe";
    ASSERT_EQ(RunTool("mkdir '" + drive.Host("probe") + "'"), 0);
    std::string out = Output(docprobe + " repair --task word '" + drive.Host("nocd-pydocx.docx") + "' '" +
                             drive.Host("probe") + "'");
    EXPECT_NE(out.find("nocd-pydocx.docx/image1.png\t"), std::string::npos) << out;
    EXPECT_NE(out.find("code\t3\nwritten\t2\n"), std::string::npos) << out;
    EXPECT_EQ(Output(docprobe + " repair --task excel '" + drive.Host("pydocx.docx") + "' '" + drive.Host("probe") +
                     "'"),
              "no entry\n");
}

TEST(OoxmlPackage, DocprobeListsLocalAndCentralRecords)
{
    if (Packages().empty())
        GTEST_SKIP() << "fixtures could not be made";
    std::string docprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/docprobe/docprobe";
    auto expected = [](const std::string& reference, const char* where, int consistent) {
        return Output("/usr/bin/python3 -c 'import sys, zipfile\n"
                      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                      "  print(\"%s\\t%d\\t%d\\t%d\\t" +
                      std::string(where) + "\\t" + std::to_string(consistent) +
                      "\" % (i.filename, i.compress_type, i.compress_size, i.file_size))' '" + reference + "'");
    };
    std::string p = Packages() + "/";
    EXPECT_EQ(Output(docprobe + " zip '" + p + "streamed-deck.pptx'"), expected(p + "streamed-deck.pptx", "local", 1));
    EXPECT_EQ(Output(docprobe + " zip '" + p + "nocd-xlsxwriter.xlsx'"), expected(p + "xlsxwriter.xlsx", "local", 0));
    int status = 0;
    Output(docprobe + " zip '" + p + "picture.png' 2>/dev/null", &status);
    EXPECT_NE(status, 0);
}

} // namespace
