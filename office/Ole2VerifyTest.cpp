// The found-document check and the signature test over FAT images made with
// mkfs.fat and mcopy: exact runs, runs padded with the clusters that follow,
// truncated runs, and both edges of the size window.
#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "office/Ole2Reader.h"
#include "office/OfficeTestSupport.h"

using namespace officetest;

namespace {

std::vector<DWORD> ClusterRun(DWORD first, DWORD count)
{
    std::vector<DWORD> clusters(count);
    for (DWORD i = 0; i < count; ++i)
        clusters[i] = first + i;
    return clusters;
}

TEST(Ole2Verify, FoundRunsAreJudgedByTheirClustersAndSize)
{
    if (!HaveTools("soffice mkfs.fat mcopy") || !HaveOlefile())
        GTEST_SKIP() << "soffice, python3-olefile or mtools missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    TempDir dir;
    std::string text = "plain text, no compound file\n";
    for (int i = 0; i < 12; ++i)
        text += text;
    ASSERT_TRUE(WriteHostFile(dir.File("plain.txt"), text));
    FilesOnImage image(dir, {fixtures + "/letter.doc", fixtures + "/sheet.xls", fixtures + "/slides.ppt",
                             fixtures + "/note.doc", dir.File("plain.txt")});
    ASSERT_TRUE(image.Ok());
    CCorvessaDoc& doc = image.Doc();
    const DWORD cluster = doc.m_volume->m_clusterSize;
    ASSERT_GT(cluster, 512u);
    for (const char* name : {"letter.doc", "sheet.xls", "slides.ppt", "note.doc", "plain.txt"}) {
        SCOPED_TRACE(name);
        const CFileRecord* found = image.Record(name);
        ASSERT_TRUE(found);
        std::string bytes = ReadHostFile(name == std::string("plain.txt") ? dir.File(name) : fixtures + "/" + name);
        CFileRecord record = *found;
        record.m_status = RECORD_STATUS_FOUND;
        DWORD first = (DWORD)found->m_location;
        DWORD exact = (DWORD)((bytes.size() + cluster - 1) / cluster);
        // The file was written in one run: its clusters read back as the file.
        {
            std::vector<DWORD> clusters = ClusterRun(first, exact);
            CEntryReader reader(doc.m_volume);
            ASSERT_TRUE(reader.OpenClusterList(&record, exact, clusters.data(), FALSE));
            std::string back(bytes.size(), '\0');
            ASSERT_EQ(reader.ReadAt(back.data(), 0, back.size()), back.size());
            ASSERT_TRUE(back == bytes);
        }
        bool ole = bytes.compare(0, 8, std::string((const char*)OLE2_SIGNATURE, 8)) == 0;
        ULONGLONG expected = (ULONGLONG)ReadLe32((const BYTE*)bytes.data() + 0x2C) * 65536;
        COle2Reader r;
        std::vector<DWORD> run = ClusterRun(first, exact);
        EXPECT_EQ(r.HasOle2Signature(&doc, &record, exact, run.data()), ole ? TRUE : FALSE);
        EXPECT_EQ(r.VerifyFoundDocument(&doc, &record, exact, run.data()), ole ? TRUE : FALSE);
        if (!ole)
            continue;
        // Cut after the header: the FAT and directory sectors are missing.
        std::vector<DWORD> one = ClusterRun(first, 1);
        EXPECT_TRUE(r.HasOle2Signature(&doc, &record, 1, one.data()));
        EXPECT_FALSE(r.VerifyFoundDocument(&doc, &record, 1, one.data()));
        // A run that starts one cluster late has no signature.
        std::vector<DWORD> late = ClusterRun(first + 1, exact);
        EXPECT_FALSE(r.HasOle2Signature(&doc, &record, exact, late.data()));
        EXPECT_FALSE(r.VerifyFoundDocument(&doc, &record, exact, late.data()));
        // The size window: runs just inside and just past what the FAT
        // addresses, with record sizes at and beside its edges.
        DWORD inside = (DWORD)((expected + cluster) / cluster);
        struct Case {
            DWORD clusters;
            ULONGLONG size;
            BOOL result;
        } cases[] = {
            {inside, bytes.size(), TRUE},
            {inside + 1, bytes.size(), FALSE},
            {inside + 1, expected, TRUE},
            {inside + 1, expected - 512, TRUE},
            {inside + 1, expected - 513, FALSE},
            {inside + 1, expected + 1, FALSE},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.clusters << " clusters, size " << c.size);
            CFileRecord sized = record;
            sized.m_size = c.size;
            std::vector<DWORD> padded = ClusterRun(first, c.clusters);
            EXPECT_EQ(r.VerifyFoundDocument(&doc, &sized, c.clusters, padded.data()), c.result);
        }
    }
    COle2Reader r;
    EXPECT_FALSE(r.VerifyFoundDocument(nullptr, nullptr, 0, nullptr));
    EXPECT_FALSE(r.HasOle2Signature(&doc, image.Record("note.doc"), 0, nullptr));
}

TEST(Ole2Verify, FatSectorPlausibility)
{
    BYTE sector[512];
    auto fill = [&](std::initializer_list<DWORD> values) {
        memset(sector, 0xFF, sizeof sector);
        int i = 0;
        for (DWORD v : values) {
            memcpy(sector + 4 * i, &v, 4);
            ++i;
        }
    };
    COle2Reader r;
    struct Case {
        std::initializer_list<DWORD> values;
        DWORD nFat;
        BOOL result;
    } cases[] = {
        {{1, 2, 3, OLE2_END_OF_CHAIN, OLE2_FAT_SECTOR}, 1, TRUE},
        {{1, 1}, 1, FALSE},                      // a link repeated
        {{1, OLE2_FREE_SECTOR, 1}, 1, FALSE},    // repeated across a mark
        {{127}, 1, TRUE},
        {{128}, 1, FALSE},                       // past what one FAT sector addresses
        {{128}, 2, TRUE},
        {{1, OLE2_DIFAT_SECTOR, 3}, 1, TRUE},    // the mark of a DIFAT sector
    };
    for (const Case& c : cases) {
        fill(c.values);
        EXPECT_EQ(r.IsPlausibleFatSector(c.nFat, 512, sector, 512), c.result);
    }
}
}
