// Erasing a deleted file's entry on copies of images: a FAT image made by
// mkfs.fat and mtools (a long name whose run crosses a sector boundary),
// checked with fls, fsck.fat and cmp; a copy of the shared NTFS image,
// checked with istat, ntfsinfo, ntfsfix, fls, icat and this program's own MFT
// scans. Every write is confirmed through the scripted prompt.
#include "engine/CorvessaDoc.h"
#include "engine/NtfsFolderReader.h"
#include "engine/ScriptedDialogsForTest.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The path comes from a macro set by the build, so the NTFS test needs this tool to be built
// first.
const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";
// The three marks take the file name, the source path and the sector list, in the order in which
// WriteErasedSectors passes them. The tests look for the name and the sector count in the finished
// text.
const StringTableEntry kTexts[] = {{51954, "erase %s on %s sectors %s?"}};

// The confirmation's text while a test runs.
struct TextsRegistered {
    TextsRegistered() { RegisterStringTable(kTexts, 1); }
    ~TextsRegistered() { UnregisterStringTable(kTexts); }
};

// The name has 35 characters. At 13 characters a part it needs three long-name entries, and with
// the short entry the run is 4 * 32 = 128 bytes.
const char kLongName[] = "a-long-file-name-of-thirty-four.txt"; // three long-name parts

// Byte offsets at which two files differ (cmp -l, counted from 0).
std::vector<unsigned long long> ChangedBytes(const std::string& a, const std::string& b)
{
    // Each line of cmp -l holds an offset counted from 1 and the two byte values. The values are
    // read only to step over them.
    std::vector<unsigned long long> out;
    std::stringstream in(CommandOutput("cmp -l '" + a + "' '" + b + "' 2>/dev/null"));
    unsigned long long offset;
    std::string x, y;
    while (in >> offset >> x >> y)
        out.push_back(offset - 1);
    return out;
}

// Deleted means either the FAT mark in the short name or the NTFS status, so one helper serves
// both kinds of volume. The cast matters where char is signed: 0xE5 would otherwise compare as a
// negative number. The result points into the list, so tests copy the record before they erase it.
const CFileRecord* Find(const CFileRecordList& list, const char* name, bool deleted)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        const CFileRecord* r = list.GetAt(i);
        if (r->GetName() && strcmp(r->GetName(), name) == 0 &&
            (deleted == ((BYTE)r->m_shortName[0] == 0xE5 || r->m_status == RECORD_STATUS_DELETED)))
            return r;
    }
    return nullptr;
}

// Builds a fresh FAT16 image for each test, opens it as drive E and lists its root folder. A copy
// of the image from before any erase is the baseline for the comparisons.
class EraseOnFat : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v fls >/dev/null && "
                    "command -v fsck.fat >/dev/null") != 0)
            GTEST_SKIP() << "mkfs.fat, mtools, sleuthkit or fsck.fat missing";
        // Fourteen one-entry names fill root entries 0 to 13, so the long
        // name's four entries (14 to 17) cross from sector to sector.
        std::string cmds = "cd '" + dir.Path() + "' && mkfs.fat -C -F 16 -s 1 f.img 8192 >/dev/null && echo x > F";
        // Names such as F01.TXT fit the short form in capitals, so each takes a single entry and
        // the count of used slots stays exact.
        for (int i = 1; i <= 14; ++i) {
            char name[16];
            snprintf(name, sizeof name, "F%02d.TXT", i);
            cmds += std::string(" && mcopy -i f.img F ::/") + name;
        }
        cmds += " && head -c 3000 /dev/urandom > L && mcopy -i f.img L ::/" + std::string(kLongName);
        // The live file is copied before the long name is deleted. The other way round it could
        // take the freed entries, and there would be no run left to erase.
        cmds += " && mcopy -i f.img F ::/keep-me-live.txt && mdel -i f.img ::/" + std::string(kLongName);
        ASSERT_EQ(RunTool(cmds), 0);
        image = dir.File("f.img");
        // The drive table must be in place before the document opens E:, because it ties that
        // letter to the image.
        drives = std::make_unique<ScopedDriveTable>(dir.File("drives.txt"), "drive E type=3 image=" + image);
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
        ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
        ASSERT_EQ(doc.m_volume->m_fsCode, FS_FAT);
        ASSERT_EQ(doc.FillFolderList(doc.m_volume->m_rootLocation, root), 1);
        // The baseline is taken once the image is complete, so a later difference comes from the
        // test and not from the setup.
        ASSERT_EQ(RunTool("cp '" + image + "' '" + dir.File("before.img") + "'"), 0);
        std::ifstream in(image, std::ios::binary);
        BYTE boot[512];
        in.read((char*)boot, sizeof boot);
        // The FAT16 root folder follows the reserved sectors and the FAT copies. With 4 reserved
        // sectors and 2 copies of 64 sectors it would start at (4 + 2 * 64) * 512 = 67584.
        rootStart = (GetLe16(boot + 14) + boot[16] * GetLe16(boot + 22)) * 512ull;
    }
    // Compares with the latest before.img, so a test that edits the image itself has to refresh
    // that copy first.
    bool Unchanged() { return ChangedBytes(dir.File("before.img"), image).empty(); }

    // Members are destroyed in reverse order. The document goes first, while the prompt, the drive
    // table, the folder with the image and the texts still exist; keep this order when adding
    // members.
    TextsRegistered texts;
    TempDir dir;
    std::string image;
    std::unique_ptr<ScopedDriveTable> drives;
    ScriptedPrompt prompt;
    ScriptedDialogs dialogs;
    CCorvessaDoc doc;
    CFileRecordList root;
    unsigned long long rootStart = 0;
};

// Goes through one erase twice, first answered with No and then with Yes. The result is then
// checked byte by byte, with outside tools, and through a new listing by the program.
TEST_F(EraseOnFat, ALongNameAcrossASectorBoundaryBecomesFourBlankEntries)
{
    const CFileRecord* listed = Find(root, kLongName, true);
    ASSERT_NE(listed, nullptr);
    // Offset 448 plus 128 bytes ends at 576, 64 bytes past the first sector. Entries 14 and 15 lie
    // in one sector, 16 and 17 in the next, hence the "(2)" expected in the question.
    EXPECT_EQ(listed->m_entryOffset, 14u * 32);
    EXPECT_EQ(listed->m_entrySpan, 128u);
    ASSERT_NE(CommandOutput("fls -d '" + image + "'").find(kLongName), std::string::npos);
    // A successful erase changes the status of the record it is given, so it works on a copy and
    // the listing stays as it was.
    CFileRecord record(*listed);

    // No at the confirmation writes nothing.
    prompt.Answer(IDNO);
    EXPECT_EQ(doc.m_engine.EraseDeletedEntry(&record), 0);
    EXPECT_EQ(doc.m_engine.GetEraseOutcome(), CRecoveryEngine::ERASE_CANCELLED);
    EXPECT_TRUE(Unchanged());
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_NE(prompt.Shown()[0].text.find(kLongName), std::string::npos) << "the question names the file";
    EXPECT_NE(prompt.Shown()[0].text.find("(2)"), std::string::npos) << "two sectors";
    EXPECT_EQ(record.m_status, RECORD_STATUS_NORMAL);

    // The refused attempt left the record's status alone, so the same record can be used again.
    prompt.Answer(IDYES);
    ASSERT_EQ(doc.m_engine.EraseDeletedEntry(&record), 1);
    EXPECT_EQ(record.m_status, RECORD_STATUS_WIPED);
    const std::vector<unsigned long long> changed = ChangedBytes(dir.File("before.img"), image);
    ASSERT_FALSE(changed.empty());
    // Whole sectors are written, but only the bytes of entries 14 to 17 may differ. A change in a
    // neighbouring entry of the same sectors would show up here.
    for (unsigned long long at : changed)
        EXPECT_TRUE(at >= rootStart + 14 * 32 && at < rootStart + 18 * 32) << at;
    const std::string after = ReadHostFile(image);
    // Spells out the blank entry in full, because the list of changed bytes does not say what they
    // became.
    for (int i = 14; i < 18; ++i) {
        std::string blank(32, '\0');
        blank[0] = (char)0xE5;
        blank[11] = 0x08;
        EXPECT_EQ(after.substr(rootStart + i * 32, 32), blank) << "entry " << i;
    }
    EXPECT_EQ(CommandOutput("fls -d '" + image + "'").find(kLongName), std::string::npos);
    // Starting at -1 makes the check fail if no exit status is stored.
    int status = -1;
    const std::string check = CommandOutput("fsck.fat -n '" + image + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_NE(CommandOutput("fls '" + image + "'").find("keep-me-live.txt"), std::string::npos);

    // The sectors the volume reads now are the new ones (the cache was emptied).
    CFileRecordList again;
    ASSERT_EQ(doc.FillFolderList(doc.m_volume->m_rootLocation, again), 1);
    EXPECT_EQ(Find(again, kLongName, true), nullptr);
}

// Tries three records that must be turned away: a live file, a record with the found status, and
// one whose entries changed after the listing. No answer is scripted, since no question may come
// up.
TEST_F(EraseOnFat, RefusesLiveFilesFoundRecordsAndSlotsOfAnotherFile)
{
    const CFileRecord* live = Find(root, "keep-me-live.txt", false);
    const CFileRecord* gone = Find(root, kLongName, true);
    ASSERT_NE(live, nullptr);
    ASSERT_NE(gone, nullptr);
    CFileRecord liveCopy(*live);
    EXPECT_EQ(doc.m_engine.EraseDeletedEntry(&liveCopy), 0);
    CFileRecord found(*gone);
    // Only the status differs from the erasable record, so the refusal must come from the status
    // and not from the entries on the disk.
    found.m_status = RECORD_STATUS_FOUND;
    EXPECT_EQ(doc.m_engine.EraseDeletedEntry(&found), 0);
    EXPECT_EQ(doc.m_engine.GetEraseOutcome(), CRecoveryEngine::ERASE_REFUSED);

    // Another deleted file in the slot: the short entry (still marked
    // deleted) now holds another size.
    {
        std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
        // Entry 17 is the short entry and its size field starts at byte 28. The bytes 10 27 00 00
        // are little-endian for 10000, while the listed file has 3000 bytes.
        f.seekp((std::streamoff)(rootStart + 17 * 32 + 28));
        const char size[4] = {0x10, 0x27, 0, 0};
        f.write(size, 4);
    }
    // The test has just changed the image itself, so the baseline is taken anew; otherwise the
    // last comparison would report this edit.
    RunTool("cp '" + image + "' '" + dir.File("before.img") + "'");
    // The four entries still carry the deleted mark and pass that check. It is the comparison of
    // the parsed size with the listed one that refuses them.
    CFileRecord stale(*gone);
    EXPECT_EQ(doc.m_engine.EraseDeletedEntry(&stale), 0);
    EXPECT_EQ(doc.m_engine.GetEraseOutcome(), CRecoveryEngine::ERASE_REFUSED);
    EXPECT_TRUE(prompt.Shown().empty()) << "nothing is asked, nothing written";
    EXPECT_TRUE(Unchanged());
    EXPECT_EQ(liveCopy.m_status, RECORD_STATUS_NORMAL);
}

// Covers a folder whose second cluster is reached only through its chain, which the root folder of
// the FAT16 image does not show.
TEST(EraseOnFat32, ADeletedFileInASubfolderIsErasedThroughTheFolderChain)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v fls >/dev/null && "
                "command -v fsck.fat >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat, mtools, sleuthkit or fsck.fat missing";
    TextsRegistered texts;
    TempDir dir;
    // Enough entries in the folder that the file's run lies in its second cluster.
    std::string cmds = "cd '" + dir.Path() + "' && mkfs.fat -C -F 32 -s 1 f.img 70000 >/dev/null && echo x > F && "
                       "mmd -i f.img ::/sub";
    // With "." and ".." the folder holds 22 entries before the long name, so the run starts at 22
    // * 32 = 704. One cluster is one 512-byte sector here, which puts all four entries into the
    // second.
    for (int i = 1; i <= 20; ++i)
        cmds += " && mcopy -i f.img F ::/sub/F" + std::to_string(i) + ".TXT";
    cmds += " && mcopy -i f.img F ::/sub/" + std::string(kLongName) + " && mdel -i f.img ::/sub/" + kLongName;
    ASSERT_EQ(RunTool(cmds), 0);
    const std::string image = dir.File("f.img");
    ScopedDriveTable drives(dir.File("drives.txt"), "drive E type=3 image=" + image);
    ScriptedPrompt prompt;
    ScriptedDialogs dialogs;
    CCorvessaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
    ASSERT_EQ(doc.m_volume->m_fsCode, FS_FAT32);
    // The tables are loaded before the folder is listed, since its second cluster is found through
    // the FAT.
    ASSERT_TRUE(doc.m_volume->LoadAllocationTables());
    CFileRecordList root, sub;
    ASSERT_EQ(doc.FillFolderList(doc.m_volume->m_rootLocation, root), 1);
    const CFileRecord* folder = Find(root, "sub", false);
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(doc.FillEntryFolderList(*folder, sub), 1);
    const CFileRecord* listed = Find(sub, kLongName, true);
    ASSERT_NE(listed, nullptr);
    ASSERT_GE(listed->m_entryOffset, 512u) << "past the folder's first cluster";
    ASSERT_EQ(RunTool("cp '" + image + "' '" + dir.File("before.img") + "'"), 0);
    CFileRecord record(*listed);
    prompt.Answer(IDYES);
    ASSERT_EQ(doc.m_engine.EraseDeletedEntry(&record), 1);
    const std::vector<unsigned long long> changed = ChangedBytes(dir.File("before.img"), image);
    ASSERT_FALSE(changed.empty());
    // The first and last byte of a 128-byte run are 127 apart. This bounds the size of the change,
    // while its place is checked through the fls output below.
    EXPECT_LE(changed.back() - changed.front(), 127u) << "inside the four entries";
    EXPECT_EQ(CommandOutput("fls -r -d '" + image + "'").find(kLongName), std::string::npos);
    int status = -1;
    const std::string check = CommandOutput("fsck.fat -n '" + image + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
}

// Works on a private copy of the shared NTFS image, so the erases do not reach the fixture. The
// copy is opened as drive E and its docs folder is listed for the tests.
class EraseOnNtfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string fixture = SharedFixturePath("ntfs-basic.img");
        if (fixture.empty())
            GTEST_SKIP() << "ntfs-basic.img missing";
        if (RunTool("command -v ntfsinfo >/dev/null && command -v ntfsfix >/dev/null && command -v icat >/dev/null") != 0)
            GTEST_SKIP() << "ntfs-3g or sleuthkit missing";
        image = dir.File("n.img");
        // A copy of a read-only fixture would be read-only too, so the write permission is added.
        ASSERT_EQ(RunTool("cp '" + fixture + "' '" + image + "' && chmod u+w '" + image + "'"), 0);
        drives = std::make_unique<ScopedDriveTable>(dir.File("drives.txt"), "drive E type=3 image=" + image);
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
        ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
        ASSERT_EQ(doc.m_volume->m_fsCode, FS_NTFS);
        CFileRecordList root;
        ASSERT_EQ(doc.FillFolderList(doc.m_volume->m_rootLocation, root), 1);
        const CFileRecord* folder = Find(root, "docs", false);
        ASSERT_NE(folder, nullptr);
        ASSERT_EQ(doc.FillEntryFolderList(*folder, docs), 1);
    }
    // A deleted record as the deleted-file scan reads it from the MFT.
    CFileRecord Scanned(ULONGLONG number)
    {
        CNtfsInode inode;
        CFileRecord record;
        // An ASSERT cannot be used in a function that returns a value, so a failed read is
        // reported here and the test goes on with whatever the record holds.
        EXPECT_TRUE(FillRecordFromMft(inode, doc.m_volume, number, record));
        return record;
    }
    std::string Snapshot() { return ReadHostFile(image); }

    TextsRegistered texts;
    TempDir dir;
    std::string image;
    std::unique_ptr<ScopedDriveTable> drives;
    ScriptedPrompt prompt;
    ScriptedDialogs dialogs;
    CCorvessaDoc doc;
    CFileRecordList docs;
};

// Erases one deleted record and then looks at it from three sides: the outside NTFS tools, the
// program's own listing commands, and a direct read of the record.
TEST_F(EraseOnNtfs, ADeletedRecordBecomesAValidEmptyRecord)
{
    CFileRecord record = Scanned(71);
    ASSERT_STREQ(record.GetName(), "gone-small.txt");
    ASSERT_EQ(record.m_status, RECORD_STATUS_DELETED);
    // The size printed by wc must contain a digit other than 0, which means that the file had
    // content before the erase. This gives the "0" expected later its meaning.
    ASSERT_NE(CommandOutput("icat '" + image + "' 71 | wc -c").find_first_not_of("0\n "), std::string::npos);
    prompt.Answer(IDYES);
    ASSERT_EQ(doc.m_engine.EraseDeletedEntry(&record), 1);
    EXPECT_EQ(record.m_status, RECORD_STATUS_WIPED);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_NE(prompt.Shown()[0].text.find("gone-small.txt"), std::string::npos);

    // istat shows the record: not in use, sequence kept, no attribute left.
    int status = -1;
    const std::string record71 = CommandOutput("istat '" + image + "' 71 2>&1", &status);
    EXPECT_EQ(status, 0) << record71;
    // The sequence number must survive the erase: the emptied record is still record 71 with its
    // old count, not a new one.
    EXPECT_NE(record71.find("Entry: 71        Sequence: 2"), std::string::npos) << record71;
    EXPECT_NE(record71.find("Not Allocated"), std::string::npos) << record71;
    for (const char* gone : {"$FILE_NAME", "$STANDARD_INFORMATION", "$DATA", "gone-small"})
        EXPECT_EQ(record71.find(gone), std::string::npos) << gone << "\n" << record71;
    // ntfsinfo reads the volume and its MFT; it loads no record that is not in use.
    const std::string volume = CommandOutput("ntfsinfo -m '" + image + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << volume;
    // Record 70 is the neighbour just before the erased one; reading its name shows that the write
    // did not spill over.
    EXPECT_NE(CommandOutput("ntfsinfo -i 70 '" + image + "' 2>&1").find("keep.txt"), std::string::npos);
    const std::string fix = CommandOutput("ntfsfix -n '" + image + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << fix;
    // Leaving out the first letter matches the word with a capital or a small c.
    EXPECT_EQ(fix.find("orrupt"), std::string::npos) << fix;
    const std::string fls = CommandOutput("fls -r -d '" + image + "'");
    EXPECT_EQ(fls.find("gone-small.txt"), std::string::npos) << fls;
    EXPECT_NE(fls.find("gone-large.bin"), std::string::npos) << "the other deleted files stay";
    EXPECT_EQ(CommandOutput("icat '" + image + "' 71 2>/dev/null | wc -c"), "0\n");

    // This program's listings and MFT scans: no record without a name.
    for (const std::string& command : {kFsprobe + " ls -r -d '" + image + "'", kFsprobe + " examine '" + image + "'"}) {
        const std::string out = CommandOutput(command + " 2>&1", &status);
        EXPECT_EQ(status, 0) << command;
        EXPECT_EQ(out.find("gone-small.txt"), std::string::npos) << out;
        // Two tabs in a row would be an empty field, the trace of a record listed without a name.
        // A blank line is refused for the same reason.
        std::stringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(line.find("\t\t"), std::string::npos) << command << ": " << line;
            EXPECT_NE(line.find_first_not_of(" \t"), std::string::npos);
        }
    }
    // Read again as the scan reads it: no file at all.
    CNtfsInode inode;
    CFileRecord again;
    // The return value is left aside because only the content counts: the record must have no kind
    // and no name.
    FillRecordFromMft(inode, doc.m_volume, 71, again);
    EXPECT_EQ(again.m_kind, 0);
    EXPECT_TRUE(!again.GetName() || !*again.GetName());
}

// The live file is refused by its status alone. The second record still says deleted in memory,
// while its copy on the disk is changed to be in use.
TEST_F(EraseOnNtfs, ARecordInUseAgainOrLiveIsRefused)
{
    const CFileRecord* live = Find(docs, "keep.txt", false);
    const CFileRecord scanned = Scanned(72);
    const CFileRecord* gone = &scanned;
    ASSERT_STREQ(gone->GetName(), "gone-large.bin");
    ASSERT_NE(live, nullptr);
    const std::string before = Snapshot();
    CFileRecord liveCopy(*live);
    EXPECT_EQ(doc.m_engine.EraseDeletedEntry(&liveCopy), 0);
    // The record is taken into use again: its in-use flag set on the disk.
    const ULONGLONG at = gone->m_location * doc.m_volume->m_sectorSize +
                         (doc.m_volume->m_sectorSize > doc.m_volume->m_ntfsRecordBytes
                              ? (gone->m_recordNumber * doc.m_volume->m_ntfsRecordBytes) % doc.m_volume->m_sectorSize
                              : 0) +
                         doc.m_volume->GetPartitionStart() * doc.m_volume->m_sectorSize;
    std::string reused = before;
    // Every MFT record in use by this test starts with "FILE", so this confirms the computed
    // offset before a byte is changed there.
    ASSERT_EQ(reused.substr(at, 4), "FILE");
    // Bit 0 of the flags at offset 22 means in use, the same bit that EraseMftRecord tests. The
    // byte is not at the end of a 512-byte stride, so the update sequence still matches.
    reused[at + 22] = (char)(reused[at + 22] | 1);
    ASSERT_TRUE(WriteHostFile(image, reused));
    doc.m_volume->InvalidateSectorCache();
    // The status, number and sector still fit, so the early checks let the record through. The
    // refusal comes from the flag read from the disk.
    CFileRecord stale(*gone);
    EXPECT_EQ(doc.m_engine.EraseDeletedEntry(&stale), 0);
    EXPECT_EQ(doc.m_engine.GetEraseOutcome(), CRecoveryEngine::ERASE_REFUSED);
    EXPECT_TRUE(prompt.Shown().empty());
    // The whole image is compared with the edited version, so a stray write in any place would be
    // noticed.
    EXPECT_EQ(Snapshot(), reused) << "nothing written";
}

} // namespace
