// The ALZ reader over archives written by the test builder (stored, raw
// deflate and re-packed bzip2 members) and by hand: listing, member bytes,
// checks, and extraction that never leaves the destination.
#include "archives/AlzArchive.h"
#include "archives/ArchiveEntry.h"
#include "archives/ArchiveFactory.h"
#include "archives/Crc32.h"
#include "engine/StreamIO.h"
#include "engine/StreamTestSupport.h"
#include "platform/win32/DriveTable.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using streamtest::HaveTools;

namespace {
std::string WinPath(const std::string& host)
{
    std::string w;
    EXPECT_TRUE(HostPathToWindowsPath(host, w)) << host;
    return w;
}

std::string Arcprobe() { return std::string(CORVESSA_BINARY_DIR) + "/tools/arcprobe/arcprobe"; }
std::string Builder() { return std::string("/usr/bin/python3 '") + CORVESSA_SOURCE_DIR + "/archives/testdata/make-alz.py'"; }

void Le(std::string& s, unsigned long long v, int n)
{
    for (int i = 0; i < n; ++i)
        s += (char)((v >> (8 * i)) & 0xFF);
}

// A member header with the given descriptor; sizes of width descriptor >> 4.
std::string Header(const std::string& name, int descriptor, unsigned long long packed, unsigned long long size,
                   unsigned crc = 0, size_t nameLength = std::string::npos)
{
    std::string s = "BLZ\x01";
    Le(s, nameLength == std::string::npos ? name.size() : nameLength, 2);
    s += ' ';
    Le(s, 0, 4);
    s += (char)descriptor;
    s += '\0';
    int w = descriptor >> 4;
    if (w) {
        s += (char)2;
        s += '\0';
        Le(s, crc, 4);
        Le(s, packed, w);
        Le(s, size, w);
    }
    return s + name;
}

const std::string kMagic("ALZ\x01\x0A\x00\x00\x00", 8);

struct Listed {
    std::string name;
    unsigned long long size, packed, method, extra;
};

std::vector<Listed> ListBytes(const std::string& bytes, ULONGLONG* total = nullptr, CAlzArchive* keep = nullptr)
{
    CStreamIO io;
    EXPECT_TRUE(io.OpenMemory());
    io.Write(bytes.data(), (DWORD)bytes.size());
    io.Seek(0, 0);
    CAlzArchive reader;
    reader.AttachStream(&io);
    ULONGLONG sum = reader.BuildEntryList();
    if (total)
        *total = sum;
    std::vector<Listed> out;
    for (int i = 0; i < reader.GetEntryCount(); ++i) {
        CArchiveEntry* e = reader.GetEntry(i);
        out.push_back({(const char*)e->m_name, e->m_size, e->m_packedSize, e->m_method, e->m_extra});
    }
    (void)keep;
    reader.AttachStream(nullptr);
    return out;
}

std::string ReadMember(CAlzArchive& reader, CArchiveEntry* e, int* result)
{
    std::string out;
    *result = 0;
    if (!reader.OpenEntry(e)) {
        *result = -2;
        return out;
    }
    std::vector<BYTE> buffer(40000);
    for (;;) {
        int got = reader.ReadEntry(buffer.data(), (int)buffer.size());
        if (got < 0) {
            *result = -1;
            break;
        }
        if (got == 0)
            break;
        out.append((const char*)buffer.data(), (size_t)got);
    }
    reader.CloseEntry();
    return out;
}

// Sources of the builder's archives: text, noise, a file of more than
// 900,000 bytes (several bzip2 blocks) and an empty one.
void MakeSources(TempDir& dir)
{
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && seq 1 400000 > big.txt && head -c 120000 /dev/urandom > noise.bin && "
                      "head -c 30000 /dev/urandom | base64 > text.txt && : > empty && echo hello > h.txt"),
              0);
}
}

TEST(AlzArchive, BuilderArchivesExtractToTheOriginals)
{
    if (!HaveTools("python3 bzip2"))
        GTEST_SKIP() << "python3 or bzip2 missing";
    TempDir dir;
    MakeSources(dir);
    std::string members = "'stored:dir\\h.txt=h.txt' 'deflate:dir\\sub\\text.txt=text.txt' 'bzip2:big.txt=big.txt' "
                          "'bzip2:noise.bin=noise.bin' 'deflate:empty=empty' 'stored:raw\\noise.bin=noise.bin'";
    for (const char* width : {"", "--width 4", "--width 8"}) {
        SCOPED_TRACE(width);
        ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && " + Builder() + " t.alz " + width + " " + members), 0);
        CAlzArchive reader;
        ASSERT_TRUE(reader.OpenArchive(WinPath(dir.File("t.alz")).c_str()));
        reader.BuildEntryList();
        ASSERT_EQ(reader.GetEntryCount(), 6);
        struct Want {
            const char* name;
            const char* file;
            int method;
        };
        for (const Want& w : {Want{"dir/h.txt", "h.txt", 0}, Want{"dir/sub/text.txt", "text.txt", 2},
                              Want{"big.txt", "big.txt", 1}, Want{"noise.bin", "noise.bin", 1},
                              Want{"empty", "empty", 2}, Want{"raw/noise.bin", "noise.bin", 0}}) {
            SCOPED_TRACE(w.name);
            CArchiveEntry* e = reader.FindEntry(w.name, nullptr);
            ASSERT_NE(e, nullptr);
            if (w.method == 0)
                EXPECT_EQ(e->m_extra, 1u);
            else
                EXPECT_EQ((int)e->m_method, w.method);
            int result = 0;
            EXPECT_EQ(ReadMember(reader, e, &result), ReadHostFile(dir.File(w.file)));
            EXPECT_EQ(result, 0) << (const char*)reader.GetLastReason();
        }
        // Through arcprobe: every file equal to its source.
        std::string out = dir.File("out");
        ASSERT_EQ(RunTool("rm -rf '" + out + "' && mkdir '" + out + "'"), 0);
        EXPECT_EQ(RunTool("'" + Arcprobe() + "' extract '" + dir.File("t.alz") + "' '" + out + "' >/dev/null"), 0);
        EXPECT_EQ(RunTool("cd '" + dir.Path() + "' && cmp big.txt out/big.txt && cmp text.txt out/dir/sub/text.txt && "
                          "cmp noise.bin out/raw/noise.bin && cmp noise.bin out/noise.bin && cmp empty out/empty"),
                  0);
    }
    // Stored and deflate members as unalz and unar extract them.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && " + Builder() +
                      " peer.alz 'stored:dir\\h.txt=h.txt' 'deflate:dir\\sub\\text.txt=text.txt' 'deflate:big.txt=big.txt'"),
              0);
    std::string ours = dir.File("ours");
    ASSERT_EQ(RunTool("mkdir '" + ours + "'"), 0);
    EXPECT_EQ(RunTool("'" + Arcprobe() + "' extract '" + dir.File("peer.alz") + "' '" + ours + "' >/dev/null"), 0);
    if (HaveTools("unalz")) {
        std::string ref = dir.File("ref-unalz");
        ASSERT_EQ(RunTool("mkdir '" + ref + "' && unalz -d '" + ref + "' '" + dir.File("peer.alz") + "' >/dev/null 2>&1"), 0);
        // unalz keeps the stored backslashes in its file names.
        EXPECT_EQ(RunTool("cd '" + dir.Path() + "' && cmp ours/dir/h.txt 'ref-unalz/dir/h.txt' && "
                          "cmp ours/dir/sub/text.txt 'ref-unalz/dir/sub/text.txt' && cmp ours/big.txt ref-unalz/big.txt"),
                  0);
    }
    if (HaveTools("unar")) {
        std::string ref = dir.File("ref-unar");
        ASSERT_EQ(RunTool("mkdir '" + ref + "' && unar -q -o '" + ref + "' '" + dir.File("peer.alz") + "' >/dev/null"), 0);
        EXPECT_EQ(RunTool("cd '" + dir.Path() + "' && diff -r ours ref-unar/peer >/dev/null || diff -r ours ref-unar"), 0);
    }
}

TEST(AlzArchive, HandMadeHeaderEdgeCases)
{
    std::string data10 = "0123456789", data20 = "abcdefghijklmnopqrst";
    // Descriptors: widths 0, 1, 2, 4 and 8 list; 3 ends the listing.
    struct Case {
        int descriptor;
        size_t count;
    };
    for (const Case& c : {Case{0x00, 2}, Case{0x10, 2}, Case{0x20, 2}, Case{0x40, 2}, Case{0x80, 2}, Case{0x30, 0}}) {
        SCOPED_TRACE(c.descriptor);
        std::string first = c.descriptor ? Header("a", c.descriptor, 10, 10, UpdateCrc32(0, data10.data(), 10)) + data10
                                         : Header("a", 0, 0, 0);
        std::string bytes = kMagic + first + Header("b", 0x10, 20, 20, UpdateCrc32(0, data20.data(), 20)) + data20 + "CLZ\x01";
        ULONGLONG total = 0;
        std::vector<Listed> l = ListBytes(bytes, &total);
        ASSERT_EQ(l.size(), c.count);
        if (c.count) {
            EXPECT_EQ(l[0].size, c.descriptor ? 10u : 0u);
            EXPECT_EQ(total, c.descriptor ? 30u : 20u);
        }
    }
    // "DLZ" with packed 104 and unpacked 100: a stored member of 100 bytes.
    std::string hundred(100, 'x');
    std::vector<Listed> d = ListBytes(kMagic + Header("d", 0x10, 104, 100) + "DLZ\x01" + hundred);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].packed, 100u);
    EXPECT_EQ(d[0].extra, 1u);
    EXPECT_EQ(d[0].method, 1u);
    // Backslashes become slashes; a name of 1,025 bytes ends the listing, 1,024 does not.
    EXPECT_EQ(ListBytes(kMagic + Header("a\\b\\c.txt", 0, 0, 0))[0].name, "a/b/c.txt");
    EXPECT_EQ(ListBytes(kMagic + Header(std::string(1024, 'n'), 0, 0, 0)).size(), 1u);
    EXPECT_EQ(ListBytes(kMagic + Header(std::string(1025, 'n'), 0, 0, 0)).size(), 0u);

    // The archive signature: byte 4 of 0x0B is refused by OpenArchive.
    TempDir dir;
    std::string good = kMagic + Header("a", 0x10, 10, 10, UpdateCrc32(0, data10.data(), 10)) + data10;
    std::string bad = good;
    bad[4] = 0x0B;
    ASSERT_TRUE(WriteHostFile(dir.File("good.alz"), good));
    ASSERT_TRUE(WriteHostFile(dir.File("bad.alz"), bad));
    CAlzArchive a, b;
    EXPECT_TRUE(a.OpenArchive(WinPath(dir.File("good.alz")).c_str()));
    EXPECT_FALSE(b.OpenArchive(WinPath(dir.File("bad.alz")).c_str()));
    // ReadEntry without an open member.
    BYTE buffer[8];
    EXPECT_EQ(a.ReadEntry(buffer, 8), -1);
    a.BuildEntryList();
    int result = 0;
    EXPECT_EQ(ReadMember(a, a.GetEntry(0), &result), data10);
    EXPECT_EQ(result, 0);

    // Kind and letter through the factory.
    CArchiveReader* r = GetArchiveFactory()->CreateArchiveReader(ARCHIVE_KIND_ALZ);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetKind(), 70);
    EXPECT_STREQ(r->GetKindLetter(), "A ");
    delete r;

    // An encrypted member (descriptor bit 0) is listed and refused with a reason.
    std::string enc = kMagic + Header("secret", 0x11, 10, 10) + data10;
    ASSERT_TRUE(WriteHostFile(dir.File("enc.alz"), enc));
    CAlzArchive e;
    ASSERT_TRUE(e.OpenArchive(WinPath(dir.File("enc.alz")).c_str()));
    e.BuildEntryList();
    ASSERT_EQ(e.GetEntryCount(), 1);
    EXPECT_FALSE(e.OpenEntry(e.GetEntry(0)));
    EXPECT_EQ(std::string((const char*)e.GetLastReason()), "the member is encrypted");
}

TEST(AlzArchive, DamagedMembersFailAndHostileNamesStayInside)
{
    if (!HaveTools("python3 bzip2"))
        GTEST_SKIP() << "python3 or bzip2 missing";
    TempDir dir;
    MakeSources(dir);
    for (const char* method : {"stored", "deflate", "bzip2"}) {
        SCOPED_TRACE(method);
        ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && " + Builder() + " m.alz '" + method + ":big.txt=big.txt' 'stored:h.txt=h.txt'"),
                  0);
        std::string bytes = ReadHostFile(dir.File("m.alz"));
        CAlzArchive probe;
        ASSERT_TRUE(probe.OpenArchive(WinPath(dir.File("m.alz")).c_str()));
        probe.BuildEntryList();
        CArchiveEntry* e = probe.GetEntry(0);
        ASSERT_NE(e, nullptr);
        size_t at = (size_t)(e->m_dataOffset + e->m_packedSize / 2);
        probe.CloseArchive();
        bytes[at] = (char)(bytes[at] ^ 0x04);
        ASSERT_TRUE(WriteHostFile(dir.File("m.alz"), bytes));
        std::string out = dir.File("out");
        ASSERT_EQ(RunTool("rm -rf '" + out + "' && mkdir '" + out + "'"), 0);
        EXPECT_EQ(RunTool("'" + Arcprobe() + "' extract '" + dir.File("m.alz") + "' '" + out + "' > '" + dir.File("log") + "'"), 1);
        std::string log = ReadHostFile(dir.File("log"));
        EXPECT_NE(log.find("failed\tbig.txt\t"), std::string::npos) << log;
        EXPECT_FALSE(HostFileExists(out + "/big.txt"));
        EXPECT_TRUE(HostFileExists(out + "/h.txt"));
        // The packed data cut short: the member fails too.
        std::string cut = kMagic + bytes.substr(8, (size_t)(e->m_dataOffset + e->m_packedSize / 2 - 8));
        std::string head = cut.substr(0, (size_t)e->m_dataOffset);
        ASSERT_TRUE(WriteHostFile(dir.File("cut.alz"), cut));
        ASSERT_EQ(RunTool("rm -rf '" + out + "' && mkdir '" + out + "'"), 0);
        EXPECT_EQ(RunTool("'" + Arcprobe() + "' extract '" + dir.File("cut.alz") + "' '" + out + "' >/dev/null"), 1);
        EXPECT_FALSE(HostFileExists(out + "/big.txt"));
    }

    std::string escape = "z-" + dir.Path().substr(dir.Path().rfind('/') + 1);
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && " + Builder() +
                      " hostile.alz 'stored:../x=h.txt' 'deflate:/x2=h.txt' 'stored:C:x=h.txt' 'bzip2:..\\..\\y=h.txt' "
                      "'stored:../../../../tmp/" + escape + "=h.txt'"),
              0);
    ASSERT_EQ(RunTool("mkdir -p '" + dir.File("parent/dest") + "'"), 0);
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && find . -path ./parent/dest -prune -o -print | sort > ../before-" + escape), 0);
    RunTool("'" + Arcprobe() + "' extract '" + dir.File("hostile.alz") + "' '" + dir.File("parent/dest") + "' >/dev/null");
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && find . -path ./parent/dest -prune -o -print | sort > ../after-" + escape), 0);
    EXPECT_EQ(RunTool("cd '" + dir.Path() + "/..' && cmp -s before-" + escape + " after-" + escape + "; r=$?; rm -f before-" +
                      escape + " after-" + escape + "; exit $r"),
              0);
    EXPECT_FALSE(HostFileExists("/tmp/" + escape));
    EXPECT_EQ(RunTool("test $(find '" + dir.File("parent/dest") + "' -type f | wc -l) -eq 5"), 0);
}

TEST(AlzArchive, PublicSamplesExtractAsUnalz)
{
    std::string samples = SharedFixtureDir().empty() ? "" : SharedFixtureDir() + "/real/alz";
    if (samples.empty() || RunTool("test -d '" + samples + "'") != 0)
        GTEST_SKIP() << "no public ALZ samples under fixtures/real/alz";
    if (!HaveTools("unalz"))
        GTEST_SKIP() << "unalz missing";
    TempDir dir;
    std::string list = dir.File("list");
    ASSERT_EQ(RunTool("find '" + samples + "' -iname '*.alz' | sort > '" + list + "'"), 0);
    std::string names = ReadHostFile(list);
    size_t start = 0;
    int n = 0;
    for (size_t end; (end = names.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string a = names.substr(start, end - start);
        SCOPED_TRACE(a);
        std::string ours = dir.File("ours" + std::to_string(n)), ref = dir.File("ref" + std::to_string(n++));
        ASSERT_EQ(RunTool("mkdir '" + ours + "' '" + ref + "'"), 0);
        RunTool("unalz -d '" + ref + "' '" + a + "' >/dev/null 2>&1");
        RunTool("'" + Arcprobe() + "' extract '" + a + "' '" + ours + "' >/dev/null");
        EXPECT_EQ(RunTool("cd '" + ref + "' && find . -type f | sort | while read f; do cmp -s \"$f\" '" + ours +
                          "'/\"$(printf %s \"$f\" | tr '\\\\' /)\" || exit 1; done"),
                  0);
    }
}
