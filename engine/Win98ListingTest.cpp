// The engine with the version query answering Windows 98: logical drives,
// physical drives (whole, and a partition of a partitioned disk) and a CD
// drive over images made here by mkfs.fat, mtools, sfdisk and genisoimage.
// fsprobe's info, listings and file contents must equal those of the NT
// answer on the same drives; CD sectors are compared through the engines.
#include "engine/RecoveryEngine.h"

#include "core/DiskVolume9x.h"
#include "core/DiskVolumeNT.h"
#include "core/RawDisk9x.h"
#include "platform/win32/SystemInfo.h"
#include "platform/win32/TestDrives.h"
#include "platform/win32/ThunkLibrary.h"
#include "platform/win32/Vwin32.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The build must define CORVESSA_BINARY_DIR as a string literal, because it is joined to the path
// at compile time.
const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";

// 4 cylinders of 255 heads x 63 sectors, so the BIOS's CHS parameters reach
// the end of the whole-disk file system.
const int kWholeDiskKib = 4 * 255 * 63 / 2;

// stdout of a shell command, and its exit status.
std::string Capture(const std::string& command, int* status)
{
    std::string out;
    *status = -1;
    // Only stdout comes through the pipe, so a caller that wants stderr must redirect it in the
    // command. If popen fails, the status stays -1, which no caller takes for success.
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    // Reading by byte count keeps zero bytes and line ends as they are, which the comparison of
    // binary file contents depends on.
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    *status = pclose(p);
    return out;
}

// Makes one shell word of any text. A single quote inside closes the quoted part, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'. Backslashes pass unchanged, which device
// names such as \\.\PHYSICALDRIVE0 need.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Images and the drive table, made once for the test binary.
class Images {
public:
    // The images are built on the first call and shared by the tests that follow; the temporary
    // folder goes when the program ends. A failed build is remembered in ok, so later tests skip
    // without trying again.
    static Images& Get()
    {
        static Images images;
        return images;
    }
    // Becomes true only when each tool is present, each command succeeded and the table file was
    // written. Tests must check it before they use a path.
    bool ok = false;
    std::string Path(const std::string& name) const { return m_dir.File(name); }
    std::string Table() const { return m_dir.File("drives.conf"); }
    std::string TableLines() const { return m_lines; }

private:
    // Builds the images with shell commands joined by &&, so the first failure stops the rest and
    // leaves ok false. The table lines are filled in either way.
    Images()
    {
        std::string d = m_dir.Path();
        // The parentheses make the redirection cover the whole command list, not just its last
        // command.
        auto run = [&](const std::string& command) { return RunTool("(" + command + ") >/dev/null 2>&1") == 0; };
        // Gives the mtools option that selects an image. The name may carry an offset, as in
        // disk.img@@1M, which mtools splits off itself.
        auto i = [&](const std::string& image) { return " -i '" + d + "/" + image + "' "; };
        // A volume with a root, nested folders, a long name and a deleted file.
        auto fill = [&](const std::string& image) {
            // The order matters: the folders must exist before files are copied into them, and
            // GONE.TXT must be written before mdel can leave a deleted entry for the listings to
            // find.
            return run("mmd" + i(image) + "::SUB ::SUB/DEEP") &&
                   run("mcopy" + i(image) + "'" + d + "/random.bin' '" + d + "/count.txt' ::") &&
                   run("mcopy" + i(image) + "'" + d + "/count.txt' '::SUB/A long file name.txt'") &&
                   run("mcopy" + i(image) + "'" + d + "/random.bin' ::SUB/DEEP/R2.BIN") &&
                   run("mcopy" + i(image) + "'" + d + "/count.txt' ::GONE.TXT") &&
                   run("mdel" + i(image) + "::GONE.TXT");
        };
        // mkfs.fat takes its offset in sectors and mtools in bytes, so --offset=2048 and @@1M name
        // the same place. The partition's 40960 sectors match the 20480 KiB file system and end at
        // sector 43008, below the 64260 sectors of 4 cylinders.
        ok = run("command -v mkfs.fat && command -v mcopy && command -v sfdisk && command -v genisoimage") &&
             run("head -c 300000 /dev/urandom > '" + d + "/random.bin' && seq 1 20000 > '" + d + "/count.txt'") &&
             run("mkfs.fat -C -F 16 -n WIN98VOL '" + d + "/fat16.img' 20480") && fill("fat16.img") &&
             run("mkfs.fat -C -F 32 -s 1 -n FAT32VOL '" + d + "/fat32.img' 40000") && fill("fat32.img") &&
             run("mkfs.fat -C -F 12 -S 4096 -n BIGSECT '" + d + "/fat12_4096.img' 8192") &&
             fill("fat12_4096.img") &&
             run("mkfs.fat -C -F 16 -n WHOLE '" + d + "/whole.img' " + std::to_string(kWholeDiskKib)) &&
             fill("whole.img") &&
             // One FAT partition at sector 2,048, inside the first 4 cylinders.
             run("truncate -s 32M '" + d + "/disk.img'") &&
             run("printf 'label: dos\\nstart=2048, size=40960, type=6\\n' | sfdisk '" + d + "/disk.img'") &&
             run("mkfs.fat --offset=2048 -F 16 -n PARTVOL '" + d + "/disk.img' 20480") &&
             fill("disk.img@@1M") &&
             run("mkdir -p '" + d + "/tree' && cp '" + d + "/count.txt' '" + d + "/random.bin' '" + d + "/tree/'") &&
             run("genisoimage -quiet -J -V WIN98CD -o '" + d + "/cd.iso' '" + d + "/tree'");
        // The lines are kept without the leading "replace", which is added only to the file handed
        // to fsprobe; the engine tests pass the bare lines to their own table.
        m_lines = "drive E type=3 image=" + d + "/fat16.img fs=FAT label=WIN98VOL\n"
                  "drive F type=3 image=" + d + "/fat32.img fs=FAT32 label=FAT32VOL\n"
                  "drive H type=3 image=" + d + "/fat12_4096.img fs=FAT label=BIGSECT\n"
                  "drive G type=5 image=" + d + "/cd.iso fs=CDFS label=WIN98CD\n"
                  "disk 0 image=" + d + "/whole.img\n"
                  "disk 1 image=" + d + "/disk.img\n";
        ok = ok && WriteHostFile(Table(), "replace\n" + m_lines);
    }
    TempDir m_dir;
    std::string m_lines;
};

// One fsprobe run: "" for the NT answer, else the FSPROBE_WIN98 value.
struct Probe {
    // The two streams are kept apart so that a test can require exact file contents in out and
    // silence in err.
    std::string out, err;
    int status = -1;
};

// Runs fsprobe in a child process with both variables set for that command alone, so the test's
// own environment stays unchanged. Stderr goes to one shared file that each run overwrites; it
// must be read before the next run, and two runs must not overlap.
Probe RunProbe(const std::string& win98, const std::string& args)
{
    Images& images = Images::Get();
    std::string errFile = images.Path("probe.err");
    std::string env = "CORVESSA_DRIVES=" + Quote(images.Table()) + " FSPROBE_WIN98=" + Quote(win98);
    Probe p;
    p.out = Capture(env + " " + kFsprobe + " " + args + " 2>" + Quote(errFile), &p.status);
    p.err = ReadHostFile(errFile);
    return p;
}

// The fields stay as text, so sizes and flags are compared as strings.
struct Line {
    std::string id, type, deleted, size, path;
};

// Splits each row at its tabs. The last field takes the rest of the row, so a path may hold spaces
// or even a tab; a row with too few fields leaves the missing ones empty.
std::vector<Line> ParseListing(const std::string& text)
{
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string row;
    while (std::getline(in, row)) {
        std::istringstream fields(row);
        Line l;
        std::getline(fields, l.id, '\t');
        std::getline(fields, l.type, '\t');
        std::getline(fields, l.deleted, '\t');
        std::getline(fields, l.size, '\t');
        std::getline(fields, l.path);
        lines.push_back(l);
    }
    return lines;
}

struct Source {
    const char* name;               // fsprobe SOURCE
    std::vector<const char*> modes; // FSPROBE_WIN98 values
};

// Each mode listed for a source is run and compared with the same NT output. The last entry's
// @s2048 matches the partition start given to sfdisk above.
const Source kSources[] = {
    {"E:", {"1", "classic"}},
    {"F:", {"1"}},
    {"H:", {"1", "classic"}},
    {"\\\\.\\PHYSICALDRIVE0", {"1", "chs"}},
    {"\\\\.\\PHYSICALDRIVE1@s2048", {"1", "chs"}},
};

// Takes the NT answer as the baseline for each source: first its info and listing are captured,
// then its files are checked against the originals on the host. Only after that is each Windows 98
// mode compared with it, so a fault common to both answers still shows in the files.
TEST(Win98Listing, DrivesListAndReadAsUnderTheNtAnswer)
{
    Images& images = Images::Get();
    if (!images.ok)
        GTEST_SKIP() << "mkfs.fat, mtools, sfdisk or genisoimage missing";
    const std::string count = ReadHostFile(images.Path("count.txt"));
    const std::string random = ReadHostFile(images.Path("random.bin"));
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.name);
        std::string source = Quote(s.name);
        Probe ntInfo = RunProbe("", "info " + source);
        Probe ntList = RunProbe("", "ls -r " + source);
        ASSERT_EQ(ntInfo.status, 0) << ntInfo.err;
        ASSERT_EQ(ntList.status, 0) << ntList.err;
        // The NT answer itself sees the files, so equal outputs mean something.
        std::vector<Line> lines = ParseListing(ntList.out);
        std::vector<std::string> paths;
        for (const Line& l : lines)
            paths.push_back(l.path + (l.deleted == "1" ? " (deleted)" : ""));
        // Deleting a FAT entry overwrites the first byte of its short name, so GONE.TXT is
        // expected back as _ONE.TXT with the deleted mark.
        for (const char* want : {"random.bin", "count.txt", "SUB", "SUB/DEEP", "SUB/A long file name.txt",
                                 "SUB/DEEP/R2.BIN", "_ONE.TXT (deleted)"})
            EXPECT_NE(std::find(paths.begin(), paths.end(), want), paths.end()) << want << "\n" << ntList.out;
        std::vector<std::pair<std::string, Probe>> ntFiles;
        for (const Line& l : lines) {
            // Leaves out folders and deleted entries; a deleted file's clusters may be reused, so
            // its contents are not compared.
            if (l.type != "r" || l.deleted != "0")
                continue;
            Probe cat = RunProbe("", "cat " + source + " " + l.id);
            EXPECT_EQ(cat.status, 0) << l.path;
            EXPECT_EQ(cat.err, "") << l.path;
            // The size alone tells the two originals apart: random.bin has 300000 bytes, while the
            // numbers 1 to 20000 with their line ends take 108894.
            const std::string& expected = l.size == std::to_string(random.size()) ? random : count;
            EXPECT_TRUE(cat.out == expected) << l.path << ": " << cat.out.size() << " bytes";
            ntFiles.emplace_back(l.id, cat);
        }
        // The four are random.bin and count.txt in the root, the long-named copy and R2.BIN. Fewer
        // would mean that the mode loop below checks less than it seems to.
        ASSERT_EQ(ntFiles.size(), 4u);

        for (const char* mode : s.modes) {
            SCOPED_TRACE(std::string("FSPROBE_WIN98=") + mode);
            Probe info = RunProbe(mode, "info " + source);
            Probe list = RunProbe(mode, "ls -r " + source);
            EXPECT_EQ(info.status, 0) << info.err;
            EXPECT_EQ(info.out, ntInfo.out);
            EXPECT_EQ(list.status, 0) << list.err;
            EXPECT_EQ(list.out, ntList.out);
            // The ids come from the NT listing. They can be used here because the Windows 98
            // listing, ids included, has to be identical.
            for (const auto& [id, nt] : ntFiles) {
                Probe cat = RunProbe(mode, "cat " + source + " " + id);
                EXPECT_EQ(cat.status, 0) << id;
                EXPECT_EQ(cat.err, "") << id;
                EXPECT_TRUE(cat.out == nt.out) << id << ": " << cat.out.size() << " bytes";
            }
        }
    }
}

// Compares info and a recursive listing of the CD image under both answers, without reading file
// contents.
TEST(Win98Listing, CdDriveGivesTheSameInfo)
{
    Images& images = Images::Get();
    if (!images.ok)
        GTEST_SKIP() << "mkfs.fat, mtools, sfdisk or genisoimage missing";
    Probe nt = RunProbe("", "info G:");
    Probe win98 = RunProbe("1", "info G:");
    EXPECT_EQ(nt.status, 0) << nt.err;
    // Anchors the baseline to the 2048-byte sector of the disc, so two equally empty or wrong
    // outputs cannot pass as equal.
    EXPECT_NE(nt.out.find("sector_size\t2048\n"), std::string::npos) << nt.out;
    EXPECT_EQ(win98.status, 0) << win98.err;
    EXPECT_EQ(win98.out, nt.out);
    Probe ntList = RunProbe("", "ls -r G:");
    Probe win98List = RunProbe("1", "ls -r G:");
    EXPECT_EQ(ntList.status, 0) << ntList.err;
    // Listing rows are separated by tabs, so one tab proves that at least one row was printed.
    EXPECT_NE(ntList.out.find("\t"), std::string::npos) << "the NT answer lists the disc";
    EXPECT_EQ(win98List.status, 0) << win98List.err;
    EXPECT_EQ(win98List.out, ntList.out);
}

// ---------------------------------------------------------------------------
// The engine itself under the Windows 98 answer.

class Win98Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        Images& images = Images::Get();
        if (!images.ok)
            GTEST_SKIP() << "mkfs.fat, mtools, sfdisk or genisoimage missing";
        // These tests run the engine in this process, so they install a table of their own over
        // the shared images instead of using the file meant for fsprobe.
        m_table = std::make_unique<ScopedDriveTable>(m_config.File("drives.conf"), images.TableLines());
        ResetVwin32ForTest();
        ResetThunkBindingForTest();
        RegisterThunkLibrary();
    }
    void TearDown() override
    {
        // Undoes what a test may have changed: one test unregisters the library and several switch
        // the version. GoogleTest calls this after a skipped SetUp too, when m_table is still
        // null, and resetting a null pointer is harmless.
        ResetThunkBindingForTest();
        RegisterThunkLibrary();
        ResetVwin32ForTest();
        ResetVersionForTest();
        m_table.reset();
    }

    // Opens a drive the way the document does.
    static bool Open(CRecoveryEngine& engine, const char* root)
    {
        // The engine's source is set and the volume's earlier state cleared before OpenSource; a
        // reset afterwards would act on the source just opened.
        CDiskVolume* volume = engine.GetVolume();
        engine.ResetSource();
        engine.SetSource(SOURCE_LOGICAL, -1, root);
        volume->ResetSourceState(FALSE);
        return volume->OpenSource(root, SOURCE_LOGICAL) != FALSE;
    }

    TempDir m_config;
    std::unique_ptr<ScopedDriveTable> m_table;
    ScriptedPrompt prompt;
};

TEST_F(Win98Engine, StartsWithThe9xVolumeAndCountsTheLibrarysDisks)
{
    // The version is switched before the engine exists, so that construction and Initialize both
    // run under the Windows 98 answer.
    SetWindows98VersionForTest();
    CRecoveryEngine engine;
    ASSERT_TRUE(engine.Initialize());
    EXPECT_EQ(engine.GetPlatform(), (DWORD)PLATFORM_WIN9X);
    EXPECT_NE(dynamic_cast<CDiskVolume9x*>(engine.GetVolume()), nullptr);
    // The table has two disk lines, 0 and 1, besides its four drives.
    EXPECT_EQ(engine.GetPhysicalDriveCount(), 2);
    // A volume created by the engine goes back through DeleteDiskVolume while the engine is still
    // alive, not through a plain delete.
    CDiskVolume* second = engine.CreateDiskVolume();
    EXPECT_NE(dynamic_cast<CDiskVolume9x*>(second), nullptr);
    engine.DeleteDiskVolume(second);
    EXPECT_TRUE(prompt.Shown().empty());
}

// Without the library the engine must still initialise. It then counts no physical drives and
// refuses to open one, while logical drive E opens as usual.
TEST_F(Win98Engine, AMissingLibraryStillStartsAndLogicalDrivesOpen)
{
    SetWindows98VersionForTest();
    UnregisterThunkLibrary();
    // The scripted answer has to be in place before Initialize, since a message is expected during
    // this test.
    prompt.AnswerAll(IDOK);
    CRecoveryEngine engine;
    ASSERT_TRUE(engine.Initialize());
    EXPECT_EQ(engine.GetPhysicalDriveCount(), 0);
    EXPECT_TRUE(Open(engine, "E:\\"));
    EXPECT_FALSE(engine.GetVolume()->OpenSource("\\\\.\\PHYSICALDRIVE1", SOURCE_PHYSICAL));
    // One message in total: neither the logical open nor the refused physical open may add a
    // second.
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51207u);
}

// Keeps two engines open on the same CD image, one started under each answer, and compares their
// volume data and then each sector.
TEST_F(Win98Engine, CdDriveSectorsEqualTheNtEngines)
{
    CRecoveryEngine nt;
    ASSERT_TRUE(nt.Initialize());
    // Confirms the NT class before the version is switched below; otherwise both engines could be
    // of the same kind and the comparison would prove nothing.
    ASSERT_NE(dynamic_cast<CDiskVolumeNT*>(nt.GetVolume()), nullptr);
    ASSERT_TRUE(Open(nt, "G:\\"));
    SetWindows98VersionForTest();
    CRecoveryEngine win98;
    ASSERT_TRUE(win98.Initialize());
    ASSERT_TRUE(Open(win98, "G:\\"));
    CDiskVolume& a = *win98.GetVolume();
    CDiskVolume& b = *nt.GetVolume();
    EXPECT_EQ(a.m_sourceKind, (DWORD)SOURCE_CD_DRIVE);
    EXPECT_EQ(a.m_fsCode, b.m_fsCode);
    EXPECT_STREQ(a.m_fsName, b.m_fsName);
    EXPECT_STREQ(a.m_label, b.m_label);
    // These checks stop the test on failure because the loop relies on them: the buffers are sized
    // for 2048-byte sectors, and both volumes are read up to one shared sector count.
    ASSERT_EQ(a.m_sectorSize, 2048);
    ASSERT_EQ(a.m_sectorSize, b.m_sectorSize);
    ASSERT_EQ(a.m_totalSectors, b.m_totalSectors);
    ASSERT_GT(a.m_totalSectors, 16u);
    std::vector<BYTE> x(16 * 2048), y(x.size());
    for (ULONGLONG s = 0; s < a.m_totalSectors; s += 16) {
        // The last step may be short: with 180 sectors, eleven steps read 16 each and the twelfth,
        // from sector 176, reads 4.
        int n = (int)std::min<ULONGLONG>(16, a.m_totalSectors - s);
        ASSERT_EQ(a.ReadSectors(x.data(), s, n), n) << "sector " << s;
        ASSERT_EQ(b.ReadSectors(y.data(), s, n), n) << "sector " << s;
        ASSERT_EQ(0, memcmp(x.data(), y.data(), (size_t)n * 2048)) << "sectors from " << s;
    }
    EXPECT_EQ(a.GetZeroFilledSectors(), 0u);
    EXPECT_TRUE(prompt.Shown().empty());
}

} // namespace
