// The TAR reader over archives made by GNU tar (v7, ustar, gnu, posix),
// bsdtar and Python's tarfile, compared with tar tvf and tar xf; the header
// tests, the walk and the short names.
#include "archives/ArchiveEntry.h"
#include "archives/TarArchive.h"
#include "archives/TarHeader.h"
#include "engine/StreamIO.h"
#include "engine/StreamTestSupport.h"
#include "platform/win32/DriveTable.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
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

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// name -> size of the files tar tvf lists (folders left out).
std::map<std::string, std::string> TarListing(const std::string& archive, const TempDir& dir)
{
    std::map<std::string, std::string> out;
    for (const std::string& line : Lines(Output("tar --quoting-style=literal -tvf '" + archive + "'", dir))) {
        if (line.empty() || line[0] == 'd')
            continue;
        std::istringstream in(line);
        std::string mode, owner, size, date, time;
        in >> mode >> owner >> size >> date >> time;
        std::string name;
        std::getline(in, name);
        out[name.substr(1)] = size;
    }
    return out;
}

std::map<std::string, std::string> ArcprobeListing(const std::string& archive, const TempDir& dir)
{
    std::map<std::string, std::string> out;
    for (const std::string& line : Lines(Output("'" + Arcprobe() + "' list '" + archive + "'", dir))) {
        size_t tab = line.find('\t');
        size_t tab2 = line.find('\t', tab + 1);
        out[line.substr(0, tab)] = line.substr(tab + 1, tab2 - tab - 1);
    }
    return out;
}

class MemorySource : public ITarByteSource {
public:
    explicit MemorySource(const std::string& data) : m_data(data) {}
    size_t ReadAt(ULONGLONG offset, void* buffer, size_t count) override
    {
        if (offset >= m_data.size())
            return 0;
        size_t n = std::min<size_t>(count, m_data.size() - offset);
        memcpy(buffer, m_data.data() + offset, n);
        return n;
    }

private:
    std::string m_data;
};

void CountHeader(void* context, ULONGLONG) { ++*(int*)context; }

std::string Block(const std::string& name, unsigned long long size, char type, bool signedSum = false)
{
    std::string b(512, '\0');
    memcpy(&b[0], name.data(), std::min<size_t>(name.size(), 100));
    snprintf(&b[100], 8, "%07o", 0644);
    snprintf(&b[124], 12, "%011llo", size);
    b[156] = type;
    memcpy(&b[257], "ustar\0" "00", 8);
    memset(&b[148], ' ', 8);
    long sum = 0;
    for (unsigned char c : b)
        sum += signedSum ? (long)(signed char)c : (long)c;
    snprintf(&b[148], 8, "%06lo", (unsigned long)sum);
    return b;
}
}

// Trees with names over 100 and over 255 bytes and deep folders, archived by
// GNU tar in every format that can hold them and by bsdtar: arcprobe list
// gives tar tvf's names and sizes, arcprobe extract tar xf's bytes.
TEST(TarArchive, RealArchivesListAndExtractAsTar)
{
    if (!HaveTools("tar bsdtar"))
        GTEST_SKIP() << "tar or bsdtar missing";
    TempDir dir;
    std::string l1 = std::string(120, 'a');
    std::string l2 = std::string(90, 'b') + "/" + std::string(90, 'c') + "/" + std::string(90, 'd');
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && mkdir -p short/x/y/z/w/v/u && seq 1 4000 > short/x/y/z/w/v/u/deep.txt &&"
                      " head -c 1000 /dev/urandom > short/r1000 && head -c 512 /dev/urandom > short/r512 &&"
                      " : > short/empty && mkdir -p long/" + l2 + " && seq 1 10 > long/" + l1 + " &&"
                      " seq 5 50 > long/" + l2 + "/f.txt && cp -r short/x long/"),
              0);
    struct Case {
        const char* name;
        const char* command;
        const char* tree;
    };
    const Case cases[] = {
        {"v7.tar", "tar --format=v7 -cf", "short"},   {"ustar.tar", "tar --format=ustar -cf", "short"},
        {"gnu.tar", "tar --format=gnu -cf", "long"},  {"posix.tar", "tar --format=posix -cf", "long"},
        {"bsd.tar", "bsdtar -cf", "long"},           {"bsdpax.tar", "bsdtar --format=pax -cf", "long"},
        {"bsdustar.tar", "bsdtar --format=ustar -cf", "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string archive = dir.File(c.name);
        ASSERT_EQ(RunTool(std::string("cd '") + dir.Path() + "/" + c.tree + "' && " + c.command + " '" + archive +
                          "' * 2>/dev/null"),
                  0);
        std::map<std::string, std::string> want = TarListing(archive, dir);
        ASSERT_GE(want.size(), 3u);
        EXPECT_EQ(ArcprobeListing(archive, dir), want);
        // The carving walk measures the whole archive, also when other data
        // follows it; it passes every header.
        std::string bytes = ReadHostFile(archive);
        MemorySource source(bytes + std::string(4096, '\0') + std::string(512, 'x'));
        ULONGLONG length = 0;
        int headers = 0;
        EXPECT_TRUE(WalkTarSource(source, length, &CountHeader, &headers));
        if (std::string(c.command).rfind("tar ", 0) == 0)
            EXPECT_EQ(length, bytes.size());
        EXPECT_GE(length, bytes.size());
        EXPECT_LE(length, (bytes.size() + 10239) / 10240 * 10240);
        EXPECT_GE(headers, (int)want.size());
        std::string ours = dir.File(std::string(c.name) + ".ours"), theirs = dir.File(std::string(c.name) + ".tar");
        ASSERT_EQ(RunTool("mkdir '" + ours + "' '" + theirs + "' && tar xf '" + archive + "' -C '" + theirs +
                          "' && find '" + theirs + "' -type d -empty -delete"),
                  0);
        int status = -1;
        Output("'" + Arcprobe() + "' extract '" + archive + "' '" + ours + "'", dir, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(RunTool("diff -r '" + ours + "' '" + theirs + "'"), 0);
    }
}

// A sparse file of more than 8 GiB (GNU format, base-256 size) lists with
// its true size and reads its data and holes.
TEST(TarArchive, SparseMemberLargerThanEightGigabytes)
{
    if (!HaveTools("tar truncate"))
        GTEST_SKIP() << "tar missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && head -c 3000 /dev/urandom > head.bin && cp head.bin big &&"
                      " truncate -s 9000000000 big && tar --format=gnu -S -cf sparse.tar big"),
              0);
    EXPECT_EQ(ArcprobeListing(dir.File("sparse.tar"), dir), TarListing(dir.File("sparse.tar"), dir));
    CStreamIO stream;
    std::string w;
    ASSERT_TRUE(HostPathToWindowsPath(dir.File("sparse.tar"), w));
    ASSERT_TRUE(stream.OpenFile(w.c_str(), "rb"));
    CTarArchive reader;
    reader.AttachStream(&stream);
    reader.BuildEntryList();
    ASSERT_EQ(reader.GetEntryCount(), 1);
    CArchiveEntry* e = reader.GetEntry(0);
    EXPECT_EQ(e->m_size, 9000000000ull);
    ASSERT_TRUE(reader.OpenEntry(e));
    std::string got;
    std::vector<BYTE> buffer(1 << 20);
    while (got.size() < (1u << 20)) {
        int n = reader.ReadEntry(buffer.data(), (int)buffer.size());
        ASSERT_GT(n, 0);
        got.append((const char*)buffer.data(), (size_t)n);
    }
    EXPECT_TRUE(got.substr(0, 3000) == ReadHostFile(dir.File("head.bin")));
    EXPECT_EQ(got.find_first_not_of('\0', 3000), std::string::npos);
    reader.CloseEntry();
}

// Hand-made archives: the zero block ends the listing, 1,000- and 512-byte
// members are followed by their next headers where tar puts them, folders
// are not listed, a signed-checksum header is accepted by both tests.
TEST(TarArchive, HeaderEdgeCases)
{
    std::string image = Block("a.txt", 1000, '0') + std::string(1024, 'A') + Block("dir/", 0, '5') +
                        Block("dir/b", 512, '0') + std::string(512, 'B') + Block("\xe9t\xe9", 3, '0', true) +
                        std::string(512, 'C') + std::string(1024, '\0') + Block("after", 1, '0') +
                        std::string(512, 'D');
    TempDir dir;
    ASSERT_TRUE(WriteHostFile(dir.File("hand.tar"), image));
    CStreamIO stream;
    std::string w;
    ASSERT_TRUE(HostPathToWindowsPath(dir.File("hand.tar"), w));
    ASSERT_TRUE(stream.OpenFile(w.c_str(), "rb"));
    CTarArchive reader;
    reader.AttachStream(&stream);
    reader.BuildEntryList();
    ASSERT_EQ(reader.GetEntryCount(), 3);
    EXPECT_STREQ(reader.GetEntry(0)->m_name, "a.txt");
    EXPECT_EQ(reader.GetEntry(0)->m_dataOffset, 512u);
    EXPECT_EQ(reader.GetEntryEnd(reader.GetEntry(0)), 512u + 1024u);
    EXPECT_STREQ(reader.GetEntry(1)->m_name, "dir/b");
    EXPECT_EQ(reader.GetEntry(1)->m_dataOffset, 512u + 1024 + 512 + 512);
    EXPECT_EQ(reader.GetEntryEnd(reader.GetEntry(1)), 512u + 1024 + 512 + 512 + 512);
    EXPECT_STREQ(reader.GetEntry(2)->m_name, "\xe9t\xe9");
    std::string signedBlock = Block("\xe9t\xe9", 3, '0', true);
    EXPECT_TRUE(IsValidTarHeader((const BYTE*)signedBlock.data()));
    EXPECT_EQ(IsTarHeaderBlock((const BYTE*)signedBlock.data()), 1);
    std::string zeros(512, '\0');
    EXPECT_FALSE(IsValidTarHeader((const BYTE*)zeros.data()));
    std::string plain = Block("a.txt", 1000, '0');
    unsigned long value = strtoul(plain.c_str() + 148, nullptr, 8);
    EXPECT_TRUE(TarHeaderChecksumOk((const BYTE*)plain.data(), value));
    EXPECT_FALSE(TarHeaderChecksumOk((const BYTE*)plain.data(), value + 1));

    // Base-256 and octal number fields.
    const BYTE base256[12] = {0x80, 0, 0, 0, 0, 0, 0, 2, 0x18, 0x71, 0x1A, 0};
    ULONGLONG n = 0;
    EXPECT_TRUE(ReadTarNumber(base256, 12, n));
    EXPECT_EQ(n, 0x218711A00ull);
    const BYTE octal[12] = {' ', '1', '7', '7', '7', '7', '7', '7', '7', '7', '7', 0};
    EXPECT_TRUE(ReadTarNumber(octal, 12, n));
    EXPECT_EQ(n, 01777777777ull);
}

// The header sums against a byte-by-byte count, on blocks where lanes fill
// up (all 0xFF), where every byte is negative taken signed, and at random.
TEST(TarArchive, HeaderSumsMatchAPlainCount)
{
    std::vector<std::string> blocks = {std::string(512, '\0'), std::string(512, '\xff'), std::string(512, '\x80'),
                                       Block("a.txt", 1000, '0'), Block("\xe9t\xe9", 3, '0', true)};
    unsigned seed = 12345;
    for (int k = 0; k < 20; ++k) {
        std::string random(512, '\0');
        for (char& c : random) {
            seed = seed * 1103515245u + 12345u;
            c = (char)(seed >> 16);
        }
        blocks.push_back(random);
    }
    for (size_t k = 0; k < blocks.size(); ++k) {
        const BYTE* block = (const BYTE*)blocks[k].data();
        DWORD u = 8 * ' ';
        LONG s = 8 * ' ';
        for (int i = 0; i < 512; ++i)
            if (i < 148 || i >= 156) {
                u += block[i];
                s += (signed char)block[i];
            }
        DWORD gotU = 0;
        LONG gotS = 0;
        SumTarHeader(block, gotU, gotS);
        EXPECT_EQ(gotU, u) << "block " << k;
        EXPECT_EQ(gotS, s) << "block " << k;
    }
}

TEST(TarArchive, MakeShortPathName)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"verylongname.text", "verylong.tex"}, {".profile", "profile"}, {"a.b.c", "a.b"},
        {"dir+one/x=y,z.txt", "dir_one/x_y_z.txt"}, {"folder.longext/file", "folder.lon/file"},
        {"./a", "./a"},
    };
    for (const Case& c : cases) {
        char out[256];
        EXPECT_EQ(MakeShortPathName(c.in, out), 1);
        EXPECT_STREQ(out, c.out) << c.in;
    }
}

// Hostile names written by tarfile and by the test: extraction writes only
// inside the destination.
TEST(TarArchive, HostileNamesStayInsideTheDestination)
{
    if (!HaveTools("python3"))
        GTEST_SKIP() << "python3 missing";
    TempDir dir;
    std::string escape = "tar-escape-" + std::to_string(::getpid());
    std::string py = "import tarfile,io,sys\n"
                     "t=tarfile.open(sys.argv[1],'w',format=tarfile.GNU_FORMAT)\n"
                     "for n in ['../" + escape + "','/tmp/" + escape + "b','C:" + escape + "c','a/../../" + escape +
                     "d','../../../../tmp/" + escape + "e','x'*300+'/../../'+'" + escape + "f']:\n"
                     "  d=b'evil'; i=tarfile.TarInfo(n); i.size=len(d); t.addfile(i,io.BytesIO(d))\n"
                     "t.close()\n";
    ASSERT_TRUE(WriteHostFile(dir.File("mk.py"), py));
    ASSERT_EQ(RunTool("mkdir -p '" + dir.File("work/dest") + "' && python3 '" + dir.File("mk.py") + "' '" +
                      dir.File("work/evil.tar") + "'"),
              0);
    std::string before = Output("ls -A '" + dir.File("work") + "' /tmp | grep " + escape, dir);
    Output("'" + Arcprobe() + "' extract '" + dir.File("work/evil.tar") + "' '" + dir.File("work/dest") + "'", dir);
    EXPECT_EQ(Output("ls -A '" + dir.File("work") + "' /tmp | grep " + escape, dir), before);
    EXPECT_EQ(Output("find '" + dir.Path() + "' -name '" + escape + "*' -not -path '*/dest/*' | wc -l", dir), "0\n");
    EXPECT_NE(Output("find '" + dir.File("work/dest") + "' -type f | wc -l", dir), "0\n");
}

// GNU tar names are the writer's bytes: UTF-8 on today's systems. Where
// they are not code page 932 text they are read as UTF-8 and listed as
// bsdtar lists them; where they are (many UTF-8 names are), they are kept
// as code page 932, as are the names a Japanese system wrote. pax names are
// UTF-8 by the format.
TEST(TarArchive, GnuNamesInUtf8AreListedAsBsdtarListsThem)
{
    if (!HaveTools("tar bsdtar python3"))
        GTEST_SKIP() << "tar, bsdtar or python3 missing";
    TempDir dir;
    struct Case {
        const char* name;  // UTF-8
        bool asBsdtar;     // else kept: its bytes read as code page 932
    };
    const Case cases[] = {
        {"日本語.txt", true},   {"データ.txt", true},   {"プレゼン資料.pptx", true}, {"документ.txt", true},
        {"café.txt", false},    {"résumé.txt", false},  {"漢字かな.txt", false},     {"Ελληνικά.txt", false},
        {"plain.txt", true},
    };
    std::string src = dir.File("src");
    ASSERT_EQ(RunTool("mkdir '" + src + "'"), 0);
    for (const Case& c : cases)
        ASSERT_TRUE(WriteHostFile(src + "/" + c.name, c.name));
    // A name written on a Japanese system: code page 932 bytes.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && tar --format=gnu -cf gnu.tar -C src . && "
                      "tar --format=pax -cf pax.tar -C src . && python3 -c \"import tarfile,io\n"
                      "with tarfile.open('sjis.tar','w',format=tarfile.GNU_FORMAT,encoding='cp932') as t:\n"
                      "  i=tarfile.TarInfo('資料.txt'); i.size=1; t.addfile(i, io.BytesIO(b'x'))\""),
              0);
    auto names = [&](const std::string& command) {
        std::set<std::string> out;
        std::istringstream lines(Output(command, dir));
        for (std::string line; std::getline(lines, line);) {
            line = line.substr(0, line.find('\t'));
            if (line.rfind("./", 0) == 0)
                line = line.substr(2);
            if (!line.empty())
                out.insert(line);
        }
        return out;
    };
    std::set<std::string> ours = names("'" + Arcprobe() + "' list '" + dir.File("gnu.tar") + "'");
    std::set<std::string> bsdtar = names("bsdtar -tf '" + dir.File("gnu.tar") + "'");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(bsdtar.count(c.name));
        std::string kept = Output("python3 -c \"import sys; print(sys.argv[1].encode().decode('cp932'))\" '" +
                                      std::string(c.name) + "'",
                                  dir);
        EXPECT_TRUE(ours.count(c.asBsdtar ? std::string(c.name) : kept.substr(0, kept.size() - 1)));
    }
    EXPECT_EQ(ours.size(), std::size(cases));
    EXPECT_EQ(names("'" + Arcprobe() + "' list '" + dir.File("pax.tar") + "'"), bsdtar);
    EXPECT_EQ(names("'" + Arcprobe() + "' list '" + dir.File("sjis.tar") + "'"), std::set<std::string>{"資料.txt"});
}
