// The document's merged NTFS folder listings on the shared NTFS fixture: the
// live entries the engine lists, plus the deleted records and the found MFT
// records whose parent is the folder, against what fls lists under it.
#include "engine/CorvessaDoc.h"

#include "core/DiskVolume.h"
#include "engine/NtfsFolderReader.h"
#include "engine/NtfsInode.h"
#include "engine/NtfsTestSupport.h"
#include "engine/ScriptedDialogsForTest.h"
#include "testsupport/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace ntfstest;

namespace {
// Brings the engine's CP932 names into the encoding of the fls listing so that the two can be
// compared. Null becomes an empty string.
std::string Cp932ToUtf8(const char* text)
{
    std::string in(text ? text : "");
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == (iconv_t)-1)
        return in;
    // One input byte yields at most three UTF-8 bytes, as with half-width katakana, so this always
    // has room. A name of 5 bytes gets a buffer of 19.
    std::string out(in.size() * 3 + 4, '\0');
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // Marks a name that is not valid CP932, so it fails the comparison visibly instead of matching
    // by chance.
    if (r == (size_t)-1)
        return "<bad:" + in + ">";
    // Cuts off the part iconv did not use: for "abc" the buffer has 13 bytes, 10 remain, and 3 are
    // kept.
    out.resize(out.size() - dstLeft);
    return out;
}

// A folder of the fixture as fls lists it: its record and the names under it.
struct FlsFolder {
    // The default serves the root, whose entry is made without a line of its own in the listing.
    ULONGLONG record = NTFS_ROOT_RECORD;
    bool deleted = false;
    std::set<std::string> live, all;
    bool liveSubfolder = false, deletedSubfolder = false, anySubfolder = false;
};

// The fixture's folders by path ("" is the root), without metadata names,
// $OrphanFiles and streams; found holds every deleted file and folder as a
// lost-record scan would find it (record, parent, folder flag).
std::map<std::string, FlsFolder> FlsFolders(const std::vector<FlsLine>& lines, std::vector<FoundMftEntry>& found)
{
    std::map<std::string, FlsFolder> folders;
    // Creates the root entry, so names without a slash find their folder.
    folders[""];
    // A first pass registers every folder, because the second needs the complete map to tell files
    // from folders and to know each parent's record number. Type 144 is the NTFS index root
    // attribute, which directories carry.
    for (const FlsLine& l : lines)
        if (l.type == 144 && l.path[0] != '$') {
            folders[l.path].record = l.record;
            folders[l.path].deleted = l.deleted;
        }
    for (const FlsLine& l : lines) {
        if (l.path[0] == '$')
            continue;
        // Splits the path at its last slash: "docs/a.txt" gives "docs" and "a.txt", while a name
        // without a slash belongs to the root "".
        size_t slash = l.path.rfind('/');
        std::string dir = slash == std::string::npos ? "" : l.path.substr(0, slash);
        std::string name = l.path.substr(slash == std::string::npos ? 0 : slash + 1);
        // A colon marks a named stream. The count test also keeps the folders[dir] below from
        // creating a folder the first pass did not register.
        if (name.find(':') != std::string::npos || !folders.count(dir))
            continue;
        FlsFolder& f = folders[dir];
        bool isFolder = folders.count(l.path) != 0;
        f.all.insert(name);
        f.anySubfolder |= isFolder;
        if (!l.deleted) {
            f.live.insert(name);
            f.liveSubfolder |= isFolder;
        } else {
            f.deletedSubfolder |= isFolder;
            found.push_back({isFolder ? 1u : 0u, (DWORD)l.record, (DWORD)f.record});
        }
    }
    return folders;
}

// Keeps repeated names, so a record listed twice shows up in the size.
std::multiset<std::string> Names(CFileRecordList& list)
{
    std::multiset<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.insert(Cp932ToUtf8(list.GetAt(i)->GetName()));
    return out;
}

// Drops the repeats, for comparing which names occur apart from how often.
std::set<std::string> Distinct(const std::multiset<std::string>& names)
{
    return std::set<std::string>(names.begin(), names.end());
}

// Opens the fixture image through the document and reads the matching fls listing as the expected
// result. The tests start with no found records set in the document; each adds what it needs.
class DocNtfsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        image = SharedFixturePath("ntfs-basic.img");
        // GTEST_SKIP returns from SetUp, so without the fixtures nothing below runs, and neither
        // does the test body.
        if (image.empty())
            GTEST_SKIP() << "no shared fixtures";
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.txt"), "drive X type=3 folder=" + FixtureDir());
        ASSERT_TRUE(doc.OnNewDocument());
        // The label search finds the volume at the image's start; the
        // whole-drive answer opens it with its file system.
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\ntfs-basic.img");
        CPartitionEntry volume;
        volume.m_startSector = 0;
        // 48 MiB in 512-byte sectors: 48 * 2048 = 98,304.
        volume.m_sectorCount = 48 * 2048;
        volume.m_fsCode = FS_NTFS;
        // The answers must be queued before the source is opened, in the order the dialogs appear:
        // first the label search, then the partition choice.
        ScriptedDialogs dialogs;
        dialogs.Expect({IDD_UNIX_LABEL_SCAN, IDOK, 0, -1, {volume}});
        dialogs.Expect({IDD_PARTITION_CHOICE, IDOK, 0, 0});
        ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
        ASSERT_TRUE(dialogs.Done());
        ASSERT_EQ(doc.m_volume->m_fsCode, FS_NTFS);
        folders = FlsFolders(ReadFls(SharedFixturePath("ntfs-basic.fls.txt")), found);
        // Minimum counts for the parsed listing, so that the loops over folders and found records
        // cannot pass by having nothing to check.
        ASSERT_GE(folders.size(), 7u);
        ASSERT_GE(found.size(), 10u);
    }

    TempDir dir;
    std::string image;
    std::unique_ptr<ScopedDriveTable> table;
    ScriptedPrompt prompt;
    CCorvessaDoc doc;
    std::map<std::string, FlsFolder> folders;
    std::vector<FoundMftEntry> found;
};
}

TEST_F(DocNtfsTest, LiveFoldersListAsFlsWithNothingFound)
{
    for (const auto& [path, f] : folders) {
        if (f.deleted)
            continue;
        SCOPED_TRACE("folder '" + path + "'");
        CFileRecordList list;
        // An empty folder answers 0, although its listing did not fail.
        ASSERT_EQ(doc.FillFolderList(f.record, list), f.live.empty() ? 0 : 1);
        std::multiset<std::string> names = Names(list);
        EXPECT_EQ(Distinct(names), f.live);
        // The sets above would hide a repeated name; comparing the full count with the distinct
        // one reveals it.
        EXPECT_EQ(names.size(), f.live.size()) << "no name twice";
        EXPECT_EQ(doc.HasSubfolder(f.record), f.liveSubfolder ? 1 : 0);
    }
}

TEST_F(DocNtfsTest, FoundRecordsMergeIntoTheirFolders)
{
    // The deleted folders as a scan puts them in m_deletedFolders, the
    // deleted files through the found-MFT table. The table also repeats a
    // deleted folder (already listed through m_deletedFolders) and a live
    // file (listed by the engine), and names reserved records and one past
    // the MFT that hold no file: none of these may be listed again.
    CNtfsInode inode;
    std::vector<FoundMftEntry> table;
    for (const FoundMftEntry& e : found) {
        // Found files reach the document through the table alone, while found folders go on to be
        // added to m_deletedFolders as well.
        if (!e.isFolder) {
            table.push_back(e);
            continue;
        }
        CFileRecord record;
        // Builds the folder record from the MFT itself; the two checks after it confirm that this
        // agrees with what fls said about state and parent.
        ASSERT_TRUE(FillRecordFromMft(inode, doc.m_volume, e.recordNumber, record));
        ASSERT_EQ(record.m_status, RECORD_STATUS_DELETED);
        ASSERT_EQ(record.m_parentRecordNumber, e.parentRecordNumber);
        ASSERT_TRUE(doc.m_deletedFolders.Add(record));
        table.push_back(e);
    }
    const FlsFolder& docs = folders.at("docs");
    CFileRecordList docsLive;
    ASSERT_EQ(doc.FillFolderList(docs.record, docsLive), 1);
    ASSERT_GT(docsLive.GetCount(), 0);
    // A live file that the engine lists anyway, entered as if a scan had found it. If it were
    // merged blindly, docs would show its name twice.
    table.push_back({0, (DWORD)docsLive.GetAt(0)->m_recordNumber, (DWORD)docs.record});
    for (DWORD reserved = 16; reserved < 24; ++reserved)
        table.push_back({0, reserved, NTFS_ROOT_RECORD});
    // A folder entry with a record number far beyond the MFT. It cannot be listed, but it still
    // counts in the found-folder lookup for the root checked below.
    table.push_back({1, 0x7FFFFFF0u, NTFS_ROOT_RECORD});
    // A wiped record of the docs folder is never listed.
    CFileRecord wiped;
    wiped.SetName("wiped.txt");
    wiped.m_parentRecordNumber = docs.record;
    // Parent and name are valid, so the status is the only thing that keeps this record out of the
    // listing.
    wiped.m_status = RECORD_STATUS_WIPED;
    ASSERT_TRUE(doc.m_deletedFiles.Add(wiped));
    doc.SetFoundMftEntries(table, 1000);

    // Deleted folders are visited too; their listings consist of the records found for them.
    for (const auto& [path, f] : folders) {
        SCOPED_TRACE("folder '" + path + "'");
        CFileRecordList list;
        EXPECT_EQ(doc.FillFolderList(f.record, list), f.all.empty() ? 0 : 1);
        std::multiset<std::string> names = Names(list);
        EXPECT_EQ(Distinct(names), f.all);
        // Only live folders are held to having no repeated name.
        if (!f.deleted) {
            EXPECT_EQ(names.size(), f.all.size()) << "no name twice";
        }
        // This answer covers live and found subfolders together, while the next check concerns the
        // found ones alone. A folder with only live subfolders gives 1 here and 0 there.
        EXPECT_EQ(doc.HasSubfolder(f.record), f.anySubfolder ? 1 : 0);
        bool foundFolder = f.deletedSubfolder || f.record == NTFS_ROOT_RECORD; // the entry past the MFT
        EXPECT_EQ(doc.HasFoundNtfsSubfolder((DWORD)f.record), foundFolder ? 1 : 0) << "found folders only";
        // Deleted records keep their state.
        for (int i = 0; i < list.GetCount(); ++i)
            if (!f.live.count(Cp932ToUtf8(list.GetAt(i)->GetName()))) {
                // Checked only for names that have no live entry in the folder, since a deleted
                // file may share its name with a live one.
                EXPECT_EQ(list.GetAt(i)->m_status, RECORD_STATUS_DELETED) << list.GetAt(i)->GetName();
            }
    }

    // The record forms give the same listing.
    CFileRecord* docsRecord = doc.FindFolderRecordByPath("X:\\docs");
    ASSERT_TRUE(docsRecord);
    EXPECT_EQ(docsRecord->m_recordNumber, docs.record);
    CFileRecordList byRecord;
    ASSERT_EQ(doc.FillEntryFolderList(*docsRecord, byRecord), 1);
    EXPECT_EQ(Distinct(Names(byRecord)), docs.all);
    // GetEntryFolderList and GetFolderList return new lists that the caller must delete, whereas
    // FillEntryFolderList fills the caller's own.
    std::unique_ptr<CFileRecordList> fresh(doc.GetEntryFolderList(*docsRecord));
    ASSERT_TRUE(fresh);
    // Compared as multisets, so the number of times a name occurs must agree as well.
    EXPECT_EQ(Names(*fresh), Names(byRecord));
    std::unique_ptr<CFileRecordList> byKey(doc.GetFolderList(docs.record));
    ASSERT_TRUE(byKey);
    EXPECT_EQ(Names(*byKey), Names(byRecord));
}

TEST_F(DocNtfsTest, FoundMftChildrenLookup)
{
    doc.SetFoundMftEntries(found, 1000);
    ASSERT_EQ(doc.GetFoundMftCount(), (int)found.size());
    // Rebuilds the expected groups from the input, independently of the order in which the
    // document keeps its table.
    std::map<DWORD, std::multiset<DWORD>> byParent;
    for (const FoundMftEntry& e : found)
        byParent[e.parentRecordNumber].insert(e.recordNumber);
    for (const auto& [parent, records] : byParent) {
        SCOPED_TRACE(parent);
        const FoundMftEntry* first = doc.FindFoundMftChildren(parent);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->parentRecordNumber, parent);
        // The first of its parent: the entry before it has another parent.
        const FoundMftEntry* table = doc.FindFoundMftChildren(byParent.rbegin()->first);
        // The children of the highest parent number are used as the start of the table, which
        // relies on the document keeping its entries sorted by parent from high to low.
        ASSERT_TRUE(table);
        // The very first entry has nothing before it, so first[-1] may be read only when first is
        // not the table start.
        if (first != table) {
            EXPECT_NE(first[-1].parentRecordNumber, parent);
        }
        std::multiset<DWORD> seen;
        // The children of one parent lie side by side, so the walk stops at the first other
        // parent. The end of the table has to be tested before the entry is read.
        for (const FoundMftEntry* e = first; e < table + found.size() && e->parentRecordNumber == parent; ++e)
            seen.insert(e->recordNumber);
        EXPECT_EQ(seen, records);
    }
    EXPECT_EQ(doc.FindFoundMftChildren(4), nullptr);
    EXPECT_EQ(doc.FindFoundMftChildren(0xFFFFFFFFu), nullptr);
    doc.SetFoundMftEntries({}, 0);
    // Setting an empty table replaces the old one, so even the root, which had found children
    // before, gives null.
    EXPECT_EQ(doc.FindFoundMftChildren(NTFS_ROOT_RECORD), nullptr);
}

namespace {
const char* const kMetadata[] = {"$MFT",   "$MFTMirr", "$LogFile", "$Volume", "$AttrDef", "$I30",
                                 "$Bitmap", "$Boot",    "$BadClus", "$Quota",  "$UpCase"};

// Compares whole names with exact case, so "$Boot.txt" is not taken for metadata.
bool IsMetadataName(const std::string& name)
{
    for (const char* m : kMetadata)
        if (name == m)
            return true;
    return false;
}

// "docs/a.txt" gives "a.txt"; a path without a slash comes back unchanged.
std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The record's content through the entry reader.
std::string ReadThroughReader(CDiskVolume* volume, const CFileRecord& record)
{
    CEntryReader reader(volume);
    // The marker text cannot match the bytes of an ordinary file, so a failed open shows up as a
    // difference in content.
    if (!reader.Open(&record, 0, TRUE))
        return "<no open>";
    std::string out;
    char buffer[65536];
    ULONGLONG n;
    // Stops at the recorded size or at the first read that returns nothing, so a record whose data
    // ends early gives a short string and does not loop forever.
    while (out.size() < record.m_size && (n = reader.Read(buffer, sizeof buffer)) > 0)
        out.append(buffer, (size_t)n);
    reader.Close();
    return out;
}
}

// Examines each MFT record by its place on the disk, as a scan would, and compares the names,
// fields and bytes found with the output of fls and icat.
TEST_F(DocNtfsTest, EveryMftRecordWithDataIsFoundWithItsNameAndBytes)
{
    // What fls names each record with unnamed data by (system files at the
    // root left out).
    std::map<ULONGLONG, std::string> expected;
    for (const FlsLine& l : ReadFls(SharedFixturePath("ntfs-basic.fls.txt"))) {
        // Type 128 is the NTFS data attribute. Paths with a colon are named streams and are left
        // out, so each record counts by its unnamed data.
        if (l.type != 128 || l.path.find(':') != std::string::npos)
            continue;
        std::string name = BaseName(l.path);
        // Metadata names are dropped only at the root; a file of the same name inside a folder
        // would still be expected.
        if (l.path.find('/') == std::string::npos && IsMetadataName(name))
            continue;
        expected[l.record] = name;
    }
    ASSERT_GE(expected.size(), 8u);
    CDiskVolume* v = doc.m_volume;
    ULONGLONG records = v->GetMftRecordCount();
    ASSERT_GT(records, 30u);
    std::map<ULONGLONG, std::string> got;
    std::map<ULONGLONG, CFileRecord> found;
    for (ULONGLONG n = 0; n < records; ++n) {
        LONGLONG sector = v->GetMftRecordLocation(n);
        ASSERT_GT(sector, 0);
        // A new find is appended, so the count taken before the call is also the index of the
        // record it adds.
        int before = doc.m_foundMftFiles.GetCount();
        // The sector is passed as low and high halves. The answer is 1 for every record, whether
        // or not it yields a file; only the growth of the list tells that.
        EXPECT_EQ(doc.ExamineCluster((DWORD)sector, (DWORD)((ULONGLONG)sector >> 32)), 1) << n;
        if (doc.m_foundMftFiles.GetCount() > before) {
            const CFileRecord& r = *doc.m_foundMftFiles.GetAt(before);
            got[n] = Cp932ToUtf8(r.GetName());
            found[n] = r;
        }
    }
    // Comparing whole maps catches missed records, extra ones and wrong names in a single check.
    EXPECT_EQ(got, expected);
    EXPECT_EQ(doc.m_lostItems.GetCount(), doc.m_foundMftFiles.GetCount());
    for (const auto& [n, r] : found) {
        SCOPED_TRACE(got[n]);
        EXPECT_EQ(r.m_kind, RECORD_KIND_FILE);
        // Files still in use are reported as deleted as well, because the result describes what a
        // scan found and not the state in the folder.
        EXPECT_EQ(r.m_status, RECORD_STATUS_DELETED);
        EXPECT_EQ(r.m_attributes, 0u);
        EXPECT_EQ(r.m_location, (ULONGLONG)v->GetMftRecordLocation(n));
        EXPECT_EQ(r.m_parentRecordNumber, RECORD_NO_NUMBER);
        EXPECT_EQ(r.m_parentLocation, RECORD_NO_PARENT);
        // The record number field holds the parent's number; the reader
        // still reads the record's own data.
        std::string bytes = Output("icat '" + image + "' " + std::to_string(n));
        EXPECT_EQ(r.m_size, bytes.size());
        EXPECT_EQ(ReadThroughReader(v, r), bytes);
    }
}

// The fill of places only agrees with the whole fill on every record: the
// same answer, kind, size, numbers, places and status; the records no longer
// in use whole; those in use without name and times.
TEST_F(DocNtfsTest, PlacesFillAgreesWithTheWholeFillOnEveryRecord)
{
    CDiskVolume* v = doc.m_volume;
    const ULONGLONG records = v->GetMftRecordCount();
    ASSERT_GT(records, 30u);
    // Each fill has its own inode, so data loaded by one cannot make the other look right.
    CNtfsInode wholeInode, placesInode;
    int inUse = 0, notInUse = 0;
    // Runs two records past the end of the MFT, where both fills must give the same answer too.
    for (ULONGLONG n = 0; n < records + 2; ++n) {
        SCOPED_TRACE(n);
        CFileRecord whole, places;
        // The name must be overwritten or cleared by the fill. Without it, a fill that forgot the
        // name would look the same as one that emptied it.
        places.SetName("left over");
        ASSERT_EQ(FillRecordFromMft(placesInode, v, n, places, NtfsFill::PlacesWhenInUse),
                  FillRecordFromMft(wholeInode, v, n, whole));
        EXPECT_EQ(places.m_kind, whole.m_kind);
        EXPECT_EQ(places.m_attributes, whole.m_attributes);
        EXPECT_EQ(places.m_size, whole.m_size);
        EXPECT_EQ(places.m_recordNumber, whole.m_recordNumber);
        EXPECT_EQ(places.m_parentRecordNumber, whole.m_parentRecordNumber);
        EXPECT_EQ(places.m_location, whole.m_location);
        EXPECT_EQ(places.m_parentLocation, whole.m_parentLocation);
        EXPECT_EQ(places.m_dataStart, whole.m_dataStart);
        EXPECT_EQ(places.m_status, whole.m_status);
        // Only a record that was recognised and is in use loses its name and times in the places
        // fill. For the others, the results must be the same as in the whole fill.
        const bool listedInUse = whole.m_kind != 0 && whole.m_status == RECORD_STATUS_NORMAL;
        ASSERT_NE(places.GetName(), nullptr);
        EXPECT_STREQ(places.GetName(), listedInUse ? "" : whole.GetName());
        const FILETIME none{0, 0};
        const FILETIME& expected = listedInUse ? none : whole.m_modified;
        EXPECT_EQ(places.m_modified.dwLowDateTime, expected.dwLowDateTime);
        EXPECT_EQ(places.m_modified.dwHighDateTime, expected.dwHighDateTime);
        if (whole.m_kind != 0)
            ++(listedInUse ? inUse : notInUse);
    }
    // Makes sure that both branches were really exercised by the fixture.
    EXPECT_GT(inUse, 10);
    EXPECT_GT(notInUse, 5);
}

// Examines record 6 in two images that differ only in the parent number stored in its name
// attribute, so any difference in the result comes from that number.
TEST(DocNtfsExamine, SystemNameIsSkippedOnlyBelowRecordSixteen)
{
    std::string original = SharedFixturePath("ntfs-basic.img");
    if (original.empty())
        GTEST_SKIP() << "no shared fixtures";
    TempDir dir;
    // A copy whose $Bitmap record names parent 40 instead of the root.
    std::string patch = "import struct\n"
                        "f=open('" + dir.File("patched.img") + "','r+b')\n"
                        "b=f.read(512)\n"
                        "mft=struct.unpack('<Q',b[48:56])[0]*struct.unpack('<H',b[11:13])[0]*b[13]\n"
                        "off=mft+6*1024\n"
                        "f.seek(off)\n"
                        "r=bytearray(f.read(1024))\n"
                        "a=struct.unpack('<H',r[20:22])[0]\n"
                        "while struct.unpack('<I',r[a:a+4])[0]!=0x30:\n"
                        "    a+=struct.unpack('<I',r[a+4:a+8])[0]\n"
                        "v=a+struct.unpack('<H',r[a+20:a+22])[0]\n"
                        "assert struct.unpack('<I',r[v:v+4])[0]==5\n"
                        "r[v:v+4]=struct.pack('<I',40)\n"
                        "f.seek(off)\n"
                        "f.write(r)\n";
    // The script finds the MFT from the boot sector as cluster number * bytes per sector * sectors
    // per cluster, and record 6 lies 6 * 1024 = 6,144 bytes further on. It walks the attributes to
    // type 0x30, the file name, whose value starts with the parent reference. The assert makes
    // sure that this was 5, the root, before 40 is written.
    ASSERT_TRUE(WriteHostFile(dir.File("patch.py"), patch));
    ASSERT_EQ(RunTool("cp '" + original + "' '" + dir.File("patched.img") + "' && python3 '" +
                      dir.File("patch.py") + "'"),
              0);
    ScopedDriveTable table(dir.File("drives.txt"),
                           "drive X type=3 folder=" + FixtureDir() + "\ndrive Y type=3 folder=" + dir.Path());
    ScriptedPrompt prompt;
    for (const char* source : {"X:\\ntfs-basic.img", "Y:\\patched.img"}) {
        SCOPED_TRACE(source);
        // Each image gets a new document, so a file found in one cannot count for the other.
        CCorvessaDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, source);
        CPartitionEntry volume;
        volume.m_startSector = 0;
        volume.m_sectorCount = 48 * 2048;
        volume.m_fsCode = FS_NTFS;
        ScriptedDialogs dialogs;
        dialogs.Expect({IDD_UNIX_LABEL_SCAN, IDOK, 0, -1, {volume}});
        dialogs.Expect({IDD_PARTITION_CHOICE, IDOK, 0, 0});
        ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
        LONGLONG sector = doc.m_volume->GetMftRecordLocation(6);
        ASSERT_GT(sector, 0);
        EXPECT_EQ(doc.ExamineMftRecord((DWORD)sector, 0), 1);
        bool patched = std::string(source).find("patched") != std::string::npos;
        // With the root as parent the record is skipped as a system file. With parent 40 the same
        // record and name are reported as a find.
        ASSERT_EQ(doc.m_foundMftFiles.GetCount(), patched ? 1 : 0);
        if (patched) {
            const CFileRecord& r = *doc.m_foundMftFiles.GetAt(0);
            EXPECT_STREQ(r.GetName(), "$Bitmap");
            // The number in the result is the patched parent, not the record's own number 6.
            EXPECT_EQ(r.m_recordNumber, 40u);
            // Its data lies in clusters of its own, not in the record.
            EXPECT_NE(r.m_dataStart, r.m_location);
        }
    }
}
