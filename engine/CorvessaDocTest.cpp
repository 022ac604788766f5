// The document: construction without a UI, what clearing the results keeps,
// current-list ownership, the name filter, record texts and temporary names.
#include "engine/CorvessaDoc.h"
#include "engine/ScriptedDialogsForTest.h"

#include "core/DiskVolume.h"
#include "platform/win32/Files.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/stat.h>

namespace {
// The texts these tests read, as the program's string table has them.
const StringTableEntry kTexts[] = {
    {IDS_TYPE_FOLDER, "\x83\x74\x83\x40\x83\x43\x83\x8b \x83\x74\x83\x48\x83\x8b\x83\x5f"},
    {IDS_STATE_LOST_FILE, "lost file"},
    {51805, "TIFF"},
    {51806, "JPEG"},
    {51807, "RAW"},
};

struct TextsRegistered {
    TextsRegistered() { RegisterStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]); }
    ~TextsRegistered() { UnregisterStringTable(kTexts); }
};

CFileRecord Named(const char* name, LONG status = RECORD_STATUS_NORMAL, BYTE attributes = RECORD_ATTR_ARCHIVE)
{
    CFileRecord r;
    r.SetName(name);
    r.m_status = status;
    r.m_attributes = attributes;
    return r;
}

// A collection that counts how often it was emptied.
class CountingDbObjects : public IDbObjectCollections {
public:
    int removed[2] = {0, 0};
    void RemoveAll(DbObjectCollection which) override { ++removed[which]; }
    int GetCount(DbObjectCollection) const override { return 0; }
    bool GetSectorCount(DbObjectCollection, int, ULONGLONG&) const override { return false; }
};
}

TEST(CorvessaDoc, ConstructionSetsDefaultsAndTheDocumentPointer)
{
    {
        CCorvessaDoc doc;
        EXPECT_EQ(GetDocument(), &doc);
        EXPECT_EQ(doc.m_recoveryKind, 1u);
        EXPECT_EQ(doc.m_fatCopyMode, 1);
        EXPECT_EQ(doc.m_continueToClusterScan, 1u);
        EXPECT_EQ(doc.m_foundFileSize, 0x100000u);
        EXPECT_EQ(doc.m_lostNameOption, 1u);
        EXPECT_EQ(doc.m_addFilesFromClusters, 1u);
        EXPECT_EQ(doc.m_deletedMarkChar, '#');
        EXPECT_STREQ(doc.m_dbLineBreak, "\r\n");
        EXPECT_STREQ(doc.m_dbQuote, "\"");
        EXPECT_STREQ(doc.m_dbCsvSeparator, ",");
        EXPECT_STREQ(doc.m_dbUnloadSeparator, "|");
        EXPECT_STREQ(doc.m_dbRecordTerminator, "");
        EXPECT_EQ(doc.m_dbByteOrder + doc.m_dbScanByteOrder + doc.m_dbSybaseVersion, 0u);
        EXPECT_EQ(doc.m_engine.m_skipAllDefault, 1);
        EXPECT_EQ(doc.m_volume, nullptr) << "the engine is not initialised by the constructor";
        EXPECT_EQ(doc.m_engine.GetVolume(), nullptr);
        EXPECT_EQ(doc.m_currentList, nullptr);
        EXPECT_EQ(doc.GetFileTypeCount(), 0);
        EXPECT_FALSE(doc.IsSourceSet());
        ASSERT_TRUE(doc.OnNewDocument());
        EXPECT_NE(doc.m_engine.GetVolume(), nullptr);
    }
    EXPECT_EQ(GetDocument(), nullptr);
}

TEST(CorvessaDoc, ClearResultsDropsTheRunAndKeepsTheRest)
{
    CountingDbObjects objects;
    SetDbObjectCollections(&objects);
    CCorvessaDoc doc;
    CFileRecord r = Named("a.txt");
    CFileRecordList* dropped[] = {&doc.m_foundFolders, &doc.m_rootEntries, &doc.m_deletedFolders, &doc.m_deletedFiles,
                                  &doc.m_lostItems, &doc.m_fileTypeFolders, &doc.m_spareList, &doc.m_foundMftFiles,
                                  &doc.m_dbNormalObjects, &doc.m_dbDeletedObjects, &doc.m_indexDatFiles,
                                  &doc.m_deletedIndexDatFiles, &doc.m_oe4Stores, &doc.m_dbxStores,
                                  &doc.m_netscapeStores, &doc.m_eudoraStores, &doc.m_bmfStores, &doc.m_alMailFolders,
                                  &doc.m_alMailStores, &doc.m_alMailBoxMessages, &doc.m_alMailBoxFolders,
                                  &doc.m_pstStores};
    for (CFileRecordList* list : dropped)
        list->Add(r);
    doc.m_deletionLogEntries.Add(r);
    CLocationList* droppedWords[] = {&doc.m_visitedFolderClusters, &doc.m_knownFileClusters, &doc.m_deletedFolderClusters,
                                  &doc.m_deletedFileClusters, &doc.m_scanClusters, &doc.m_knownFileRecords,
                                  &doc.m_claimedClusters};
    for (CLocationList* list : droppedWords)
        list->Add(7);
    doc.m_tarHeaderSectors.Add(99);
    CPartitionEntry p;
    p.m_startSector = 63;
    doc.m_partitions.Reset();
    doc.m_partitions.InsertSorted(p);
    doc.m_selectedFolderPath = "C:\\a";
    doc.SetFoundMftEntries({{1, 40, 5}}, 100);
    auto* owned = new CFileRecordList;
    doc.SetCurrentList(owned, 1);

    doc.ClearResults();
    for (CFileRecordList* list : dropped)
        EXPECT_EQ(list->GetCount(), 0);
    for (CLocationList* list : droppedWords)
        EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(objects.removed[0], 1);
    EXPECT_EQ(objects.removed[1], 1);
    EXPECT_EQ(doc.m_deletionLogEntries.GetCount(), 1);
    EXPECT_EQ(doc.m_tarHeaderSectors.GetCount(), 1);
    EXPECT_EQ(doc.m_partitions.GetCount(), 1);
    EXPECT_TRUE(doc.m_selectedFolderPath.IsEmpty());
    EXPECT_EQ(doc.GetFoundMftCount(), 0);
    EXPECT_EQ(doc.m_currentList, nullptr);
    EXPECT_EQ(doc.m_ownsCurrentList, 1u) << "the flag keeps its value";

    // Flag still 1 but no list: setting a borrowed list deletes nothing.
    doc.SetCurrentList(&doc.m_rootEntries, 0);
    EXPECT_EQ(doc.m_currentList, &doc.m_rootEntries);
    doc.ClearResults();
    EXPECT_EQ(doc.m_rootEntries.GetCount(), 0);
    // Replacing an owned list deletes it; setting it again does not.
    auto* first = new CFileRecordList;
    doc.SetCurrentList(first, 1);
    doc.SetCurrentList(first, 1);
    doc.SetCurrentList(new CFileRecordList, 1); // deletes first (ASan would report a leak or a double free)
    SetDbObjectCollections(nullptr);
}

TEST(CorvessaDoc, NameFilter)
{
    CCorvessaDoc doc;
    doc.m_filterNames = {"", "Report.DOC", "\x83\x74\x83\x40\x83\x43\x83\x8b"};
    struct Case {
        const char* name;
        int expected;
    } cases[] = {{"", 0}, {nullptr, 0}, {"report.doc", 1}, {"REPORT.DOC", 1}, {"report.do", 0},
                 {"\x83\x74\x83\x40\x83\x43\x83\x8b", 1}, {"other", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(doc.IsNameInList(c.name), c.expected) << (c.name ? c.name : "(null)");
}

TEST(CorvessaDoc, DisplayNames)
{
    CCorvessaDoc doc;
    struct Case {
        const char* name;
        LONG status;
        ULONGLONG location;
        DWORD mode;
        const char* expected;
    } cases[] = {
        {"photo?.jpg", RECORD_STATUS_FOUND, 4096, 0, "#4096.jpg"},
        {"photo?.0123456789012345678901234567890123456789", RECORD_STATUS_FOUND, 4096, 0, "#4096"},
        {"bad|name", RECORD_STATUS_FOUND, 12, 0, "#12"},
        {"#1234.JPG", RECORD_STATUS_FOUND, 1234, 0, "#1234.JPG"}, // a valid found name stays
        {"\xE5ILE.TXT", RECORD_STATUS_NORMAL, 0, 0, "#ILE.TXT"},
        {"\xE5\xA0\x82\xA2.TXT", RECORD_STATUS_NORMAL, 0, 0, "##\x82\xA2.TXT"}, // first character was double-byte
        {"\xE5\xA0\x82\xA2.TXT", RECORD_STATUS_NORMAL, 0, 1, "#\xA0\x82\xA2.TXT"},
        {"\xE5ILE.TXT", RECORD_STATUS_NORMAL, 0, 2, "##LE.TXT"},
        {"plain.txt", RECORD_STATUS_NORMAL, 0, 0, "plain.txt"},
    };
    for (const Case& c : cases) {
        doc.m_deletedMarkMode = c.mode;
        CFileRecord r = Named(c.name, c.status);
        r.m_location = c.location;
        EXPECT_STREQ(doc.GetDisplayName(&r), c.expected) << c.name;
    }
    EXPECT_STREQ(doc.GetDisplayName(nullptr), "");
    doc.m_deletedMarkMode = 0;
    // A real first byte 0xE5: the 8.3 entry stored it as 0x05, or the 8.3
    // name starts otherwise. Only a deleted 8.3 entry's 0xE5 is the mark.
    struct Lead {
        const char* name;
        const char* shortName;
        const char* shown;
        const char* shortShown;
    } leads[] = {
        {"\xE5\x40.TXT", "\x05\x40.TXT", "\xE5\x40.TXT", "\xE5\x40.TXT"},                 // 蕁.TXT
        {"\xE5\x40\x95\x5C.TXT", "\x05\x40\x95\x5C.TXT", "\xE5\x40\x95\x5C.TXT", "\xE5\x40\x95\x5C.TXT"}, // 蕁表.TXT
        {"\xE5\x40 long.txt", "LONG~1.TXT", "\xE5\x40 long.txt", "LONG~1.TXT"},
        {"\xE5ILE.TXT", "\xE5ILE.TXT", "#ILE.TXT", "#ILE.TXT"},
    };
    for (const Lead& l : leads) {
        CFileRecord r = Named(l.name);
        r.SetShortName(l.shortName);
        EXPECT_STREQ(doc.GetDisplayName(&r), l.shown) << l.name;
        EXPECT_STREQ(doc.GetDisplayShortName(&r), l.shortShown) << l.name;
    }
    CFileRecord s = Named("\x82\xA0\x82\xA2.TXT");
    s.SetShortName("\xE5\xA0\x82\xA2.TXT");
    EXPECT_STREQ(doc.GetDisplayShortName(&s), "##\x82\xA2.TXT") << "a double-byte long name forces the pair";
    s.SetName("ILE.TXT");
    s.SetShortName("\xE5ILE.TXT");
    EXPECT_STREQ(doc.GetDisplayShortName(&s), "#ILE.TXT");
}

TEST(CorvessaDoc, TypeTexts)
{
    TextsRegistered texts;
    CCorvessaDoc doc;
    struct Case {
        const char* name;
        WORD kind;
        BYTE attributes;
        std::string expected;
    } cases[] = {
        {"sub", RECORD_KIND_FOLDER, RECORD_ATTR_FOLDER, LoadStringText(IDS_TYPE_FOLDER)},
        {"#77 ", RECORD_KIND_STORE_DBX_OR_PST, 0, "DBX File"},
        {"#77.pst", RECORD_KIND_STORE_DBX_OR_PST, 0, "PST File"},
        {"#1.mbx(netscape)", RECORD_KIND_STORE_NETSCAPE, 0, "Mbx(Netscape)"},
        {"#1.mbx(eudora)", RECORD_KIND_STORE_EUDORA, 0, "Mbx(Eudora)"},
        {"#1.alm", RECORD_KIND_MAIL_ITEM, 0, "Alm File"},
        {"#1.mbx", RECORD_KIND_STORE_OE4, 0, "MBX File"},
        {"book", RECORD_KIND_STORE_ADDRESS_BOOK, 0, "Address Book File"},
        // The shell's name first, then the extension table for what it does not know.
        {"report.doc", RECORD_KIND_FILE, 0, "DOC \x83\x74\x83\x40\x83\x43\x83\x8b"},
        {"shot.jpeg.", RECORD_KIND_FILE, 0, LoadStringText(51806)},
        {"x.raw.nef.", RECORD_KIND_FILE, 0, LoadStringText(51807)},
        {"x.tiff.", RECORD_KIND_FILE, 0, LoadStringText(51805)},
        {"README", RECORD_KIND_FILE, 0, ""},
        {"x.gif.", RECORD_KIND_FILE, 0, ""},
    };
    for (const Case& c : cases) {
        CFileRecord r = Named(c.name, RECORD_STATUS_NORMAL, c.attributes);
        r.m_kind = c.kind;
        CString text;
        doc.GetTypeText(&r, text);
        EXPECT_EQ(std::string((const char*)text), c.expected) << c.name;
    }
}

TEST(CorvessaDoc, StateTextIdsWithoutAVolume)
{
    TextsRegistered texts;
    CCorvessaDoc doc;
    struct Case {
        LONG status;
        BYTE attributes;
        LONG expected;
    } cases[] = {
        {RECORD_STATUS_DB_LIVE, RECORD_ATTR_FOLDER, IDS_STATE_DB_OBJECT},
        {RECORD_STATUS_DB_DELETED, 0, IDS_STATE_DB_DELETED},
        {RECORD_STATUS_WIPED, RECORD_ATTR_FOLDER, IDS_STATE_LOST_FOLDER},
        {RECORD_STATUS_NORMAL, RECORD_ATTR_FOLDER, IDS_STATE_FOLDER},
        {RECORD_STATUS_MAIL, 0, IDS_STATE_NORMAL},
        {9, 0, IDS_STATE_NORMAL},
        {RECORD_STATUS_WIPED, 0, IDS_STATE_LOST_FILE},
        {RECORD_STATUS_DELETED, 0, IDS_STATE_NORMAL}, // no volume: nothing counts as deleted
    };
    for (const Case& c : cases) {
        CFileRecord r = Named("x", c.status, c.attributes);
        EXPECT_EQ(doc.GetStateTextId(&r), c.expected) << c.status;
    }
    CFileRecord r = Named("x", RECORD_STATUS_WIPED);
    CString text;
    doc.GetStateText(&r, text);
    EXPECT_EQ(std::string((const char*)text), LoadStringText(IDS_STATE_LOST_FILE));
    EXPECT_FALSE(text.IsEmpty());

    CFileRecord hidden = Named("x");
    hidden.SetShortName("\xE5X");
    EXPECT_EQ(doc.IsEntryShown(&hidden), 1);
    doc.m_engine.m_listDeleted = 0;
    EXPECT_EQ(doc.IsEntryShown(&hidden), 0);
    EXPECT_EQ(doc.IsEntryShown(nullptr), 0);
}

// FAT states by the allocation table: a deleted file whose clusters are
// free, whose first cluster is taken again, and live files.
TEST(CorvessaDoc, FatStateTextIds)
{
    TempDir dir;
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "mtools missing";
    std::string cmds = "cd " + dir.Path() + " && mkfs.fat -C -F 12 fat.img 1024 >/dev/null && head -c 5000 /dev/zero > big &&"
                       " : > empty && mcopy -i fat.img big ::/live.bin && mcopy -i fat.img big ::/gone.bin &&"
                       " mcopy -i fat.img empty ::/zero.txt && mdel -i fat.img ::/gone.bin";
    ASSERT_EQ(RunTool(cmds), 0);
    ScopedDriveTable table(dir.File("drives.txt"), "drive X type=3 folder=" + dir.Path());
    CCorvessaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\fat.img");
    // An image without a partition table: the label search lists its one
    // volume at sector 0, chosen with the whole-drive answer.
    CPartitionEntry whole;
    whole.m_startSector = 0;
    whole.m_fsCode = FS_FAT;
    ScriptedDialogs dialogs;
    dialogs.Expect({IDD_UNIX_LABEL_SCAN, IDOK, 0, -1, {whole}});
    dialogs.Expect({IDD_PARTITION_CHOICE, IDOK, 0, 0});
    ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
    CDiskVolume* v = doc.m_volume;
    ASSERT_TRUE(v->LoadAllocationTables());
    CFileRecordList root;
    doc.FillFolderList(v->m_rootLocation, root);
    const CFileRecord *live = nullptr, *gone = nullptr, *zero = nullptr;
    for (int i = 0; i < root.GetCount(); ++i) {
        const CFileRecord* r = root.GetAt(i);
        std::string name = r->GetName() ? r->GetName() : "";
        if (name == "live.bin")
            live = r;
        else if (name.find("one.bin") != std::string::npos || name.find("ONE.BIN") != std::string::npos)
            gone = r;
        else if (name == "zero.txt")
            zero = r;
    }
    ASSERT_TRUE(live && gone && zero);
    EXPECT_EQ(doc.GetStateTextId(live), IDS_STATE_NORMAL);
    EXPECT_EQ(doc.GetStateTextId(zero), IDS_STATE_NORMAL);
    EXPECT_EQ(doc.GetStateTextId(gone), IDS_STATE_CLUSTERS_FREE);
    // The first cluster taken again, the rest still free.
    v->SetFatEntry(0, (DWORD)gone->m_location, 0xFFF);
    EXPECT_EQ(doc.GetStateTextId(gone), IDS_STATE_CHAIN_BROKEN) << "first cluster used, chain broken";
    // The first cluster free again, a later one taken.
    v->SetFatEntry(0, (DWORD)gone->m_location, 0);
    v->SetFatEntry(0, (DWORD)gone->m_location + 1, 0xFFF);
    EXPECT_EQ(doc.GetStateTextId(gone), IDS_STATE_FIRST_CLUSTER_FREE);
    CFileRecord empty = *gone;
    empty.m_size = 0;
    EXPECT_EQ(doc.GetStateTextId(&empty), IDS_STATE_CLUSTERS_FREE);
}

TEST(CorvessaDoc, TemporaryNamesAreCreatedExclusively)
{
    TempDir dir;
    ScopedDriveTable table(dir.File("drives.txt"), "drive X type=3 folder=" + dir.Path());
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        char out[1024];
        ASSERT_TRUE(MakeRandomTempName("X:\\", out, sizeof out, "mail.eml"));
        std::string name = out;
        EXPECT_EQ(name.rfind(".eml"), name.size() - 4);
        EXPECT_TRUE(names.insert(name).second) << "never the same name twice";
        MappedPath mapped;
        ASSERT_TRUE(MapWindowsPath(out, mapped));
        struct stat st;
        ASSERT_EQ(lstat(mapped.hostPath.c_str(), &st), 0) << "the file exists once made";
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
    }
    // The extension rule; a folder without its backslash.
    struct Case {
        const char* source;
        const char* extension;
    } cases[] = {{"a.", ".tmp"}, {".profile", ".tmp"}, {nullptr, ".tmp"}, {"x.tar.gz", ".gz"}};
    for (const Case& c : cases) {
        char out[1024];
        ASSERT_TRUE(MakeRandomTempName("X:", out, sizeof out, c.source));
        std::string name = out;
        EXPECT_EQ(name.substr(name.size() - strlen(c.extension)), c.extension);
        EXPECT_EQ(name.substr(0, 3), "X:\\");
    }
    char small[8];
    EXPECT_FALSE(MakeRandomTempName("X:\\", small, sizeof small, "a.txt")) << "a buffer too small is refused";
    // Without a folder: the private folder of this user.
    char out[1024];
    ASSERT_TRUE(MakeRandomTempName(nullptr, out, sizeof out, "a.txt"));
    CString folder = GetTempFolder();
    ASSERT_FALSE(folder.IsEmpty());
    EXPECT_EQ(std::string(out).rfind((const char*)folder, 0), 0u);
    MappedPath mapped;
    ASSERT_TRUE(MapWindowsPath(folder, mapped));
    struct stat st;
    ASSERT_EQ(lstat(mapped.hostPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    ASSERT_TRUE(MapWindowsPath(out, mapped));
    unlink(mapped.hostPath.c_str());
}
