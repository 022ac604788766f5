// The compound-document length finder as the sector tools' chain rebuilding
// calls it: Word, Excel and PowerPoint files written by LibreOffice, copied
// with mcopy onto FAT images made by mkfs.fat, contiguously and fragmented
// (filler files written, every other one deleted, the document copied into
// the holes), then deleted, so that their clusters are free as a lost
// file's are. python3-olefile gives the compound files' layout.
#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "engine/StreamTestSupport.h"
#include "filetypes/BiffOtherFileType.h"
#include "filetypes/DocFileType.h"
#include "filetypes/Ole2DocumentChecks.h"
#include "filetypes/FileTypeTestSupport.h"
#include "filetypes/Ole2LengthFinder.h"
#include "filetypes/PptFileType.h"
#include "filetypes/XlsFileType.h"
#include "office/Ole2DocumentChecks.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

using namespace streamtest;

namespace {
const DWORD kCluster = 1024;

// The compound file's sectors by what they hold, as olefile reads them.
struct Layout {
    std::map<std::string, std::vector<ULONGLONG>> sectors; // "fat", "dir", "minifat", "ministream", "stream NAME"
    std::vector<ULONGLONG> records;                        // file offsets of the main stream's record headers
};

Layout ReadLayout(const std::string& path)
{
    Layout layout;
    std::istringstream in(Output("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) +
                                 "/testsupport/scripts/ole2_layout.py' '" + path + "'"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string what, name;
        words >> what;
        if (what == "stream") {
            ULONGLONG size = 0;
            words >> name >> size;
            what += " " + name;
        }
        ULONGLONG v;
        std::vector<ULONGLONG>& into = what == "records" ? layout.records : layout.sectors[what];
        while (words >> v)
            into.push_back(v);
    }
    return layout;
}

// List positions of compound sectors.
std::set<int> Positions(const std::vector<ULONGLONG>& sectors)
{
    std::set<int> out;
    for (ULONGLONG s : sectors)
        out.insert((int)((s + 1) * 512 / kCluster));
    return out;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = (char)toupper((unsigned char)c);
    return s;
}

// A FAT16 image of 1 KiB clusters on which one document was copied (after
// fillers, every other one deleted again, when fragmented) and deleted.
struct DeletedDocument {
    bool ok = false;
    std::vector<DWORD> chain;                     // its clusters as the FAT held them
    std::vector<DWORD> fillerClusters;            // clusters of a filler still in use
    CFileRecord record;                           // as a found file of its size
    std::unique_ptr<DocumentOnImage> on;          // the image after the deletion
};

void MakeDeletedDocument(const TempDir& dir, const std::string& host, bool fragmented, DeletedDocument& out)
{
    std::string image = dir.File("docs.img");
    std::string name = Upper(host.substr(host.rfind('/') + 1));
    std::string fillers;
    if (fragmented) {
        // Ten fillers of three clusters; the odd ones are deleted, leaving
        // holes of three clusters between the even ones.
        RunTool("mkdir -p '" + dir.File("fill") + "'");
        for (int i = 0; i < 10; ++i) {
            std::string text;
            while (text.size() < 3 * kCluster)
                text += "filler " + std::to_string(i) + " of the fragmented image\n";
            text.resize(3 * kCluster);
            WriteHostFile(dir.File("fill/F" + std::to_string(i) + ".TXT"), text);
        }
        fillers = "'" + dir.File("fill") + "'/F*.TXT";
    }
    // Room for the document and a quarter more.
    size_t kib = std::max<size_t>(8192, ReadHostFile(host).size() / 1024 * 5 / 4 + 2048);
    std::string make = "set -e; export MTOOLS_SKIP_CHECK=1; rm -f '" + image + "'; mkfs.fat -C -F 16 -S 512 -s 2 '" +
                       image + "' " + std::to_string(kib) + " >/dev/null";
    for (int i = 0; fragmented && i < 10; ++i)
        make += "; mcopy -i '" + image + "' '" + dir.File("fill/F" + std::to_string(i) + ".TXT") + "' ::/";
    for (int i = 1; fragmented && i < 10; i += 2)
        make += "; mdel -i '" + image + "' ::/F" + std::to_string(i) + ".TXT";
    make += "; mcopy -i '" + image + "' '" + host + "' ::/" + name;
    if (RunTool(make) != 0)
        return;
    {
        DocumentOnImage before(dir, "docs.img");
        if (!before.Ok())
            return;
        for (const WalkedFile& f : WalkFiles(before.doc)) {
            std::vector<DWORD> clusters;
            before.doc.m_volume->WalkFatChain(0, (DWORD)f.record.m_location, 0, &clusters);
            if (Upper(f.path) == name) {
                out.chain = clusters;
                out.record = f.record;
            } else if (Upper(f.path) == "F0.TXT") {
                out.fillerClusters = clusters;
            }
        }
    }
    if (out.chain.empty() || RunTool("MTOOLS_SKIP_CHECK=1 mdel -i '" + image + "' ::/" + name) != 0)
        return;
    out.record.m_status = RECORD_STATUS_FOUND;
    out.on = std::make_unique<DocumentOnImage>(dir, "docs.img");
    out.ok = out.on->Ok() && out.on->doc.m_volume->m_clusterSize == kCluster;
}

// The file's bytes read back through a cluster list.
std::string ReadThrough(CCorvessaDoc& doc, const CFileRecord& record, const std::vector<DWORD>& clusters)
{
    CEntryReader reader(doc.m_volume);
    if (!reader.OpenClusterList(&record, (DWORD)clusters.size(), clusters.data(), FALSE))
        return "";
    std::string bytes((size_t)record.m_size, '\0');
    bytes.resize(reader.ReadAt(bytes.data(), 0, bytes.size()));
    reader.Close();
    return bytes;
}

CFileTypeBase* TypeOfKind(int kind)
{
    static CDocFileType doc;
    static CXlsFileType xls;
    static CPptFileType ppt;
    static CBiffOtherFileType other;
    switch (kind) {
    case 1:
        return &doc;
    case 2:
        return &xls;
    case 3:
        return &ppt;
    default:
        return &other;
    }
}

class Ole2LengthFinderTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterOle2DocumentChecks();
        if (!HaveTools("mkfs.fat mcopy mdel soffice") || RunTool("/usr/bin/python3 -c 'import olefile'") != 0)
            GTEST_SKIP() << "mtools, dosfstools, LibreOffice or python3-olefile missing";
        m_dir = filetypetest::OfficeDocumentsDir();
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { UnregisterOle2DocumentChecks(); }
    std::string m_dir;
};
}

TEST_F(Ole2LengthFinderTest, ContiguousDocumentsEndAtTheirLastCluster)
{
    struct Case {
        const char* file;
        int kind;
    } cases[] = {{"letter.doc", 1}, {"mid.xls", 2}, {"slides.ppt", 3}, {"letter.doc", 4}, {"big.xls", 2}};
    for (const Case& c : cases) {
        for (int useFree : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.file << " kind " << c.kind << " useFreeClusters " << useFree);
            TempDir dir;
            DeletedDocument d;
            MakeDeletedDocument(dir, m_dir + "/" + c.file, false, d);
            ASSERT_TRUE(d.ok);
            const int n = (int)d.chain.size();
            ASSERT_EQ(d.chain.back() - d.chain.front() + 1, (DWORD)n) << "written in one run";
            std::vector<DWORD> list = d.chain;
            CEntryReader reader(d.on->doc.m_volume);
            ASSERT_TRUE(reader.OpenClusterList(&d.record, (DWORD)n, list.data(), FALSE));
            CFileTypeBase* type = TypeOfKind(c.kind);
            EXPECT_EQ(type->FindLastCluster(&d.on->doc, 7, &reader, &d.record, 0, n, list.data(), useFree), n - 1);
            EXPECT_EQ(list, d.chain);
            // The clusters the record's size takes, as the dialog counts them.
            int count = -1;
            EXPECT_EQ(type->GetClusterCount(&d.on->doc, &reader, &d.record, &count), 1);
            EXPECT_EQ(count, n);
            reader.Close();
        }
    }
}

TEST_F(Ole2LengthFinderTest, AForeignClusterSplicedIntoAFragmentedDocumentIsRepaired)
{
    struct Case {
        const char* file;
        int kind;
        const char* mainStream; // null: the foreign cluster lands in the mini stream
    } cases[] = {{"letter.doc", 1, nullptr}, {"mid.xls", 2, "Workbook"}, {"slides.ppt", 3, "PowerPoint_Document"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        DeletedDocument d;
        std::string host = m_dir + "/" + c.file;
        MakeDeletedDocument(dir, host, true, d);
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.fillerClusters.size(), 3u);
        const int n = (int)d.chain.size();
        // The chain runs through the holes, three clusters each.
        ASSERT_GE(n, 9);
        ASSERT_EQ(d.chain[3], d.chain[2] + 4);
        int tail = n - 1;
        while (tail > 0 && d.chain[(size_t)tail - 1] + 1 == d.chain[(size_t)tail])
            --tail;
        // Splice a filler cluster in where a record of the main stream
        // starts, or for Word inside the mini stream; never over the header,
        // the FAT or the directory.
        Layout layout = ReadLayout(host);
        std::set<int> structure = Positions(layout.sectors["fat"]);
        for (int p : Positions(layout.sectors["dir"]))
            structure.insert(p);
        for (int p : Positions(layout.sectors["minifat"]))
            structure.insert(p);
        int k = -1;
        if (c.mainStream) {
            std::set<int> main = Positions(layout.sectors[std::string("stream ") + c.mainStream]);
            for (ULONGLONG offset : layout.records) {
                int p = (int)(offset / kCluster);
                if (p >= 3 && p < tail && main.count(p) && !structure.count(p) && !structure.count(p - 1)) {
                    k = p;
                    break;
                }
            }
        } else {
            for (int p : Positions(layout.sectors["ministream"]))
                if (p >= 3 && p < tail && !structure.count(p)) {
                    k = p;
                    break;
                }
        }
        ASSERT_GT(k, 0) << "a cluster to splice";
        std::vector<DWORD> gathered = d.chain;
        gathered[(size_t)k] = d.fillerClusters[1];
        std::string original = ReadHostFile(host);
        ASSERT_NE(ReadThrough(d.on->doc, d.record, gathered), original);

        // Previous free clusters: the holes are the file's, the fillers and
        // the foreign cluster are in use, so the rebuilt list is the chain.
        {
            std::vector<DWORD> list = gathered;
            EXPECT_EQ(TypeOfKind(c.kind)->FindLastCluster(&d.on->doc, 0, nullptr, &d.record, 0, n, list.data(), 1),
                      n - 1);
            EXPECT_EQ(list, d.chain);
            EXPECT_TRUE(ReadThrough(d.on->doc, d.record, list) == original) << "reads back as the file";
        }
        // Previous cluster numbers: the rebuilt tail runs through fillers.
        {
            std::vector<DWORD> list = gathered;
            std::vector<DWORD> consecutive = gathered;
            int result = TypeOfKind(c.kind)->FindLastCluster(&d.on->doc, 0, nullptr, &d.record, 0, n, list.data(), 0);
            if (c.kind == 1) {
                // The Word search rebuilds from the last cluster down to the
                // first gap, and its verification reads no stream data.
                for (int p = n - 2; p >= 3; --p)
                    consecutive[(size_t)p] = consecutive[(size_t)p + 1] - 1;
                EXPECT_EQ(result, n - 1);
                EXPECT_EQ(list, consecutive);
            } else {
                // The stream walk stops in the foreign cluster; the rebuilt
                // list does not read through, so the list stays.
                EXPECT_EQ(result, k - 1);
                EXPECT_EQ(list, gathered);
            }
        }
    }
}

TEST_F(Ole2LengthFinderTest, AnUnknownRecordInTheFifthWorkbookSectorEndsTheWalk)
{
    std::string host = m_dir + "/mid.xls";
    Layout layout = ReadLayout(host);
    const std::vector<ULONGLONG>& workbook = layout.sectors["stream Workbook"];
    ASSERT_GT(workbook.size(), 8u);
    // The first record header inside the stream's fifth sector.
    ULONGLONG fifth = (workbook[4] + 1) * 512;
    ULONGLONG patchAt = 0;
    for (ULONGLONG offset : layout.records)
        if (offset >= fifth && offset + 4 <= fifth + 512) {
            patchAt = offset;
            break;
        }
    ASSERT_NE(patchAt, 0u);
    std::string bytes = ReadHostFile(host);
    IOle2DocumentChecks* checks = GetOle2DocumentChecks();
    ASSERT_TRUE(checks);
    ASSERT_FALSE(checks->FindBiffRecord(0x7F7F, nullptr));
    bytes[(size_t)patchAt] = 0x7F;
    bytes[(size_t)patchAt + 1] = 0x7F;
    TempDir dir;
    std::string patched = dir.File("PATCHED.XLS");
    ASSERT_TRUE(WriteHostFile(patched, bytes));
    DeletedDocument d;
    MakeDeletedDocument(dir, patched, false, d);
    ASSERT_TRUE(d.ok);
    const int n = (int)d.chain.size();
    const int position = (int)(fifth / kCluster);
    for (int useFree : {1, 0}) {
        SCOPED_TRACE(useFree);
        std::vector<DWORD> list = d.chain;
        COle2LengthFinder finder(&d.on->doc, &d.record);
        finder.m_kind = 2;
        EXPECT_EQ(finder.MeasureOle2Length(&d.on->doc, 0, &d.record, n, list.data(), useFree), position - 1);
        EXPECT_EQ(list, d.chain);
        // The clusters before it were accepted by the walk.
        for (int p = 1; p < n; ++p)
            EXPECT_EQ(finder.GetClusterClass(d.chain[(size_t)p]) == OLE2_CLASS_ACCEPTED, p <= position - 1) << p;
        // Each sector the walk needed was read once.
        EXPECT_LE(finder.SectorsRead(), 2 * (ULONGLONG)(bytes.size() / 512 + 1));
    }
}

TEST_F(Ole2LengthFinderTest, PicturesOfAPresentationAreClassifiedAsPictureData)
{
    // A presentation's header sector, then a JPEG picture record written by
    // ImageMagick that continues for three sectors, then an empty sector.
    if (!HaveTools("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    TempDir dir;
    ASSERT_EQ(RunTool("convert -size 64x40 gradient:red-blue -quality 90 '" + dir.File("p.jpg") + "'"), 0);
    std::string jpeg = ReadHostFile(dir.File("p.jpg"));
    std::string ppt = ReadHostFile(m_dir + "/slides.ppt");
    ASSERT_GE(ppt.size(), 512u);
    // Header 0x46A0/0xF01D; the record ends 100 bytes before the end of
    // its third sector.
    const DWORD recordLength = 3 * 512 - 100 - 8;
    std::string record = std::string("\xA0\x46\x1D\xF0", 4);
    for (int i = 0; i < 4; ++i)
        record += (char)((recordLength >> (8 * i)) & 0xFF);
    std::string body = jpeg;
    while (body.size() < recordLength)
        body += jpeg;
    record += body.substr(0, recordLength);
    record.resize(4 * 512, '\0');
    CFileRecord fileRecord;
    COle2LengthFinder finder(nullptr, &fileRecord);
    finder.m_kind = 3;
    EXPECT_EQ(finder.ClassifyPowerPointSector((const BYTE*)record.data(), 512, 0), OLE2_CLASS_NONE)
        << "nothing is classified before the header";
    EXPECT_EQ(finder.ClassifyPowerPointSector((const BYTE*)ppt.data(), 512, 0), OLE2_CLASS_STRAY_HEADER);
    EXPECT_EQ(finder.ClassifyPowerPointSector((const BYTE*)ppt.data(), 512, 1), OLE2_CLASS_HEADER);
    int classes[4];
    for (int s = 0; s < 4; ++s)
        classes[s] = finder.ClassifyPowerPointSector((const BYTE*)record.data() + 512 * s, 512, 0);
    EXPECT_EQ(classes[0], OLE2_CLASS_PICTURE);
    EXPECT_EQ(classes[1], OLE2_CLASS_PICTURE);
    EXPECT_EQ(classes[2], OLE2_CLASS_PICTURE);
    EXPECT_EQ(classes[3], OLE2_CLASS_ZEROS) << "the picture has ended";
    // The presentation's own sectors: FAT, directory and records.
    Layout layout = ReadLayout(m_dir + "/slides.ppt");
    auto sector = [&](ULONGLONG s) { return (const BYTE*)ppt.data() + (s + 1) * 512; };
    EXPECT_EQ(finder.ClassifyPowerPointSector(sector(layout.sectors["fat"][0]), 512, 0), OLE2_CLASS_FAT);
    EXPECT_EQ(finder.ClassifyPowerPointSector(sector(layout.sectors["dir"][0]), 512, 0), OLE2_CLASS_DIRECTORY);
    EXPECT_EQ(finder.ClassifyPowerPointSector(sector(layout.sectors["stream PowerPoint_Document"][0]), 512, 0),
              OLE2_CLASS_POWERPOINT_RECORDS);
}

TEST_F(Ole2LengthFinderTest, ExcelSectorsOfAWorkbookAreClassified)
{
    std::string xls = ReadHostFile(m_dir + "/mid.xls");
    Layout layout = ReadLayout(m_dir + "/mid.xls");
    auto sector = [&](ULONGLONG s) { return (const BYTE*)xls.data() + (s + 1) * 512; };
    CFileRecord fileRecord;
    COle2LengthFinder finder(nullptr, &fileRecord);
    finder.m_kind = 2;
    std::string text(512, 'a');
    EXPECT_EQ(finder.ClassifyExcelSector((const BYTE*)text.data(), 512, 0), OLE2_CLASS_NONE) << "no header yet";
    EXPECT_EQ(finder.ClassifyExcelSector((const BYTE*)xls.data(), 512, 1), OLE2_CLASS_HEADER);
    EXPECT_EQ(finder.ClassifyExcelSector((const BYTE*)xls.data(), 512, 0), OLE2_CLASS_STRAY_HEADER);
    EXPECT_EQ(finder.ClassifyExcelSector(sector(layout.sectors["fat"][0]), 512, 0), OLE2_CLASS_FAT);
    EXPECT_EQ(finder.ClassifyExcelSector(sector(layout.sectors["dir"][0]), 512, 0), OLE2_CLASS_DIRECTORY);
    EXPECT_EQ(finder.ClassifyExcelSector(sector(layout.sectors["stream Workbook"][0]), 512, 0),
              OLE2_CLASS_EXCEL_RECORDS);
    std::string zeros(512, '\0');
    EXPECT_EQ(finder.ClassifyExcelSector((const BYTE*)zeros.data(), 512, 0), OLE2_CLASS_ZEROS);
    EXPECT_EQ(finder.ClassifyExcelSector((const BYTE*)text.data(), 512, 0), OLE2_CLASS_TEXT);
    // Six strings of the shared-string table one after another.
    std::string strings;
    while (strings.size() < 512) {
        strings += std::string("\x09\x00\x00", 3) + "string\xE9\xF1\xFC";
    }
    strings.resize(512);
    strings[0] = (char)0xC3; // not text, and no record header at the start
    EXPECT_EQ(finder.ClassifyExcelSector((const BYTE*)strings.data(), 512, 0), OLE2_CLASS_EXCEL_STRINGS);
}

TEST_F(Ole2LengthFinderTest, OtherKindsAreRefusedWithAMessage)
{
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    CFileRecord record;
    COle2LengthFinder finder(nullptr, &record);
    std::vector<DWORD> list = {5, 6, 7};
    for (int kind : {5, 0, 6}) {
        finder.m_kind = kind;
        prompt.Clear();
        EXPECT_EQ(finder.MeasureOle2Length(nullptr, 0, &record, 3, list.data(), 1), -1);
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, 51357u);
        EXPECT_EQ(prompt.Shown()[0].style & MB_ICONEXCLAMATION, (UINT)MB_ICONEXCLAMATION);
    }
    // Without a document or a list the searches give up without a message.
    finder.m_kind = 1;
    prompt.Clear();
    EXPECT_EQ(finder.MeasureOle2Length(nullptr, 0, &record, 0, nullptr, 1), -1);
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(Ole2LengthFinderTest, ALoopInTheWorkbookChainEndsTheWalkAtTheLastSectorWalked)
{
    std::string host = m_dir + "/mid.xls";
    Layout layout = ReadLayout(host);
    const std::vector<ULONGLONG>& workbook = layout.sectors["stream Workbook"];
    const std::vector<ULONGLONG>& fat = layout.sectors["fat"];
    ASSERT_GT(workbook.size(), 40u);
    // The FAT entry of the stream's 30th sector points back to its 11th: a
    // loop the FAT check cannot see (a link out of the FAT fails that check).
    std::string bytes = ReadHostFile(host);
    ASSERT_LT(workbook[29] / 128, fat.size());
    ULONGLONG entry = (fat[(size_t)(workbook[29] / 128)] + 1) * 512 + 4 * (workbook[29] % 128);
    for (int i = 0; i < 4; ++i)
        bytes[(size_t)entry + (size_t)i] = (char)((workbook[10] >> (8 * i)) & 0xFF);
    TempDir dir;
    std::string patched = dir.File("LINK.XLS");
    ASSERT_TRUE(WriteHostFile(patched, bytes));
    DeletedDocument d;
    MakeDeletedDocument(dir, patched, false, d);
    ASSERT_TRUE(d.ok);
    const int n = (int)d.chain.size();
    std::vector<DWORD> list = d.chain;
    EXPECT_EQ(TypeOfKind(2)->FindLastCluster(&d.on->doc, 0, nullptr, &d.record, 0, n, list.data(), 1),
              (int)((workbook[29] + 1) * 512 / kCluster));
    EXPECT_EQ(list, d.chain);
}
