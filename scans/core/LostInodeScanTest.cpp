// The inode scan with a scripted host: an ext2 image made with mke2fs and
// debugfs (files killed inside a folder whose entry and block are gone, one
// removed with rm) against debugfs lsdel and ils; names from the registry;
// what is never a find; a first sector that cannot be read; the AIX JFS
// images of testsupport/make-jfs-image.py (both workers, the skip to the
// next allocation group); a volume no worker serves; a cancel.
#include "scans/core/LostInodeScan.h"

#include "scans/core/FolderTreeWalk.h"
#include "scans/core/ScanCoreTestSupport.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "filetypes/FileTypeRegistry.h"
#include "platform/win32/FaultHooks.h"
#include "unixfs/UnixVolume.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

using namespace scantest;

namespace {

// /docs/keep.txt live, /docs/pic.jpg removed with rm; /lost holds a JPEG, a
// ZIP, a folder with a file, an empty folder, a size-0 file, a symbolic
// link and a device, all killed; then /lost is unlinked and its block zeroed.
const char kExt2Script[] =
    "set -e; mkdir -p src/lost/inner src/lost/emptydir src/docs; convert -size 64x64 xc:red src/lost/a.jpg; "
    "echo hi > src/docs/keep.txt; cp src/lost/a.jpg src/docs/pic.jpg; echo note > n.txt; zip -q src/lost/b.zip n.txt; "
    "echo inner-text > src/lost/inner/c.txt; : > src/lost/zero.txt; ln -s ../docs/keep.txt src/lost/link; "
    "mke2fs -q -t ext2 -O ^resize_inode -b 1024 -d src e2.img 4096; "
    "printf 'cd lost\\nmknod dev c 1 1\\n' > dev.cmd; debugfs -w -f dev.cmd e2.img; "
    "debugfs -R 'ls -l /lost' e2.img > lost.txt; debugfs -R 'blocks /lost' e2.img > lostblock.txt; "
    "debugfs -R 'blocks /lost/a.jpg' e2.img > jpgblock.txt; "
    "for f in a.jpg b.zip inner/c.txt inner emptydir zero.txt link dev; do debugfs -w -R \"kill_file /lost/$f\" e2.img; "
    "done; debugfs -w -R 'kill_file /lost' e2.img; debugfs -w -R 'unlink /lost' e2.img; "
    "dd if=/dev/zero of=e2.img bs=1024 seek=$(cat lostblock.txt) count=1 conv=notrunc; "
    "debugfs -w -R 'rm /docs/pic.jpg' e2.img; debugfs -R lsdel e2.img > lsdel.txt";

bool MakeExt2(const TempDir& dir)
{
    return WriteHostFile(dir.File("make.sh"), std::string("cd '") + dir.Path() + "'; " + kExt2Script) &&
           RunTool("bash '" + dir.File("make.sh") + "' >/dev/null 2>&1") == 0;
}

// Inode numbers by name from debugfs ls -l.
std::map<std::string, ULONGLONG> ListedInodes(const std::string& text)
{
    std::map<std::string, ULONGLONG> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::vector<std::string> f;
        std::string w;
        while (fields >> w)
            f.push_back(w);
        if (f.size() >= 2 && isdigit((unsigned char)f[0][0]))
            out[f.back()] = std::stoull(f[0]);
    }
    return out;
}

// The first column of the lines that start with a number.
std::set<ULONGLONG> Numbers(const std::string& text, char separator = ' ')
{
    std::set<ULONGLONG> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(' ');
        // Not lsdel's closing "N deleted inodes found."
        if (start == std::string::npos || !isdigit((unsigned char)line[start]) || line.find("found") != std::string::npos)
            continue;
        out.insert(std::stoull(line.substr(start, line.find(separator, start) - start)));
    }
    return out;
}

// The inode of /lost/inner/c.txt, read from the killed folder's own block.
ULONGLONG InnerFile(const TempDir& dir)
{
    std::string image = dir.File("e2.img");
    return ListedInodes(Capture("debugfs -R 'ls -l <" + std::to_string(ListedInodes(ReadHostFile(dir.File("lost.txt")))["inner"]) +
                                ">' '" + image + "' 2>/dev/null"))["c.txt"];
}

std::map<ULONGLONG, const CFileRecord*> ByInode(const CFileRecordList& list)
{
    std::map<ULONGLONG, const CFileRecord*> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out[list.GetAt(i)->m_location] = list.GetAt(i);
    return out;
}

// The flow's order: the folder walk, then the inode scan.
class InodeScanRun {
public:
    bool Open(const TempDir& dir, const std::string& image)
    {
        if (!opened.Open(dir, image, "EXT2"))
            return false;
        opened.doc.SetFileTypeRegistry(&registry);
        registry.RebuildTypeList(opened.doc);
        return true;
    }
    ~InodeScanRun() { opened.doc.SetFileTypeRegistry(nullptr); }
    int Walk()
    {
        CScriptedScanHost host;
        CFolderTreeWalk walk(opened.doc, host, FolderWalkKind::Walk);
        return walk.Run("E:\\");
    }
    CFileTypeRegistry registry;
    CImageDocument opened;
};

class Ext2InodeScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTools("mke2fs debugfs ils convert zip sha1sum"))
            GTEST_SKIP() << "e2fsprogs, sleuthkit, ImageMagick or zip missing";
        ASSERT_TRUE(MakeExt2(dir));
        image = dir.File("e2.img");
        lost = ListedInodes(ReadHostFile(dir.File("lost.txt")));
        ASSERT_EQ(lost.size(), 9u) << ". .. and the seven entries";
    }
    TempDir dir;
    std::string image;
    std::map<std::string, ULONGLONG> lost;
};

TEST_F(Ext2InodeScan, FindsAreTheDeletedInodesWithDataTheWalkDidNotList)
{
    const std::string sha1 = Sha1Of(image);
    InodeScanRun run;
    ASSERT_TRUE(run.Open(dir, image));
    CCorvessaDoc& doc = run.opened.doc;
    ASSERT_EQ(doc.m_volume->m_fsCode, UNIX_FS_EXT2);
    ASSERT_EQ(run.Walk(), IDOK);
    std::set<ULONGLONG> walked;
    for (const CLocationList* list : {&doc.m_visitedFolderClusters, &doc.m_knownFileClusters})
        for (int i = 0; i < list->GetCount(); ++i)
            walked.insert(list->GetAt(i));
    const int walkFiles = doc.m_deletedFiles.GetCount();

    CScriptedScanHost host;
    CLostInodeScan scan(doc, host);
    ASSERT_EQ(scan.Run(), IDOK);
    EXPECT_EQ(host.positions.back(), 100u) << "up to the inode count, the last inode";

    // lsdel less what the walk listed, less the folders without entries
    // (the zeroed /lost and the empty one).
    std::set<ULONGLONG> expected;
    for (ULONGLONG n : Numbers(ReadHostFile(dir.File("lsdel.txt"))))
        if (!walked.count(n) && n != lost["."] && n != lost["emptydir"])
            expected.insert(n);
    std::set<ULONGLONG> found;
    for (const CFileRecordList* list : {&doc.m_deletedFolders, &doc.m_deletedFiles})
        for (auto& [n, r] : ByInode(*list))
            if (r->GetName() && r->GetName()[0] == '#')
                found.insert(n);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(found, (std::set<ULONGLONG>{lost["a.jpg"], lost["b.zip"], lost["inner"], InnerFile(dir)}));
    // Every find is an inode ils lists as unallocated.
    std::set<ULONGLONG> unallocated = Numbers(Capture("ils -f ext2 '" + image + "'"), '|');
    for (ULONGLONG n : found)
        EXPECT_TRUE(unallocated.count(n)) << n;

    std::map<ULONGLONG, const CFileRecord*> files = ByInode(doc.m_deletedFiles);
    std::map<ULONGLONG, const CFileRecord*> folders = ByInode(doc.m_deletedFolders);
    EXPECT_STREQ(files[lost["a.jpg"]]->GetName(), ("#" + std::to_string(lost["a.jpg"]) + ".JPG").c_str());
    EXPECT_STREQ(files[lost["b.zip"]]->GetName(), ("#" + std::to_string(lost["b.zip"]) + ".ZIP").c_str());
    const CFileRecord* inner = folders[lost["inner"]];
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(inner->GetName(), ("#" + std::to_string(lost["inner"])).c_str());
    EXPECT_EQ(inner->m_parentLocation, lost["."]) << "the parent from its \"..\" entry";
    EXPECT_EQ(inner->m_attributes, 0x10);
    EXPECT_EQ(files[lost["a.jpg"]]->m_attributes, 0x20);
    EXPECT_EQ(files[lost["a.jpg"]]->m_parentLocation, RECORD_NO_PARENT);
    EXPECT_EQ(files[lost["a.jpg"]]->m_size, 336u);
    for (const char* never : {"emptydir", "zero.txt", "link", "dev", "."})
        EXPECT_FALSE(files.count(lost[never]) || folders.count(lost[never])) << never;
    EXPECT_EQ(scan.Files(), (int)doc.m_deletedFiles.GetCount() - walkFiles);
    EXPECT_EQ(scan.Folders(), 1);
    EXPECT_EQ(host.shownFiles, scan.Files());
    for (const CLocationList* list : {&doc.m_visitedFolderClusters, &doc.m_knownFileClusters,
                                      &doc.m_deletedFolderClusters, &doc.m_deletedFileClusters})
        EXPECT_TRUE(IsAscending(*list));
    EXPECT_EQ(Sha1Of(image), sha1);
}

TEST_F(Ext2InodeScan, AFirstSectorThatCannotBeReadKeepsThePlainName)
{
    InodeScanRun run;
    ASSERT_TRUE(run.Open(dir, image));
    CCorvessaDoc& doc = run.opened.doc;
    ASSERT_EQ(run.Walk(), IDOK);
    CDiskVolume* v = doc.m_volume;
    // The JPEG's block is unreadable; the volume zero-fills it and goes on.
    const ULONGLONG block = std::stoull(ReadHostFile(dir.File("jpgblock.txt")));
    v->m_skipAllBadSectors = 1;
    FaultSpec fault;
    fault.begin = block * 1024;
    fault.end = fault.begin + 1024;
    ASSERT_TRUE(InjectFault(v->m_handle, fault));
    CScriptedScanHost host;
    CLostInodeScan scan(doc, host);
    EXPECT_EQ(scan.Run(), IDOK);
    ClearFaults();
    std::map<ULONGLONG, const CFileRecord*> files = ByInode(doc.m_deletedFiles);
    ASSERT_TRUE(files.count(lost["a.jpg"]));
    EXPECT_STREQ(files[lost["a.jpg"]]->GetName(), ("#" + std::to_string(lost["a.jpg"])).c_str());
    EXPECT_STREQ(files[lost["b.zip"]]->GetName(), ("#" + std::to_string(lost["b.zip"]) + ".ZIP").c_str());
}

TEST_F(Ext2InodeScan, CancelKeepsTheFindsWithTheListsSorted)
{
    InodeScanRun run;
    ASSERT_TRUE(run.Open(dir, image));
    CCorvessaDoc& doc = run.opened.doc;
    ASSERT_EQ(run.Walk(), IDOK);
    CScriptedScanHost host;
    // Past the lost files (inodes below 30), well before the last inode.
    host.cancelAtPump = 40;
    CLostInodeScan scan(doc, host);
    EXPECT_EQ(scan.Run(), IDCANCEL);
    EXPECT_EQ(host.pumps, 40);
    EXPECT_EQ(scan.Files(), 3);
    EXPECT_LT(host.positions.back(), 10u);
    for (const CLocationList* list : {&doc.m_deletedFolderClusters, &doc.m_deletedFileClusters})
        EXPECT_TRUE(IsAscending(*list));
}

TEST(LostInodeScan, AVolumeNoWorkerServesEndsAtOnceWithCancel)
{
    if (!HaveTools("mkfs.fat"))
        GTEST_SKIP() << "mkfs.fat missing";
    TempDir dir;
    ASSERT_EQ(RunTool("mkfs.fat -C '" + dir.File("fat.img") + "' 2048 >/dev/null"), 0);
    CImageDocument opened;
    ASSERT_TRUE(opened.Open(dir, dir.File("fat.img"), "FAT"));
    EXPECT_EQ(ChooseInodeWorker(opened.doc), InodeWorker::None);
    CScriptedScanHost host;
    CLostInodeScan scan(opened.doc, host);
    EXPECT_EQ(scan.Run(), IDCANCEL);
    EXPECT_EQ(host.pumps, 0);
}

// The JFS images: version 1 goes to the UNIX worker, others to the JFS
// worker, which leaves a group at its first unallocated inode.
TEST(LostInodeScan, JfsWorkersAndTheSkipToTheNextGroup)
{
    if (!HaveTools("python3"))
        GTEST_SKIP() << "python3 missing";
    TempDir dir;
    const std::string make = "python3 '" CORVESSA_SOURCE_DIR "/testsupport/make-jfs-image.py' ";
    // Version word at byte 48 of the superblock at 4,096; group 1 (8,192
    // fragments of 4,096 bytes) begins at 32 MiB.
    const std::string version2 = "printf '\\0\\0\\0\\2' | dd of=IMG bs=1 seek=4144 conv=notrunc 2>/dev/null";
    struct Case {
        const char* name;
        const char* bigMb;
        bool v2;
        bool plantGroup1;
        InodeWorker worker;
        ULONGLONG loaded;
        std::set<ULONGLONG> finds;
    };
    const Case cases[] = {
        {"version 1", "0", false, false, InodeWorker::Unix, 509, {16, 17, 18, 19}},
        {"one group", "0", true, false, InodeWorker::Jfs, 5, {16, 17, 18, 19}},
        // Inode 8,192 (first of group 1) a copy of inode 16, 8,193 empty.
        {"two groups", "30", true, true, InodeWorker::Jfs, 8, {16, 17, 18, 19, 20, 8192}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = dir.File(std::string("jfs-") + c.bigMb + (c.v2 ? "-2" : "-1") + ".img");
        ASSERT_EQ(RunTool(std::string("FOREIGN_BIG_MB=") + c.bigMb + " " + make + "'" + image + "' blocks"), 0);
        if (c.v2) {
            std::string cmd = version2;
            cmd.replace(cmd.find("IMG"), 3, "'" + image + "'");
            ASSERT_EQ(RunTool(cmd), 0);
        }
        if (c.plantGroup1)
            ASSERT_EQ(RunTool("python3 -c \"import sys; f=open(sys.argv[1],'r+b'); f.seek(32*4096+16*128); "
                              "i=f.read(128); f.seek(32<<20); f.write(i+bytes(4096-128))\" '" +
                              image + "'"),
                      0);
        CImageDocument opened;
        ASSERT_TRUE(opened.Open(dir, image, "JFS"));
        ASSERT_EQ(opened.doc.m_volume->m_fsCode, UNIX_FS_JFS);
        EXPECT_EQ(ChooseInodeWorker(opened.doc), c.worker);
        CScriptedScanHost host;
        CLostInodeScan scan(opened.doc, host);
        ASSERT_EQ(scan.Run(), IDOK);
        EXPECT_EQ(scan.InodesLoaded(), c.loaded);
        std::set<ULONGLONG> finds;
        for (auto& [n, r] : ByInode(opened.doc.m_deletedFiles)) {
            finds.insert(n);
            EXPECT_STREQ(r->GetName(), ("#" + std::to_string(n)).c_str()) << "no extension from either worker here";
        }
        EXPECT_EQ(finds, c.finds);
    }
}

// An untouched ext3 volume: its journal (inode 8, live, named by no folder)
// and the other reserved inodes are the file system's, not lost files.
TEST(LostInodeScan, AnUntouchedExt3VolumeHasNoFinds)
{
    if (!HaveTools("mke2fs"))
        GTEST_SKIP() << "e2fsprogs missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && mkdir -p src/sub && echo a > src/a.txt && echo b > src/sub/b.txt && "
                      "mke2fs -q -t ext3 -b 1024 -d src e3.img 8192 >/dev/null 2>&1"),
              0);
    InodeScanRun run;
    ASSERT_TRUE(run.Open(dir, dir.File("e3.img")));
    CCorvessaDoc& doc = run.opened.doc;
    ASSERT_EQ(doc.m_volume->m_fsCode, UNIX_FS_EXT2);
    ASSERT_EQ(run.Walk(), IDOK);
    CScriptedScanHost host;
    CLostInodeScan scan(doc, host);
    ASSERT_EQ(scan.Run(), IDOK);
    EXPECT_EQ(scan.Files(), 0);
    EXPECT_EQ(scan.Folders(), 0);
    EXPECT_EQ(doc.m_deletedFiles.GetCount(), 0);
}

// UFS1 images made by makefs, their root entries of pic.jpg, arc.zip and sub
// patched away: each entry's record length merged into the entry before it
// (the BSD unlink) and the entry's own inode, length, type and name zeroed,
// so that no listing shows them. Their inodes stay allocated: lost files and
// a lost folder the folder walk cannot reach.
TEST(LostInodeScan, UfsInodesWhoseEntriesWerePatchedAway)
{
    if (!HaveTools("makefs convert zip"))
        GTEST_SKIP() << "makefs, ImageMagick or zip missing";
    const char kPatch[] = "import struct, sys\n"
                          "p, big = sys.argv[1], sys.argv[2] == 'big'\n"
                          "b = bytearray(open(p, 'rb').read())\n"
                          "e = '>' if big else '<'\n"
                          "for name in sys.argv[3:]:\n"
                          "    n = name.encode()\n"
                          "    at = b.find(bytes([len(n)]) + n + b'\\0')\n"
                          "    entry = at - 7\n"
                          "    prev = entry - entry % 512\n"
                          "    while True:\n"
                          "        rl = struct.unpack_from(e + 'H', b, prev + 4)[0]\n"
                          "        if prev + rl == entry: break\n"
                          "        prev += rl\n"
                          "    mine = struct.unpack_from(e + 'H', b, entry + 4)[0]\n"
                          "    struct.pack_into(e + 'H', b, prev + 4, rl + mine)\n"
                          "    b[entry:entry + 8 + len(n)] = bytes(8 + len(n))\n"
                          "open(p, 'wb').write(b)\n";
    for (const char* order : {"little", "big"}) {
        SCOPED_TRACE(order);
        TempDir dir;
        ASSERT_TRUE(WriteHostFile(dir.File("patch.py"), kPatch));
        const std::string script =
            "set -e; cd '" + dir.Path() + "'; mkdir -p src/sub; echo keep > src/keep.txt; "
            "convert -size 64x64 xc:blue src/pic.jpg; echo note > n.txt; zip -q src/arc.zip n.txt; "
            "echo inner > src/sub/inner.txt; "
            "makefs -t ffs -s 4m -o version=1,bsize=8192,fsize=1024 -B " + std::string(order) +
            " ufs.img src >/dev/null 2>&1; "
            "python3 patch.py ufs.img " + order + " pic.jpg arc.zip sub";
        ASSERT_TRUE(WriteHostFile(dir.File("make.sh"), script));
        ASSERT_EQ(RunTool("bash '" + dir.File("make.sh") + "'"), 0);
        InodeScanRun run;
        ASSERT_TRUE(run.Open(dir, dir.File("ufs.img")));
        CCorvessaDoc& doc = run.opened.doc;
        ASSERT_EQ(doc.m_volume->m_fsCode, UNIX_FS_UFS);
        ASSERT_EQ(run.Walk(), IDOK);
        EXPECT_EQ(doc.m_deletedFiles.GetCount(), 0) << "no listing shows the patched entries";
        CScriptedScanHost host;
        CLostInodeScan scan(doc, host);
        ASSERT_EQ(scan.Run(), IDOK);
        std::set<std::string> names;
        for (const CFileRecordList* list : {&doc.m_deletedFiles, &doc.m_deletedFolders})
            for (int i = 0; i < list->GetCount(); ++i) {
                std::string name = list->GetAt(i)->GetName();
                size_t type = name.find_first_not_of("#0123456789");
                names.insert(type == std::string::npos ? "" : name.substr(type));
            }
        // pic.jpg and arc.zip by their types, sub's inner.txt, and sub itself.
        EXPECT_EQ(names, (std::set<std::string>{".JPG", ".ZIP", ""})) << "named by number and type";
        EXPECT_EQ(scan.Folders(), 1);
        EXPECT_EQ(scan.Files(), 3);
    }
}

} // namespace
