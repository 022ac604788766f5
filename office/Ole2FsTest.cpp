#include "office/Ole2Fs.h"

#include "office/OfficeTestSupport.h"
#include "office/WordPptTestSupport.h"
#include "platform/win32/TempFiles.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace officetest;
using wordppttest::Docprobe;

// A test folder as drive E.
class Ole2FsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RunTool("mkdir -p '" + dir.File("e") + "'"), 0);
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.File("e"));
    }
    std::string Host(const std::string& name) { return dir.File("e/" + name); }
    static std::string Win(const std::string& name) { return "E:\\" + name; }
    // A host file copied onto drive E.
    std::string Copy(const std::string& host, const std::string& name)
    {
        EXPECT_EQ(RunTool("cp '" + host + "' '" + Host(name) + "'"), 0);
        return Win(name);
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    // Temporary files of this test only, so that none left behind goes unseen.
    ScopedPrivateTempFolder privateTemp;
};

struct WalkedStream {
    std::string path;
    DWORD size = 0;
};

struct WalkState {
    std::vector<std::string> prefix;
    std::vector<WalkedStream> streams;
    std::vector<std::string> storages;
    std::string Path(const char* name) const
    {
        std::string p;
        for (const std::string& s : prefix)
            p += "/" + s;
        return p + "/" + name;
    }
};

int OnEntry(Ole2FsDir* dir, void* user)
{
    WalkState* s = static_cast<WalkState*>(user);
    if (Ole2FsEntryIsFile(dir))
        s->streams.push_back({s->Path(Ole2FsEntryName(dir)), Ole2FsEntrySize(dir)});
    else if (Ole2FsEntryIsDir(dir))
        s->storages.push_back(s->Path(Ole2FsEntryName(dir)));
    return 0;
}

int OnDown(Ole2FsDir* dir, void* user)
{
    static_cast<WalkState*>(user)->prefix.push_back(Ole2FsEntryName(dir));
    return 0;
}

int OnUp(Ole2FsDir*, void* user)
{
    static_cast<WalkState*>(user)->prefix.pop_back();
    return 0;
}

WalkState Walk(Ole2Fs* fs)
{
    WalkState state;
    int error = 0;
    EXPECT_EQ(Ole2FsWalk(fs, &state, nullptr, OnEntry, OnDown, OnUp, nullptr, &error), 0);
    return state;
}

// A whole stream read through the library, in pieces of 1,000 bytes.
std::string ReadStream(Ole2Fs* fs, const std::string& path, int* error)
{
    Ole2FsFile* f = Ole2FsOpenFile(fs, path.c_str(), error);
    if (!f)
        return "<not opened>";
    std::string bytes;
    char piece[1000];
    for (;;) {
        size_t n = Ole2FsRead(f, piece, sizeof piece, error);
        bytes.append(piece, n);
        if (n == 0)
            break;
    }
    Ole2FsCloseFile(f, nullptr);
    return bytes;
}

// What was printed into a temporary stream, which is closed.
std::string ReadBack(FILE* f)
{
    rewind(f);
    std::string text;
    char line[512];
    while (fgets(line, sizeof line, f))
        text += line;
    fclose(f);
    return text;
}

std::set<std::string> PrivateTempFiles()
{
    std::set<std::string> names;
    std::string folder;
    if (!GetPrivateTempFolder(folder))
        return names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Every stream olefile lists is walked with its size and reads back as
// olefile reads it, and the temporary files are gone after the unmount.
void ExpectAgreesWithOlefile(const TempDir& dir, const std::string& host, const std::string& windows)
{
    SCOPED_TRACE(host);
    OleReading reference = ReadWithOlefile(dir, host);
    ASSERT_TRUE(reference.ok);
    std::set<std::string> before = PrivateTempFiles();
    int error = 0;
    Ole2Fs* fs = Ole2FsMount(windows.c_str(), &error);
    ASSERT_NE(fs, nullptr) << "code " << error;
    WalkState walked = Walk(fs);
    std::map<std::string, DWORD> sizes;
    for (const WalkedStream& s : walked.streams)
        sizes[s.path] = s.size;
    EXPECT_EQ(walked.streams.size(), reference.streams.size());
    for (const OleStream& s : reference.streams) {
        std::string path = "/" + s.path;
        ASSERT_EQ(sizes.count(path), 1u) << path;
        EXPECT_EQ(sizes[path], s.size) << path;
        error = 0;
        EXPECT_EQ(ReadStream(fs, path, &error) == s.bytes, true) << path << " code " << error;
    }
    // The printed tree names every stream with its size.
    FILE* out = tmpfile();
    Ole2FsSetOutputForTest(out, nullptr);
    EXPECT_EQ(Ole2FsPrintTree(fs, &error), 0);
    Ole2FsSetOutputForTest(nullptr, nullptr);
    std::string printed = ReadBack(out);
    EXPECT_EQ(printed.rfind("DIR  ", 0), 0u) << printed;
    for (const OleStream& s : reference.streams) {
        char expect[128];
        snprintf(expect, sizeof expect, "FILE %7u ", (unsigned)s.size);
        EXPECT_NE(printed.find(expect), std::string::npos) << s.path;
    }
    EXPECT_EQ(Ole2FsUnmount(fs, &error), 0);
    EXPECT_EQ(PrivateTempFiles(), before);
}

TEST_F(Ole2FsTest, FilesOfLibreOfficeAndXlwtAgreeWithOlefile)
{
    if (!HaveOlefile())
        GTEST_SKIP() << "python3-olefile missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    // large.doc needs DIFAT sectors; biff8.xls is xlwt's.
    for (const char* name : {"letter.doc", "sheet.xls", "slides.ppt", "biff8.xls", "biff5.xls", "large.doc"})
        ExpectAgreesWithOlefile(dir, fixtures + "/" + name, Copy(fixtures + "/" + name, name));
    for (const char* name : {"hachoir_radpoor.doc", "exiftool_FlashPix.ppt"}) {
        std::string sample = RealSample(name);
        if (!sample.empty())
            ExpectAgreesWithOlefile(dir, sample, Copy(sample, name));
    }
}

// One entry of a tree given to the writer.
Ole2FsEntry MakeEntry(DWORD index, const char* name, BYTE type, DWORD size = 0, const std::string& source = "")
{
    Ole2FsEntry e;
    memset(&e, 0, sizeof e);
    snprintf(e.name, sizeof e.name, "%s", name);
    snprintf(e.tempName, sizeof e.tempName, "%s", source.c_str());
    e.type = type;
    e.size = size;
    e.index = index;
    e.next = e.child = e.previous = -1;
    return e;
}

std::string Bytes(size_t size, unsigned seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = (char)((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
    return s;
}

// Streams under the root as one list, each from its own source file.
class Ole2FsWriterTest : public Ole2FsTest {
protected:
    std::vector<Ole2FsEntry> Tree(const std::vector<std::pair<std::string, std::string>>& streams)
    {
        std::vector<Ole2FsEntry> entries{MakeEntry(0, "Root Entry", OLE2FS_ROOT)};
        for (size_t i = 0; i < streams.size(); ++i) {
            std::string source = "src" + std::to_string(i);
            EXPECT_TRUE(WriteHostFile(Host(source), streams[i].second));
            entries.push_back(MakeEntry((DWORD)i + 1, streams[i].first.c_str(), OLE2FS_STREAM,
                                        (DWORD)streams[i].second.size(), Win(source)));
        }
        if (!streams.empty())
            entries[0].child = 1;
        for (size_t i = 1; i + 1 < entries.size(); ++i)
            entries[i].next = (int)i + 1;
        return entries;
    }
    // The output read by olefile, gsf, olecfinfo and the library itself.
    void ExpectReadable(const std::string& name, const std::map<std::string, std::string>& expected)
    {
        SCOPED_TRACE(name);
        std::string host = Host(name);
        OleReading reference = ReadWithOlefile(dir, host);
        ASSERT_TRUE(reference.ok);
        std::map<std::string, std::string> read;
        for (const OleStream& s : reference.streams)
            read[s.path] = s.bytes;
        EXPECT_EQ(read, expected);
        int status = 0;
        std::string listed = Output("gsf list '" + host + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << listed;
        for (const auto& [path, bytes] : expected)
            EXPECT_NE(listed.find(path.substr(path.rfind('/') + 1)), std::string::npos) << listed;
        std::string info = Output("olecfinfo '" + host + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << info;
        int error = 0;
        Ole2Fs* fs = Ole2FsMount(Win(name).c_str(), &error);
        ASSERT_NE(fs, nullptr) << "code " << error;
        for (const auto& [path, bytes] : expected)
            EXPECT_TRUE(ReadStream(fs, "/" + path, &error) == bytes) << path;
        Ole2FsUnmount(fs, nullptr);
    }
};

TEST_F(Ole2FsWriterTest, TreesOfStreamsAndStoragesAreReadBackByOtherReaders)
{
    if (!HaveOlefile())
        GTEST_SKIP() << "python3-olefile missing";
    // The root alone: a header, one directory sector and one FAT sector.
    std::vector<Ole2FsEntry> root = Tree({});
    ASSERT_EQ(Ole2FsEncode(Win("root.cfb").c_str(), 0, root.data(), (DWORD)root.size(), 0), 0);
    EXPECT_EQ(ReadHostFile(Host("root.cfb")).size(), 3u * 512);
    ExpectReadable("root.cfb", {});

    // Small and big streams on either side of the cut-off, an empty one,
    // and one of 7.5 MB whose FAT needs more than the header's 109 places.
    std::map<std::string, std::string> expected = {
        {"Small", Bytes(100, 1)},    {"Edge4095", Bytes(4095, 2)}, {"Edge4096", Bytes(4096, 3)},
        {"Empty", ""},               {"Big", Bytes(300000, 4)},    {"Huge", Bytes(7500000, 5)},
        {"More4095", Bytes(4095, 8)},
    };
    std::vector<std::pair<std::string, std::string>> list(expected.begin(), expected.end());
    std::vector<Ole2FsEntry> entries = Tree(list);
    ASSERT_EQ(Ole2FsEncode(Win("streams.cfb").c_str(), 0, entries.data(), (DWORD)entries.size(), 0), 0);
    ExpectReadable("streams.cfb", expected);
    std::string file = ReadHostFile(Host("streams.cfb"));
    DWORD fatSectors = ReadLe32Raw((const BYTE*)file.data() + 44);
    EXPECT_GT(fatSectors, 109u);
    EXPECT_EQ(ReadLe32Raw((const BYTE*)file.data() + 72), 1u) << "one DIFAT sector";
    // 2 + 64 + 1 + 64 mini sectors take two MiniFAT sectors, and the header
    // says so.
    EXPECT_EQ(ReadLe32Raw((const BYTE*)file.data() + 64), 2u);

    // Storages inside storages.
    std::vector<Ole2FsEntry> nested{MakeEntry(0, "Root Entry", OLE2FS_ROOT), MakeEntry(1, "Outer", OLE2FS_STORAGE),
                                    MakeEntry(2, "Inner", OLE2FS_STORAGE)};
    ASSERT_TRUE(WriteHostFile(Host("leaf"), Bytes(5000, 6)));
    ASSERT_TRUE(WriteHostFile(Host("top"), Bytes(10, 7)));
    nested.push_back(MakeEntry(3, "Leaf", OLE2FS_STREAM, 5000, Win("leaf")));
    nested.push_back(MakeEntry(4, "Top", OLE2FS_STREAM, 10, Win("top")));
    nested[0].child = 1;
    nested[1].next = 4;
    nested[1].child = 2;
    nested[2].child = 3;
    ASSERT_EQ(Ole2FsEncode(Win("nested.cfb").c_str(), 0, nested.data(), (DWORD)nested.size(), 0), 0);
    ExpectReadable("nested.cfb", {{"Outer/Inner/Leaf", Bytes(5000, 6)}, {"Top", Bytes(10, 7)}});
}

// What LibreOffice makes of a document, as text or CSV.
std::string Converted(const TempDir& dir, const std::string& host, const char* filter, const char* extension)
{
    std::string out = dir.File("lo-out");
    RunTool("rm -rf '" + out + "'; mkdir -p '" + out + "'");
    std::string command = "cd '" + out + "' && HOME='" + dir.File("lo-home") +
                          "' soffice --headless -env:UserInstallation=file://" + dir.File("lo-profile") +
                          " --convert-to '" + filter + "' --outdir '" + out + "' '" + host + "' >/dev/null 2>&1";
    if (RunTool(command) != 0)
        return "<conversion failed>";
    std::string name = host.substr(host.rfind('/') + 1);
    name = name.substr(0, name.rfind('.')) + "." + extension;
    return ReadHostFile(out + "/" + name);
}

TEST_F(Ole2FsWriterTest, MountedDocumentsEncodedAgainOpenInLibreOffice)
{
    if (!HaveTools("soffice"))
        GTEST_SKIP() << "soffice missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    struct Case {
        const char* name;
        const char* filter;
        const char* extension;
    } cases[] = {{"letter.doc", "txt:Text", "txt"}, {"sheet.xls", "csv", "csv"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string original = Copy(fixtures + "/" + c.name, c.name);
        int error = 0;
        Ole2Fs* fs = Ole2FsMount(original.c_str(), &error);
        ASSERT_NE(fs, nullptr);
        // Every stream is extracted, and the mounted tree names the copies.
        std::vector<Ole2FsEntry> entries(fs->entries, fs->entries + fs->entryCount);
        for (Ole2FsEntry& e : entries) {
            if (e.type != OLE2FS_STREAM)
                continue;
            Ole2FsFile* f = Ole2FsOpenEntryFile(fs, &fs->entries[e.index], &error);
            ASSERT_NE(f, nullptr);
            std::string bytes;
            char piece[4096];
            while (size_t n = Ole2FsRead(f, piece, sizeof piece, &error))
                bytes.append(piece, n);
            Ole2FsCloseFile(f, nullptr);
            std::string copy = "stream" + std::to_string(e.index);
            ASSERT_TRUE(WriteHostFile(Host(copy), bytes));
            snprintf(e.tempName, sizeof e.tempName, "%s", Win(copy).c_str());
        }
        std::string again = std::string("again-") + c.name;
        EXPECT_EQ(Ole2FsEncode(Win(again).c_str(), 0, entries.data(), (DWORD)entries.size(), fs->root), 0);
        Ole2FsUnmount(fs, nullptr);
        std::string before = Converted(dir, fixtures + "/" + c.name, c.filter, c.extension);
        EXPECT_NE(before, "<conversion failed>");
        EXPECT_GT(before.size(), 10u);
        EXPECT_EQ(Converted(dir, Host(again), c.filter, c.extension), before);
    }
}

TEST_F(Ole2FsWriterTest, RefusedTreesAndOutputsWriteNothing)
{
    std::vector<Ole2FsEntry> entries = Tree({{"Data", Bytes(5000, 1)}});
    // A source shorter or longer than its entry.
    for (DWORD size : {4999u, 5001u}) {
        entries[1].size = size;
        EXPECT_EQ(Ole2FsEncode(Win("bad.cfb").c_str(), 0, entries.data(), (DWORD)entries.size(), 0), 12);
        EXPECT_FALSE(HostFileExists(Host("bad.cfb")));
    }
    entries[1].size = 5000;
    // A missing source.
    entries[1].tempName[0] = 'Q';
    EXPECT_EQ(Ole2FsEncode(Win("bad.cfb").c_str(), 0, entries.data(), (DWORD)entries.size(), 0), 11);
    entries[1].tempName[0] = 'E';
    // A stream with a child, a loop, an unnamed entry.
    struct Case {
        const char* what;
        void (*damage)(std::vector<Ole2FsEntry>&);
    } cases[] = {
        {"stream with a child", [](std::vector<Ole2FsEntry>& e) { e[1].child = 0; }},
        {"loop", [](std::vector<Ole2FsEntry>& e) { e[1].next = 1; }},
        {"unnamed", [](std::vector<Ole2FsEntry>& e) { e[1].name[0] = 0; }},
        {"link outside", [](std::vector<Ole2FsEntry>& e) { e[1].next = 9; }},
    };
    for (const Case& c : cases) {
        std::vector<Ole2FsEntry> damaged = entries;
        c.damage(damaged);
        EXPECT_EQ(Ole2FsEncode(Win("bad.cfb").c_str(), 0, damaged.data(), (DWORD)damaged.size(), 0), 12) << c.what;
    }
    EXPECT_FALSE(HostFileExists(Host("bad.cfb")));
    // An existing output is kept unless overwriting is asked for.
    ASSERT_TRUE(WriteHostFile(Host("kept.cfb"), "mine"));
    EXPECT_EQ(Ole2FsEncode(Win("kept.cfb").c_str(), 0, entries.data(), (DWORD)entries.size(), 0), 2);
    EXPECT_EQ(ReadHostFile(Host("kept.cfb")), "mine");
    EXPECT_EQ(Ole2FsEncode(Win("kept.cfb").c_str(), 1, entries.data(), (DWORD)entries.size(), 0), 0);
    EXPECT_EQ(ReadHostFile(Host("kept.cfb")).substr(0, 4), "\xD0\xCF\x11\xE0");
    // Nothing but the outputs was left in the folder.
    int status = 0;
    EXPECT_EQ(Output("ls '" + dir.File("e") + "' | grep -c tmp", &status), "0\n");
}

TEST_F(Ole2FsWriterTest, PathsSeeksAndErrorCodes)
{
    std::vector<Ole2FsEntry> entries = Tree({{"Mini", Bytes(4095, 1)}, {"Full", Bytes(4096, 2)}});
    entries.push_back(MakeEntry(3, "Box", OLE2FS_STORAGE));
    entries[2].next = 3;
    ASSERT_EQ(Ole2FsEncode(Win("f.cfb").c_str(), 0, entries.data(), (DWORD)entries.size(), 0), 0);
    int error = 0;
    Ole2Fs* fs = Ole2FsMount(Win("f.cfb").c_str(), &error);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(ReadStream(fs, "/Mini", &error), Bytes(4095, 1));
    EXPECT_EQ(ReadStream(fs, "/Full", &error), Bytes(4096, 2));
    struct PathCase {
        const char* path;
        int code;
    } paths[] = {{"Mini", 17}, {"/Mini/x", 16}, {"/Nothing", 14}, {"/Box", 18}, {"/", 18}, {"/Min", 14}};
    for (const PathCase& c : paths) {
        error = 0;
        EXPECT_EQ(Ole2FsOpenFile(fs, c.path, &error), nullptr) << c.path;
        EXPECT_EQ(error, c.code) << c.path;
    }

    Ole2FsFile* f = Ole2FsOpenFile(fs, "/Full", &error);
    ASSERT_NE(f, nullptr);
    struct SeekCase {
        DWORD from;
        DWORD offset;
        int mode;
        int result;
        DWORD position;
        int code;
    } seeks[] = {
        {0, 100, 0, 0, 100, 0},   {0, 4096, 0, 0, 4096, 0},  {0, 4097, 0, 1, 0, 19},
        {100, 50, 1, 0, 150, 0},  {100, 3997, 1, 1, 100, 19}, {100, 100, 2, 0, 0, 0},
        {100, 101, 2, 1, 100, 19}, {0, 4096, 3, 0, 0, 0},     {0, 1, 3, 0, 4095, 0},
        {0, 4097, 3, 1, 0, 19},   {0, 0, 4, 1, 0, 20},       {0, 0x80000000u, 0, 1, 0, 19},
    };
    for (const SeekCase& c : seeks) {
        ASSERT_EQ(Ole2FsSeek(f, c.from, 0, nullptr), 0);
        error = 0;
        EXPECT_EQ(Ole2FsSeek(f, c.offset, c.mode, &error), c.result) << c.mode << " " << c.offset;
        EXPECT_EQ(Ole2FsTell(f), c.result ? c.from : c.position) << c.mode << " " << c.offset;
        EXPECT_EQ(error, c.code) << c.mode << " " << c.offset;
    }
    ASSERT_EQ(Ole2FsSeek(f, 10, 3, nullptr), 0);
    char tail[20];
    EXPECT_EQ(Ole2FsRead(f, tail, sizeof tail, &error), 10u);
    EXPECT_EQ(std::string(tail, 10), Bytes(4096, 2).substr(4086));
    EXPECT_TRUE(Ole2FsEof(f));
    EXPECT_EQ(Ole2FsRead(f, tail, sizeof tail, &error), 0u);
    Ole2FsRewind(f);
    EXPECT_EQ(Ole2FsTell(f), 0u);
    Ole2FsCloseFile(f, nullptr);
    Ole2FsUnmount(fs, nullptr);
}

// A file written here with one field changed.
std::string Patched(std::string file, size_t offset, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        file[offset + i] = (char)(value >> (8 * i));
    return file;
}

TEST_F(Ole2FsWriterTest, DamagedFilesGiveTheirCodes)
{
    std::vector<Ole2FsEntry> entries = Tree({{"Mini", Bytes(300, 1)}, {"Full", Bytes(9000, 2)}});
    ASSERT_EQ(Ole2FsEncode(Win("good.cfb").c_str(), 0, entries.data(), (DWORD)entries.size(), 0), 0);
    std::string good = ReadHostFile(Host("good.cfb"));
    // Layout: header, mini stream (sector 0), Full (1..18), MiniFAT (19),
    // directory (20), FAT (21).
    const BYTE* g = (const BYTE*)good.data();
    DWORD miniFatSector = ReadLe32Raw(g + 60), dirSector = ReadLe32Raw(g + 48), fatSector = ReadLe32Raw(g + 76);
    std::string wrongSignature = good;
    wrongSignature[3] = 0;
    std::string loopingDirectory = Patched(good, 512 + (size_t)fatSector * 512 + 4 * dirSector, dirSector);
    std::string loopingMiniFat = Patched(good, 512 + (size_t)fatSector * 512 + 4 * miniFatSector, miniFatSector);
    std::string hugeFat = Patched(good, 44, 0x10000000);
    std::string childLoop = Patched(good, 512 + (size_t)dirSector * 512 + 128 + 76, 0);
    std::string cutStream = good.substr(0, 512 + 4 * 512); // Full's chain runs past the end
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"empty", "", 11},
        {"first byte", "PK\x03\x04", 10},
        {"signature", wrongSignature, 10},
        {"looping directory", loopingDirectory, 11},
        {"looping MiniFAT", loopingMiniFat, 11},
        {"FAT larger than the file", hugeFat, 11},
        {"tree loop", childLoop, 10},
        {"cut", cutStream, 11},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteHostFile(Host("bad.cfb"), c.bytes));
        int error = 0;
        Ole2Fs* fs = Ole2FsMount(Win("bad.cfb").c_str(), &error);
        EXPECT_EQ(fs, nullptr) << c.what;
        EXPECT_EQ(error, c.code) << c.what;
        Ole2FsUnmount(fs, nullptr);
    }
    // The decoder's own code for a wrong signature.
    ASSERT_TRUE(WriteHostFile(Host("bad.cfb"), wrongSignature));
    Ole2FsEntry* e = nullptr;
    DWORD count = 0;
    int root = 0;
    BYTE *fat = nullptr, *miniFat = nullptr;
    DWORD fatBytes = 0, miniFatBytes = 0;
    FILE *miniFile = nullptr, *input = nullptr;
    char miniName[OLE2FS_TEMP_NAME];
    EXPECT_EQ(Ole2FsDecode(Win("bad.cfb").c_str(), &e, &count, &root, &fat, &fatBytes, &miniFat, &miniFatBytes,
                           &miniFile, miniName, &input, 0),
              9);
    EXPECT_EQ(Ole2FsMount(Win("missing.cfb").c_str(), nullptr), nullptr);
}

TEST(Ole2FsText, ErrorTextsAndMemoryDump)
{
    FILE* err = tmpfile();
    Ole2FsSetOutputForTest(err, err);
    Ole2FsPrintError("probe", 17);
    Ole2FsPrintError(nullptr, 2);
    Ole2FsPrintError(nullptr, 21);
    Ole2FsPrintError(nullptr, 42);
    const char bytes[] = "0123456789ABCDEF\x01xyz";
    DumpMemoryVerbose(bytes + 2, bytes, 18, "part");
    DumpMemoryVerbose(nullptr, bytes, 1, nullptr);
    Ole2FsSetOutputForTest(nullptr, nullptr);
    std::string text = ReadBack(err);
    EXPECT_EQ(text, std::string("probe: ole2fs - Illegal OLE object name\n"
                    "ole2fs - Cannot open the file\n"
                    "ole2fs - An unknown error ocurred in the ole2fs libary (might be a bug)\n"
                    "ole2fs - An unknown error 42 ocurred in the ole2fs libabry (might be a bug)\n"
                    "VERBOSE: part (from 0x00000002 length 0x00000012 (18)):\n"
                    "00000002  32 33 34 35 36 37 38 39-41 42 43 44 45 46 01 78  23456789-ABCDEF.x\n") +
                    "00000012  79 7a" + std::string(44, ' ') + "yz\n"
                    "VERBOSE: can't dump because m is NULL\n");
}

} // namespace

// Stream names narrowed from UTF-16: Latin-1 letters read as Windows-1252
// where the bytes are not code page 932 text (olefile reads the same
// names), code page 932 text kept; every stream opens by its name.
TEST(Ole2FsNames, LatinNamesAreShownAndOpenedByPath)
{
    if (!HaveOlefile())
        GTEST_SKIP() << "python3-olefile missing";
    TempDir dir;
    struct Case {
        const char* stored; // the name's UTF-16 units, one byte each
        const char* shown;  // UTF-8
    };
    const Case cases[] = {
        {"Caf\xE9 list", "Caf\xC3\xA9 list"},
        {"R\xE9sum\xE9", "R\xC3\xA9sum\xC3\xA9"},
        // Valid code page 932 bytes are kept: an old writer's 932 name, and
        // the one Latin-1 letter that is also a 932 character (half-width ﾟ).
        {"x\x83\x65\x83\x58\x83\x67", "x\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
        {"Stra\xDF" "e", "Stra\xEF\xBE\x9F" "e"},
        {"Plain", "Plain"},
    };
    std::string args;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        std::string body = dir.File("s" + std::to_string(i));
        ASSERT_TRUE(WriteHostFile(body, "stream " + std::to_string(i) + "\n"));
        args += " '" + std::string(cases[i].stored) + "=" + body + "'";
    }
    std::string file = dir.File("names.cfb");
    ASSERT_EQ(RunTool(Docprobe() + " fs-encode '" + file + "'" + args), 0);
    std::string tree = Output(Docprobe() + " fs-tree '" + file + "'");
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.shown);
        EXPECT_NE(tree.find(std::string(" '") + c.shown + "'\n"), std::string::npos) << tree;
        EXPECT_EQ(Output(Docprobe() + " fs-cat '" + file + "' '/" + c.shown + "'"), "stream " + std::to_string(i) + "\n");
    }
    // olefile: the Latin names as shown, the code page 932 bytes as units.
    std::string listed = Output("/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                                "print(sorted('/'.join(p) for p in o.listdir()))\" '" + file + "'");
    for (const char* latin : {"Café list", "Résumé"})
        EXPECT_NE(listed.find(latin), std::string::npos) << listed;
}
