// Damaged members through arcprobe over archives written by the real tools:
// every reader reports a member whose data fails its check, with the reason,
// leaves no file of its name and fails the run; the ZIP listing from the
// central directory when the archive has moved or a local header is broken.
#include "engine/StreamTestSupport.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <sys/wait.h>
#include <string>
#include <vector>

using streamtest::HaveTools;

namespace {
std::string Arcprobe() { return std::string(CORVESSA_BINARY_DIR) + "/tools/arcprobe/arcprobe"; }

// The command's standard output (its errors dropped) and exit code.
std::string RunArcprobe(const std::string& command, int& code)
{
    int status = 0;
    std::string out = streamtest::Output(command + " 2>/dev/null", &status);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Flips one byte of a copy: python3 -c, so offsets may count from the end.
std::string Flip(const std::string& from, const std::string& to, const std::string& offset)
{
    return "python3 -c \"import sys; b=bytearray(open('" + from + "','rb').read()); b[" + offset +
           "]^=0x55; open('" + to + "','wb').write(b)\"";
}
}

TEST(ArchiveDamage, EveryReaderReportsAFailedCheckAndFailsTheRun)
{
    if (!HaveTools("zip gzip tar lha python3"))
        GTEST_SKIP() << "zip, gzip, tar, jlha-utils or python3 missing";
    TempDir dir;
    std::string src = dir.File("src");
    ASSERT_EQ(RunTool("mkdir '" + src + "' && cd '" + src + "' && seq 1 40000 > nums.txt && "
                      "head -c 30000 /dev/urandom > noise.bin"),
              0);
    std::string rar = SharedFixturePath("real/rar/test_read_format_rar_compress_normal.rar");
    std::string alz = std::string("/usr/bin/python3 '") + CORVESSA_SOURCE_DIR + "/archives/testdata/make-alz.py'";
    struct Case {
        const char* reader;
        std::string make; // writes d/good.* from src, then d/bad.*
        const char* bad;
        const char* member;
        const char* reason;
    };
    std::string d = dir.Path();
    const Case cases[] = {
        {"ZIP stored", "cd '" + src + "' && zip -q0 '" + d + "/good.zip' noise.bin nums.txt && " +
                           Flip(d + "/good.zip", d + "/bad.zip", "100"),
         "bad.zip", "noise.bin", "CRC-32 mismatch"},
        {"ZIP deflated", "cd '" + src + "' && zip -q '" + d + "/good2.zip' nums.txt && " +
                             Flip(d + "/good2.zip", d + "/bad2.zip", "-200"),
         "bad2.zip", "nums.txt", ""},
        {"LHA", "cd '" + src + "' && lha aq '" + d + "/good.lzh' nums.txt >/dev/null 2>&1 && " +
                    Flip(d + "/good.lzh", d + "/bad.lzh", "3000"),
         "bad.lzh", "nums.txt", ""},
        {"gzip", "gzip -c '" + src + "/nums.txt' > '" + d + "/nums.txt.gz' && " +
                     Flip(d + "/nums.txt.gz", d + "/bad.gz", "-6"),
         "bad.gz", "nums.txt", "CRC-32 mismatch"},
        {"TAR", "cd '" + src + "' && tar cf '" + d + "/good.tar' nums.txt noise.bin && head -c 40000 '" + d +
                    "/good.tar' > '" + d + "/bad.tar'",
         "bad.tar", "nums.txt", "the member ends before its size"},
        {"ALZ", alz + " '" + d + "/good.alz' stored:noise.bin='" + src + "/noise.bin' && " +
                    Flip(d + "/good.alz", d + "/bad.alz", "-100"),
         "bad.alz", "noise.bin", "CRC-32 mismatch"},
        {"RAR", rar.empty() ? std::string("false") : Flip(rar, d + "/bad.rar", "3000"), "bad.rar",
         "LibarchiveAddingTest.html", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        if (std::string(c.reader) == "RAR" && rar.empty())
            continue;
        ASSERT_EQ(RunTool(c.make), 0);
        std::string out = dir.File(std::string("out-") + c.bad);
        ASSERT_EQ(RunTool("mkdir '" + out + "'"), 0);
        int status = 0;
        std::string log = RunArcprobe("'" + Arcprobe() + "' extract '" + dir.File(c.bad) + "' '" + out + "'", status);
        EXPECT_EQ(status, 1) << log;
        std::string failed = std::string("failed\t") + c.member + "\t";
        size_t at = log.find(failed);
        ASSERT_NE(at, std::string::npos) << log;
        std::string reason = log.substr(at + failed.size(), log.find('\n', at) - at - failed.size());
        EXPECT_FALSE(reason.empty());
        if (*c.reason)
            EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(log.find(std::string("ok\t") + c.member + "\t"), std::string::npos) << log;
        EXPECT_FALSE(HostFileExists(out + "/" + c.member));
    }
    if (rar.empty())
        GTEST_SKIP() << "RAR row: ../shared/fixtures/real/rar/ is absent";
}

TEST(ArchiveDamage, RepairKeepsADamagedMembersDataUnderADamagedName)
{
    if (!HaveTools("zip python3"))
        GTEST_SKIP() << "zip or python3 missing";
    TempDir dir;
    std::string d = dir.Path();
    // A stored member with a byte spoilt, one cut by the end of the file,
    // and an intact one; no central directory.
    ASSERT_EQ(RunTool("cd '" + d + "' && seq 1 3000 > a.txt && seq 5 9000 > b.txt && seq 7 5000 > c.txt && "
                      "zip -q0 whole.zip a.txt c.txt b.txt && " +
                      Flip(d + "/whole.zip", d + "/spoilt.zip", "200") +
                      " && python3 -c \"import zipfile; z=zipfile.ZipFile('whole.zip'); "
                      "open('cut.zip','wb').write(open('spoilt.zip','rb').read()[:z.getinfo('b.txt').header_offset + 5000])\""),
              0);
    std::string out = dir.File("out");
    ASSERT_EQ(RunTool("mkdir '" + out + "'"), 0);
    int status = 0;
    std::string log = RunArcprobe("'" + Arcprobe() + "' repair '" + dir.File("cut.zip") + "' extract '" + out + "'", status);
    EXPECT_EQ(status, 1) << log;
    EXPECT_NE(log.find("damaged\ta.txt\tCRC-32 mismatch\t"), std::string::npos) << log;
    EXPECT_NE(log.find("damaged\tb.txt\t"), std::string::npos) << log;
    EXPECT_NE(log.find("ok\tc.txt\t"), std::string::npos) << log;
    EXPECT_FALSE(HostFileExists(out + "/a.txt"));
    EXPECT_FALSE(HostFileExists(out + "/b.txt"));
    EXPECT_EQ(ReadHostFile(out + "/c.txt"), ReadHostFile(dir.File("c.txt")));
    // The damaged copies hold what could be read, never more.
    std::string a = ReadHostFile(out + "/a (damaged).txt"), b = ReadHostFile(out + "/b (damaged).txt");
    EXPECT_FALSE(b.empty());
    EXPECT_EQ(b, ReadHostFile(dir.File("b.txt")).substr(0, b.size()));
    EXPECT_LE(a.size(), ReadHostFile(dir.File("a.txt")).size());
}

TEST(ArchiveDamage, ZipListedFromItsCentralDirectoryWhenMovedOrItsHeadersAreBroken)
{
    if (!HaveTools("zip unzip python3"))
        GTEST_SKIP() << "zip, unzip or python3 missing";
    TempDir dir;
    std::string d = dir.Path();
    // Five members by Info-ZIP and by zipfile (data descriptors); copies with
    // 7,777 bytes in front (a self-extractor's place) and with the second
    // member's local header signature spoilt.
    ASSERT_EQ(RunTool("cd '" + d + "' && mkdir src && for i in 1 2 3 4 5; do seq $i 9000 > src/m$i.txt; done && "
                      "(cd src && zip -q ../iz.zip m*.txt) && "
                      "python3 -c \"import zipfile,glob\n"
                      "with zipfile.ZipFile('py.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
                      "  for f in sorted(glob.glob('src/m*.txt')):\n"
                      "    with open(f,'rb') as i, z.open(f[4:],'w') as o: o.write(i.read())\n"
                      "import random; random.seed(3); g=bytes(random.getrandbits(8) for _ in range(7777))\n"
                      "for a in ['iz','py']:\n"
                      "  b=open(a+'.zip','rb').read(); open(a+'-front.zip','wb').write(g+b)\n"
                      "  at=zipfile.ZipFile(a+'.zip').getinfo('m2.txt').header_offset\n"
                      "  c=bytearray(b); c[at:at+4]=b'XXXX'; open(a+'-header.zip','wb').write(c)\n\""),
              0);
    std::string names = "m1.txt\nm2.txt\nm3.txt\nm4.txt\nm5.txt\n";
    for (const char* a : {"iz-front.zip", "py-front.zip", "iz-header.zip", "py-header.zip"}) {
        SCOPED_TRACE(a);
        std::string listed;
        int status = 0;
        std::istringstream lines(RunArcprobe("'" + Arcprobe() + "' list '" + dir.File(a) + "'", status));
        for (std::string line; std::getline(lines, line);)
            listed += line.substr(0, line.find('\t')) + "\n";
        EXPECT_EQ(listed, names);
        std::string out = dir.File(std::string("out-") + a);
        ASSERT_EQ(RunTool("mkdir '" + out + "'"), 0);
        std::string log = RunArcprobe("'" + Arcprobe() + "' extract '" + dir.File(a) + "' '" + out + "'", status);
        EXPECT_EQ(status, 0) << log;
        EXPECT_EQ(RunTool("diff -r '" + dir.File("src") + "' '" + out + "'"), 0) << log;
    }
}

TEST(ArchiveDamage, RepairOfAnArchiveThatIsNoZipSaysWhy)
{
    if (!HaveTools("gzip tar lha"))
        GTEST_SKIP() << "gzip, tar or jlha-utils missing";
    TempDir dir;
    std::string d = dir.Path();
    ASSERT_EQ(RunTool("cd '" + d + "' && seq 1 5000 > a.txt && tar cf a.tar a.txt && gzip -k a.txt && "
                      "lha aq a.lzh a.txt >/dev/null 2>&1"),
              0);
    std::vector<std::string> archives = {"a.tar", "a.txt.gz", "a.lzh"};
    std::string rar = SharedFixturePath("real/rar/Rar2.rar");
    if (!rar.empty())
        archives.push_back(rar);
    for (const std::string& a : archives) {
        SCOPED_TRACE(a);
        std::string path = a[0] == '/' ? a : dir.File(a);
        for (const std::string& action : {std::string("list"), "extract '" + dir.File("out") + "'",
                                          "rebuild '" + dir.File("r.zip") + "'"}) {
            int status = 0;
            std::string err = dir.File("err");
            std::string out = streamtest::Output("mkdir -p '" + dir.File("out") + "'; '" + Arcprobe() + "' repair '" +
                                                     path + "' " + action + " 2>'" + err + "'",
                                                 &status);
            EXPECT_EQ(WEXITSTATUS(status), 1) << action;
            EXPECT_EQ(out, "") << action;
            EXPECT_EQ(ReadHostFile(err), "arcprobe: no ZIP local header found; the repair reads ZIP archives only\n");
        }
    }
}

TEST(ArchiveDamage, MembersOfOneNameOnTheDestinationAreAllWritten)
{
    if (!HaveTools("python3"))
        GTEST_SKIP() << "python3 missing";
    TempDir dir;
    // Two names of 300 bytes that differ only after the host's 255-byte cut,
    // and a name stored twice.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && python3 -c \"import zipfile\n"
                      "with zipfile.ZipFile('long.zip','w') as z:\n"
                      "  z.writestr('n'*296+'1.txt', 'first')\n"
                      "  z.writestr('n'*296+'2.txt', 'second')\n"
                      "  z.writestr('twice.txt', 'one')\n"
                      "  z.writestr('twice.txt', 'two')\n\" 2>/dev/null"),
              0);
    for (const char* command : {"extract", "repair"}) {
        SCOPED_TRACE(command);
        std::string out = dir.File(std::string("out-") + command);
        ASSERT_EQ(RunTool("mkdir '" + out + "'"), 0);
        int status = 0;
        std::string action = std::string(command) == "repair" ? "' repair '" + dir.File("long.zip") + "' extract '"
                                                               : "' extract '" + dir.File("long.zip") + "' '";
        std::string log = RunArcprobe("'" + Arcprobe() + action + out + "'", status);
        EXPECT_EQ(status, 0) << log;
        // Four files, each with its own content, no name above 255 bytes.
        std::string listing = streamtest::Output("cd '" + out + "' && for f in *; do printf '%s %s\\n' ${#f} \"$(cat \"$f\")\"; done | sort");
        std::istringstream lines(listing);
        std::vector<std::string> contents;
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(std::stoul(line.substr(0, line.find(' '))), 255u) << line;
            contents.push_back(line.substr(line.find(' ') + 1));
        }
        std::sort(contents.begin(), contents.end());
        EXPECT_EQ(contents, (std::vector<std::string>{"first", "one", "second", "two"})) << listing;
        EXPECT_TRUE(HostFileExists(out + "/twice.txt"));
        EXPECT_TRUE(HostFileExists(out + "/twice (2).txt"));
    }
}

// A member above 4 GiB from a writer that left out ZIP64: its size fields
// hold the size modulo 4 GiB. Read on while the deflated data goes on, it
// is the member unzip tests good; with its CRC-32 spoilt it fails.
TEST(ArchiveDamage, ZipSizeOffByFourGibibytesIsReadWhenTheCrcAgrees)
{
    if (!HaveTools("unzip python3 cmp"))
        GTEST_SKIP() << "unzip, python3 or cmp missing";
    TempDir dir;
    std::string zip = dir.File("wrapped.zip"), spoilt = dir.File("spoilt.zip");
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) +
                      "/archives/testdata/make-zip-size-wrapped.py' '" + zip + "' && " +
                      Flip(zip, spoilt, "-59")), // the central header's CRC-32
              0);
    ASSERT_EQ(RunTool("unzip -tqq '" + zip + "'"), 0);
    // All zeros, as many as the member holds: cmp runs out of ours first.
    int status = 0;
    std::string out = streamtest::Output("'" + Arcprobe() + "' cat '" + zip + "' big.bin 2>/dev/null | cmp - /dev/zero 2>&1");
    std::string end = "EOF on - after byte " + std::to_string((1ull << 32) + 1000);
    size_t at = out.find(end);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_FALSE(isdigit((unsigned char)out[at + end.size()])) << out;
    RunArcprobe("'" + Arcprobe() + "' cat '" + spoilt + "' big.bin >/dev/null", status);
    EXPECT_EQ(status, 1);
}
