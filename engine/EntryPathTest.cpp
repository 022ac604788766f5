// Entry paths: the folder path cache, the path cursor, FAT climbs with a
// lost folder name, NTFS climbs over a damaged MFT record, lookups by path,
// and the entry reader refusing a record whose MFT record is unreadable.
#include "engine/EntryPath.h"

#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "engine/NtfsFolderReader.h"
#include "engine/RecoveryEngine.h"
#include "engine/NtfsTestSupport.h"

using namespace ntfstest;

namespace {
const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";

// An engine with an image file of folder as its source, through drive X:.
class ImageEngine {
public:
    ImageEngine(const std::string& folder, const std::string& file)
        : m_drives(m_temp.Path() + "/drives.txt", "drive X type=3 folder=" + folder)
    {
        RegisterNtfsInodes();
        std::string path = "X:\\" + file;
        m_ok = m_engine.Initialize();
        if (!m_ok)
            return;
        m_engine.ResetSource();
        m_engine.SetSource(SOURCE_DISK_IMAGE, -1, path.c_str());
        CDiskVolume* v = m_engine.GetVolume();
        v->ResetSourceState(FALSE);
        m_ok = v->OpenSource(path.c_str(), SOURCE_DISK_IMAGE) && v->LoadAllocationTables();
    }
    bool Ok() const { return m_ok; }
    CRecoveryEngine& Engine() { return m_engine; }

private:
    TempDir m_temp;
    ScopedDriveTable m_drives;
    CRecoveryEngine m_engine;
    bool m_ok = false;
};

std::string Path(CRecoveryEngine& e, const CFileRecord& r)
{
    CString text;
    e.GetEntryPath(r, text);
    return text.GetString();
}
}

TEST(FolderPathCache, FiftyEntriesAndTheLeastRecentlyUsedGoes)
{
    CFolderPathCache cache;
    cache.Clear();
    EXPECT_EQ(cache.Find(7), -1);
    for (ULONGLONG k = 1; k <= 50; ++k)
        cache.Store(k, CString(std::to_string(k)));
    for (ULONGLONG k = 1; k <= 50; ++k)
        ASSERT_GE(cache.Find(k), 0) << k;
    // A hit on key 1 makes key 2 the oldest; the 51st folder replaces it.
    cache.Touch(cache.Find(1));
    cache.Store(51, "51");
    EXPECT_EQ(cache.Find(2), -1);
    EXPECT_GE(cache.Find(1), 0);
    ASSERT_GE(cache.Find(51), 0);
    EXPECT_STREQ(cache.GetItem(cache.Find(51)).m_path, "51");
    EXPECT_EQ(cache.GetItem(cache.Find(51)).m_age, 50);
    // Ages stay distinct.
    std::set<LONG> ages;
    for (int i = 0; i < CFolderPathCache::CAPACITY; ++i)
        ages.insert(cache.GetItem(i).m_age);
    EXPECT_EQ(ages.size(), 50u);
    cache.Clear();
    EXPECT_EQ(cache.Find(51), -1);
}

TEST(NextPathComponent, SplitsOnBackslashOutsideDoubleByteCharacters)
{
    // "表" is 0x95 0x5C in code page 932: its trail byte is no separator.
    std::string path = "a\\\x95\x5C\\b";
    const char* cursor = path.c_str();
    CString part;
    std::vector<std::string> parts;
    while (NextPathComponent(cursor, part))
        parts.push_back(part.GetString());
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "\x95\x5C", "b"}));
    EXPECT_EQ(cursor, nullptr);
    const char* empty = "";
    EXPECT_FALSE(NextPathComponent(empty, part));
}

TEST(MarkedPathComponents, FindsEveryComponentBeginningWithTheMark)
{
    using Parts = std::vector<std::pair<size_t, size_t>>;
    struct Case {
        std::string path;
        Parts want;
    };
    const Case cases[] = {
        {"\\\xE5rash\\\xE5ub", {{1, 5}, {7, 3}}},
        {"\\alpha\\\xE5ub", {{7, 3}}},
        {"\\\xE5\\x", {{1, 1}}},               // a one-character name
        {"\\\xE5\x9F\x8E\xA6\\\xE5", {{1, 4}, {6, 1}}}, // the trail byte of a double-byte first character stays
        {"\\\x95\x5C\xE5x", {}},              // 0xE5 after a trail byte 0x5C starts no component
        {"\\abc\\def", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkedPathComponents(c.path.c_str()), c.want) << c.path;
    EXPECT_TRUE(MarkedPathComponents(nullptr).empty());
}

TEST(FatEntryPath, PathsLookupsAndALostFolderName)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    TempDir dir;
    std::string img = dir.Path() + "/fat.img";
    std::string src = dir.Path() + "/f.txt";
    ASSERT_EQ(RunTool("echo hello > '" + src + "' && mkfs.fat -C -F 16 '" + img + "' 20480 >/dev/null && "
                      "mmd -i '" + img + "' ::/alpha ::/alpha/beta ::/gone ::/gone/sub && "
                      "mcopy -i '" + img + "' '" + src + "' ::/alpha/beta/f.txt && "
                      "mcopy -i '" + img + "' '" + src + "' ::/gone/sub/x.txt && "
                      "mdeltree -i '" + img + "' ::/gone"),
              0);
    DWORD betaCluster = 0;
    {
        ImageEngine probe(dir.Path(), "fat.img");
        ASSERT_TRUE(probe.Ok());
        CRecoveryEngine& e = probe.Engine();
        CFileRecord r;
        ASSERT_TRUE(e.FindEntryByPath("X:\\alpha\\beta\\f.txt", r));
        EXPECT_EQ(Path(e, r), "\\alpha\\beta");
        EXPECT_EQ(Path(e, r), "\\alpha\\beta"); // from the cache
        ASSERT_TRUE(e.FindFolderByPath("X:\\ALPHA\\beta", r));
        betaCluster = (DWORD)r.m_location;
        EXPECT_EQ(Path(e, r), "\\alpha");
        char* name = e.GetFolderName(betaCluster);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, "beta");
        free(name);
        ASSERT_TRUE(e.FindFolderByPath("X:\\", r));
        EXPECT_STREQ(r.GetName(), "\\");
        EXPECT_EQ(Path(e, r), "");
        EXPECT_FALSE(e.FindFolderByPath("X:", r));
        EXPECT_FALSE(e.FindFolderByPath("X:\\alpha\\nope", r));
        // A deleted folder is found when no live one has its name (its
        // first byte is the deletion mark).
        ASSERT_TRUE(e.FindFolderByPath("X:\\\xE5one\\\xE5ub", r));
        EXPECT_TRUE(e.IsEntryDeleted(&r));
    }
    // Every listed path through the engine equals the walk's (deleted folders included).
    EXPECT_EQ(ntfstest::Output("'" + kFsprobe + "' ls -r -e '" + img + "' | cut -f2-"),
              ntfstest::Output("'" + kFsprobe + "' ls -r '" + img + "' | cut -f2-"));
    EXPECT_NE(ntfstest::Output("'" + kFsprobe + "' ls -r -e '" + img + "'").find("\t_one/_ub/_.txt"), std::string::npos);

    // The root entry of "alpha" now points elsewhere: alpha's name is lost.
    ASSERT_EQ(RunTool("python3 -c \"import sys; b=bytearray(open(sys.argv[1],'rb').read()); "
                      "i=b.find(b'ALPHA      \\x10'); assert i>0; b[i+26:i+28]=b'\\xf0\\xff'; "
                      "open(sys.argv[1],'wb').write(b)\" '" + img + "'"),
              0);
    ImageEngine damaged(dir.Path(), "fat.img");
    ASSERT_TRUE(damaged.Ok());
    CRecoveryEngine& e = damaged.Engine();
    CFileRecord inBeta;
    inBeta.SetName("f.txt");
    inBeta.m_parentLocation = betaCluster;
    CFileRecord alphaRecord;
    ASSERT_TRUE(e.FindFolderByPath("X:\\alpha", alphaRecord) == FALSE);
    std::string path = Path(e, inBeta);
    ASSERT_EQ(path.substr(0, 1), "#") << path;
    EXPECT_EQ(path.substr(path.find('\\')), "\\beta");
    DWORD alphaCluster = (DWORD)std::stoul(path.substr(1));
    CFileRecord outer;
    EXPECT_TRUE(e.GetOutermostFolder(betaCluster, outer));
    EXPECT_EQ(std::string(outer.GetName()), "#" + std::to_string(alphaCluster));
}

TEST(NtfsEntryPath, DamagedFolderRecordAndUnreadableEntry)
{
    std::string original = SharedFixturePath("ntfs-basic.img");
    if (original.empty())
        GTEST_SKIP() << "no shared fixtures";
    TempDir dir;
    ASSERT_EQ(RunTool("cp '" + original + "' '" + dir.Path() + "/n.img' && chmod u+w '" + dir.Path() + "/n.img'"), 0);
    CFileRecord keep;
    LONGLONG docsSector = 0, keepSector = 0;
    {
        ImageEngine probe(dir.Path(), "n.img");
        ASSERT_TRUE(probe.Ok());
        CRecoveryEngine& e = probe.Engine();
        CFileRecord r;
        ASSERT_TRUE(e.FindEntryByPath("X:\\docs\\keep.txt", r));
        EXPECT_EQ(r.m_recordNumber, 70u);
        EXPECT_EQ(Path(e, r), "\\docs");
        CNtfsInode inode;
        ASSERT_TRUE(FillRecordFromMft(inode, e.GetVolume(), 70, keep));
        EXPECT_EQ(keep.m_status, RECORD_STATUS_NORMAL);
        CFileRecord gone;
        ASSERT_TRUE(FillRecordFromMft(inode, e.GetVolume(), 71, gone));
        EXPECT_EQ(gone.m_status, RECORD_STATUS_DELETED);
        // Metadata records are no files; record 5 is the root.
        CFileRecord meta;
        EXPECT_TRUE(FillRecordFromMft(inode, e.GetVolume(), 6, meta));
        EXPECT_EQ(meta.m_kind, 0);
        EXPECT_TRUE(e.FindFolderByPath("X:\\", r));
        EXPECT_EQ(r.m_recordNumber, 5u);
        docsSector = e.GetVolume()->GetMftRecordLocation(64);
        keepSector = e.GetVolume()->GetMftRecordLocation(70);
        ASSERT_GT(docsSector, 0);
        ASSERT_GT(keepSector, 0);
    }
    // Break the signatures of the records of docs/ and docs/keep.txt.
    for (LONGLONG s : {docsSector, keepSector})
        ASSERT_EQ(RunTool("printf 'XXXX' | dd of='" + dir.Path() + "/n.img' bs=512 seek=" + std::to_string(s) +
                          " conv=notrunc 2>/dev/null"),
                  0);
    ImageEngine damaged(dir.Path(), "n.img");
    ASSERT_TRUE(damaged.Ok());
    CRecoveryEngine& e = damaged.Engine();
    CFileRecord gone;
    gone.SetName("gone-small.txt");
    gone.m_parentRecordNumber = 64;
    EXPECT_EQ(Path(e, gone), "?\\");
    // The reader refuses the record rather than read other sectors as its data.
    CEntryReader* reader = e.GetEntryReader();
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->Open(&keep, 0, TRUE));
    // The listing goes on: docs is listed as a file, its deleted files under "?".
    std::string ls = ntfstest::Output("'" + kFsprobe + "' ls -r '" + dir.Path() + "/n.img'");
    EXPECT_NE(ls.find("\tr\t0\t0\tdocs\n"), std::string::npos) << ls.substr(0, 400);
    EXPECT_NE(ls.find("\t1\t20\t?/gone-small.txt\n"), std::string::npos);
}
