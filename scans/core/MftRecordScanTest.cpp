// The MFT record scans with a scripted host over the shared NTFS fixtures
// and patched copies of them: the deleted records against fls and ils, a
// second run that reads nothing, a volume of 16 records, the mail-store
// variant with the detection scripted to answer each store kind, a deleted
// file that cannot be opened, the INDEX.DAT variant on a record renamed
// "index.dat", a read fault, a cancel.
#include "scans/core/MftRecordScan.h"

#include "scans/core/ScanCoreTestSupport.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecordList.h"
#include "mail/stores/MailStoreDetect.h"
#include "platform/win32/FaultHooks.h"
#include "testsupport/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <set>

using namespace scantest;

namespace {

const std::string kPatch = CORVESSA_SOURCE_DIR "/scans/core/test/patch-ntfs-record.py";

// Changes one MFT record of the image file in place through the Python script. The image has to be
// patched before a document opens it, and later patches add to earlier ones.
bool Patch(const std::string& image, int record, const std::string& op, const std::string& value)
{
    return RunTool("python3 '" + kPatch + "' '" + image + "' " + std::to_string(record) + " " + op + " '" + value +
                   "'") == 0;
}

// The numbers come back as a set, so order and repeats in the list play no part in a comparison.
std::set<ULONGLONG> RecordNumbers(const CFileRecordList& list)
{
    std::set<ULONGLONG> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.insert(list.GetAt(i)->m_recordNumber);
    return out;
}

// Checks the five lists that Run hands to its walk guard. Besides being ascending they must have
// left the walking state, on a cancel or a read fault as much as on a normal end.
void ExpectWalkListsSorted(CCorvessaDoc& doc)
{
    for (const CLocationList* list : {&doc.m_deletedFolderClusters, &doc.m_deletedFileClusters,
                                      &doc.m_knownFileClusters, &doc.m_knownFileRecords, &doc.m_claimedClusters}) {
        EXPECT_TRUE(IsAscending(*list));
        EXPECT_FALSE(list->IsWalking());
    }
}

class MftRecordScans : public ::testing::TestWithParam<const char*> {
protected:
    TempDir dir;
};

TEST_P(MftRecordScans, DeletedRecordsAreWhatFlsAndIlsListAndASecondRunReadsNothing)
{
    const std::string image = SharedFixturePath(GetParam());
    if (image.empty() || !HaveTools("fls ils"))
        GTEST_SKIP() << "no shared fixtures or fls";
    // The expected names and inode numbers come from the Sleuth Kit tools reading the same image,
    // so the scan is measured against an independent reader.
    const FlsDeleted expected = ReadFlsDeleted(image, true);
    // Guards against an empty or misread tool listing, with which the comparisons below would
    // prove little.
    ASSERT_GE(expected.files.size(), 50u);
    CImageDocument opened;
    ASSERT_TRUE(opened.Open(dir, image, "NTFS"));
    CCorvessaDoc& doc = opened.doc;
    CScriptedScanHost host;
    CMftRecordScan scan(doc, host, RecordScanKind::LostRecords);
    ASSERT_EQ(scan.Run(), IDOK);
    NameSet files = RecordNames(doc.m_deletedFiles, true);
    EXPECT_EQ(files, expected.files) << Diff(files, expected.files);
    NameSet folders = RecordNames(doc.m_deletedFolders, false);
    EXPECT_EQ(folders, expected.folders) << Diff(folders, expected.folders);
    std::set<ULONGLONG> numbers = RecordNumbers(doc.m_deletedFiles);
    EXPECT_EQ(numbers, std::set<ULONGLONG>(expected.fileInodes.begin(), expected.fileInodes.end()));
    EXPECT_EQ(scan.Files(), doc.m_deletedFiles.GetCount());
    EXPECT_EQ(scan.Folders(), doc.m_deletedFolders.GetCount());
    EXPECT_EQ(host.shownFiles, scan.Files());
    EXPECT_EQ(host.shownFolders, scan.Folders());
    // The lost-record scan adds one location for each deleted file, so the two counts must agree.
    EXPECT_EQ(doc.m_deletedFileClusters.GetCount(), scan.Files());
    // Run adds a record's number in the same step that counts it as read; equality also shows that
    // the list was empty before the scan.
    EXPECT_EQ((ULONGLONG)doc.m_knownFileRecords.GetCount(), scan.RecordsRead());
    EXPECT_GT(doc.m_claimedClusters.GetCount(), scan.Files());
    ExpectWalkListsSorted(doc);
    // The bar: one step per change of the percentage, up to 99.
    ASSERT_FALSE(host.positions.empty());
    // Steps of exactly one need at least 100 records to walk. With only 50 the percentage would
    // climb by two each time.
    for (size_t i = 1; i < host.positions.size(); ++i)
        EXPECT_EQ(host.positions[i], host.positions[i - 1] + 1);
    EXPECT_EQ(host.positions.back(), 99u);
    // The walk begins at record 16 and pumps once for each record it does not skip; on this first
    // run no record is known yet, so only the first 16 are missing from the count.
    EXPECT_EQ((ULONGLONG)host.pumps, doc.m_volume->GetMftRecordCount() - 16);

    // Again: every record is known, none is read, nothing is pumped.
    CScriptedScanHost again;
    CMftRecordScan second(doc, again, RecordScanKind::LostRecords);
    // Known records are skipped before the read and the pump, so the loop runs to its end without
    // touching the host and still returns IDOK.
    EXPECT_EQ(second.Run(), IDOK);
    EXPECT_EQ(second.RecordsRead(), 0u);
    EXPECT_EQ(again.pumps, 0);
    EXPECT_EQ(RecordNames(doc.m_deletedFiles, true), files);
    ExpectWalkListsSorted(doc);
}

// The test name is cut out of the file name, since GoogleTest allows no dash or dot in it. For
// "ntfs-basic.img" the dot is at 10, so 10 - 5 = 5 characters from position 5 give "basic".
INSTANTIATE_TEST_SUITE_P(Fixtures, MftRecordScans, ::testing::Values("ntfs-basic.img", "ntfs-many.img"),
                         [](const auto& info) {
                             std::string n = info.param;
                             return n.substr(5, n.find('.') - 5);
                         });

// Each test gets its own copy of the fixture, because patching the shared image would change it
// for the other tests.
class MftRecordScanCopies : public ::testing::Test {
protected:
    void SetUp() override
    {
        image = CopyFixture(dir, "ntfs-basic.img");
        if (image.empty() || !HaveTools("python3 sha1sum"))
            GTEST_SKIP() << "no shared fixtures or python3";
    }
    TempDir dir;
    std::string image;
};

TEST_F(MftRecordScanCopies, SixteenRecordsOrFewerEndAtOnceWithOk)
{
    struct Case {
        ULONGLONG bytes;
        RecordScanKind kind;
        ULONGLONG read;
    };
    // A record takes 1024 bytes, so 16 KiB is 16 records and leaves nothing to walk for any of the
    // three kinds. At 17 KiB record 16 alone is read; its percentage is 0 * 100 / 1 = 0, the value
    // the bar starts from, so no position is shown.
    const Case cases[] = {{16 * 1024, RecordScanKind::LostRecords, 0}, {16 * 1024, RecordScanKind::MailStores, 0},
                          {16 * 1024, RecordScanKind::IndexDat, 0}, {17 * 1024, RecordScanKind::LostRecords, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ASSERT_TRUE(Patch(image, 0, "mft-size", std::to_string(c.bytes)));
        CImageDocument opened;
        ASSERT_TRUE(opened.Open(dir, image, "NTFS"));
        ASSERT_EQ(opened.doc.m_volume->GetMftRecordCount(), c.bytes / 1024);
        CScriptedScanHost host;
        CMftRecordScan scan(opened.doc, host, c.kind);
        EXPECT_EQ(scan.Run(), IDOK);
        EXPECT_EQ(scan.RecordsRead(), c.read);
        EXPECT_EQ(host.pumps, (long)c.read);
        EXPECT_TRUE(host.positions.empty()) << "the bar stays at 0";
    }
}

TEST_F(MftRecordScanCopies, MailStoresAreFiledByKindAndAnUnopenableFileIsPassedOver)
{
    // Record 72 (gone-large.bin) cannot be opened: its data is marked encrypted.
    ASSERT_TRUE(Patch(image, 72, "encrypt", "-"));
    const std::string sha1 = Sha1Of(image);
    struct Row {
        int detected;
        WORD kindCode;
        CFileRecordList CCorvessaDoc::*list;
    };
    // The kind codes are written as numbers, not through the constants the scan uses, so a changed
    // constant makes the test fail.
    const Row rows[] = {
        {MAIL_FILE_OE4_MAILBOX, 291, &CCorvessaDoc::m_dbxStores},
        {MAIL_FILE_DBX, 291, &CCorvessaDoc::m_dbxStores},
        {MAIL_FILE_EUDORA_MAILBOX, 293, &CCorvessaDoc::m_eudoraStores},
        {MAIL_FILE_NETSCAPE_MAILBOX, 289, &CCorvessaDoc::m_netscapeStores},
        {MAIL_FILE_AL_MAIL, 323, &CCorvessaDoc::m_alMailStores},
        {MAIL_FILE_PST, 291, &CCorvessaDoc::m_pstStores},
        {MAIL_FILE_BECKY_MESSAGES, 611, &CCorvessaDoc::m_bmfStores},
    };
    // Every row opens the image afresh, so records known from one pass cannot be skipped in the
    // next and the lists start anew.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.detected);
        CImageDocument opened;
        ASSERT_TRUE(opened.Open(dir, image, "NTFS"));
        CCorvessaDoc& doc = opened.doc;
        CScriptedScanHost host;
        CMftRecordScan scan(doc, host, RecordScanKind::MailStores);
        std::vector<ULONGLONG> offered;
        // The scripted mail interface: records 71 and 73 are stores of the row's kind.
        scan.SetMailDetector([&](CEntryReader& reader, int& kind) {
            // The scripted detector reads the record number from the open reader and logs it
            // before deciding, so the log holds every file that could be opened.
            ULONGLONG n = reader.GetRecord()->m_recordNumber;
            offered.push_back(n);
            if (n != 71 && n != 73)
                return 0;
            kind = row.detected;
            return 1;
        });
        ASSERT_EQ(scan.Run(), IDOK) << "the unopenable file does not end the scan";
        // Record 72 fails at Open, so the detector is never asked about it; it is still among the
        // deleted files, as those are filed before the test.
        EXPECT_EQ(std::count(offered.begin(), offered.end(), 72ull), 0);
        CFileRecordList& stores = doc.*row.list;
        ASSERT_EQ(stores.GetCount(), 2);
        EXPECT_EQ(RecordNumbers(stores), (std::set<ULONGLONG>{71, 73}));
        for (int i = 0; i < stores.GetCount(); ++i) {
            EXPECT_EQ(stores.GetAt(i)->m_kind, row.kindCode);
            EXPECT_EQ(stores.GetAt(i)->m_status, RECORD_STATUS_DELETED);
        }
        EXPECT_EQ(scan.Files(), 2);
        EXPECT_EQ(host.shownFiles, 2);
        // Every deleted file stays in the found files with its own kind.
        for (int i = 0; i < doc.m_deletedFiles.GetCount(); ++i)
            EXPECT_EQ(doc.m_deletedFiles.GetAt(i)->m_kind, RECORD_KIND_FILE);
        EXPECT_TRUE(RecordNumbers(doc.m_deletedFiles).count(72));
        EXPECT_EQ(doc.m_deletedFolderClusters.GetCount(), 0) << "only the lost-record scan lists folder locations";
        // An upper bound, not an exact count: a store adds its data start only when that is not 0,
        // and two stores are found.
        EXPECT_LE(doc.m_deletedFileClusters.GetCount(), 2);
        ExpectWalkListsSorted(doc);
    }
    EXPECT_EQ(Sha1Of(image), sha1);
}

TEST_F(MftRecordScanCopies, DeletedIndexDatFilesAreCollected)
{
    // gone-small.txt (record 71, deleted) renamed "index.dat".
    ASSERT_TRUE(Patch(image, 71, "rename", "index.dat"));
    CImageDocument opened;
    ASSERT_TRUE(opened.Open(dir, image, "NTFS"));
    CCorvessaDoc& doc = opened.doc;
    CScriptedScanHost host;
    CMftRecordScan scan(doc, host, RecordScanKind::IndexDat);
    ASSERT_EQ(scan.Run(), IDOK);
    ASSERT_EQ(doc.m_deletedIndexDatFiles.GetCount(), 1);
    const CFileRecord* found = doc.m_deletedIndexDatFiles.GetAt(0);
    EXPECT_STREQ(found->GetName(), "index.dat");
    EXPECT_EQ(found->m_recordNumber, 71u);
    EXPECT_EQ(found->m_status, RECORD_STATUS_DELETED);
    EXPECT_EQ(scan.Files(), 1);
    EXPECT_EQ(host.shownFiles, 1);
    // The INDEX.DAT scan files all deleted files as well and puts the one find in its own list
    // besides.
    EXPECT_GT(doc.m_deletedFiles.GetCount(), 50);
    EXPECT_EQ(doc.m_indexDatFiles.GetCount(), 0) << "the live list belongs to the file search";
    ExpectWalkListsSorted(doc);
}

TEST_F(MftRecordScanCopies, AReadFaultOrACancelEndsWithCancelKeepingTheFinds)
{
    // The value picks the case: 0 sets up the read fault and leaves the scripted cancel off, 60
    // cancels at the sixtieth pump on a readable volume.
    for (int cancelAt : {0, 60}) {
        SCOPED_TRACE(cancelAt);
        ScriptedPrompt prompt;
        CImageDocument opened;
        ASSERT_TRUE(opened.Open(dir, image, "NTFS"));
        CCorvessaDoc& doc = opened.doc;
        CDiskVolume* v = doc.m_volume;
        if (cancelAt == 0) {
            // gone-large.bin's record (72) lies on a sector that cannot be
            // read, and the user stops at the question.
            v->m_skipAllBadSectors = 0;
            prompt.AnswerBadSector(BADSECTOR_STOP);
            LONGLONG sector = v->GetMftRecordLocation(72);
            ASSERT_GT(sector, 0);
            FaultSpec fault;
            // The fault is given in bytes and covers one sector: with 512-byte sectors, sector 100
            // would be bytes 51200 up to 51712.
            fault.begin = (ULONGLONG)sector * v->m_sectorSize;
            fault.end = fault.begin + v->m_sectorSize;
            ASSERT_TRUE(InjectFault(v->m_handle, fault));
        }
        CScriptedScanHost host;
        host.cancelAtPump = cancelAt;
        CMftRecordScan scan(doc, host, RecordScanKind::LostRecords);
        EXPECT_EQ(scan.Run(), IDCANCEL);
        std::set<ULONGLONG> numbers = RecordNumbers(doc.m_deletedFiles);
        ASSERT_FALSE(numbers.empty());
        if (cancelAt == 0) {
            // Records are walked in rising order, so the highest number filed before the fault at
            // 72 is the deleted file just below it.
            EXPECT_EQ(*numbers.rbegin(), 71u) << "the finds before the fault are kept";
        } else {
            EXPECT_EQ(host.pumps, cancelAt);
            // The walk starts at 16 and pumps once per record, so the sixtieth pump belongs to
            // record 75 at the latest, within the bound of 76.
            EXPECT_LE(*numbers.rbegin(), 16u + cancelAt);
        }
        ExpectWalkListsSorted(doc);
        // Takes the injected fault away, so that the next pass can read the same image in full.
        ClearFaults();
    }
}

} // namespace
