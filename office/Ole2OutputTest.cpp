// New compound files written through the wrappers: olefile, gsf and
// olecfinfo read them back, the directory is a valid red-black tree,
// copies of LibreOffice documents convert as the originals do, and a failed
// or abandoned build leaves nothing behind.
#include "office/Ole2Reader.h"
#include "office/OfficeTestSupport.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/StructuredStorage.h"
#include "platform/win32/TestDrives.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

using namespace officetest;

namespace {

// Builds compound files through COle2Reader on a mapped drive E and judges them with outside
// readers, so a mistake shared by writer and reader cannot hide. Stream bodies come from a seed
// and are generated again for comparison instead of being kept. The fixture gives each test a new
// folder and two names for every file in it, one for the wrappers and one for the host's tools.
// Builds that are meant to break run in a child process.
std::u16string Wide(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

class Ole2Output : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder has to exist before the drive table maps E to it. drives.conf lies beside it,
        // so it does not show up in Listing.
        RunTool("mkdir -p '" + dir.File("out") + "'");
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.File("out"));
    }
    std::string Host(const std::string& name) { return dir.File("out/" + name); }
    std::u16string Windows(const std::string& name) { return Wide("E:\\" + name); }
    // Names in the output folder, sorted.
    std::string Listing() { return Output("ls -A '" + dir.File("out") + "'"); }

    // Declared before table so that it is destroyed after it; the mapping goes away before the
    // folder it points to.
    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
};

// A deterministic body of size bytes.
std::string Body(size_t size, int seed)
{
    // A linear congruential generator in unsigned arithmetic, where overflow wraps. Bytes are
    // taken from bit 16 up because the lowest bits of such a generator repeat after short periods.
    std::string s(size, '\0');
    unsigned v = (unsigned)seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        v = v * 1103515245u + 12345u;
        s[i] = (char)(v >> 16);
    }
    return s;
}

// Checks the directory's red-black tree with olefile's parse of the entries:
// prints "ok" or the fault.
const char* kTreeCheck =
    "import olefile, sys\n"
    "o = olefile.OleFileIO(sys.argv[1])\n"
    "d = o.direntries\n"
    "def key(e): return (len(e.name), e.name.upper())\n"
    "def walk(sid, lo, hi, parent_red):\n"
    "    if sid == olefile.NOSTREAM: return 1\n"
    "    e = d[sid]\n"
    "    if lo is not None and not key(d[lo]) < key(e): raise Exception('order')\n"
    "    if hi is not None and not key(e) < key(d[hi]): raise Exception('order')\n"
    "    red = e.color == 0\n"
    "    if red and parent_red: raise Exception('red under red')\n"
    "    a = walk(e.sid_left, lo, sid, red)\n"
    "    b = walk(e.sid_right, sid, hi, red)\n"
    "    if a != b: raise Exception('black heights')\n"
    "    return a + (0 if red else 1)\n"
    "root = d[0].sid_child\n"
    "if root != olefile.NOSTREAM and d[root].color == 0: raise Exception('red root')\n"
    "walk(root, None, None, False)\n"
    "print('ok')\n";

TEST_F(Ole2Output, WrittenFilesReadBackInOlefileGsfAndOlecfinfo)
{
    if (!HaveOlefile() || !HaveTools("gsf olecfinfo"))
        GTEST_SKIP() << "python3-olefile, gsf or olecfinfo missing";
    // The script orders names by length first and then in upper case, so "b" comes before "aa".
    // walk returns the black height: 1 for no entry, 1 for a red leaf and 2 for a black one. Both
    // sides of every entry must agree.
    ASSERT_TRUE(WriteHostFile(dir.File("tree.py"), kTreeCheck));
    // The sizes sit on both sides of the limits: 63 and 64 around a full mini sector, 4095 to 4097
    // around the cutoff between mini stream and ordinary sectors. none.bin covers a directory with
    // no streams.
    struct File {
        const char* name;
        std::vector<std::pair<std::string, size_t>> streams;
    } files[] = {
        {"sizes.bin",
         {{"Empty", 0}, {"Small63", 63}, {"Mini64", 64}, {"Edge4095", 4095}, {"Edge4096", 4096}, {"Over4097", 4097},
          {"Middle", 100000}}},
        {"difat.bin", {{"Huge", 7u * 1024 * 1024 + 1000}, {"Tail", 10}}},
        {"one.bin", {{"WordDocument", 5000}}},
        {"none.bin", {}},
    };
    std::vector<std::pair<std::string, size_t>> many;
    // Names differ in length and letter to exercise the tree's order, and the number at the end
    // keeps them unique: 0 gives "a0" and 10 gives "kk10". Sizes run from 0 to 36 * 97 = 3492, all
    // below the cutoff.
    for (int i = 0; i < 37; ++i)
        many.push_back({std::string(1 + i % 9, (char)('a' + i % 26)) + std::to_string(i), (size_t)(i * 97)});
    many.push_back({"\001CompObj", 60});
    many.push_back({"\005OtherProperties", 300});
    for (File& f : files) {
        SCOPED_TRACE(f.name);
        IStorage* storage = nullptr;
        ASSERT_TRUE(COle2Reader::CreateDocfile(Windows(f.name).c_str(), 1, &storage));
        int seed = 0;
        for (auto& [name, size] : f.streams) {
            std::string body = Body(size, ++seed);
            EXPECT_TRUE(COle2Reader::WriteStream(storage, Wide(name).c_str(), (const BYTE*)body.data(), (DWORD)size));
        }
        // The file gets its name only when the storage is released, so this must happen before any
        // tool reads it.
        EXPECT_TRUE(COle2Reader::ReleaseInterface(storage));
    }
    {
        IStorage* storage = nullptr;
        ASSERT_TRUE(COle2Reader::CreateDocfile(Windows("many.bin").c_str(), 1, &storage));
        int seed = 100;
        for (auto& [name, size] : many) {
            std::string body = Body(size, ++seed);
            EXPECT_TRUE(COle2Reader::WriteStream(storage, Wide(name).c_str(), (const BYTE*)body.data(), (DWORD)size));
        }
        COle2Reader::ReleaseInterface(storage);
    }
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, size_t>>>> all;
    for (File& f : files)
        all.push_back({f.name, f.streams});
    all.push_back({"many.bin", many});
    for (auto& [name, streams] : all) {
        SCOPED_TRACE(name);
        std::string path = Host(name);
        OleReading ole = ReadWithOlefile(dir, path);
        ASSERT_TRUE(ole.ok);
        EXPECT_EQ(ole.streams.size(), streams.size());
        // Seeds have to start as they did when writing, and the streams have to come in the same
        // order, or the regenerated bodies would not match.
        int seed = name == "many.bin" ? 100 : 0;
        for (auto& [stream, size] : streams) {
            SCOPED_TRACE(stream);
            std::string body = Body(size, ++seed);
            const OleStream* got = nullptr;
            for (const OleStream& s : ole.streams)
                if (s.path == stream)
                    got = &s;
            ASSERT_TRUE(got);
            EXPECT_EQ(got->size, size);
            EXPECT_TRUE(got->bytes == body);
            // Names that begin with a control character, such as "\001CompObj", are not passed to
            // gsf on a command line; olefile has already compared their bytes.
            if (stream[0] > ' ') {
                std::string g = Output("gsf cat '" + path + "' '" + stream + "' 2>/dev/null");
                EXPECT_TRUE(g == body) << "gsf cat";
            }
        }
        int status = 0;
        Output("gsf list '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << "gsf list";
        std::string info = Output("olecfinfo '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << info;
        EXPECT_EQ(Output("/usr/bin/python3 '" + dir.File("tree.py") + "' '" + path + "' 2>&1"), "ok\n");
    }
    // The large stream's FAT is listed through DIFAT sectors.
    std::string head = ReadHostFile(Host("difat.bin")).substr(0, 512);
    // Bytes 0x2C and 0x48 hold the counts of FAT and DIFAT sectors. 7 MB and 1000 bytes take 14338
    // sectors, and at 128 values per FAT sector that needs at least 113, more than the header's
    // 109 places. One DIFAT sector has room for 127 more.
    EXPECT_GT(ReadLe32((const BYTE*)head.data() + 0x2C), 109u);
    EXPECT_EQ(ReadLe32((const BYTE*)head.data() + 0x48), 1u);
    // ls -A also shows names that start with a dot, so a temporary file left behind would be seen.
    EXPECT_EQ(Listing(), "difat.bin\nmany.bin\nnone.bin\none.bin\nsizes.bin\n");
}

// Every root-level stream of a LibreOffice document copied into a new file.
bool CopyDocument(const TempDir& dir, const std::string& from, const std::u16string& to)
{
    OleReading ole = ReadWithOlefile(dir, from);
    if (!ole.ok)
        return false;
    IStorage* storage = nullptr;
    if (!COle2Reader::CreateDocfile(to.c_str(), 1, &storage))
        return false;
    bool ok = true;
    // A slash in the path means the stream lies in a sub-storage, and such streams are skipped.
    // The write stands before ok in the condition, so the remaining streams are still written
    // after one has failed.
    for (const OleStream& s : ole.streams)
        if (s.path.find('/') == std::string::npos)
            ok = COle2Reader::WriteStream(storage, Wide(s.path).c_str(), (const BYTE*)s.bytes.data(),
                                          (DWORD)s.bytes.size()) &&
                 ok;
    COle2Reader::ReleaseInterface(storage);
    return ok;
}

TEST_F(Ole2Output, CopiesOfLibreOfficeDocumentsConvertAsTheOriginals)
{
    if (!HaveTools("soffice") || !HaveOlefile())
        GTEST_SKIP() << "soffice or python3-olefile missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    ASSERT_TRUE(CopyDocument(dir, fixtures + "/letter.doc", Windows("letter.doc")));
    ASSERT_TRUE(CopyDocument(dir, fixtures + "/sheet.xls", Windows("sheet.xls")));
    RunTool("mkdir -p '" + dir.File("orig") + "' '" + dir.File("copy") + "'");
    // A home of its own gives soffice a new profile, independent of the user's settings and of an
    // instance already running there.
    std::string home = "HOME='" + dir.File("home") + "' ";
    auto convert = [&](const std::string& file, const std::string& format, const std::string& to) {
        return RunTool(home + "soffice --headless --convert-to " + format + " --outdir '" + to + "' '" + file +
                       "' >/dev/null 2>&1");
    };
    ASSERT_EQ(convert(fixtures + "/letter.doc", "txt", dir.File("orig")), 0);
    ASSERT_EQ(convert(Host("letter.doc"), "txt", dir.File("copy")), 0);
    ASSERT_EQ(convert(fixtures + "/sheet.xls", "csv", dir.File("orig")), 0);
    ASSERT_EQ(convert(Host("sheet.xls"), "csv", dir.File("copy")), 0);
    std::string text = ReadHostFile(dir.File("orig/letter.txt"));
    // Text from near the end of the letter proves that the conversion worked; without it two
    // equally empty results would pass the comparison.
    EXPECT_NE(text.find("Paragraph 1499 of the letter"), std::string::npos);
    EXPECT_TRUE(ReadHostFile(dir.File("copy/letter.txt")) == text);
    std::string csv = ReadHostFile(dir.File("orig/sheet.csv"));
    EXPECT_NE(csv.find("799,row 799"), std::string::npos);
    EXPECT_TRUE(ReadHostFile(dir.File("copy/sheet.csv")) == csv);
    // xlrd is optional and serves as a second reader of the workbook. Its rows count from 0, so
    // 798 is the last of the 799 rows.
    if (RunTool("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") == 0) {
        std::string read = "/usr/bin/python3 -c \"import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
                           "print(s.nrows, s.cell_value(798,0), s.cell_value(798,1))\" ";
        int status = 0;
        std::string copy = Output(read + "'" + Host("sheet.xls") + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << copy;
        EXPECT_EQ(copy, Output(read + "'" + fixtures + "/sheet.xls' 2>&1"));
        EXPECT_EQ(copy, "799 799.0 row 799\n");
    }
}

// Runs body in a child process; its exit status.
int InChild(const std::function<int()>& body)
{
    pid_t pid = fork();
    // _exit runs no destructors, so the child neither deletes the parent's temporary folder nor
    // runs the fixture's cleanup. A child ended by a signal gives 100, which matches none of the
    // codes used below.
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(Ole2Output, FailedOrAbandonedBuildsLeaveNoFileAndTheTargetUnchanged)
{
    ASSERT_TRUE(WriteHostFile(Host("kept.doc"), "the old file"));
    std::string body = Body(3u << 20, 5);
    // Abandoned: the process ends before the storage is released.
    EXPECT_EQ(InChild([&] {
                  IStorage* storage = nullptr;
                  if (!COle2Reader::CreateDocfile(Windows("kept.doc").c_str(), 1, &storage) ||
                      !COle2Reader::CreateDocfile(Windows("new.doc").c_str(), 1, &storage))
                      return 1;
                  // The child returns without releasing either storage. Its status tells the steps
                  // apart: 1 when creating failed, 2 when writing failed.
                  return COle2Reader::WriteStream(storage, u"WordDocument", (const BYTE*)body.data(), 100000) ? 0 : 2;
              }),
              0);
    // new.doc must not appear at all, since its storage never reached the release that names the
    // file.
    EXPECT_EQ(Listing(), "kept.doc\n");
    // Failed: the medium fills up part-way; the storage is released.
    EXPECT_EQ(InChild([&] {
                  // With SIGXFSZ ignored, a write past the limit returns an error instead of
                  // ending the process. The limit applies to the child alone.
                  signal(SIGXFSZ, SIG_IGN);
                  struct rlimit limit = {1u << 20, 1u << 20};
                  setrlimit(RLIMIT_FSIZE, &limit);
                  IStorage* storage = nullptr;
                  if (!COle2Reader::CreateDocfile(Windows("kept.doc").c_str(), 1, &storage))
                      return 1;
                  BOOL small = COle2Reader::WriteStream(storage, u"Small", (const BYTE*)body.data(), 100);
                  // 3 MB against a limit of 1 MB, so this write must fail, while the 100 bytes
                  // before it fit.
                  BOOL big = COle2Reader::WriteStream(storage, u"Big", (const BYTE*)body.data(), (DWORD)body.size());
                  // Nothing more goes in after a failure.
                  BOOL after = COle2Reader::WriteStream(storage, u"After", (const BYTE*)body.data(), 10);
                  // Releasing after a failed write must discard the new file rather than put it in
                  // place of kept.doc, which the two checks below confirm.
                  COle2Reader::ReleaseInterface(storage);
                  return small && !big && !after ? 0 : 3;
              }),
              0);
    EXPECT_EQ(Listing(), "kept.doc\n");
    EXPECT_EQ(ReadHostFile(Host("kept.doc")), "the old file");
    // Replace 0 never touches an existing file; a new name is made.
    IStorage* storage = nullptr;
    EXPECT_FALSE(COle2Reader::CreateDocfile(Windows("kept.doc").c_str(), 0, &storage));
    EXPECT_EQ(storage, nullptr);
    ASSERT_TRUE(COle2Reader::CreateDocfile(Windows("fresh.doc").c_str(), 0, &storage));
    EXPECT_TRUE(COle2Reader::WriteStream(storage, u"A", (const BYTE*)"abc", 3));
    EXPECT_TRUE(COle2Reader::StreamExists(storage, u"A"));
    EXPECT_FALSE(COle2Reader::StreamExists(storage, u"B"));
    EXPECT_FALSE(COle2Reader::WriteStream(storage, nullptr, (const BYTE*)"abc", 3));
    EXPECT_FALSE(COle2Reader::WriteStream(nullptr, u"A", (const BYTE*)"abc", 3));
    EXPECT_EQ(Listing(), "kept.doc\n");  // named only when finished
    COle2Reader::ReleaseInterface(storage);
    EXPECT_EQ(Listing(), "fresh.doc\nkept.doc\n");
    // Replace 1 over an existing file: the new document replaces it whole.
    ASSERT_TRUE(COle2Reader::CreateDocfile(Windows("kept.doc").c_str(), 1, &storage));
    EXPECT_TRUE(COle2Reader::WriteStream(storage, u"A", (const BYTE*)"xyz", 3));
    COle2Reader::ReleaseInterface(storage);
    EXPECT_EQ(Listing(), "fresh.doc\nkept.doc\n");
    // The string returned by ReadHostFile lives until the end of the full expression, so the
    // pointer stays valid during the call.
    EXPECT_TRUE(HasOle2Header((const BYTE*)ReadHostFile(Host("kept.doc")).data()));
    EXPECT_TRUE(COle2Reader::ReleaseInterface((IStorage*)nullptr));
    EXPECT_FALSE(COle2Reader::CreateDocfile(nullptr, 1, &storage));
}
}
