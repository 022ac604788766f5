// The recovery loop on FAT images made here by mkfs.fat and mtools and on a
// copy of ntfs-basic.img, into host folders presented as drives: content
// against The Sleuth Kit's icat, times and attributes, names from the medium
// that must not escape the destination, the overwrite answers, a full
// destination, Cancel, short reads, the size limits of the destination's
// file system and the FAT copy choice.
#include "wizard/RecoveryLoop.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/Files.h"
#include "platform/win32/TestDrives.h"
#include "resources/ProgramResources.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "wizard/RecordDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

bool HaveFatTools()
{
    return RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v icat >/dev/null") == 0;
}

std::string Capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

std::string Fsprobe()
{
    return std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe";
}

// Every regular file and folder below root, relative, sorted.
std::set<std::string> TreeOf(const std::string& root)
{
    std::set<std::string> out;
    std::istringstream in(Capture("cd '" + root + "' && find . -mindepth 1 | sort"));
    std::string line;
    while (std::getline(in, line))
        out.insert(line.substr(2));
    return out;
}

// The inode TSK gives a path of the image ("fls -r -p"), deleted ones too.
std::map<std::string, std::string> FlsInodes(const std::string& image, bool deletedOnly = false)
{
    std::map<std::string, std::string> out;
    std::istringstream in(Capture(std::string("fls -r -p ") + (deletedOnly ? "-d '" : "'") + image + "'"));
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        size_t colon = line.rfind(':', tab);
        size_t space = line.rfind(' ', colon);
        if (tab == std::string::npos || colon == std::string::npos || space == std::string::npos)
            continue;
        out[line.substr(tab + 1)] = line.substr(space + 1, colon - space - 1);
    }
    return out;
}

time_t LocalTime(int y, int mo, int d, int h, int mi, int s)
{
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return mktime(&t);
}

// Local time of the tests: a zone away from UTC, so a missing conversion shows.
class ScopedZone {
public:
    ScopedZone()
    {
        const char* old = getenv("TZ");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("TZ", "Asia/Tokyo", 1);
        tzset();
    }
    ~ScopedZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// A FAT image in src/ on drive S:, destinations dest/ (T:, its file system
// as given) and dest2/ (U:).
class RecoveryBench {
public:
    explicit RecoveryBench(const std::string& destFs = "")
    {
        RegisterProgramResources();
        m_src = m_temp.File("src");
        m_dest = m_temp.File("dest");
        m_dest2 = m_temp.File("dest2");
        RunTool("mkdir -p '" + m_src + "' '" + m_dest + "' '" + m_dest2 + "'");
        std::string lines = "drive S type=3 folder=" + m_src + "\ndrive T type=3 folder=" + m_dest +
                            (destFs.empty() ? "" : " fs=" + destFs) + "\ndrive U type=3 folder=" + m_dest2;
        m_drives = std::make_unique<ScopedDriveTable>(m_temp.File("drives.txt"), lines);
    }

    // Runs shell commands in src/ (the image is f.img there).
    bool Make(const std::string& commands) { return RunTool("cd '" + m_src + "' && " + commands) == 0; }

    bool Open()
    {
        if (!m_doc.OnNewDocument())
            return false;
        CRecoveryEngine& engine = m_doc.m_engine;
        engine.SetSource(SOURCE_DISK_IMAGE, -1, "S:\\f.img");
        CDiskVolume* v = engine.GetVolume();
        v->ResetSourceState(FALSE);
        if (!v->OpenSource("S:\\f.img", SOURCE_DISK_IMAGE) || !v->LoadAllocationTables())
            return false;
        m_doc.m_volume = v;
        return true;
    }

    // The root's records whose names are given, in that order.
    void Select(const std::vector<std::string>& names, CFileRecordList& out)
    {
        CFileRecordList root;
        m_doc.FillFolderList(Volume()->m_rootLocation, root);
        for (const std::string& name : names) {
            bool found = false;
            for (int i = 0; i < root.GetCount(); ++i)
                if (root.GetAt(i)->GetName() && name == root.GetAt(i)->GetName() &&
                    !m_doc.IsEntryDeleted(root.GetAt(i))) {
                    out.Add(*root.GetAt(i));
                    found = true;
                    break;
                }
            std::string all;
            for (int i = 0; i < root.GetCount() && !found; ++i)
                all += std::string(" [") + (root.GetAt(i)->GetName() ? root.GetAt(i)->GetName() : "") + "]";
            EXPECT_TRUE(found) << name << " among" << all;
        }
    }

    CDiskVolume* Volume() { return m_doc.m_engine.GetVolume(); }
    CCorvessaDoc& Doc() { return m_doc; }
    const std::string& Src() const { return m_src; }
    const std::string& Dest() const { return m_dest; }
    const std::string& Dest2() const { return m_dest2; }
    std::string Image() const { return m_src + "/f.img"; }
    std::string Icat(const std::string& inode) { return Capture("icat -f fat '" + Image() + "' " + inode); }

private:
    TempDir m_temp;
    std::string m_src, m_dest, m_dest2;
    std::unique_ptr<ScopedDriveTable> m_drives;
    CCorvessaDoc m_doc;
};

struct Done {
    int depth;
    int index;
    RecoveryOutcome outcome;
    std::string text;
};

// Scripted answers that also record every result and can press Cancel.
class RecordingHost : public CScriptedRecoveryHost {
public:
    void OnRecordDone(const CFileRecord& record, int depth, int index, RecoveryOutcome outcome,
                      const char* text) override
    {
        m_done.push_back({depth, index, outcome, text});
        m_names.push_back(record.GetName() ? record.GetName() : "");
    }
    void Pump() override
    {
        if (m_stopAfterPumps >= 0 && ++m_pumps >= m_stopAfterPumps && m_loop)
            m_loop->RequestStop();
    }
    std::vector<Done> m_done;
    std::vector<std::string> m_names;
    int m_stopAfterPumps = -1;
    int m_pumps = 0;
    CRecoveryLoop* m_loop = nullptr;
};

// Patches, in the image, the long name placeholder (at most 13 characters,
// one directory entry) to name, of the same length; the first cluster of the
// 8.3 entry that follows it, or -1 when the placeholder was not found.
long PatchLongName(const std::string& image, const std::string& placeholder, const std::string& name)
{
    std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
    // The folders of these small images lie in their first megabytes.
    std::vector<char> data(4 << 20);
    f.read(data.data(), (std::streamsize)data.size());
    data.resize((size_t)f.gcount());
    f.clear();
    static const int OFFSETS[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (size_t at = 0; at + 64 <= data.size(); at += 32) {
        BYTE* e = (BYTE*)data.data() + at;
        // One entry holds the whole name: the last and first (0x41), or deleted.
        if (e[11] != 0x0F || (e[0] != 0x41 && e[0] != 0xE5))
            continue;
        bool same = true;
        for (size_t i = 0; i < placeholder.size() && same; ++i)
            same = e[OFFSETS[i]] == (BYTE)placeholder[i] && e[OFFSETS[i] + 1] == 0;
        if (!same || (placeholder.size() < 13 && (e[OFFSETS[placeholder.size()]] | e[OFFSETS[placeholder.size()] + 1])))
            continue;
        for (size_t i = 0; i < name.size(); ++i)
            e[OFFSETS[i]] = (BYTE)name[i];
        f.seekp((std::streamoff)at);
        f.write((const char*)e, 32);
        return (long)GetLe16(e + 32 + 26);
    }
    return -1;
}

// Patches the 8.3 name "PLACEHOLDEXT" (11 bytes) to name11; its first cluster.
long PatchShortName(const std::string& image, const std::string& placeholder11, const std::string& name11)
{
    std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
    std::vector<char> data(4 << 20);
    f.read(data.data(), (std::streamsize)data.size());
    data.resize((size_t)f.gcount());
    f.clear();
    for (size_t at = 0; at + 32 <= data.size(); at += 32) {
        if (memcmp(data.data() + at, placeholder11.data(), 11) != 0 || data[at + 11] == 0x0F)
            continue;
        f.seekp((std::streamoff)at);
        f.write(name11.data(), 11);
        return (long)GetLe16((const BYTE*)data.data() + at + 26);
    }
    return -1;
}

} // namespace

// Live and deleted files and a folder tree of a FAT16 image: the bytes icat
// gives, the modification time, the access date and the read-only bit;
// live files before deleted ones; a folder selected with its own subfolder
// is entered once.
TEST(RecoveryLoop, FatFilesMatchIcatWithTimesAndAttributes)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools or sleuthkit missing";
    ScopedZone zone;
    RecoveryBench bench("FAT");
    ASSERT_TRUE(bench.Make("mkfs.fat -C -F 16 f.img 32768 >/dev/null && head -c 300000 /dev/urandom > big.bin &&"
                           " printf 'read only\\n' > ro.txt && printf 'deleted text\\n' > 'sam+.txt' &&"
                           " touch -d '2021-03-04 05:06:08' ro.txt big.bin && mcopy -m -i f.img ro.txt big.bin ::/ &&"
                           " printf 'live text\\n' > same.txt && mcopy -i f.img same.txt 'sam+.txt' ::/ &&"
                           " mattrib -i f.img +r ::/ro.txt && mmd -i f.img ::/tree ::/tree/inner &&"
                           " mcopy -i f.img big.bin ::/tree/inner/deep.bin && mcopy -i f.img ro.txt ::/tree/top.txt &&"
                           " mdel -i f.img '::/sam+.txt'"));
    // The deleted file's long name becomes the live file's.
    ASSERT_GT(PatchLongName(bench.Image(), "sam+.txt", "same.txt"), 0);
    ASSERT_TRUE(bench.Open());
    std::map<std::string, std::string> inodes = FlsInodes(bench.Image());
    std::map<std::string, std::string> deletedInodes = FlsInodes(bench.Image(), true);
    CFileRecordList list;
    // The deleted same.txt first in the list: the live one is written first.
    CFileRecordList root;
    bench.Doc().FillFolderList(bench.Volume()->m_rootLocation, root);
    const CFileRecord* deleted = nullptr;
    for (int i = 0; i < root.GetCount(); ++i)
        if (bench.Doc().IsEntryDeleted(root.GetAt(i)))
            deleted = root.GetAt(i);
    ASSERT_NE(deleted, nullptr);
    list.Add(*deleted);
    bench.Select({"same.txt", "ro.txt", "big.bin", "tree"}, list);
    // The subfolder selected beside its parent.
    CFileRecordList tree;
    ASSERT_GT(bench.Doc().FillEntryFolderList(*list.GetAt(4), tree), 0);
    for (int i = 0; i < tree.GetCount(); ++i)
        if (tree.GetAt(i)->GetName() && std::string(tree.GetAt(i)->GetName()) == "inner")
            list.Add(*tree.GetAt(i));
    ASSERT_EQ(list.GetCount(), 6);

    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    RecordingHost host;
    host.m_fileAnswer = OVERWRITE_SAVE_AS;
    CRecoveryLoop loop(bench.Doc(), host);
    ASSERT_TRUE(loop.Begin());
    EXPECT_EQ(loop.Run(list, "T:\\"), 1);
    EXPECT_EQ(host.m_fileQuestions, 0) << "the deleted same.txt goes beside the live one, unasked";

    // Order: live files, the deleted file, then the folders.
    ASSERT_GE(host.m_done.size(), 4u);
    EXPECT_EQ(host.m_done[0].index, 1);
    EXPECT_EQ(host.m_done[1].index, 2);
    EXPECT_EQ(host.m_done[2].index, 3);
    EXPECT_EQ(host.m_done[3].index, 0);
    EXPECT_NE(host.m_done[3].text.find("same (2).txt"), std::string::npos);

    std::string d = bench.Dest();
    EXPECT_EQ(TreeOf(d), (std::set<std::string>{"big.bin", "inner", "ro.txt", "same (2).txt", "same.txt", "tree",
                                                  "tree/inner", "tree/inner/deep.bin", "tree/top.txt"}));
    // Times and the read-only bit before anything reads the files.
    struct stat st;
    ASSERT_EQ(stat((d + "/ro.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, LocalTime(2021, 3, 4, 5, 6, 8));
    EXPECT_EQ(st.st_atime, LocalTime(2021, 3, 4, 0, 0, 0)) << "FAT keeps the access date";
    EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only";
    ASSERT_EQ(stat((d + "/big.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, LocalTime(2021, 3, 4, 5, 6, 8));
    EXPECT_NE(st.st_mode & 0200, 0u);

    EXPECT_EQ(ReadHostFile(d + "/big.bin"), bench.Icat(inodes["big.bin"]));
    EXPECT_EQ(ReadHostFile(d + "/big.bin"), ReadHostFile(bench.Src() + "/big.bin"));
    EXPECT_EQ(ReadHostFile(d + "/ro.txt"), "read only\n");
    EXPECT_EQ(ReadHostFile(d + "/same.txt"), "live text\n");
    ASSERT_EQ(deletedInodes.size(), 1u);
    EXPECT_EQ(ReadHostFile(d + "/same (2).txt"), bench.Icat(deletedInodes.begin()->second));
    EXPECT_EQ(ReadHostFile(d + "/same (2).txt"), "deleted text\n");
    EXPECT_EQ(ReadHostFile(d + "/tree/inner/deep.bin"), bench.Icat(inodes["tree/inner/deep.bin"]));
    // inner was entered below tree; its own selection found it visited.
    EXPECT_FALSE(HostFileExists(d + "/inner/deep.bin"));
}

// ntfs-basic.img through fsprobe recover: live and deleted files with the
// bytes of the fixture's truth and icat, and their modification times.
TEST(RecoveryLoop, NtfsFilesThroughFsprobeMatchTruth)
{
    std::string fixture = SharedFixturePath("ntfs-basic.img");
    if (fixture.empty() || RunTool("command -v icat >/dev/null") != 0)
        GTEST_SKIP() << "ntfs-basic.img or sleuthkit missing";
    TempDir temp;
    ASSERT_EQ(RunTool("cp '" + fixture + "' '" + temp.File("n.img") + "' && mkdir '" + temp.File("out") + "'"), 0);
    std::string out = Capture(Fsprobe() + " recover '" + temp.File("n.img") + "' '" + temp.File("out") +
                              "' mft:72 mft:70 mft:64 mft:73 2>/dev/null");
    std::istringstream lines(out);
    std::vector<std::string> first;
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, 1, "+") != 0)
            first.push_back(line.substr(0, line.find('\t', line.find('\t') + 1)));
    // Live files first, then deleted ones, then the folder.
    EXPECT_EQ(first, (std::vector<std::string>{"mft:70\tok", "mft:72\tok", "mft:73\tok", "mft:64\tok"})) << out;
    std::string sums = Capture("cd '" + temp.File("out") + "' && sha1sum keep.txt gone-large.bin '日本語ファイル.txt' docs/*");
    std::string truth = ReadHostFile(SharedFixtureDir() + "/ntfs-basic.sha1.txt");
    for (const char* want : {"9aee30b39803905890dcf67015c850932364f64a  keep.txt",
                             "f289a57f30651ca7e7df140b7f76be7a74792f38  gone-large.bin",
                             "3f111d857191379130d8e5be00ad67dd13e23b52  日本語ファイル.txt",
                             "5db59e067a95fdf302c9fadfbe3d77d8c2e1c9f8  docs/frag-a.bin",
                             "0306331fdca27e4714199e92dbf9410e1d6c34dc  docs/ads.txt"}) {
        EXPECT_NE(sums.find(want), std::string::npos) << want << "\n" << sums;
        EXPECT_NE(truth.find(std::string(want, 40)), std::string::npos);
    }
    EXPECT_EQ(ReadHostFile(temp.File("out/gone-large.bin")), Capture("icat '" + temp.File("n.img") + "' 72"));
    // The modification time istat reports for record 70.
    std::string istat = Capture("TZ=UTC istat '" + temp.File("n.img") + "' 70");
    size_t at = istat.find("File Modified:\t");
    ASSERT_NE(at, std::string::npos);
    struct tm t = {};
    ASSERT_NE(strptime(istat.c_str() + at + 15, "%Y-%m-%d %H:%M:%S", &t), nullptr);
    struct stat st;
    ASSERT_EQ(stat(temp.File("out/keep.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, timegm(&t));
}

// Long names patched to hold separators, a drive colon, wildcards and a
// control character, and 8.3 names of devices: the first kind is refused
// before any path is built and written as "#<first cluster><ext>" with
// 51838; device names follow FixReservedDeviceName; nothing lands outside
// the destination.
TEST(RecoveryLoop, NamesFromTheMediumStayInsideTheDestination)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools or sleuthkit missing";
    RecoveryBench bench;
    ASSERT_TRUE(bench.Make("mkfs.fat -C -F 16 f.img 32768 >/dev/null && for n in '..+..+x.txt' '..=..=y.txt'"
                           " 'a+b+c.txt' 'C+z.txt' 'ctl+x.txt' 'q+w.doc' '..+..+.+z' 'sub+dir'; do printf '%s\\n' \"$n\" > \"$n\";"
                           " done && mcopy -i f.img '..+..+x.txt' '..=..=y.txt' 'a+b+c.txt' 'C+z.txt' 'ctl+x.txt'"
                           " 'q+w.doc' '..+..+.+z' ::/ && printf k > kanji.txt && mcopy -i f.img kanji.txt ::/ && printf c > QQQ && printf a > RRR.TXT && printf p > PPP.TXT &&"
                           " printf m > MMM10 && mcopy -i f.img QQQ RRR.TXT PPP.TXT MMM10 ::/ && mmd -i f.img '::/sub+dir'"
                           " && mcopy -i f.img QQQ '::/sub+dir/inside.txt'"));
    struct Case {
        const char* placeholder;
        const char* name;
        const char* written; // "#" + first cluster + this
    };
    const Case cases[] = {
        {"..+..+x.txt", "../../x.txt", ".txt"}, {"..=..=y.txt", "..\\..\\y.txt", ".txt"},
        {"a+b+c.txt", "a/b/c.txt", ".txt"},     {"C+z.txt", "C:z.txt", ".txt"},
        {"ctl+x.txt", "ctl\x01x.txt", ".txt"},  {"q+w.doc", "q?w.doc", ".doc"},
        {"..+..+.+z", "../../../z", ""},
    };
    // Names that are kept: one whose double-byte character ends in 0x5C.
    const char* kept[][2] = {{"kanji.txt", "\x95\x5c.txt"}};
    // The FAT reader itself drops entries whose long names hold such
    // characters; other readers (NTFS POSIX names, logs, backups) pass them
    // on. The records listed under the placeholders get the names here.
    ASSERT_GT(PatchShortName(bench.Image(), "QQQ        ", "CON        "), 0);
    ASSERT_GT(PatchShortName(bench.Image(), "RRR     TXT", "AUX     TXT"), 0);
    ASSERT_GT(PatchShortName(bench.Image(), "PPP     TXT", "PRN     TXT"), 0);
    ASSERT_GT(PatchShortName(bench.Image(), "MMM10      ", "COM10      "), 0);
    ASSERT_TRUE(bench.Open());
    std::set<std::string> expected = {"CON~2", "AUX~2.TXT", "PRN.TXT", "COM10"};
    CFileRecordList list;
    for (const Case& c : cases) {
        bench.Select({c.placeholder}, list);
        ASSERT_GT(list.GetCount(), 0);
        CFileRecord* r = list.GetAt(list.GetCount() - 1);
        r->SetName(c.name);
        expected.insert("#" + std::to_string(r->m_location) + c.written);
    }
    bench.Select({"CON", "AUX.TXT", "PRN.TXT", "COM10", "sub+dir"}, list);
    ASSERT_EQ(list.GetCount(), 12);
    CFileRecord* folder = list.GetAt(11);
    for (auto& k : kept) {
        bench.Select({k[0]}, list);
        list.GetAt(list.GetCount() - 1)->SetName(k[1]);
    }
    expected.insert("\xe8\xa1\xa8.txt");
    folder->SetName("sub/dir");
    std::string numberedFolder = "#" + std::to_string(folder->m_location);
    expected.insert({numberedFolder, numberedFolder + "/inside.txt"});

    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    RecordingHost host;
    CRecoveryLoop loop(bench.Doc(), host);
    ASSERT_TRUE(loop.Begin());
    EXPECT_EQ(loop.Run(list, "T:\\"), 1);
    EXPECT_EQ(TreeOf(bench.Dest()), expected);
    int invalid = 0;
    for (const ShownMessage& m : prompt.Shown())
        invalid += m.stringId == 51838;
    EXPECT_EQ(invalid, 8);
    // Nothing outside the destination: the folder of the drives holds what it held.
    std::set<std::string> around = TreeOf(bench.Src() + "/..");
    for (const std::string& p : around)
        EXPECT_TRUE(p.rfind("src", 0) == 0 || p.rfind("dest", 0) == 0 || p == "drives.txt") << p;
    EXPECT_TRUE(TreeOf(bench.Dest2()).empty());
}

// Records of one run whose names meet are all written, the later ones as
// "name (2).ext" ...; names too long for the host's 255 UTF-8 bytes are cut
// with their extension kept (63658), and two that meet once cut stay
// distinct. A file that was there before the run still gets the question.
TEST(RecoveryLoop, NamesThatMeetAndNamesOverTheHostLimitAreAllWritten)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    RecoveryBench bench;
    ASSERT_TRUE(bench.Make("mkfs.fat -C -F 16 f.img 32768 >/dev/null && for n in 1 2 3 4 5 6; do"
                           " printf \"file $n\" > f$n.txt; done && mcopy -i f.img f?.txt ::/"));
    WriteHostFile(bench.Dest() + "/old.txt", "there before");
    ASSERT_TRUE(bench.Open());
    CFileRecordList list;
    bench.Select({"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt", "f6.txt"}, list);
    ASSERT_EQ(list.GetCount(), 6);
    // 100 kanji: 200 bytes in code page 932, 300 in UTF-8.
    std::string kanji;
    for (int i = 0; i < 100; ++i)
        kanji += "\x93\xfa"; // 日
    const char* names[] = {"noname.dat", "noname.dat", "noname.dat", "", "", "old.txt"};
    for (int i = 0; i < 6; ++i)
        list.GetAt(i)->SetName(names[i]);
    list.GetAt(3)->SetName((kanji + "a.txt").c_str());
    list.GetAt(4)->SetName((kanji + "b.txt").c_str());

    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    RecordingHost host;
    CRecoveryLoop loop(bench.Doc(), host);
    ASSERT_TRUE(loop.Begin());
    EXPECT_EQ(loop.Run(list, "T:\\"), 1);
    EXPECT_EQ(host.m_fileQuestions, 1) << "only old.txt was there before";

    std::string cut; // 83 kanji (249 bytes) and ".txt": the end of both names is cut
    for (int i = 0; i < 83; ++i)
        cut += "\xe6\x97\xa5";
    std::string cutNumbered = cut.substr(0, cut.size() - 3) + " (2).txt"; // one kanji less for " (2)"
    std::string d = bench.Dest();
    EXPECT_EQ(TreeOf(d), (std::set<std::string>{"noname (2).dat", "noname (3).dat", "noname.dat", "old.txt",
                                                  cut + ".txt", cutNumbered}));
    EXPECT_EQ(ReadHostFile(d + "/noname.dat"), "file 1");
    EXPECT_EQ(ReadHostFile(d + "/noname (2).dat"), "file 2");
    EXPECT_EQ(ReadHostFile(d + "/noname (3).dat"), "file 3");
    EXPECT_EQ(ReadHostFile(d + "/" + cut + ".txt"), "file 4");
    EXPECT_EQ(ReadHostFile(d + "/" + cutNumbered), "file 5");
    EXPECT_EQ(ReadHostFile(d + "/old.txt"), "there before");
    int cutMessages = 0, invalid = 0;
    for (const ShownMessage& m : prompt.Shown()) {
        cutMessages += m.stringId == 63658;
        invalid += m.stringId == 51838;
    }
    EXPECT_EQ(cutMessages, 2);
    EXPECT_EQ(invalid, 0);
}

TEST(RecoveryLoop, NameRules)
{
    struct Fix {
        const char* in;
        const char* out;
    };
    const Fix fixes[] = {{"CON", "CON~2"},         {"con", "con~2"},   {"AUX.TXT", "AUX~2.TXT"}, {"Com3.log", "Com3~2.log"},
                         {"lpt9", "lpt9~2"},       {"prn.txt", "prn.txt"}, {"com10", "com10"},   {"nul", "nul"},
                         {"console.txt", "console.txt"}, {"auxiliary", "auxiliary"}, {"com0", "com0"}};
    for (const Fix& f : fixes) {
        CString name = f.in;
        FixReservedDeviceName(name);
        EXPECT_STREQ(name, f.out) << f.in;
    }
    struct Name {
        const char* name;
        bool ok;
    };
    const Name names[] = {{"a.txt", true},       {".", false},          {"..", false},        {"...", false},
                          {" . ", false},        {"", false},           {"a\\b", false},      {"a/b", false},
                          {"C:x", false},        {"a*", false},         {"a?", false},        {"\"q\"", false},
                          {"<a>", false},        {"a|b", false},        {"tab\tname", false}, {"del\x7f", false},
                          {"trail.", false},    {"trail ", false},     {"a b.c", true},
                          {".hidden", true},     {"\x95\x5c.txt", true}, // a trail byte '\\' inside a character
                          {"\x95", false}};     // a lone lead byte
    for (const Name& n : names)
        EXPECT_EQ(IsAcceptableMediumName(n.name), n.ok) << n.name;
    EXPECT_FALSE(IsAcceptableMediumName(std::string(256, 'a').c_str()));
    EXPECT_TRUE(IsAcceptableMediumName(std::string(255, 'a').c_str()));
}

// The numbered-name searches end: with a~1 ... a~10000 taken there is none.
TEST(RecoveryLoop, NameSearchesAreBounded)
{
    TempDir temp;
    ScopedDriveTable drives(temp.File("drives.txt"), "drive T type=3 folder=" + temp.Path());
    ASSERT_EQ(RunTool("cd '" + temp.Path() + "' && touch a.txt a~1.txt a~2.txt && mkdir d d~1"), 0);
    CString path = "T:\\a.txt";
    ASSERT_TRUE(MakeUniqueDestinationPath(path));
    EXPECT_STREQ(path, "T:\\a~3.txt");
    CString folder = "T:\\d";
    ASSERT_TRUE(MakeUniqueFolderName(folder));
    EXPECT_STREQ(folder, "T:\\d~2");
    // A trail byte 0x5C is no separator.
    ASSERT_TRUE(WriteHostFile(temp.File("\xe8\xa1\xa8.txt"), "x"));
    CString japanese = "T:\\\x95\x5c.txt";
    ASSERT_TRUE(MakeUniqueDestinationPath(japanese));
    EXPECT_STREQ(japanese, "T:\\\x95\x5c~1.txt");
    CString dotted = "T:\\x.y\\README";
    ASSERT_EQ(RunTool("mkdir '" + temp.File("x.y") + "' && touch '" + temp.File("x.y/README") + "'"), 0);
    ASSERT_TRUE(MakeUniqueDestinationPath(dotted));
    EXPECT_STREQ(dotted, "T:\\x.y\\README~1");
    ASSERT_EQ(RunTool("cd '" + temp.Path() + "' && for i in $(seq 3 10000); do echo a~$i.txt; done | xargs touch"), 0);
    path = "T:\\a.txt";
    EXPECT_FALSE(MakeUniqueDestinationPath(path));
}

namespace {

// Two live files a.txt and b.txt whose names already exist at T:.
struct OverwriteRun {
    std::vector<int> questions;
    int result = 0;
    std::set<std::string> tree;
    std::string a, b;
};

OverwriteRun RunOverwrite(int answer, int doNotAsk, bool secondCopyTaken)
{
    OverwriteRun r;
    RecoveryBench bench;
    EXPECT_TRUE(bench.Make("mkfs.fat -C -F 16 f.img 32768 >/dev/null && printf 'new a' > a.txt && printf 'new b' > b.txt"
                           " && mcopy -i f.img a.txt b.txt ::/"));
    WriteHostFile(bench.Dest() + "/a.txt", "old a");
    WriteHostFile(bench.Dest() + "/b.txt", "old b");
    if (secondCopyTaken)
        WriteHostFile(bench.Dest() + "/a~1.txt", "old a~1");
    EXPECT_TRUE(bench.Open());
    CFileRecordList list;
    bench.Select({"a.txt", "b.txt"}, list);
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    RecordingHost host;
    host.m_fileAnswer = answer;
    host.m_fileDoNotAsk = doNotAsk;
    CRecoveryLoop loop(bench.Doc(), host);
    EXPECT_TRUE(loop.Begin());
    r.result = loop.Run(list, "T:\\");
    r.questions.push_back(host.m_fileQuestions);
    if (answer == OVERWRITE_CANCEL) {
        // A later run of the same dialog asks again: Cancel keeps the box clear.
        CFileRecordList again;
        bench.Select({"b.txt"}, again);
        host.m_fileAnswer = OVERWRITE_NO;
        loop.Run(again, "T:\\");
        r.questions.push_back(host.m_fileQuestions);
    }
    r.tree = TreeOf(bench.Dest());
    r.a = ReadHostFile(bench.Dest() + "/a.txt");
    r.b = ReadHostFile(bench.Dest() + "/b.txt");
    return r;
}

} // namespace

TEST(RecoveryLoop, OverwriteAnswersWithAndWithoutTheCheckBox)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    struct Case {
        int answer;
        int doNotAsk;
        bool secondTaken;
        std::vector<int> questions;
        int result;
        std::set<std::string> tree;
        const char* a;
        const char* b;
    };
    const std::set<std::string> both = {"a.txt", "b.txt"};
    const Case cases[] = {
        {OVERWRITE_YES, 0, false, {2}, 1, both, "new a", "new b"},
        {OVERWRITE_YES, 1, false, {1}, 1, both, "new a", "new b"},
        {OVERWRITE_NO, 0, false, {2}, 1, both, "old a", "old b"},
        {OVERWRITE_NO, 1, false, {1}, 1, both, "old a", "old b"},
        {OVERWRITE_SAVE_AS, 0, false, {2}, 1, {"a.txt", "a~1.txt", "b.txt", "b~1.txt"}, "old a", "old b"},
        {OVERWRITE_SAVE_AS, 1, true, {1}, 1, {"a.txt", "a~1.txt", "a~2.txt", "b.txt", "b~1.txt"}, "old a", "old b"},
        {OVERWRITE_CANCEL, 0, false, {1, 2}, 0, both, "old a", "old b"},
        {OVERWRITE_CANCEL, 1, false, {1, 2}, 0, both, "old a", "old b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << c.answer << " box " << c.doNotAsk);
        OverwriteRun r = RunOverwrite(c.answer, c.doNotAsk, c.secondTaken);
        EXPECT_EQ(r.questions, c.questions);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.tree, c.tree);
        EXPECT_EQ(r.a, c.a);
        EXPECT_EQ(r.b, c.b);
    }
}

// A destination that fills up: 37335, Yes, another folder, and the same
// file written there whole; nothing left in the full one.
TEST(RecoveryLoop, FullDestinationLeadsToAnotherOne)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    RecoveryBench bench;
    ASSERT_TRUE(bench.Make("mkfs.fat -C -F 16 f.img 32768 >/dev/null && head -c 200000 /dev/urandom > big.bin &&"
                           " mcopy -i f.img big.bin ::/ && mmd -i f.img ::/in && mcopy -i f.img big.bin ::/in/"));
    ASSERT_TRUE(bench.Open());
    CFileRecordList list;
    bench.Select({"in"}, list);
    FaultSpec full;
    full.op = FaultOp::Write;
    full.begin = 65536;
    full.error = ENOSPC;
    InjectFaultForPath(bench.Dest() + "/in/big.bin", full);
    ScriptedPrompt prompt;
    prompt.Answer(IDYES);
    RecordingHost host;
    host.m_destinations = {"U:\\"};
    CRecoveryLoop loop(bench.Doc(), host);
    ASSERT_TRUE(loop.Begin());
    EXPECT_EQ(loop.Run(list, "T:\\"), 1);
    ClearFaults();
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 37335u);
    EXPECT_EQ(host.m_destinationQuestions, 1);
    EXPECT_FALSE(HostFileExists(bench.Dest() + "/in/big.bin"));
    EXPECT_EQ(ReadHostFile(bench.Dest2() + "/in/big.bin"), ReadHostFile(bench.Src() + "/big.bin"))
        << "the same relative path below the new folder";

    // Answer No: the run ends.
    InjectFaultForPath(bench.Dest2() + "/big.bin", full);
    CFileRecordList top;
    bench.Select({"big.bin"}, top);
    prompt.Answer(IDNO);
    CRecoveryLoop second(bench.Doc(), host);
    ASSERT_TRUE(second.Begin());
    EXPECT_EQ(second.Run(top, "U:\\"), 0);
    ClearFaults();
    EXPECT_FALSE(HostFileExists(bench.Dest2() + "/big.bin"));
}

// Cancel during a copy leaves no partial file; a create that fails once and
// then works in the diagnosis leaves no empty file behind.
TEST(RecoveryLoop, CancelAndFailedCreateLeaveNothing)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    RecoveryBench bench;
    ASSERT_TRUE(bench.Make("mkfs.fat -C -F 16 f.img 32768 >/dev/null && head -c 10000000 /dev/urandom > big.bin &&"
                           " printf x > small.txt && mcopy -i f.img big.bin small.txt ::/"));
    ASSERT_TRUE(bench.Open());
    {
        CFileRecordList list;
        bench.Select({"big.bin", "small.txt"}, list);
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        RecordingHost host;
        CRecoveryLoop loop(bench.Doc(), host);
        host.m_loop = &loop;
        host.m_stopAfterPumps = 3;
        ASSERT_TRUE(loop.Begin());
        EXPECT_EQ(loop.Run(list, "T:\\"), 0);
        EXPECT_EQ(host.m_pumps, 3);
        EXPECT_TRUE(TreeOf(bench.Dest()).empty()) << "no partial big.bin, small.txt not reached";
    }
    {
        CFileRecordList list;
        bench.Select({"small.txt"}, list);
        FaultSpec once;
        once.op = FaultOp::Open;
        once.error = EACCES;
        once.count = 1;
        InjectFaultForPath(bench.Dest() + "/small.txt", once);
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        RecordingHost host; // no other destination: the run ends
        CRecoveryLoop loop(bench.Doc(), host);
        ASSERT_TRUE(loop.Begin());
        EXPECT_EQ(loop.Run(list, "T:\\"), 0);
        ClearFaults();
        ASSERT_FALSE(prompt.Shown().empty());
        EXPECT_EQ(prompt.Shown().back().stringId, 51221u);
        EXPECT_EQ(host.m_destinationQuestions, 1);
        EXPECT_FALSE(HostFileExists(bench.Dest() + "/small.txt")) << "the second create's empty file is gone";
    }
}

// Data that ends before the recorded size (the chain cut short) asks the
// bad-sector question: skip keeps the file zero-filled and says so, stop
// leaves no file. A read error with skip-all off goes through the volume's
// question; with skip-all on the file is reported as zero-filled.
TEST(RecoveryLoop, ShortReadsGoThroughTheBadSectorQuestion)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    RecoveryBench bench;
    ASSERT_TRUE(bench.Make("mkfs.fat -C -F 16 -s 1 f.img 32768 >/dev/null && head -c 3000 /dev/urandom > cut.bin &&"
                           " head -c 3000 /dev/urandom > err.bin && mcopy -i f.img cut.bin err.bin ::/"));
    ASSERT_TRUE(bench.Open());
    CDiskVolume* v = bench.Volume();
    CFileRecordList list;
    bench.Select({"cut.bin"}, list);
    DWORD first = (DWORD)list.GetAt(0)->m_location;
    // The chain ends after the first cluster in every copy.
    for (int copy = 0; copy < v->GetLoadedFatCopies(); ++copy)
        v->SetFatEntry(copy, first, v->GetEndOfChainMark());
    std::string original = ReadHostFile(bench.Src() + "/cut.bin");
    for (int answer : {BADSECTOR_SKIP, BADSECTOR_STOP}) {
        SCOPED_TRACE(answer);
        RunTool("rm -f '" + bench.Dest() + "/cut.bin'");
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        prompt.AnswerBadSector(answer);
        RecordingHost host;
        CRecoveryLoop loop(bench.Doc(), host);
        ASSERT_TRUE(loop.Begin());
        EXPECT_EQ(loop.Run(list, "T:\\"), 1);
        EXPECT_EQ(prompt.BadSectorsAsked().size(), 1u);
        ASSERT_EQ(host.m_done.size(), 1u);
        std::string written = ReadHostFile(bench.Dest() + "/cut.bin");
        if (answer == BADSECTOR_SKIP) {
            EXPECT_EQ(host.m_done[0].outcome, RecoveryOutcome::ZeroFilled);
            EXPECT_NE(host.m_done[0].text.find("zero-filled 2488 bytes"), std::string::npos) << host.m_done[0].text;
            ASSERT_EQ(written.size(), 3000u);
            EXPECT_EQ(written.substr(0, 512), original.substr(0, 512));
            EXPECT_EQ(written.substr(512), std::string(2488, '\0'));
        } else {
            EXPECT_EQ(host.m_done[0].outcome, RecoveryOutcome::Failed);
            EXPECT_FALSE(HostFileExists(bench.Dest() + "/cut.bin"));
        }
    }

    // A read error in the middle of err.bin.
    CFileRecordList errList;
    bench.Select({"err.bin"}, errList);
    ULONGLONG sector = v->ClusterToSector((DWORD)errList.GetAt(0)->m_location) + 2;
    FaultSpec bad;
    bad.op = FaultOp::Read;
    bad.begin = (sector + v->GetPartitionStart()) * 512;
    bad.end = bad.begin + 512;
    bad.error = EIO;
    for (int skipAll : {0, 1}) {
        SCOPED_TRACE(skipAll);
        RunTool("rm -f '" + bench.Dest() + "/err.bin'");
        ASSERT_TRUE(bench.Open());
        v = bench.Volume();
        ASSERT_TRUE(InjectFault(v->m_handle, bad));
        v->m_skipAllBadSectors = skipAll;
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        for (int i = 0; i < 8; ++i)
            prompt.AnswerBadSector(BADSECTOR_STOP);
        RecordingHost host;
        CRecoveryLoop loop(bench.Doc(), host);
        ASSERT_TRUE(loop.Begin());
        loop.Run(errList, "T:\\");
        ClearFaults();
        ASSERT_EQ(host.m_done.size(), 1u);
        if (skipAll) {
            EXPECT_TRUE(prompt.BadSectorsAsked().empty());
            EXPECT_EQ(host.m_done[0].outcome, RecoveryOutcome::ZeroFilled) << host.m_done[0].text;
            EXPECT_EQ(ReadHostFile(bench.Dest() + "/err.bin").size(), 3000u);
        } else {
            EXPECT_FALSE(prompt.BadSectorsAsked().empty());
            EXPECT_EQ(host.m_done[0].outcome, RecoveryOutcome::Failed);
            EXPECT_FALSE(HostFileExists(bench.Dest() + "/err.bin"));
        }
    }
}

// Size limits of the destination's file system (from the drive table) are
// checked before the source is opened.
TEST(RecoveryLoop, SizeLimitsOfTheDestination)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    struct Case {
        const char* fs;
        ULONGLONG size;
        UINT message; // 0: not refused for its size
    };
    const Case cases[] = {
        {"FAT32", 0x100000000ull, 37332}, {"FAT32", 0x180000000ull, 37332}, {"FAT16", 0x80000000ull, 37333},
        {"FAT", 0x80000000ull, 37333},    {"NTFS", 0x100000000ull, 0},       {"FAT32", 0x80000000ull, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fs << " " << c.size);
        RecoveryBench bench(c.fs);
        ASSERT_TRUE(bench.Make("mkfs.fat -C -F 16 f.img 32768 >/dev/null && printf x > x.bin && mcopy -i f.img x.bin ::/"));
        ASSERT_TRUE(bench.Open());
        CFileRecordList list;
        bench.Select({"x.bin"}, list);
        list.GetAt(0)->m_size = c.size;
        // Any read of the source fails: a refusal must come first.
        FaultSpec noRead;
        noRead.op = FaultOp::Read;
        noRead.error = EIO;
        ASSERT_TRUE(InjectFault(bench.Volume()->m_handle, noRead));
        bench.Volume()->m_skipAllBadSectors = 1;
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        prompt.AnswerBadSector(BADSECTOR_STOP);
        RecordingHost host;
        CRecoveryLoop loop(bench.Doc(), host);
        ASSERT_TRUE(loop.Begin());
        host.m_loop = &loop;
        host.m_stopAfterPumps = 1; // a run that gets to the copy stops at once
        loop.Run(list, "T:\\");
        ClearFaults();
        if (c.message) {
            ASSERT_EQ(prompt.Shown().size(), 1u);
            EXPECT_EQ(prompt.Shown()[0].stringId, c.message);
            EXPECT_NE(prompt.Shown()[0].text.find("x.bin"), std::string::npos);
            EXPECT_EQ(host.m_pumps, 0);
        } else {
            EXPECT_EQ(host.m_pumps, 1);
        }
        EXPECT_TRUE(TreeOf(bench.Dest()).empty());
    }
}

// With the chain-check switch at 0 and a first FAT whose chain does not fit
// the file, the FAT copy choice decides which copy is read.
TEST(RecoveryLoop, FatCopyChoiceWithTwoDifferingCopies)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    struct Case {
        int choice; // copy chosen, -1 no FAT, -2 cancel
        bool written;
    };
    for (const Case& c : {Case{1, true}, Case{-1, true}, Case{-2, false}}) {
        SCOPED_TRACE(c.choice);
        RecoveryBench bench;
        ASSERT_TRUE(bench.Make("mkfs.fat -C -F 16 -s 1 f.img 32768 >/dev/null && head -c 5000 /dev/urandom > f.bin &&"
                               " mcopy -i f.img f.bin ::/ && printf y > later.txt && mcopy -i f.img later.txt ::/"));
        ASSERT_TRUE(bench.Open());
        CDiskVolume* v = bench.Volume();
        v->m_firstFatOnly = 0;
        ASSERT_TRUE(v->LoadAllocationTables());
        ASSERT_EQ(v->GetLoadedFatCopies(), 2);
        CFileRecordList list;
        bench.Select({"f.bin", "later.txt"}, list);
        DWORD first = (DWORD)list.GetAt(0)->m_location;
        v->SetFatEntry(0, first, v->GetEndOfChainMark());
        ASSERT_FALSE(v->IsChainComplete(*list.GetAt(0), 0));
        ASSERT_TRUE(v->IsChainComplete(*list.GetAt(0), 1));
        bench.Doc().m_engine.m_chainCheckSkip = 0;
        bench.Doc().m_engine.m_freeTestFatCopy = 0;
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        RecordingHost host;
        host.m_fatCopyChoice = c.choice;
        CRecoveryLoop loop(bench.Doc(), host);
        ASSERT_TRUE(loop.Begin());
        EXPECT_EQ(loop.Run(list, "T:\\"), 1);
        EXPECT_EQ(host.m_fatCopyQuestions, 1) << "later.txt fits every copy";
        if (c.written)
            EXPECT_EQ(ReadHostFile(bench.Dest() + "/f.bin"), ReadHostFile(bench.Src() + "/f.bin"));
        else
            EXPECT_FALSE(HostFileExists(bench.Dest() + "/f.bin"))
                << host.m_done.size() << " " << (host.m_done.empty() ? "" : host.m_done[0].text);
        EXPECT_EQ(ReadHostFile(bench.Dest() + "/later.txt"), "y");
    }
}

TEST(RecoveryLoop, FsprobeRecoverPrintsOneLinePerRecord)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    TempDir temp;
    ASSERT_EQ(RunTool("cd '" + temp.Path() + "' && mkfs.fat -C -F 16 f.img 32768 >/dev/null && printf a > a.txt &&"
                      " mcopy -i f.img a.txt ::/ && mcopy -i f.img a.txt ::/b.txt && mkdir out && printf old > out/b.txt"),
              0);
    std::string ids = Capture(Fsprobe() + " ls '" + temp.File("f.img") + "' | cut -f1 | tr '\\n' ' '");
    std::string out = Capture(Fsprobe() + " recover '" + temp.File("f.img") + "' '" + temp.File("out") + "' " + ids +
                              " 1:99 2>/dev/null");
    std::istringstream in(out);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_EQ(lines[0], "1:99\tfailed\tno such record");
    EXPECT_NE(lines[1].find("\tok\t" + temp.File("out") + "/a.txt"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\tfailed\t"), std::string::npos) << "overwrite answered No: " << lines[2];
    EXPECT_EQ(ReadHostFile(temp.File("out/b.txt")), "old");
}

// A folder of the destination that is a symbolic link to elsewhere is never
// written through, and a link where a file goes is not replaced.
TEST(RecoveryLoop, SymbolicLinksInTheDestinationAreNotFollowed)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    RecoveryBench bench;
    ASSERT_TRUE(bench.Make("mkfs.fat -C -F 16 f.img 32768 >/dev/null && printf x > x.txt && printf l > link.txt &&"
                           " mmd -i f.img ::/tree && mcopy -i f.img x.txt ::/tree/ && mcopy -i f.img link.txt ::/"));
    std::string outside = bench.Src() + "/../outside";
    ASSERT_EQ(RunTool("mkdir '" + outside + "' && ln -s '" + outside + "' '" + bench.Dest() + "/tree' && ln -s '" +
                      outside + "/target.txt' '" + bench.Dest() + "/link.txt'"),
              0);
    ASSERT_TRUE(bench.Open());
    CFileRecordList list;
    bench.Select({"tree", "link.txt"}, list);
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    RecordingHost host;
    host.m_folderAnswer = OVERWRITE_YES;
    host.m_fileAnswer = OVERWRITE_NO;
    CRecoveryLoop loop(bench.Doc(), host);
    ASSERT_TRUE(loop.Begin());
    loop.Run(list, "T:\\");
    EXPECT_TRUE(TreeOf(outside).empty()) << "nothing written through the links";
    struct stat st;
    ASSERT_EQ(lstat((bench.Dest() + "/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left as it was";
}
