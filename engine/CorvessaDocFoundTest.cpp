// Found items the scans hand the document: files by signature, the folders
// per file type, database objects, placeholder parents of found MFT records,
// and known clusters.
#include "engine/CorvessaDoc.h"

#include "core/DiskVolume.h"
#include "testsupport/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
// Three types; data beginning "JPG" is type 0 (size 1234, no name), "PNG"
// type 1 (size unknown, named by the detector); anything else matches none.
class FakeRegistry : public IFileTypeRegistry {
public:
    FakeRegistry()
    {
        for (int i = 0; i < 3; ++i)
            found.push_back(std::make_unique<CFileRecordList>());
    }
    int GetTypeCount() const override { return 3; }
    int GetBuiltinCount(const CCorvessaDoc&) const override { return 3; }
    int DetectFileType(CCorvessaDoc&, CEntryReader*, ULONGLONG sector, const BYTE* data, ULONGLONG& size, int,
                       char* name, size_t nameSize) override
    {
        sectors.push_back(sector);
        name[0] = 0;
        if (answer >= -1) {
            size = answerSize;
            snprintf(name, nameSize, "%s", answerName);
            return answer;
        }
        if (memcmp(data, "JPG", 3) == 0) {
            size = 1234;
            return 0;
        }
        if (memcmp(data, "PNG", 3) == 0) {
            size = 0;
            snprintf(name, nameSize, "named.png");
            return 1;
        }
        return -1;
    }
    const char* GetTypeName(const CCorvessaDoc&, int type) const override
    {
        static const char* names[] = {".JPG", ".PNG", ".GIF"};
        return type >= 0 && type < 3 ? names[type] : "";
    }
    CFileRecordList* GetFoundList(int type) override { return type >= 0 && type < 3 ? found[type].get() : nullptr; }
    void ClearFoundLists() override
    {
        for (auto& l : found)
            l->RemoveAll();
    }
    int MatchTypeAt(int, CCorvessaDoc&, CEntryReader&, BYTE*) override { return 0; }

    std::vector<std::unique_ptr<CFileRecordList>> found;
    std::vector<ULONGLONG> sectors;
    // Set to answer every detection with this type, size and name.
    int answer = -2;
    ULONGLONG answerSize = 0;
    const char* answerName = "";
};

// Normal objects 0 and 1 (then a gap at 2), one deleted object.
class FakeDbObjects : public IDbObjectCollections {
public:
    void RemoveAll(DbObjectCollection) override {}
    int GetCount(DbObjectCollection which) const override { return which == DB_OBJECTS_NORMAL ? 4 : 1; }
    bool GetSectorCount(DbObjectCollection which, int index, ULONGLONG& sectors) const override
    {
        if (which == DB_OBJECTS_NORMAL && index >= 2)
            return false;
        sectors = (ULONGLONG)(index + 1) * (which == DB_OBJECTS_NORMAL ? 10 : 7);
        return true;
    }
};

std::vector<std::string> Names(CFileRecordList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetAt(i)->GetName() ? list.GetAt(i)->GetName() : "");
    return out;
}

class DocFoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_volume = doc.m_engine.GetVolume();
        ASSERT_TRUE(doc.m_volume);
        doc.m_volume->m_fsCode = FS_FAT;
        doc.m_volume->m_sectorSize = 512;
        doc.SetFileTypeRegistry(&registry);
    }
    void TearDown() override { doc.SetFileTypeRegistry(nullptr); }

    ScriptedPrompt prompt;
    FakeRegistry registry;
    CCorvessaDoc doc;
};
}

TEST_F(DocFoundTest, FoundFilesGoToTheirTypesList)
{
    BYTE jpg[512] = {'J', 'P', 'G'}, png[512] = {'P', 'N', 'G'}, other[512] = {'X'};
    doc.m_foundFileSize = 0x100000000ull + 777; // only the low half is a size
    EXPECT_EQ(doc.AddFoundFile(42, 1, jpg), 1);
    EXPECT_EQ(doc.AddFoundFile(43, 0, png), 1);
    EXPECT_EQ(doc.AddFoundFile(44, 0, other), 0);
    ASSERT_EQ(registry.sectors.size(), 3u);
    EXPECT_EQ(registry.sectors[0], doc.m_volume->ClusterToSector(42)) << "the detector gets the cluster's sector";
    ASSERT_EQ(registry.found[0]->GetCount(), 1);
    ASSERT_EQ(registry.found[1]->GetCount(), 1);
    EXPECT_EQ(registry.found[2]->GetCount(), 0);

    const CFileRecord& a = *registry.found[0]->GetAt(0);
    EXPECT_STREQ(a.GetName(), "#42.JPG");
    EXPECT_EQ(a.m_kind, RECORD_KIND_FILE);
    EXPECT_EQ(a.m_status, RECORD_STATUS_FOUND);
    EXPECT_EQ(a.m_attributes, RECORD_ATTR_ARCHIVE);
    EXPECT_EQ(a.m_location, (1ull << 32) | 42) << "cluster and high word";
    EXPECT_EQ(a.m_size, 1234u);
    EXPECT_EQ(a.m_recordNumber, RECORD_NO_NUMBER);
    EXPECT_EQ(a.m_parentRecordNumber, RECORD_NO_NUMBER);
    EXPECT_EQ(a.m_parentLocation, RECORD_NO_PARENT);
    EXPECT_NE(a.m_modified.dwLowDateTime | a.m_modified.dwHighDateTime, 0u) << "the current time";
    const CFileRecord& b = *registry.found[1]->GetAt(0);
    EXPECT_STREQ(b.GetName(), "named.png");
    EXPECT_EQ(b.m_size, 777u);

    // On NTFS the record lies at the sector.
    doc.m_volume->m_fsCode = FS_NTFS;
    EXPECT_EQ(doc.AddFoundFile(50, 0, jpg), 1);
    EXPECT_EQ(registry.found[0]->GetAt(1)->m_location, doc.m_volume->ClusterToSector(50));

    // One folder per type with finds.
    doc.AddFileTypeFolders();
    ASSERT_EQ(Names(doc.m_fileTypeFolders), (std::vector<std::string>{".JPG", ".PNG"}));
    for (int i = 0; i < 2; ++i) {
        const CFileRecord& f = *doc.m_fileTypeFolders.GetAt(i);
        EXPECT_EQ(f.m_kind, RECORD_KIND_FOUND_TYPE);
        EXPECT_EQ(f.m_attributes, RECORD_ATTR_FOLDER);
        EXPECT_EQ(f.m_location, (ULONGLONG)i);
        EXPECT_EQ(f.m_recordNumber, (ULONGLONG)i);
    }
}

TEST_F(DocFoundTest, FoundMailStoresGoToTheirStoreLists)
{
    const struct {
        int type;
        WORD kind;
        CFileRecordList CCorvessaDoc::*list;
        const char* name;
    } rows[] = {
        {0, 344, &CCorvessaDoc::m_oe4Stores, "#77.mbx"},
        {1, 291, &CCorvessaDoc::m_dbxStores, "#77 "},
        {2, 289, &CCorvessaDoc::m_netscapeStores, "#77.mbx(netscape)"},
        {3, 293, &CCorvessaDoc::m_eudoraStores, "#77.mbx(eudora)"},
        {4, 323, &CCorvessaDoc::m_alMailStores, "#77.alm"},
        {5, 291, &CCorvessaDoc::m_pstStores, "#77.pst"},
        {6, 611, &CCorvessaDoc::m_bmfStores, "#77.bmf"},
    };
    BYTE data[512] = {};
    doc.m_foundFileSize = 0x100000000ull + 555;
    for (const auto& row : rows) {
        registry.answer = row.type;
        registry.answerSize = row.type == 0 ? 4321 : 0;
        char name[64] = "stale";
        ASSERT_EQ(doc.AddFoundMailStore(77, 2, data, name, sizeof name), 1) << row.type;
        EXPECT_STREQ(name, row.name);
        CFileRecordList& list = doc.*row.list;
        ASSERT_EQ(list.GetCount(), 1) << row.type;
        const CFileRecord& r = *list.GetAt(list.GetCount() - 1);
        EXPECT_STREQ(r.GetName(), row.name);
        EXPECT_EQ(r.m_kind, row.kind);
        EXPECT_EQ(r.m_status, RECORD_STATUS_DELETED);
        EXPECT_EQ(r.m_attributes, RECORD_ATTR_ARCHIVE);
        EXPECT_EQ(r.m_location, (2ull << 32) | 77);
        EXPECT_EQ(r.m_recordNumber, RECORD_NO_NUMBER);
        EXPECT_EQ(r.m_parentLocation, RECORD_NO_PARENT);
        EXPECT_EQ(r.m_size, row.type == 0 ? 4321u : 555u);
    }
    EXPECT_EQ(registry.sectors.back(), doc.m_volume->ClusterToSector(77)) << "the cluster's sector is asked";

    // The single-message types and a miss add nothing.
    for (int type : {7, 8, -1}) {
        registry.answer = type;
        char name[64] = "stale";
        EXPECT_EQ(doc.AddFoundMailStore(78, 0, data, name, sizeof name), 0) << type;
        EXPECT_STREQ(name, "");
    }

    // A detector's name is kept when it is a valid file name.
    registry.answer = 1;
    registry.answerName = "Inbox.DBX";
    char name[64];
    EXPECT_EQ(doc.AddFoundMailStore(79, 0, data, name, sizeof name), 1);
    EXPECT_STREQ(name, "Inbox.DBX ");
    registry.answerName = "..\\..\\evil";
    EXPECT_EQ(doc.AddFoundMailStore(80, 0, data, name, sizeof name), 1);
    EXPECT_STREQ(name, "#80 ");
}

TEST_F(DocFoundTest, FoundMailStoresSkipKnownPlaces)
{
    BYTE data[512] = {};
    registry.answer = 3;
    char name[64];
    // Off NTFS and the UNIX family a known file's cluster is skipped unasked.
    doc.m_knownFileClusters.Add(10);
    doc.m_knownFileClusters.Add(20);
    doc.m_knownFileClusters.Sort();
    size_t asked = registry.sectors.size();
    EXPECT_EQ(doc.AddFoundMailStore(20, 0, data, name, sizeof name), 0);
    EXPECT_EQ(registry.sectors.size(), asked);
    for (WORD fs : {(WORD)FS_NTFS, (WORD)7, (WORD)16}) {
        doc.m_volume->m_fsCode = fs;
        EXPECT_EQ(doc.AddFoundMailStore(20, 0, data, name, sizeof name), 1) << fs;
    }
    // A deleted file's cluster is skipped after the detection.
    doc.m_volume->m_fsCode = FS_FAT;
    doc.m_deletedFileClusters.Add(30);
    EXPECT_EQ(doc.AddFoundMailStore(30, 0, data, name, sizeof name), 0);
    EXPECT_EQ(doc.AddFoundMailStore(31, 0, data, name, sizeof name), 1);

    // On NTFS the position is a sector, named by its cluster.
    doc.m_volume->m_fsCode = FS_NTFS;
    doc.m_volume->m_sectorsPerCluster = 8;
    registry.sectors.clear();
    EXPECT_EQ(doc.AddFoundMailStore(8 * 40, 0, data, name, sizeof name), 1);
    EXPECT_STREQ(name, "#40.mbx(eudora)");
    ASSERT_EQ(registry.sectors.size(), 1u);
    EXPECT_EQ(registry.sectors[0], 8u * 40);
    EXPECT_EQ(doc.m_eudoraStores.GetAt(doc.m_eudoraStores.GetCount() - 1)->m_location, 8u * 40);
}

TEST_F(DocFoundTest, DatabaseObjectRecords)
{
    FakeDbObjects objects;
    SetDbObjectCollections(&objects);
    doc.AddDbObjectRecords();
    SetDbObjectCollections(nullptr);
    ASSERT_EQ(Names(doc.m_dbNormalObjects), (std::vector<std::string>{"N00001", "N00002"})) << "up to the first gap";
    ASSERT_EQ(Names(doc.m_dbDeletedObjects), (std::vector<std::string>{"D00001"}));
    const CFileRecord& n2 = *doc.m_dbNormalObjects.GetAt(1);
    EXPECT_EQ(n2.m_status, RECORD_STATUS_DB_LIVE);
    EXPECT_EQ(n2.m_kind, RECORD_KIND_FILE);
    EXPECT_EQ(n2.m_attributes, RECORD_ATTR_ARCHIVE);
    EXPECT_EQ(n2.m_location, 1u);
    EXPECT_EQ(n2.m_recordNumber, 1u);
    EXPECT_EQ(n2.m_size, 20u * 512);
    const CFileRecord& d1 = *doc.m_dbDeletedObjects.GetAt(0);
    EXPECT_EQ(d1.m_status, RECORD_STATUS_DB_DELETED);
    EXPECT_EQ(d1.m_size, 7u * 512);
}

TEST_F(DocFoundTest, PlaceholdersForMissingNtfsParents)
{
    const std::vector<FoundMftEntry> table = {
        {1, 64, 5},  // a found folder under the root
        {0, 70, 64}, // its file: the parent was found
        {0, 80, 40}, {0, 81, 40}, // two files of a missing parent: one placeholder
        {0, 90, 5},  // the root needs none
        {0, 0, 33},  // no record number: ignored
        {1, 50, 41}, // a found folder of a missing parent
    };
    doc.SetFoundMftEntries(table, 100);
    doc.AddLostNtfsParentFolders();
    EXPECT_EQ(doc.m_deletedFolders.GetCount(), 0) << "FAT: nothing";

    doc.m_volume->m_fsCode = FS_NTFS;
    doc.SetFoundMftEntries(table, 0);
    doc.AddLostNtfsParentFolders();
    EXPECT_EQ(doc.m_deletedFolders.GetCount(), 0) << "no record count: nothing";

    doc.SetFoundMftEntries(table, 100);
    doc.AddLostNtfsParentFolders();
    ASSERT_EQ(Names(doc.m_deletedFolders), (std::vector<std::string>{"# 41", "# 40"}));
    const CFileRecord& p = *doc.m_deletedFolders.GetAt(1);
    EXPECT_EQ(p.m_kind, RECORD_KIND_FOLDER);
    EXPECT_EQ(p.m_attributes, RECORD_ATTR_FOLDER);
    EXPECT_EQ(p.m_status, RECORD_STATUS_DELETED);
    EXPECT_EQ(p.m_location, 40u);
    EXPECT_EQ(p.m_recordNumber, 40u);
    // The placeholder shows the found folder 50 under it.
    EXPECT_EQ(doc.HasFoundNtfsSubfolder(41), 1);
    EXPECT_EQ(doc.HasFoundNtfsSubfolder(40), 0);
}

TEST_F(DocFoundTest, ClusterKnownInAnyOfTheThreeLists)
{
    for (DWORD c : {30u, 10u, 20u})
        doc.m_visitedFolderClusters.Add(c);
    doc.m_knownFileClusters.Add(500);
    doc.m_knownFileClusters.Add(400);
    doc.m_claimedClusters.Add(7);
    doc.m_deletedFileClusters.Add(99); // not one of the three
    doc.m_visitedFolderClusters.Sort();
    doc.m_knownFileClusters.Sort();
    doc.m_claimedClusters.Sort();
    for (DWORD c : {10u, 20u, 30u, 400u, 500u, 7u})
        EXPECT_EQ(doc.IsClusterKnown(c), 1) << c;
    for (DWORD c : {0u, 8u, 99u, 450u, 0xFFFFFFFFu})
        EXPECT_EQ(doc.IsClusterKnown(c), 0) << c;
}
