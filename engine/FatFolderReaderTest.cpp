// The FAT folder reader and the engine's enumeration over images made by
// mkfs.fat and mtools, some with named fields patched afterwards, and the
// entry tests over small entries written here.
#include "engine/FatFolderReader.h"
#include "engine/FileRecordList.h"
#include "engine/RecoveryEngine.h"

#include "core/DiskVolume.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/UserDefinedCodes.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {
const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";

bool HaveMtools()
{
    return RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") == 0;
}

// status gets what pclose returns, 0 when the command ended with exit code 0, or -1 when popen
// gave no pipe. In that case the loop reads nothing and the result is empty.
std::string Capture(const std::string& command, int* status)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[65536];
    size_t n;
    while (p && (n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    *status = p ? pclose(p) : -1;
    return out;
}

// An image in a private folder, made by a shell script of mkfs.fat and mtools
// commands (run in that folder, the image is fat.img).
struct Image {
    // dir has to stay declared before path: members are initialized in this order, and path is
    // built from dir.
    TempDir dir;
    std::string path = dir.File("fat.img");
    bool Make(const std::string& commands)
    {
        std::string script = dir.File("make.sh");
        // set -e ends the script at the first failing command, so a failed mkfs.fat makes Make
        // return false rather than leaving a half-built image to the test.
        std::string text = "set -e; cd '" + dir.Path() + "'; export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8; " + commands;
        return WriteHostFile(script, text) && RunTool("bash '" + script + "' >/dev/null") == 0;
    }
    std::vector<BYTE> Read(ULONGLONG offset, size_t n) const
    {
        // Starts as zeros, so bytes that a short read does not reach come back as 0.
        std::vector<BYTE> b(n);
        std::ifstream f(path, std::ios::binary);
        f.seekg((std::streamoff)offset);
        f.read((char*)b.data(), (std::streamsize)n);
        return b;
    }
    void Write(ULONGLONG offset, const std::vector<BYTE>& b) const
    {
        // in together with out opens the file without emptying it; out alone would truncate the
        // image.
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp((std::streamoff)offset);
        f.write((const char*)b.data(), (std::streamsize)b.size());
    }
    // Boot-sector fields.
    unsigned Le(ULONGLONG offset, int bytes) const
    {
        std::vector<BYTE> b = Read(offset, (size_t)bytes);
        unsigned v = 0;
        // Adds the bytes from the highest down, as the fields are little-endian: 0x00 0x02 gives
        // 2, then 2 * 256 + 0 = 512.
        for (int i = bytes - 1; i >= 0; --i)
            v = v * 256 + b[(size_t)i];
        return v;
    }
    unsigned SectorSize() const { return Le(11, 2); }
    // The first FAT follows the reserved sectors, whose count is at offset 14 of the boot sector.
    unsigned FatStart() const { return Le(14, 2) * SectorSize(); }
    // Sets the FAT16 entry of cluster in both copies.
    void SetFat16(unsigned cluster, unsigned value) const
    {
        // Offset 22 holds the sectors of one FAT and offset 16 the number of copies, so each copy
        // lies fatBytes after the one before. Writing them all keeps the result independent of
        // which copy is read.
        unsigned fatBytes = Le(22, 2) * SectorSize();
        for (unsigned copy = 0; copy < Le(16, 1); ++copy)
            Write(FatStart() + copy * fatBytes + cluster * 2, {(BYTE)value, (BYTE)(value >> 8)});
    }
    unsigned Fat16(unsigned cluster) const { return Le(FatStart() + cluster * 2, 2); }
};

// One fsprobe ls line.
struct Line {
    std::string id;
    char type;
    bool deleted;
    std::string path;
};

std::vector<Line> Ls(const Image& image, const std::string& options, int* status, const std::string& folder = "")
{
    std::vector<Line> lines;
    std::stringstream in(Capture(kFsprobe + " ls " + options + " '" + image.path + "' " + folder, status));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream s(line);
        std::string field;
        while (std::getline(s, field, '\t'))
            f.push_back(field);
        // A usable line has five tab-separated fields, the path last; other lines are dropped, and
        // the fourth field is not kept.
        if (f.size() == 5)
            lines.push_back({f[0], f[1][0], f[2] == "1", f[4]});
    }
    return lines;
}

// Byte offset in the image of the 8.3 entry an id names.
ULONGLONG EntryOffset(const Image& image, const std::string& id)
{
    // An id is the sector and the slot of the 8.3 entry joined by a colon: with 512-byte sectors
    // "80:3" gives 80 * 512 + 3 * 32 = 41,056.
    return std::stoull(id.substr(0, id.find(':'))) * image.SectorSize() +
           std::stoull(id.substr(id.find(':') + 1)) * FAT_ENTRY_SIZE;
}

unsigned FirstCluster(const Image& image, const std::string& id)
{
    // Reads the low 16 bits of the cluster, which is the whole number on the FAT16 images used
    // here.
    return image.Le(EntryOffset(image, id) + 26, 2);
}

// The pointer leads into lines and is lost with the next assignment to that vector, so callers
// take what they need from it first.
const Line* Find(const std::vector<Line>& lines, const std::string& path)
{
    for (const Line& l : lines)
        if (l.path == path)
            return &l;
    return nullptr;
}

// A FAT16 image with 2 KB clusters whose folder "loop" holds 100 files (two
// clusters of entries) and whose folder "a" holds a folder "b".
bool MakeLoopImage(Image& image)
{
    // With ".", ".." and 100 files the folder has 102 entries, or 3,264 bytes, more than one
    // 2,048-byte cluster. That count holds because F001 to F100 are upper-case 8.3 names and need
    // no long-name parts.
    return image.Make("mkfs.fat -C -F 16 -s 4 fat.img 20480 >/dev/null; mkdir -p loop a/b; "
                      "(cd loop && seq -f 'F%03g' 1 100 | xargs touch); echo x > a/b/in.txt; "
                      "mcopy -s -i fat.img loop a ::/");
}

TEST(FatFolderLoops, ChainBackToTheFirstClusterListsEachEntryOnce)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    Image image;
    ASSERT_TRUE(MakeLoopImage(image));
    int status = -1;
    std::vector<Line> root = Ls(image, "", &status);
    const Line* loop = Find(root, "loop");
    ASSERT_TRUE(loop);
    unsigned first = FirstCluster(image, loop->id);
    unsigned second = image.Fat16(first);
    ASSERT_GE(second, 2u);
    ASSERT_GE(image.Fat16(second), 0xFFF8u) << "the folder should take two clusters";

    struct Case {
        const char* name;
        unsigned cluster, value;
        size_t listed; // files of loop listed
    };
    // 2 KB clusters hold 64 entries: ".", ".." and 62 files in the first.
    for (const Case& c : {Case{"second links back to the first", second, first, 100},
                          Case{"first points to itself", first, first, 62},
                          Case{"link beyond the last cluster", first, 0xFFF0, 62},
                          Case{"link to cluster 1", first, 1, 62}}) {
        SCOPED_TRACE(c.name);
        // Puts the chain back to first, second, end, since the previous case has changed one of
        // its links.
        image.SetFat16(first, second);
        image.SetFat16(second, 0xFFFF);
        image.SetFat16(c.cluster, c.value);
        std::vector<Line> lines = Ls(image, "", &status, "/loop");
        EXPECT_EQ(status, 0);
        std::set<std::string> names;
        for (const Line& l : lines)
            names.insert(l.path);
        EXPECT_EQ(lines.size(), c.listed);
        EXPECT_EQ(names.size(), lines.size()) << "an entry was listed twice";
    }
}

TEST(FatFolderLoops, FolderThatNamesItsParentIsNotEnteredAgain)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    Image image;
    ASSERT_TRUE(MakeLoopImage(image));
    int status = -1;
    std::vector<Line> all = Ls(image, "-r", &status);
    const Line* a = Find(all, "a");
    const Line* b = Find(all, "a/b");
    ASSERT_TRUE(a && b);
    // b's entry now names a's own cluster, and a's "." entry names b's.
    unsigned aCluster = FirstCluster(image, a->id);
    // Offset 26 is the low word of the first cluster. Following it would lead from a/b back into
    // a, and so on to a/b/b without end.
    image.Write(EntryOffset(image, b->id) + 26, {(BYTE)aCluster, (BYTE)(aCluster >> 8)});
    std::vector<Line> lines = Ls(image, "-r", &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Find(lines, "a/b"));
    EXPECT_FALSE(Find(lines, "a/b/b"));
    EXPECT_EQ(lines.size(), all.size() - 1) << "a/b/in.txt is no longer reachable";
}

// The engine over an image in-process: the image's folder as drive X.
class EngineOnImage {
public:
    // The table file and the variable naming it come before the reload, and the reload before
    // SetSource, because X: exists only through that table. image has to outlive this object, as
    // both files lie in its folder.
    explicit EngineOnImage(const Image& image)
    {
        std::string table = "replace\ndrive X type=3 folder=\"" + image.dir.Path() + "\"\n";
        m_table = image.dir.File("drives.txt");
        WriteHostFile(m_table, table);
        setenv("CORVESSA_DRIVES", m_table.c_str(), 1);
        ReloadDriveTablesForTest();
        m_ok = engine.Initialize();
        engine.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\fat.img");
        CDiskVolume* v = engine.GetVolume();
        m_ok = m_ok && v;
        if (m_ok) {
            v->ResetSourceState(FALSE);
            m_ok = v->OpenSource("X:\\fat.img", SOURCE_DISK_IMAGE) && v->LoadAllocationTables();
        }
    }
    // Undoes the setting, so that later tests do not look for a table in a folder that is gone.
    ~EngineOnImage()
    {
        unsetenv("CORVESSA_DRIVES");
        ReloadDriveTablesForTest();
    }
    bool Ok() const { return m_ok; }
    // The listed record named name in the folder at location.
    bool Lookup(DWORD location, const char* name, CFileRecord& out)
    {
        CFileRecordList list;
        engine.ListFolderInto(location, list);
        for (int i = 0; i < list.GetCount(); ++i)
            if (list.GetAt(i)->GetName() && strcmp(list.GetAt(i)->GetName(), name) == 0) {
                // Copied out, because list ends with this function.
                out = *list.GetAt(i);
                return true;
            }
        return false;
    }
    CRecoveryEngine engine;

private:
    std::string m_table;
    bool m_ok = false;
};

std::vector<std::string> Names(const CFileRecordList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i)
        names.push_back(list.GetAt(i)->GetName() ? list.GetAt(i)->GetName() : "");
    return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// FAT16, 4 KB clusters: files of 0, 1 and 4,097 bytes, an empty folder, a
// three-part long name, a deleted file.
bool MakeSizesImage(Image& image)
{
    // gone.txt is deleted by the last command, so no later file can take over its entry or its
    // cluster. The 4,097 bytes of four.bin are one more than a cluster holds.
    return image.Make("mkfs.fat -C -F 16 -s 8 fat.img 40960 >/dev/null; mkdir empty; touch zero.bin; "
                      "printf x > one.bin; head -c 4097 /dev/zero > four.bin; "
                      "printf y > 'A long name of exactly 35 chars.txt'; printf z > gone.txt; "
                      "mcopy -i fat.img zero.bin one.bin four.bin 'A long name of exactly 35 chars.txt' gone.txt ::/; "
                      "mmd -i fat.img ::/empty; mdel -i fat.img ::/gone.txt");
}

TEST(FatEngine, ListingsQueriesAndFolderTests)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    Image image;
    ASSERT_TRUE(MakeSizesImage(image));
    EngineOnImage e(image);
    ASSERT_TRUE(e.Ok());
    CRecoveryEngine& engine = e.engine;

    CFileRecordList root;
    ASSERT_EQ(engine.ListFolderInto(0, root), 1);
    std::vector<std::string> names = Names(root);
    EXPECT_TRUE(Contains(names, "A long name of exactly 35 chars.txt"));
    // gone.txt has no long-name parts, or the deleted run would list it in full. Its lower case
    // comes from the flags in byte 12, which ShortNameForDisplay applies to the letters while
    // leaving the mark alone.
    EXPECT_TRUE(Contains(names, "\xE5one.txt")) << "the deleted 8.3 name keeps its mark";

    struct SizeCase {
        const char* name;
        DWORD clusters;
        ULONGLONG sectors;
        bool deleted;
    };
    // Clusters and sectors both round up: 4,097 bytes take 2 clusters of 4,096 and 9 sectors of
    // 512. The deleted file still counts by the size in its entry.
    for (const SizeCase& c : {SizeCase{"zero.bin", 0, 0, false}, SizeCase{"one.bin", 1, 1, false},
                              SizeCase{"four.bin", 2, 9, false}, SizeCase{"\xE5one.txt", 1, 1, true}}) {
        SCOPED_TRACE(c.name);
        CFileRecord r;
        ASSERT_TRUE(e.Lookup(0, c.name, r));
        EXPECT_EQ(engine.GetEntryClusterCount(r), c.clusters);
        EXPECT_EQ(engine.GetEntrySectorCount(r), c.sectors);
        EXPECT_EQ(engine.IsEntryDeleted(&r), c.deleted ? TRUE : FALSE);
        EXPECT_EQ(r.m_parentLocation, 0u);
    }

    CFileRecord empty;
    ASSERT_TRUE(e.Lookup(0, "empty", empty));
    EXPECT_EQ(engine.GetEntryClusterCount(empty), 1u);
    EXPECT_EQ(engine.GetEntryByteSize(empty), 512u) << "one sector read up to the end mark";
    // Starts as a value other than the expected 0, so the check below shows that IsFolderEmpty
    // wrote the parent.
    DWORD parent = 0xDEAD;
    EXPECT_TRUE(engine.IsFolderEmpty((DWORD)empty.m_location, &parent));
    EXPECT_EQ(parent, 0u);
    EXPECT_FALSE(engine.HasSubfolder((DWORD)empty.m_location));
    EXPECT_TRUE(engine.HasSubfolder(0));
    CFileRecordList inEmpty;
    EXPECT_EQ(engine.FillEntryFolderList(empty, inEmpty), 1);
    EXPECT_EQ(inEmpty.GetCount(), 0) << "\".\" and \"..\" are never listed";

    // The first entry of a folder comes with the open.
    CFileRecord first;
    EXPECT_EQ(engine.OpenEntryFolderAndReadFirst(empty, first), 1);
    EXPECT_STREQ(first.GetName(), ".");
    EXPECT_EQ(engine.EndEnumeration(), 1);

    // Deleted entries can be left out.
    engine.m_listDeleted = 0;
    // ListFolder hands over a list that the caller has to delete. The unique_ptr lives to the end
    // of the statement, when Names has already copied the strings.
    EXPECT_FALSE(Contains(Names(*std::unique_ptr<CFileRecordList>(engine.ListFolder(0))), "\xE5one.txt"));
    engine.m_listDeleted = 1;

    // Without a source nothing is listed.
    engine.ResetSource();
    EXPECT_EQ(engine.NewFolderList(0), nullptr);
    CFileRecordList none;
    EXPECT_EQ(engine.FillFolderList(0, none), 0);
    EXPECT_TRUE(engine.IsFolderEmpty(0, nullptr));
}

TEST(FatEngine, BrokenLongNameChecksumListsTheShortName)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    Image image;
    ASSERT_TRUE(MakeSizesImage(image));
    int status = -1;
    std::vector<Line> lines = Ls(image, "", &status);
    const Line* l = Find(lines, "A long name of exactly 35 chars.txt");
    ASSERT_TRUE(l);
    // Three parts in front of the 8.3 entry; the middle one's checksum changes.
    ULONGLONG middle = EntryOffset(image, l->id) - 2 * FAT_ENTRY_SIZE;
    // The parts precede the 8.3 entry as 3, 2, 1, so two entries back is the part with ordinal 2;
    // this confirms it before the byte is changed.
    ASSERT_EQ(image.Read(middle, 1)[0], 2u);
    // XOR with a non-zero value changes the checksum whatever it was. AddLongNamePart then drops
    // the run at this part, part 1 cannot begin a new one, and the 8.3 entry is left without a
    // long name.
    image.Write(middle + 13, {(BYTE)(image.Read(middle + 13, 1)[0] ^ 0x5A)});
    lines = Ls(image, "", &status);
    EXPECT_FALSE(Find(lines, "A long name of exactly 35 chars.txt"));
    EXPECT_TRUE(Find(lines, "ALONGN~1.TXT"));
}

// An 8.3 name whose first byte is the lead byte 0xE5 is stored as 0x05: it
// lists under its real name and is not taken for a deleted entry.
TEST(FatEngine, ShortNameStartingWithLeadByteE5)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    Image image;
    // mcopy writes 8.3 names in the code page of its mtoolsrc.
    ASSERT_TRUE(image.Make("echo DEFAULT_CODEPAGE=932 > mtoolsrc; export MTOOLSRC=$PWD/mtoolsrc; "
                           "mkfs.fat -C -F 16 fat.img 20480 >/dev/null; echo q > \"$(printf '\\xe5\\x40\\xe5\\x41' | "
                           "iconv -f CP932 -t UTF-8).TXT\"; mcopy -i fat.img *.TXT ::/"));
    int status = -1;
    std::vector<Line> lines = Ls(image, "", &status);
    ASSERT_EQ(lines.size(), 1u);
    // (mcopy keeps the first of the two characters.)
    ASSERT_EQ(image.Read(EntryOffset(image, lines[0].id), 2), (std::vector<BYTE>{0x05, 0x40}));
    // The reader puts 0xE5 back in place of 0x05 before the name is shown, here as UTF-8.
    EXPECT_EQ(lines[0].path, "\xE8\x95\x81.TXT"); // U+8541, 0xE540 in code page 932
    EXPECT_FALSE(lines[0].deleted);
}

TEST(FatEngine, FullFixedRootEndsAtTheDataArea)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    Image image;
    // 512 files fill all 512 root entries, 16,384 bytes, and leave no end mark. The listing has to
    // stop at the test in ReadNextSector for a sector that belongs to a cluster; without it the
    // data area would be parsed as entries.
    ASSERT_TRUE(image.Make("mkfs.fat -C -F 16 -r 512 fat.img 20480 >/dev/null; mkdir r; "
                           "(cd r && seq -f 'F%03g' 1 512 | xargs touch); mcopy -i fat.img r/* ::/"));
    int status = -1;
    EXPECT_EQ(Ls(image, "", &status).size(), 512u);
    EXPECT_EQ(status, 0);
}

// A long name with characters outside code page 932 lists under its own
// name. Only once every run-local code is taken does it list under its 8.3
// name; the entries after it are still read.
TEST(FatEngine, LongNameOutsideTheCodePageFallsBackToTheShortName)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    Image image;
    ASSERT_TRUE(image.Make("mkfs.fat -C -F 16 fat.img 20480 >/dev/null; echo a > 'caf\u00e9 cr\u00e8me.txt'; "
                           "echo b > 'After the odd one.txt'; "
                           "mcopy -i fat.img caf* ::/; mcopy -i fat.img After* ::/"));
    int status = -1;
    std::vector<Line> lines = Ls(image, "", &status);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].path, "caf\u00e9 cr\u00e8me.txt");
    EXPECT_EQ(lines[1].path, "After the odd one.txt");

    // The listing above ran in fsprobe's own process. The codes taken here belong to this process,
    // so the second listing has to use the engine in-process to meet a full table.
    ResetUserDefinedCodesForTest();
    for (int k = 0; k < kUserDefinedCodeCount; ++k) {
        // Each pass converts a different character, from U+AC00 upward, so each uses up a code of
        // its own.
        char16_t w = (char16_t)(0xAC00 + k);
        char buf[4];
        WideCharToMultiByte(932, 0, &w, 1, buf, 4, nullptr, nullptr);
    }
    EngineOnImage e(image);
    ASSERT_TRUE(e.Ok());
    CFileRecordList root;
    ASSERT_EQ(e.engine.ListFolderInto(0, root), 1);
    std::vector<std::string> names = Names(root);
    ASSERT_EQ(names.size(), 2u);
    // rfind with position 0 can match only at the start. The rest of the 8.3 name is left open, as
    // it depends on how mcopy renders the accented letters.
    EXPECT_EQ(names[0].rfind("CAF", 0), 0u) << names[0];
    EXPECT_EQ(names[1], "After the odd one.txt");
    // Frees the codes again, so that later tests in this process do not start with a full table.
    ResetUserDefinedCodesForTest();
}

// SOURCE may also be a drive of the drive table.
TEST(FatEngine, FsprobeReadsADriveOfTheDriveTable)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    Image image;
    ASSERT_TRUE(MakeLoopImage(image));
    int status = -1;
    std::vector<Line> byPath = Ls(image, "-r", &status);
    std::string table = image.dir.File("drives.txt");
    WriteHostFile(table, "replace\ndrive E type=3 image=\"" + image.path + "\" fs=FAT\n");
    // Set in front of the command, the variable reaches only fsprobe and leaves this process's
    // environment alone.
    std::string out = Capture("CORVESSA_DRIVES='" + table + "' " + kFsprobe + " ls -r E:", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ((size_t)std::count(out.begin(), out.end(), '\n'), byPath.size());
    EXPECT_NE(out.find("\ta/b/in.txt\n"), std::string::npos);
    out = Capture("CORVESSA_DRIVES='" + table + "' " + kFsprobe + " info E:", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("fs\t1\tFAT16\n"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// Entries written here.

std::vector<BYTE> Entry(const char* name11, BYTE attr, WORD cluster = 0, DWORD size = 0)
{
    std::vector<BYTE> e(FAT_ENTRY_SIZE, 0);
    memcpy(e.data(), name11, 11);
    e[11] = attr;
    e[26] = (BYTE)cluster;
    e[27] = (BYTE)(cluster >> 8);
    for (int i = 0; i < 4; ++i)
        e[28 + i] = (BYTE)(size >> (8 * i));
    return e;
}

TEST(FatEntries, ShortNamesAndNameTests)
{
    char out[13];
    EXPECT_EQ(FormatFatShortName(Entry("README     ", 0x20).data(), out), 1);
    EXPECT_STREQ(out, "README");
    FormatFatShortName(Entry("A       B  ", 0x20).data(), out);
    EXPECT_STREQ(out, "A.B");
    FormatFatShortName(Entry("\xE5OO     TXT", 0x20).data(), out);
    EXPECT_STREQ(out, "\xE5OO.TXT");
    EXPECT_EQ(FormatFatShortName(std::vector<BYTE>(32, 0).data(), out), 0);
    EXPECT_STREQ(out, "");

    struct ShortCase {
        const char* name11;
        int valid;
    };
    // In the fourth case 0x7C is the code of '|', yet it passes as the second byte of a pair. The
    // fifth contains '*' and passes because a first byte of 0xE5 ends the test early.
    for (const ShortCase& c : {ShortCase{"FILE    TXT", 1}, ShortCase{"FI LE   TXT", 0}, ShortCase{"FI*E    TXT", 0},
                               ShortCase{"\x93\x7C\x96\x7B    TXT", 1}, ShortCase{"\xE5I*E    TXT", 1},
                               ShortCase{"FILE    T T", 0}})
        EXPECT_EQ(IsValidShortNameEntry(Entry(c.name11, 0x20).data()), c.valid) << c.name11;

    // The literal is split because \x82 followed directly by an a would be read as one longer hex
    // escape.
    EXPECT_EQ(HasLowercaseAscii((const BYTE*)"AB\x82" "aC", 5), 0) << "a trail byte is not a letter";
    EXPECT_EQ(HasLowercaseAscii((const BYTE*)"ABc", 3), 1);
    EXPECT_EQ(IsNumberText("0x1F", 4, FALSE), 1);
    EXPECT_EQ(IsNumberText("1F", 2, FALSE), 0);
    EXPECT_EQ(IsNumberText("1F", 2, TRUE), 1);
    EXPECT_EQ(IsNumberText("123", 3, FALSE), 1);
}

TEST(FatEntries, LongNamePartsAndTimes)
{
    // 0xFF is what fills the unused characters after a name's NUL. The NUL set behind 'x' below
    // ends the name at one character, so 2 bytes are reported and the filling is not converted.
    std::vector<BYTE> part(FAT_ENTRY_SIZE, 0xFF);
    part[0] = 0x41 + 19; // end part of a 20-part name
    part[11] = 0x0F;
    part[12] = 0;
    part[26] = part[27] = 0;
    part[1] = 'x';
    part[2] = 0;
    part[3] = part[4] = 0;
    EXPECT_EQ(GetLfnLastOrdinal(part.data()), 20);
    WCHAR chars[13];
    EXPECT_EQ(CopyLfnChars(part.data(), chars), 2);
    EXPECT_EQ(IsValidLongNameEntry(part.data()), 1);
    part[0] = 0x55;
    EXPECT_EQ(GetLfnLastOrdinal(part.data()), 0) << "21 parts are more than 255 characters";
    part[12] = 1;
    EXPECT_EQ(IsValidLongNameEntry(part.data()), 0);

    // 10:00:00 on 2020-05-01 with a 10-ms count of 150.
    FILETIME plain{}, withCount{};
    // A DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day below: 40
    // * 512 + 5 * 32 + 1 = 20,641.
    WORD date = (WORD)(((2020 - 1980) << 9) | (5 << 5) | 1);
    WORD time = (WORD)(10 << 11);
    ASSERT_TRUE(FatDateTimeToFileTime(date, time, 0, &plain));
    ASSERT_TRUE(FatDateTimeToFileTime(date, time, 150, &withCount));
    ULONGLONG a = (ULONGLONG)plain.dwHighDateTime << 32 | plain.dwLowDateTime;
    ULONGLONG b = (ULONGLONG)withCount.dwHighDateTime << 32 | withCount.dwLowDateTime;
    EXPECT_EQ(b - a, 15000000u);
}

TEST(FatEntries, DirectorySectorTest)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    Image image;
    ASSERT_TRUE(MakeSizesImage(image));
    EngineOnImage e(image);
    ASSERT_TRUE(e.Ok());
    const CDiskVolume& v = *e.engine.GetVolume();
    std::vector<BYTE> sector;
    auto add = [&](const std::vector<BYTE>& entry) { sector.insert(sector.end(), entry.begin(), entry.end()); };
    add(Entry(".          ", 0x10, 5));
    add(Entry("..         ", 0x10, 0));
    add(Entry("FILE    TXT", 0x20, 6, 10));
    // Zeros fill the other 13 of the 16 entries, which the test accepts as the unused tail of a
    // folder.
    sector.resize(512, 0);
    EXPECT_EQ(IsFatDirectorySector(sector.data(), 5, v), 1);
    EXPECT_EQ(IsFatDirectorySector(sector.data(), 7, v), 0) << "\".\" names another cluster";
    std::vector<BYTE> gap = sector;
    std::vector<BYTE> late = Entry("LATE    TXT", 0x20, 6, 10);
    // Entries 3 and 4 stay empty, so the file in slot 5 comes after the used part of the folder
    // has ended.
    std::copy(late.begin(), late.end(), gap.begin() + 5 * FAT_ENTRY_SIZE);
    EXPECT_EQ(IsFatDirectorySector(gap.data(), 5, v), 0) << "a file after an empty entry";
    EXPECT_EQ(IsFatDirectorySector(std::vector<BYTE>(512, 0).data(), 5, v), 0) << "empty first entry";

    struct ClassCase {
        std::vector<BYTE> entry;
        int expected;
    };
    // The image has 40 MB in 4 KB clusters, about 10,000 of them, so cluster 0xFFF0 (65,520) lies
    // beyond the last, and 0xFFFFFFFF bytes would need 1,048,576 clusters. Attribute 0x18 sets the
    // folder and label bits together.
    for (const ClassCase& c : {ClassCase{Entry("FILE    TXT", 0x20, 6, 10), FAT_ENTRY_FILE},
                               ClassCase{Entry("DIR        ", 0x10, 6), FAT_ENTRY_FOLDER},
                               ClassCase{Entry("LABEL      ", 0x08), FAT_ENTRY_EMPTY_LABEL},
                               ClassCase{Entry("BAD        ", 0x18), FAT_ENTRY_UNUSABLE},
                               ClassCase{Entry("FAR     TXT", 0x20, 0xFFF0, 1), FAT_ENTRY_CLUSTER_BEYOND},
                               ClassCase{Entry("HUGE    TXT", 0x20, 6, 0xFFFFFFFF), FAT_ENTRY_UNUSABLE}})
        EXPECT_EQ(ClassifyFatDirEntry(v, c.entry.data()), c.expected);

    // A run of one 8.3 entry is a record; a long-name part alone is not.
    CFileRecord r;
    EXPECT_EQ(e.engine.ParseFatEntryRun(Entry("FILE    TXT", 0x20, 6, 10).data(), 1, r), 1);
    EXPECT_STREQ(r.GetName(), "FILE.TXT");
    EXPECT_EQ(r.m_size, 10u);
    EXPECT_EQ(r.m_location, 6u);
    std::vector<BYTE> two = Entry("FILE    TXT", 0x20, 6, 10);
    std::vector<BYTE> second = Entry("OTHER   TXT", 0x20, 7, 10);
    two.insert(two.end(), second.begin(), second.end());
    EXPECT_EQ(e.engine.ParseFatEntryRun(two.data(), 2, r), 0) << "the 8.3 entry must come last";
}
}
