// The RAR reader over public sample archives and archives assembled from
// them and from block headers written by the tests, compared with lsar,
// unar and bsdtar; the extraction layer's create, overwrite, progress and
// failure rules.
#include "archives/ArchiveEntry.h"
#include "archives/ArchiveFactory.h"
#include "archives/ArchiveWindowMessage.h"
#include "archives/Crc32.h"
#include "archives/rar/RarArchive.h"
#include "archives/rar/RarExtractor.h"
#include "engine/StreamIO.h"
#include "engine/StreamTestSupport.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using streamtest::HaveTools;
using streamtest::Output;

namespace {
std::string WinPath(const std::string& host)
{
    std::string w;
    EXPECT_TRUE(HostPathToWindowsPath(host, w)) << host;
    return w;
}

std::string Arcprobe() { return std::string(CORVESSA_BINARY_DIR) + "/tools/arcprobe/arcprobe"; }

std::string Sample(const std::string& name) { return SharedFixturePath("real/rar/" + name); }

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

void Le(std::string& s, unsigned long long v, int n)
{
    for (int i = 0; i < n; ++i)
        s += (char)((v >> (8 * i)) & 0xFF);
}

unsigned Le16At(const std::string& s, size_t at) { return (unsigned char)s[at] | ((unsigned char)s[at + 1] << 8); }
unsigned Le32At(const std::string& s, size_t at)
{
    return Le16At(s, at) | (Le16At(s, at + 2) << 16);
}

// A block: CRC of everything after the CRC field, type, flags, size, body.
std::string Block(unsigned type, unsigned flags, const std::string& body)
{
    std::string h;
    h += (char)type;
    Le(h, flags, 2);
    Le(h, 7 + body.size(), 2);
    h += body;
    uint32_t crc = UpdateCrc32(0, h.data(), h.size());
    std::string out;
    Le(out, crc & 0xFFFF, 2);
    return out + h;
}

// Fixes the header CRC of the block at `at` after a patch.
void Recrc(std::string& archive, size_t at)
{
    unsigned size = Le16At(archive, at + 5);
    uint32_t crc = UpdateCrc32(0, archive.data() + at + 2, size - 2);
    archive[at] = (char)(crc & 0xFF);
    archive[at + 1] = (char)((crc >> 8) & 0xFF);
}

const std::string kMarker("Rar!\x1a\x07\x00", 7);

std::string MainHeader(unsigned flags = 0, const std::string& extra = "")
{
    return Block(0x73, flags, std::string(6, '\0') + extra);
}

// A stored member (method 0x30) of a RAR 2.9 archive, Win32 host.
std::string StoredMember(const std::string& name, const std::string& data, unsigned flags = 0, int version = 29,
                         unsigned long long highPacked = 0, unsigned long long highSize = 0, bool large = false)
{
    std::string b;
    Le(b, data.size(), 4);
    Le(b, data.size(), 4);
    b += (char)2;
    Le(b, UpdateCrc32(0, data.data(), data.size()), 4);
    Le(b, 0x5A21A000u, 4);
    b += (char)version;
    b += (char)0x30;
    Le(b, name.size(), 2);
    Le(b, 0x20, 4);
    if (large) {
        Le(b, highPacked, 4);
        Le(b, highSize, 4);
    }
    b += name;
    return Block(0x74, 0x8000 | flags | (large ? 0x100 : 0), b) + data;
}

std::string EndBlock() { return Block(0x7B, 0x4000, ""); }

struct Listed {
    std::string name;
    unsigned long long size;
};

std::vector<Listed> ArcprobeList(const std::string& archive, std::string* errors = nullptr, const TempDir* dir = nullptr)
{
    std::string command = Quote(Arcprobe()) + " list " + Quote(archive);
    if (errors && dir)
        command += " 2>" + Quote(dir->File("list.err"));
    std::istringstream in(Output(command));
    std::vector<Listed> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Listed l;
        std::string size;
        std::getline(fields, l.name, '\t');
        std::getline(fields, size, '\t');
        l.size = std::stoull(size);
        out.push_back(l);
    }
    if (errors && dir)
        *errors = ReadFile(dir->File("list.err"));
    return out;
}

// lsar -j's file members: name and size, directories dropped.
std::vector<Listed> LsarList(const std::string& archive)
{
    std::string script = "import json,sys\n"
                         "d=json.load(sys.stdin)\n"
                         "for e in d[\"lsarContents\"]:\n"
                         "  n=e[\"XADFileName\"]\n"
                         "  if e.get(\"XADIsDirectory\") and not n.endswith(chr(47)): n+=chr(47)\n"
                         "  print(n+chr(9)+str(e.get(\"XADFileSize\",0)))\n";
    std::string command = "lsar -j " + Quote(archive) + " | python3 -c " + Quote(script);
    std::istringstream in(Output(command));
    std::vector<Listed> out;
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        out.push_back({line.substr(0, tab), std::stoull(line.substr(tab + 1))});
    }
    return out;
}

struct OpenedRar {
    CStreamIO stream;
    CRarArchive reader;
    explicit OpenedRar(const std::string& host)
    {
        EXPECT_TRUE(stream.OpenFile(WinPath(host).c_str(), "rb")) << host;
        reader.AttachStream(&stream);
        reader.BuildEntryList();
    }
    CArchiveEntry* Find(const std::string& name) { return reader.FindEntry(name.c_str(), nullptr); }
    // The member's bytes through the layer, or "<failed: reason>".
    std::string Extract(CArchiveEntry* entry, const TempDir& dir, const std::string& name = "out.bin")
    {
        reader.SetOutputFolder((WinPath(dir.Path()) + "\\").c_str());
        reader.SetOutputName(name.c_str());
        const char* path = reader.ExtractEntry(entry, nullptr);
        if (!path)
            return "<failed: " + std::string((const char*)reader.GetLastReason()) + ">";
        std::string bytes = ReadFile(dir.File(name));
        unlink(dir.File(name).c_str());
        return bytes;
    }
};

#define NEED_SAMPLES()                                                                                     \
    if (Sample("test_read_format_rar_compress_normal.rar").empty()) {                                      \
        GTEST_SKIP() << "../shared/fixtures/real/rar/ is absent";                                          \
    }

const char* kOldMethodReason = "the member is packed by RAR 1.5 to 2.x, which cannot be unpacked";
const char* kSolidReason = "the member continues a solid archive: only its first member can be extracted";
}

TEST(RarArchive, PublicSamplesListAsLsar)
{
    NEED_SAMPLES();
    ASSERT_TRUE(HaveTools("lsar python3"));
    TempDir dir;
    for (const char* name : {"Rar.solid.rar", "Rar2.rar", "test_read_format_rar_compress_normal.rar"}) {
        std::vector<Listed> ours = ArcprobeList(Sample(name));
        std::vector<Listed> theirs = LsarList(Sample(name));
        ASSERT_EQ(ours.size(), theirs.size()) << name;
        ASSERT_FALSE(ours.empty()) << name;
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i].name, theirs[i].name) << name;
            EXPECT_EQ(ours[i].size, theirs[i].size) << name << " " << ours[i].name;
        }
    }
    // RAR 5: listing and extraction refused with the reason, and failed.
    for (const char* name : {"Rar5.rar", "test_read_format_rar5_multiple_files_solid.rar"}) {
        for (const char* command : {" list ", " extract "}) {
            int status = 0;
            std::string out = Output(Quote(Arcprobe()) + command + Quote(Sample(name)) +
                                         (std::string(command) == " list " ? "" : " " + Quote(dir.Path())) + " 2>" +
                                         Quote(dir.File("err")),
                                     &status);
            EXPECT_TRUE(out.empty()) << name << command << out;
            EXPECT_EQ(WEXITSTATUS(status), 1) << name << command;
            EXPECT_NE(ReadFile(dir.File("err")).find("RAR 5 archives are not listed"), std::string::npos) << name;
        }
    }
}

TEST(RarArchive, PublicSamplesExtractAsUnarOrFailWithTheirReasons)
{
    NEED_SAMPLES();
    ASSERT_TRUE(HaveTools("unar"));
    TempDir dir;
    // compress_normal: every regular member equals unar's bytes; the link
    // member is its target's text.
    std::string theirs = dir.File("unar");
    Output("unar -q -D -o " + Quote(theirs) + " " + Quote(Sample("test_read_format_rar_compress_normal.rar")));
    std::string ours = dir.File("ours");
    mkdir(ours.c_str(), 0755);
    int status = 0;
    std::string log = Output(Quote(Arcprobe()) + " extract " +
                                 Quote(Sample("test_read_format_rar_compress_normal.rar")) + " " + Quote(ours),
                             &status);
    EXPECT_EQ(status, 0) << log;
    for (const char* member : {"LibarchiveAddingTest.html", "testdir/test.txt", "testdir/LibarchiveAddingTest.html"}) {
        std::string expected = ReadFile(theirs + "/" + member);
        ASSERT_FALSE(expected.empty()) << member;
        EXPECT_EQ(ReadFile(ours + "/" + member), expected) << member;
    }
    EXPECT_EQ(ReadFile(ours + "/testlink"), "LibarchiveAddingTest.html");
    // Folders are made, the empty one too.
    struct stat st {};
    EXPECT_TRUE(stat((ours + "/testemptydir").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_NE(log.find("ok\ttestemptydir/\t"), std::string::npos) << log;

    // Rar2: listed (its two folders first), every member packed by RAR 2.0
    // fails with its reason.
    {
        OpenedRar rar(Sample("Rar2.rar"));
        ASSERT_EQ(rar.reader.GetEntryCount(), 5);
        for (int i = 2; i < 5; ++i) {
            EXPECT_EQ(rar.Extract(rar.reader.GetEntry(i), dir), std::string("<failed: ") + kOldMethodReason + ">");
            EXPECT_FALSE(Exists(dir.File("out.bin")));
            EXPECT_EQ(rar.reader.GetErrorCode(), RAR_READ_ERROR);
        }
    }
    // Rar.solid: the first member (unpack version 29) extracts as unar's,
    // the later ones fail with the solid reason.
    {
        std::string solid = dir.File("solid");
        Output("unar -q -D -o " + Quote(solid) + " " + Quote(Sample("Rar.solid.rar")));
        OpenedRar rar(Sample("Rar.solid.rar"));
        ASSERT_EQ(rar.reader.GetEntryCount(), 6); // three folders after the members
        std::string first = ReadFile(solid + "/" + AnsiToUtf8((const char*)rar.reader.GetEntry(0)->m_name));
        ASSERT_EQ(first.size(), 15498u);
        EXPECT_EQ(rar.Extract(rar.reader.GetEntry(0), dir), first);
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(rar.Extract(rar.reader.GetEntry(i), dir), std::string("<failed: ") + kSolidReason + ">");
            EXPECT_FALSE(Exists(dir.File("out.bin")));
        }
    }
}

TEST(RarArchive, SplicedSourceGivesBsdtarsBytesInAnyOrder)
{
    NEED_SAMPLES();
    ASSERT_TRUE(HaveTools("bsdtar"));
    TempDir dir;
    std::string archive = Sample("test_read_format_rar_compress_normal.rar");
    OpenedRar rar(archive);
    ASSERT_EQ(rar.reader.GetEntryCount(), 6); // with two folders
    std::map<std::string, std::string> first;
    for (int i = rar.reader.GetEntryCount() - 1; i >= 0; --i) {
        CArchiveEntry* e = rar.reader.GetEntry(i);
        std::string name = (const char*)e->m_name;
        if (name == "testlink" || name.back() == '/')
            continue;
        std::string expected = Output("bsdtar -xOf " + Quote(archive) + " " + Quote(name));
        ASSERT_EQ(expected.size(), e->m_size) << name;
        first[name] = rar.Extract(e, dir);
        EXPECT_EQ(first[name], expected) << name;
    }
    // Again, forwards, from the same reader.
    for (int i = 0; i < rar.reader.GetEntryCount(); ++i) {
        CArchiveEntry* e = rar.reader.GetEntry(i);
        std::string name = (const char*)e->m_name;
        if (first.count(name))
            EXPECT_EQ(rar.Extract(e, dir), first[name]) << name;
    }
}

TEST(RarArchive, BlocksBetweenMembersAndHeaderEdgeCases)
{
    ASSERT_TRUE(HaveTools("bsdtar"));
    TempDir dir;
    std::string one = "first member's bytes\n";
    std::string two(5000, 'x');
    for (size_t i = 0; i < two.size(); ++i)
        two[i] = (char)('a' + (i * 7) % 26);
    std::string m1 = StoredMember("one.txt", one);
    std::string m2 = StoredMember("dir\\two.txt", two);
    auto check = [&](const std::string& label, const std::string& bytes, std::vector<std::string> names,
                     bool extractLast = true) {
        SCOPED_TRACE(label);
        std::string path = dir.File(label + ".rar");
        WriteFile(path, bytes);
        OpenedRar rar(path);
        ASSERT_EQ(rar.reader.GetEntryCount(), (int)names.size());
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ((const char*)rar.reader.GetEntry((int)i)->m_name, names[i]);
        if (extractLast && !names.empty())
            EXPECT_EQ(rar.Extract(rar.reader.GetEntry((int)names.size() - 1), dir),
                      names.back() == "one.txt" ? one : two);
    };
    std::string main = kMarker + MainHeader();
    // The builder's layout as bsdtar reads it.
    std::string plain = main + m1 + m2 + EndBlock();
    WriteFile(dir.File("plain.rar"), plain);
    EXPECT_EQ(Output("bsdtar -xOf " + Quote(dir.File("plain.rar")) + " dir/two.txt"), two);
    check("plain", plain, {"one.txt", "dir/two.txt"});

    // A recovery record (0x78, flag 0x8000 and data) and a sub-block with
    // data (0x7A) between the two members.
    std::string recovery;
    Le(recovery, 300, 4);
    recovery += "RR-payload";
    std::string sub;
    Le(sub, 123, 4);
    sub += std::string(9, 's');
    std::string between = main + m1 + Block(0x78, 0x8000, recovery) + std::string(300, '\x74') +
                          Block(0x7A, 0x8000, sub) + std::string(123, '\x7A') + m2 + EndBlock();
    check("between", between, {"one.txt", "dir/two.txt"});

    // Flag 0x100: the high halves of both sizes count, the name is at 40.
    std::string large = main + StoredMember("big.bin", one, 0, 29, 0, 1, true);
    {
        std::string path = dir.File("large.rar");
        WriteFile(path, large);
        OpenedRar rar(path);
        ASSERT_EQ(rar.reader.GetEntryCount(), 1);
        EXPECT_EQ((const char*)rar.reader.GetEntry(0)->m_name, std::string("big.bin"));
        EXPECT_EQ(rar.reader.GetEntry(0)->m_size, (1ull << 32) + one.size());
    }
    check("large-zero-high", main + StoredMember("one.txt", one, 0, 29, 0, 0, true), {"one.txt"});
    // A packed size that, read as a signed step, leads back to the member's
    // own header: the member is listed once and the walk ends there.
    {
        std::string back = StoredMember("back.txt", "", 0, 29, 0xFFFFFFFF, 0, true);
        const unsigned header = Le16At(back, 5);
        for (int i = 0; i < 4; ++i)
            back[7 + (size_t)i] = (char)(((1ull << 32) - header) >> (8 * i));
        Recrc(back, 0);
        check("packed-size-leading-back", main + back + m1 + EndBlock(), {"back.txt"}, false);
    }

    // Header sizes 1,016 (listed) and 1,017 (ends the listing).
    std::string name1016(1016 - 32, 'n');
    std::string at1016 = StoredMember(name1016, one);
    ASSERT_EQ(Le16At(at1016, 5), 1016u);
    check("size1016", main + m2 + at1016 + EndBlock(), {"dir/two.txt", name1016}, false);
    check("size1017", main + m2 + StoredMember(name1016 + "n", one) + m1 + EndBlock(), {"dir/two.txt"});

    // A first byte other than 0x52.
    std::string odd = plain;
    odd[0] = 'X';
    check("first-byte", odd, {"one.txt", "dir/two.txt"});
    // Not a RAR marker at all.
    {
        std::string path = dir.File("nomark.rar");
        std::string bad = plain;
        bad[3] = 'x';
        WriteFile(path, bad);
        OpenedRar rar(path);
        EXPECT_EQ(rar.reader.GetEntryCount(), 0);
        EXPECT_EQ(rar.reader.Rewind(), 0);
    }

    // Main header flag 0x02: only 6 bytes are skipped; the embedded comment
    // block is then passed over by its header size.
    std::string comment = Block(0x75, 0, std::string(6, 'c'));
    std::string withComment = kMarker + MainHeader(0x02, comment) + m1 + m2 + EndBlock();
    check("main-comment", withComment, {"one.txt", "dir/two.txt"});

    // A directory member with packed data is listed as a folder and
    // skipped by its packed size.
    std::string folder = StoredMember("folder", std::string(40, '\x74'), 0xE0);
    check("folder", main + folder + m2 + EndBlock(), {"folder/", "dir/two.txt"});

    // GetEntryEnd and IndexOfEntry of a foreign entry.
    {
        OpenedRar rar(dir.File("plain.rar"));
        CArchiveEntry made;
        made.m_dataOffset = 20;
        made.m_extra = 50;
        made.m_packedSize = 1000;
        EXPECT_EQ(rar.reader.GetEntryEnd(&made), 1070u);
        EXPECT_EQ(rar.reader.IndexOfEntry(&made), -1);
        EXPECT_EQ(rar.reader.IndexOfEntry(rar.reader.GetEntry(1)), 1);
        EXPECT_EQ(rar.Extract(&made, dir), "<failed: the member is not in this archive>");
        CArchiveEntry* e = rar.reader.GetEntry(1);
        EXPECT_EQ(rar.reader.GetEntryEnd(e), plain.size() - EndBlock().size());
    }
    // The factory's row.
    std::unique_ptr<CArchiveReader> made(GetArchiveFactory()->CreateArchiveReader(ARCHIVE_KIND_RAR));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetKind(), 72);
    EXPECT_STREQ(made->GetKindLetter(), "R ");
}

namespace {
struct ProgressLog {
    LPARAM position = 0;
    std::vector<LPARAM> steps;
};
ProgressLog* g_progress = nullptr;

LRESULT RecordProgress(CWnd*, UINT message, WPARAM wParam, LPARAM)
{
    if (!g_progress)
        return 0;
    if (message == 0x0400 + 8)
        return g_progress->position;
    if (message == ARCHIVE_PBM_SETPOS) {
        g_progress->position = (LPARAM)wParam;
        g_progress->steps.push_back((LPARAM)wParam);
    }
    return 0;
}
}

TEST(RarArchive, LayerCreateOverwriteProgressAndDamage)
{
    NEED_SAMPLES();
    TempDir dir;
    std::string archive = Sample("test_read_format_rar_compress_normal.rar");
    OpenedRar rar(archive);
    CArchiveEntry* html = rar.Find("testdir/LibarchiveAddingTest.html");
    ASSERT_TRUE(html);
    std::string expected = rar.Extract(html, dir);
    ASSERT_EQ(expected.size(), 20111u);
    std::string dest = WinPath(dir.Path()) + "\\";
    rar.reader.SetOutputFolder(dest.c_str());

    // Allow-create 0 touches nothing, neither a new nor an existing file.
    rar.reader.SetCreateFiles(0);
    rar.reader.SetOutputName("new.html");
    EXPECT_EQ(rar.reader.ExtractEntry(html, nullptr), nullptr);
    EXPECT_FALSE(Exists(dir.File("new.html")));
    WriteFile(dir.File("old.html"), "keep me");
    rar.reader.SetOutputName("old.html");
    EXPECT_EQ(rar.reader.ExtractEntry(html, nullptr), nullptr);
    EXPECT_EQ(ReadFile(dir.File("old.html")), "keep me");
    rar.reader.SetCreateFiles(1);

    // Mode 2 leaves an existing file alone; mode 0 overwrites and becomes 1.
    rar.reader.GetOptions()->overwriteMode = 2;
    EXPECT_EQ(rar.reader.ExtractEntry(html, nullptr), nullptr);
    EXPECT_EQ(std::string((const char*)rar.reader.GetLastReason()), "the file exists and is not overwritten");
    EXPECT_EQ(ReadFile(dir.File("old.html")), "keep me");
    rar.reader.GetOptions()->overwriteMode = 0;
    const char* written = rar.reader.ExtractEntry(html, nullptr);
    ASSERT_TRUE(written);
    EXPECT_EQ(std::string(written), dest + "old.html");
    EXPECT_EQ(ReadFile(dir.File("old.html")), expected);
    EXPECT_EQ(rar.reader.GetOptions()->overwriteMode, 1);

    // A member inside a folder goes exactly to the caller's path.
    rar.reader.SetOutputName("flat.html");
    ASSERT_TRUE(rar.reader.ExtractEntry(html, nullptr));
    EXPECT_EQ(ReadFile(dir.File("flat.html")), expected);
    EXPECT_FALSE(Exists(dir.File("testdir")));

    // An output that cannot be created (a file stands where its folder
    // should be): the create code, the file in the way untouched.
    rar.reader.SetOutputName("old.html/inner.html");
    EXPECT_EQ(rar.reader.ExtractEntry(html, nullptr), nullptr);
    EXPECT_EQ(rar.reader.GetErrorCode(), RAR_CREATE_ERROR);
    EXPECT_EQ(ReadFile(dir.File("old.html")), expected);

    // The bar ends at the member's size, moved by the flush size.
    ProgressLog log;
    g_progress = &log;
    SetArchiveWindowSender(&RecordProgress);
    rar.reader.GetOptions()->flushSize = 4096;
    int token = 0;
    rar.reader.SetOutputName("progress.html");
    EXPECT_TRUE(rar.reader.ExtractEntry(html, reinterpret_cast<CWnd*>(&token)));
    SetArchiveWindowSender(nullptr);
    g_progress = nullptr;
    ASSERT_EQ(log.steps.size(), (20111u + 4095) / 4096);
    for (size_t i = 0; i + 1 < log.steps.size(); ++i)
        EXPECT_EQ(log.steps[i], (LPARAM)(4096 * (i + 1)));
    EXPECT_EQ(log.steps.back(), 20111);
    rar.reader.GetOptions()->flushSize = 4u << 20;

    // A data byte flipped: the member fails with the CRC or data code and
    // leaves no file, an older file of that name included.
    std::string bytes = ReadFile(archive);
    std::string damagedPath = dir.File("damaged.rar");
    for (size_t offset : {size_t(40), size_t(3000), size_t(7000)}) {
        SCOPED_TRACE(offset);
        std::string damaged = bytes;
        size_t at = html->m_dataOffset + html->m_extra + offset;
        damaged[at] = (char)(damaged[at] ^ 0x10);
        WriteFile(damagedPath, damaged);
        OpenedRar broken(damagedPath);
        CArchiveEntry* e = broken.Find("testdir/LibarchiveAddingTest.html");
        ASSERT_TRUE(e);
        WriteFile(dir.File("out.bin"), "older");
        std::string result = broken.Extract(e, dir);
        EXPECT_EQ(result.rfind("<failed: ", 0), 0u) << result.substr(0, 40);
        EXPECT_EQ(broken.reader.GetErrorCode(), RAR_CRC_ERROR);
        EXPECT_FALSE(Exists(dir.File("out.bin")));
    }
    // A cut archive: the member is refused before any file is made.
    WriteFile(damagedPath, bytes.substr(0, html->m_dataOffset + html->m_extra + 100));
    OpenedRar cut(damagedPath);
    CArchiveEntry* e = cut.Find("testdir/LibarchiveAddingTest.html");
    ASSERT_TRUE(e);
    EXPECT_EQ(cut.Extract(e, dir), "<failed: the member's data runs past the end of the archive>");
    EXPECT_FALSE(Exists(dir.File("out.bin")));
}

TEST(RarArchive, RefusalsComeBeforeAnyFile)
{
    TempDir dir;
    std::string data = "payload\n";
    struct Case {
        const char* label;
        unsigned flags;
        int version;
        const char* reason;
    };
    const Case cases[] = {
        {"encrypted", 0x04, 29, "the member is encrypted"},
        {"continued from", 0x01, 29, "the member is split over volumes"},
        {"continued into", 0x02, 29, "the member is split over volumes"},
        {"solid", 0x10, 29, kSolidReason},
        {"stored by RAR 2.0", 0, 20, nullptr},
        {"stored by RAR 1.5", 0, 15, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = dir.File("case.rar");
        WriteFile(path, kMarker + MainHeader() + StoredMember("a.txt", data, c.flags, c.version) + EndBlock());
        OpenedRar rar(path);
        ASSERT_EQ(rar.reader.GetEntryCount(), 1);
        std::string got = rar.Extract(rar.reader.GetEntry(0), dir);
        EXPECT_EQ(got, c.reason ? "<failed: " + std::string(c.reason) + ">" : data);
        EXPECT_FALSE(Exists(dir.File("out.bin")));
    }
    // Method 0x33 with version 20.
    RarFileHeader h;
    h.version = 20;
    h.method = 0x33;
    EXPECT_STREQ(RarMemberRefusal(h), kOldMethodReason);
    h.version = 29;
    EXPECT_EQ(RarMemberRefusal(h), nullptr);
    h.method = 0x40;
    EXPECT_STREQ(RarMemberRefusal(h), "the member uses an unknown method");
}

TEST(RarArchive, HostileNamesStayInsideTheDestination)
{
    ASSERT_TRUE(HaveTools("bsdtar"));
    TempDir dir;
    std::string dest = dir.File("dest");
    mkdir(dest.c_str(), 0755);
    std::string unique = "rar-escape-" + std::to_string(getpid());
    const std::string names[] = {"..\\..\\" + unique, "/" + unique + "-abs", "C:" + unique + "-drive",
                                 "a\\..\\..\\" + unique + "-mid"};
    std::string archive = kMarker + MainHeader();
    for (const std::string& n : names)
        archive += StoredMember(n, "hostile " + n);
    archive += EndBlock();
    std::string path = dir.File("hostile.rar");
    WriteFile(path, archive);
    std::string before = Output("ls -a " + Quote(dir.Path()) + " /");
    int status = 0;
    std::string log = Output(Quote(Arcprobe()) + " extract " + Quote(path) + " " + Quote(dest), &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(Output("ls -a " + Quote(dir.Path()) + " /"), before);
    std::string inside = Output("cd " + Quote(dest) + " && find . -type f | sort");
    EXPECT_EQ(std::count(inside.begin(), inside.end(), '\n'), 4) << inside;
    EXPECT_EQ(inside.find(".."), std::string::npos) << inside;
    EXPECT_EQ(Output("find " + Quote(dest) + " -type f -exec cat {} +").find("hostile"), 0u);
}
