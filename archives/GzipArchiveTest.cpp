// The gzip reader over files made by gzip, pigz, tar and by the test around
// real deflate streams, compared with gzip -lv and zcat; the carving probe.
#include "archives/ArchiveEntry.h"
#include "archives/ArchiveEntryList.h"
#include "archives/GzipArchive.h"
#include "engine/InflateReader.h"
#include "engine/StreamIO.h"
#include "engine/StreamTestSupport.h"
#include "platform/win32/DriveTable.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using streamtest::HaveTools;

namespace {
std::string Arcprobe() { return std::string(CORVESSA_BINARY_DIR) + "/tools/arcprobe/arcprobe"; }

std::string Output(const std::string& command, const TempDir& dir, int* status = nullptr)
{
    std::string out = dir.File("command.out");
    int rc = RunTool(command + " > '" + out + "' 2>/dev/null");
    if (status)
        *status = rc;
    return ReadHostFile(out);
}

std::vector<std::string> Fields(const std::string& line, char sep = '\t')
{
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string x; std::getline(in, x, sep);)
        f.push_back(x);
    return f;
}

// Writes a gzip file: the header the test gives around python's raw deflate
// of the data file, the trailer as zlib computes it (crcDelta spoils it).
int MakeGzip(const TempDir& dir, const std::string& out, const std::string& data, int flags,
             const std::string& name, int crcDelta = 0)
{
    std::ostringstream py;
    py << "import zlib,struct,sys\n"
       << "d=open(sys.argv[1],'rb').read()\n"
       << "c=zlib.compressobj(6,zlib.DEFLATED,-15); z=c.compress(d)+c.flush()\n"
       << "fl=" << flags << "\n"
       << "h=b'\\x1f\\x8b\\x08'+bytes([fl])+b'\\0\\0\\0\\0\\0\\x03'\n"
       << "if fl&4: h+=struct.pack('<H',10)+b'XY\\x06\\0abcdef'\n"
       << "if fl&8: h+=sys.argv[3].encode()+b'\\0'\n"
       << "if fl&16: h+=b'a comment\\0'\n"
       << "if fl&2: h+=struct.pack('<H',zlib.crc32(h)&0xffff)\n"
       << "t=struct.pack('<II',(zlib.crc32(d)+" << crcDelta << ")&0xffffffff,len(d)&0xffffffff)\n"
       << "open(sys.argv[2],'wb').write(h+z+t)\n";
    WriteHostFile(dir.File("mkgz.py"), py.str());
    return RunTool("python3 '" + dir.File("mkgz.py") + "' '" + data + "' '" + out + "' '" + name + "'");
}
}

// Files from gzip (with and without a name), pigz and the test's own
// headers (FEXTRA, FNAME, FCOMMENT, FHCRC): arcprobe list gives gzip -lv's
// name and size, arcprobe cat gives zcat's bytes.
TEST(GzipArchive, RealFilesListAndReadAsGzipAndZcat)
{
    if (!HaveTools("gzip pigz python3"))
        GTEST_SKIP() << "gzip, pigz or python3 missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && seq 1 30000 > notes.txt && head -c 70000 /dev/urandom > noise.bin &&"
                      " gzip -c notes.txt > named.gz && gzip -nc notes.txt > nameless.gz &&"
                      " pigz -c noise.bin > pigz.gz && : > empty && gzip -c empty > empty.gz"),
              0);
    ASSERT_EQ(MakeGzip(dir, dir.File("extra.gz"), dir.File("notes.txt"), 4 | 8 | 16 | 2, "inner.txt"), 0);
    ASSERT_EQ(MakeGzip(dir, dir.File("commented.gz"), dir.File("noise.bin"), 16 | 2, ""), 0);
    struct Case {
        const char* file;
        const char* name;
        const char* source;
    };
    const Case cases[] = {
        {"named.gz", "notes.txt", "notes.txt"},   {"nameless.gz", "gzipfile", "notes.txt"},
        {"pigz.gz", "noise.bin", "noise.bin"},    {"extra.gz", "inner.txt", "notes.txt"},
        {"commented.gz", "gzipfile", "noise.bin"}, {"empty.gz", "empty", "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string gz = dir.File(c.file);
        std::vector<std::string> lines = Fields(Output("gzip -lv '" + gz + "' | tail -1", dir), '\n');
        ASSERT_EQ(lines.size(), 1u);
        std::istringstream gl(lines[0]);
        std::string method, crc, month, day, time, compressed, uncompressed;
        gl >> method >> crc >> month >> day >> time >> compressed >> uncompressed;
        std::vector<std::string> listed = Fields(Output("'" + Arcprobe() + "' list '" + gz + "'", dir), '\n');
        ASSERT_EQ(listed.size(), 1u);
        std::vector<std::string> f = Fields(listed[0]);
        ASSERT_GE(f.size(), 6u);
        EXPECT_EQ(f[0], c.name);
        EXPECT_EQ(f[1], uncompressed);
        EXPECT_EQ(f[5], "0");
        int status = -1;
        std::string bytes = Output("'" + Arcprobe() + "' cat '" + gz + "' '" + c.name + "'", dir, &status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(bytes == Output("zcat '" + gz + "'", dir));
        EXPECT_TRUE(bytes == ReadHostFile(dir.File(c.source)));
    }
}

// tar czf output is one member of display kind 57 that opens as a TAR
// archive; concatenated members read as gzip -dc gives them; a spoiled
// trailer fails the read and the extraction, which leaves no file.
TEST(GzipArchive, TarInsideConcatenatedMembersAndTrailerChecks)
{
    if (!HaveTools("gzip tar python3"))
        GTEST_SKIP() << "gzip, tar or python3 missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && mkdir -p t/sub && seq 1 5000 > t/a.txt && echo b > t/sub/b.txt &&"
                      " tar czf backup.tar.GZ -C t a.txt sub && cp backup.tar.GZ data.tgz &&"
                      " seq 1 100 > one && seq 200 900 > two && gzip -c one > a.gz && gzip -c two > b.gz &&"
                      " cat a.gz b.gz > both.gz && mkdir out"),
              0);
    for (const char* name : {"backup.tar.GZ", "data.tgz"}) {
        std::vector<std::string> f = Fields(Output("'" + Arcprobe() + "' list '" + dir.File(name) + "'", dir));
        ASSERT_GE(f.size(), 6u);
        EXPECT_EQ(f[0], "gzipfile");
        EXPECT_EQ(f[5], "57\n");
    }
    EXPECT_EQ(Output("'" + Arcprobe() + "' tree '" + dir.File("data.tgz") + "' --nested", dir),
              "gzipfile/\n  a.txt\n  sub/\n    b.txt\n");
    std::string both = Output("'" + Arcprobe() + "' cat '" + dir.File("both.gz") + "' one", dir);
    EXPECT_TRUE(both == Output("gzip -dc '" + dir.File("both.gz") + "'", dir));
    EXPECT_EQ(both.size(), ReadHostFile(dir.File("one")).size() + ReadHostFile(dir.File("two")).size());

    // Trailer CRC-32 and size spoiled.
    ASSERT_EQ(MakeGzip(dir, dir.File("badcrc.gz"), dir.File("two"), 8, "two", 1), 0);
    std::string data = ReadHostFile(dir.File("a.gz"));
    data[data.size() - 1] ^= 1;
    WriteHostFile(dir.File("badsize.gz"), data);
    for (const char* bad : {"badcrc.gz", "badsize.gz"}) {
        SCOPED_TRACE(bad);
        int status = 0;
        std::string out = Output("'" + Arcprobe() + "' extract '" + dir.File(bad) + "' '" + dir.File("out") + "'",
                                 dir, &status);
        EXPECT_NE(status, 0);
        EXPECT_EQ(out.rfind("failed\t", 0), 0u) << out;
        EXPECT_EQ(Output("ls -A '" + dir.File("out") + "'", dir), "");
    }
    EXPECT_NE(Output("'" + Arcprobe() + "' extract '" + dir.File("badcrc.gz") + "' '" + dir.File("out") + "'", dir)
                  .find("CRC-32 mismatch"),
              std::string::npos);
}

// Hand-made headers: FLG 0x20 lists but is no TAR for the reader and the
// probe; names of 1,023 bytes list and of 1,024 give no member; the probe
// cuts a 150-character name to 99 and still finds the data after it.
TEST(GzipArchive, HeaderEdgeCasesAndTheProbe)
{
    if (!HaveTools("tar python3"))
        GTEST_SKIP() << "tar or python3 missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && seq 1 3000 > a.txt && tar cf a.tar a.txt"), 0);
    std::string tarFile = dir.File("a.tar");
    ASSERT_EQ(MakeGzip(dir, dir.File("tar.gz"), tarFile, 8, "a.tar"), 0);
    ASSERT_EQ(MakeGzip(dir, dir.File("reserved.gz"), tarFile, 8 | 0x20, "a.tar"), 0);
    ASSERT_EQ(MakeGzip(dir, dir.File("n1023.gz"), tarFile, 8, std::string(1023, 'n')), 0);
    ASSERT_EQ(MakeGzip(dir, dir.File("n1024.gz"), tarFile, 8, std::string(1024, 'n')), 0);
    ASSERT_EQ(MakeGzip(dir, dir.File("n150.gz"), tarFile, 8 | 16, std::string(150, 'q')), 0);
    // Past several windows, with stored blocks (the random stretch) between
    // coded ones: the measured extent is the member's own.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && python3 -c \"import random; random.seed(5); " +
                      "open('b.bin','wb').write(b''.join((b'word%d ' % i) * 90 for i in range(900)) + " +
                      "random.randbytes(200000) + b'tail ' * 30000)\" && tar cf big.tar b.bin"),
              0);
    ASSERT_EQ(MakeGzip(dir, dir.File("big.gz"), dir.File("big.tar"), 8, "big.tar"), 0);
    auto list = [&](const char* file) { return Output("'" + Arcprobe() + "' list '" + dir.File(file) + "'", dir); };
    EXPECT_EQ(Fields(list("tar.gz"))[5], "57\n");
    std::vector<std::string> reserved = Fields(list("reserved.gz"));
    ASSERT_GE(reserved.size(), 6u);
    EXPECT_EQ(reserved[0], "a.tar");
    EXPECT_EQ(reserved[5], "0\n");
    EXPECT_EQ(Fields(list("n1023.gz"))[0], std::string(1023, 'n'));
    EXPECT_EQ(list("n1024.gz"), "");

    struct Probe {
        const char* file;
        int plain;
        int measured;
        const char* name;
    };
    const Probe probes[] = {
        {"tar.gz", 1, 1, "a.tar"},
        {"reserved.gz", 0, 0, ""},
        {"n150.gz", 1, 1, nullptr},
        {"big.gz", 1, 1, "big.tar"},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.file);
        std::string bytes = ReadHostFile(dir.File(p.file));
        // Followed by other data, as on a medium.
        std::string medium = bytes + std::string(5000, 'x');
        char name[100];
        ULONGLONG length = 0;
        InflateReader plain;
        ASSERT_TRUE(plain.OpenMemory(medium.data(), medium.size()));
        EXPECT_EQ(ProbeGzipInflater(plain, name, sizeof name, nullptr, 1048576, 0), p.plain);
        InflateReader measured;
        ASSERT_TRUE(measured.OpenMemory(medium.data(), medium.size()));
        EXPECT_EQ(ProbeGzipInflater(measured, name, sizeof name, &length, 1048576, 1), p.measured);
        if (!p.plain)
            continue;
        EXPECT_EQ(length, bytes.size());
        EXPECT_EQ(std::string(name), p.name ? std::string(p.name) : std::string(99, 'q'));
    }
    // A name that a 0xFF byte cuts short is refused and leaves no name.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && f=$(printf 'ab\\377cd') && cp a.tar \"$f\" && gzip \"$f\" && " +
                      "mv \"$f.gz\" cut.gz"),
              0);
    std::string cut = ReadHostFile(dir.File("cut.gz"));
    char name[100];
    memset(name, 'Z', sizeof name);
    InflateReader in;
    ASSERT_TRUE(in.OpenMemory(cut.data(), cut.size()));
    EXPECT_EQ(ProbeGzipInflater(in, name, sizeof name, nullptr, 1048576, 0), 0);
    EXPECT_STREQ(name, "");
}

namespace {
// What one reader makes of a gzip file: the listed size and display kind,
// the bytes its member stream gives, and the extraction's result.
struct Reading {
    ULONGLONG listed = 0;
    int kind = -1;
    bool opened = false;
    std::string bytes;
    ULONGLONG sizeAfter = 0;
    ULONGLONG length = 0;
    std::string extracted;
    std::string reason;
};

Reading ReadGzip(const std::string& host, const std::string& outFolder, bool learn, bool lengthFirst,
                 DWORD chunk)
{
    Reading r;
    std::string w, out;
    if (!HostPathToWindowsPath(host, w) || !HostPathToWindowsPath(outFolder, out))
        return r;
    CStreamIO* stream = new CStreamIO();
    if (!stream->OpenFile(w.c_str(), "rb")) {
        delete stream;
        return r;
    }
    CGzipArchive reader;
    reader.SetOwnsStream(1);
    reader.AttachStream(stream);
    reader.SetSizesLearntOnRead(learn);
    reader.BuildEntryList();
    CArchiveEntry* e = reader.GetEntry(0);
    if (!e)
        return r;
    r.listed = e->m_size;
    r.kind = e->m_displayKind;
    if (CStreamIO* member = reader.OpenEntryStream(e)) {
        r.opened = true;
        if (lengthFirst)
            r.length = (ULONGLONG)member->GetLength();
        std::vector<char> buffer(chunk);
        while (DWORD got = member->Read(buffer.data(), (DWORD)buffer.size()))
            r.bytes.append(buffer.data(), got);
        if (!lengthFirst)
            r.length = (ULONGLONG)member->GetLength();
        member->Delete(1);
    }
    r.sizeAfter = e->m_size;
    reader.SetOutputFolder((out + "\\").c_str());
    reader.SetOutputName("member");
    const char* path = reader.ExtractEntry(e, nullptr);
    r.reason = path ? "ok" : (const char*)reader.GetLastReason();
    if (path)
        r.extracted = ReadHostFile(outFolder + "/member");
    RunTool("rm -f '" + outFolder + "/member'");
    return r;
}
}

// A reader that learns the size on reading lists the member without it and
// reads, measures and extracts it as the reader that decodes it to list it:
// sound, concatenated, damaged, cut and trailed data, empty members.
TEST(GzipArchive, SizeLearntOnReadingAgreesWithTheListedSize)
{
    if (!HaveTools("gzip tar python3"))
        GTEST_SKIP() << "gzip, tar or python3 missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && mkdir out && seq 1 400000 > big && seq 1 100 > one &&"
                      " gzip -c big > big.gz && gzip -c one > one.gz && cat big.gz one.gz > both.gz &&"
                      " : > empty && gzip -c empty > empty.gz && tar czf t.tgz one big"),
              0);
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && python3 -c \"\n"
                      "b=open('big.gz','rb').read(); o=open('one.gz','rb').read(); e=open('empty.gz','rb').read()\n"
                      "spoil=lambda d: d[:-8]+bytes([d[-8]^1])+d[-7:]\n"
                      "open('badfirst.gz','wb').write(spoil(b)+o)\n"
                      "open('cut.gz','wb').write(b[:len(b)//2])\n"
                      "m=bytearray(b); m[len(b)//3:len(b)//3+64]=bytes(64); open('holed.gz','wb').write(bytes(m))\n"
                      "open('trailed.gz','wb').write(b+b'not gzip')\n"
                      "open('emptybad.gz','wb').write(spoil(e))\n\""),
              0);
    for (const char* file : {"big.gz", "both.gz", "empty.gz", "t.tgz", "badfirst.gz", "cut.gz", "holed.gz",
                             "trailed.gz", "emptybad.gz"}) {
        SCOPED_TRACE(file);
        // Reads across the member stream's window ends, and past its end.
        for (DWORD chunk : {100000, 3000000}) {
            bool lengthFirst = chunk == 100000;
            SCOPED_TRACE(chunk);
            Reading listed = ReadGzip(dir.File(file), dir.File("out"), false, lengthFirst, chunk);
            ASSERT_GE(listed.kind, 0);
            EXPECT_EQ(listed.length, listed.listed);
            Reading learnt = ReadGzip(dir.File(file), dir.File("out"), true, lengthFirst, chunk);
            EXPECT_EQ(learnt.listed, kEntrySizeUnknown);
            EXPECT_EQ(learnt.kind, listed.kind);
            EXPECT_EQ(learnt.opened, listed.opened);
            EXPECT_TRUE(learnt.bytes == listed.bytes) << learnt.bytes.size() << " " << listed.bytes.size();
            EXPECT_EQ(learnt.sizeAfter, listed.listed);
            EXPECT_EQ(learnt.length, listed.listed);
            EXPECT_EQ(learnt.reason, listed.reason);
            EXPECT_TRUE(learnt.extracted == listed.extracted);
        }
    }
}

// A member of more than 2 GiB (ISIZE above 0x80000000) lists with the size
// gzip -l gives.
TEST(GzipArchive, MemberOfMoreThanTwoGigabytes)
{
    if (!HaveTools("gzip"))
        GTEST_SKIP() << "gzip missing";
    TempDir dir;
    ASSERT_EQ(RunTool("head -c 2300000000 /dev/zero | gzip -1 > '" + dir.File("zeros.gz") + "'"), 0);
    std::vector<std::string> f = Fields(Output("'" + Arcprobe() + "' list '" + dir.File("zeros.gz") + "'", dir));
    ASSERT_GE(f.size(), 6u);
    EXPECT_EQ(f[1], "2300000000");
}

// Hostile stored names written into headers by the test: extraction writes
// only inside the destination.
TEST(GzipArchive, HostileNamesStayInsideTheDestination)
{
    if (!HaveTools("python3"))
        GTEST_SKIP() << "python3 missing";
    TempDir dir;
    std::string escape = "gz-escape-" + std::to_string(::getpid());
    ASSERT_EQ(RunTool("mkdir -p '" + dir.File("work/dest") + "' && echo evil > '" + dir.File("data") + "'"), 0);
    const std::string names[] = {"../" + escape, "/tmp/" + escape + "b", "C:" + escape + "c",
                                 "a/../../" + escape + "d", "..\\..\\" + escape + "e"};
    std::string before = Output("ls -A '" + dir.File("work") + "' /tmp | grep " + escape, dir);
    int n = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string gz = dir.File("work/h" + std::to_string(n++) + ".gz");
        ASSERT_EQ(MakeGzip(dir, gz, dir.File("data"), 8, name), 0);
        int status = -1;
        std::string out = Output("'" + Arcprobe() + "' extract '" + gz + "' '" + dir.File("work/dest") + "'", dir,
                                 &status);
        EXPECT_EQ(status, 0) << out;
    }
    EXPECT_EQ(Output("ls -A '" + dir.File("work") + "' /tmp | grep " + escape, dir), before);
    EXPECT_EQ(Output("find '" + dir.Path() + "' -name '*" + escape + "*' -not -path '*/dest/*' | wc -l", dir), "0\n");
    EXPECT_EQ(Output("find '" + dir.File("work/dest") + "' -type f | wc -l", dir), "5\n");
}
