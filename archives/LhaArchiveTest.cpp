// The LHA reader and its decoders over archives made by jlha, the public
// samples and hand-made headers, compared with lhasa; damaged members and
// hostile names.
#include "archives/ArchiveEntry.h"
#include "archives/ArchiveFactory.h"
#include "archives/LhaArchive.h"
#include "archives/LhaDecoders.h"
#include "archives/LhaSizeScanner.h"
#include "engine/StreamIO.h"
#include "engine/StreamTestSupport.h"
#include "platform/win32/DriveTable.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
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

std::string Capture(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string Arcprobe() { return std::string(CORVESSA_BINARY_DIR) + "/tools/arcprobe/arcprobe"; }

void Le(std::string& s, unsigned long long v, int n)
{
    for (int i = 0; i < n; ++i)
        s += (char)((v >> (8 * i)) & 0xFF);
}

unsigned Crc16(const std::string& data)
{
    CCrc16Checksum c;
    c.Update((const unsigned char*)data.data(), 0, (int)data.size());
    return (unsigned)c.GetValue();
}

// A level-0 header whose h - n is rest (20: no CRC, 22: CRC, 23 and more:
// CRC, OS id and rest - 23 extension bytes).
std::string Level0(const std::string& method, unsigned packed, unsigned size, const std::string& name, unsigned crc,
                   int rest = 24)
{
    std::string s;
    s += (char)(name.size() + rest);
    s += '\0';
    s += method;
    Le(s, packed, 4);
    Le(s, size, 4);
    Le(s, 0x5A8C0000, 4);
    s += (char)0x20;
    s += '\0';
    s += (char)name.size();
    s += name;
    if (rest >= 22)
        Le(s, crc, 2);
    if (rest >= 23)
        s += 'U';
    if (rest > 23)
        s += std::string((size_t)(rest - 23), 'e');
    unsigned sum = 0;
    for (size_t i = 2; i < s.size(); ++i)
        sum += (unsigned char)s[i];
    s[1] = (char)sum;
    return s;
}

std::string Extended(int type, const std::string& data, unsigned next)
{
    std::string s(1, (char)type);
    s += data;
    Le(s, next, 2);
    return s;
}

struct Member {
    std::string name;
    unsigned long long size, packed, method, offset;
};

std::vector<Member> List(CLhaArchive& reader)
{
    reader.BuildEntryList();
    std::vector<Member> out;
    for (int i = 0; i < reader.GetEntryCount(); ++i) {
        CArchiveEntry* e = reader.GetEntry(i);
        out.push_back({(const char*)e->m_name, e->m_size, e->m_packedSize, e->m_method, e->m_dataOffset});
    }
    return out;
}

std::vector<Member> ListBytes(const std::string& bytes)
{
    CStreamIO io;
    EXPECT_TRUE(io.OpenMemory());
    io.Write(bytes.data(), (DWORD)bytes.size());
    io.Seek(0, 0);
    CLhaArchive reader;
    reader.AttachStream(&io);
    std::vector<Member> out = List(reader);
    reader.AttachStream(nullptr);
    return out;
}

// Everything a decoder gives in requests of step bytes; -2 marks an error.
std::string DecodeAll(LhaDecoderBase* d, int step, int* last = nullptr)
{
    std::string out;
    std::vector<BYTE> buffer((size_t)step);
    for (int guard = 0; guard < 1 << 22; ++guard) {
        int got = d->Read(buffer.data(), 0, step);
        if (got < 0) {
            if (last)
                *last = d->HasError() ? -2 : -1;
            break;
        }
        out.append((const char*)buffer.data(), (size_t)got);
    }
    return out;
}

// MSB-first bits, as the LHA coder writes them.
struct BitWriter {
    std::string bytes;
    int used = 0;
    void Put(unsigned value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            if (used % 8 == 0)
                bytes += '\0';
            if ((value >> i) & 1)
                bytes.back() = (char)(bytes.back() | (0x80 >> (used % 8)));
            ++used;
        }
    }
};

// A block in which every code is `code` and every position code `position`
// (all three tables given by a count of 0 and the one code).
void OneCodeBlock(BitWriter& w, unsigned symbols, unsigned code, unsigned position, int pbit)
{
    w.Put(symbols, 16);
    w.Put(0, 5);
    w.Put(0, 5);
    w.Put(0, 9);
    w.Put(code, 9);
    w.Put(0, pbit);
    w.Put(position, pbit);
}

std::string DecodeBytes(const std::string& packed, int method, unsigned size, int step, int* last)
{
    CStreamIO io;
    EXPECT_TRUE(io.OpenMemory());
    io.Write(packed.data(), (DWORD)packed.size());
    LhaDecoderBase* d = CreateLhaDecoder(method, &io, 0, packed.size(), size);
    EXPECT_NE(d, nullptr);
    std::string out = d ? DecodeAll(d, step, last) : "";
    delete d;
    return out;
}

// lhasa's verbose listing: name (separators as "/"), size, packed, method, CRC.
std::vector<std::string> LhasaListing(const std::string& archive)
{
    std::string text = Capture("lhasa v '" + archive + "'");
    std::vector<std::string> out;
    std::regex row(R"((\d+)\s+(\d+)\s+\S+\s+(-l[hz][0-9d]-)\s+([0-9a-f]{4})\s+\w{3}\s+\d+\s+[\d:]+\s+(.*)$)");
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row)) {
            std::string name = m[5];
            if (!name.empty() && name.back() == '/')
                name.pop_back();
            out.push_back(name + " " + std::string(m[2]) + " " + std::string(m[1]) + " " + std::string(m[3]) + " " +
                          std::string(m[4]));
        }
    }
    return out;
}

const char* MethodId(unsigned long long code)
{
    switch (code) {
    case 0: return "-lh0-";
    case 4: return "-lh4-";
    case 5: return "-lh5-";
    case 6: return "-lh6-";
    case 7: return "-lh7-";
    case 9: return "-lz4-";
    case 15: return "-lhd-";
    default: return "?";
    }
}

std::vector<std::string> OurListing(const std::string& archive)
{
    CLhaArchive reader;
    EXPECT_TRUE(reader.OpenArchive(WinPath(archive).c_str()));
    reader.BuildEntryList();
    std::vector<std::string> out;
    char crc[8];
    for (int i = 0; i < reader.GetEntryCount(); ++i) {
        CArchiveEntry* e = reader.GetEntry(i);
        std::string name = (const char*)e->m_name;
        // lhasa shows "\\" as "/" and every byte of a code page 932 name as "?".
        for (char& c : name)
            if (c == '\\')
                c = '/';
            else if ((unsigned char)c >= 0x80)
                c = '?';
        if (!name.empty() && name.back() == '/')
            name.pop_back();
        snprintf(crc, sizeof crc, "%04x", (unsigned)e->m_crc32);
        out.push_back(name + " " + std::to_string(e->m_size) + " " + std::to_string(e->m_packedSize) + " " +
                      MethodId(e->m_method) + " " + crc);
    }
    return out;
}

// Archives by jlha at every header level and method it writes, plus
// -lh4- and -lz4- copies of level-0 members (the same coded data under the
// other id: -lh5- data whose matches stay within 4 KB, and stored data).
std::vector<std::string> MakeJlhaArchives(TempDir& dir)
{
    std::string src = dir.File("src");
    EXPECT_EQ(RunTool("mkdir -p '" + src + "/sub' && cd '" + src + "' && seq 1 150000 > nums.txt && "
                      "head -c 200000 /dev/urandom | base64 > sub/noise.txt && : > empty && "
                      "head -c 3000 /dev/urandom | od -x | head -c 3500 > small.txt"),
              0);
    std::vector<std::string> out;
    for (const char* level : {"0", "1", "2"})
        for (const char* method : {"o5", "o6", "o7", "z"}) {
            std::string name = std::string("l") + level + method + ".lzh";
            EXPECT_EQ(RunTool("cd '" + dir.Path() + "' && lha c" + level + method + " " + name +
                              " src/nums.txt src/sub/noise.txt src/empty src/small.txt >/dev/null 2>&1"),
                      0);
            out.push_back(dir.File(name));
        }
    return out;
}

// Rewrites the method id of every level-0 member of at most 4 KB whose id is
// `from` (header checksum kept right).
std::string Relabel(const std::string& archive, const std::string& from, const std::string& to)
{
    std::string b = archive;
    size_t at = 0;
    while (at + 22 <= b.size() && b[at] != 0) {
        size_t h = (unsigned char)b[at];
        unsigned packed = (unsigned char)b[at + 7] | (unsigned char)b[at + 8] << 8 | (unsigned char)b[at + 9] << 16 |
                          (unsigned)(unsigned char)b[at + 10] << 24;
        unsigned size = (unsigned char)b[at + 11] | (unsigned char)b[at + 12] << 8 | (unsigned char)b[at + 13] << 16;
        if (b.compare(at + 2, 5, from) == 0 && size <= 4096) {
            b.replace(at + 2, 5, to);
            unsigned sum = 0;
            for (size_t i = at + 2; i < at + 2 + h; ++i)
                sum += (unsigned char)b[i];
            b[at + 1] = (char)sum;
        }
        at += h + 2 + packed;
    }
    return b;
}
}

TEST(LhaArchive, RealArchivesListAndExtractAsLhasa)
{
    if (!HaveTools("lha lhasa"))
        GTEST_SKIP() << "jlha-utils or lhasa missing";
    TempDir dir;
    std::vector<std::string> archives = MakeJlhaArchives(dir);
    std::string l0 = ReadHostFile(dir.File("l0o5.lzh"));
    ASSERT_TRUE(WriteHostFile(dir.File("lh4.lzh"), Relabel(l0, "-lh5-", "-lh4-")));
    ASSERT_TRUE(WriteHostFile(dir.File("lz4.lzh"), Relabel(ReadHostFile(dir.File("l0z.lzh")), "-lh0-", "-lz4-")));
    archives.push_back(dir.File("lh4.lzh"));
    // A code page 932 name, listed as its bytes.
    std::string jname = "\x93\xfa\x96\x7b\x8c\xea\\\x83\x65\x83\x58\x83\x67.txt";
    ASSERT_TRUE(WriteHostFile(dir.File("cp932.lzh"), Level0("-lh0-", 5, 5, jname, Crc16("hello")) + "hello" + std::string(1, '\0')));
    archives.push_back(dir.File("cp932.lzh"));
    {
        CLhaArchive reader;
        ASSERT_TRUE(reader.OpenArchive(WinPath(dir.File("cp932.lzh")).c_str()));
        reader.BuildEntryList();
        ASSERT_EQ(reader.GetEntryCount(), 1);
        EXPECT_EQ(std::string((const char*)reader.GetEntry(0)->m_name), jname);
    }
    archives.push_back(dir.File("lz4.lzh"));
    // Level 3 (32-bit header sizes), rewritten from jlha's level-2 archives.
    for (const char* method : {"o5", "o7"}) {
        std::string l3 = dir.File(std::string("l3") + method + ".lzh");
        ASSERT_EQ(RunTool(std::string("/usr/bin/python3 '") + CORVESSA_SOURCE_DIR +
                          "/archives/testdata/make-lha-level3.py' '" + dir.File(std::string("l2") + method + ".lzh") +
                          "' '" + l3 + "'"),
                  0);
        archives.push_back(l3);
    }
    for (const char* real : {"test_read_format_lha_header0.lzh", "test_read_format_lha_header2.lzh",
                             "test_read_format_lha_lh6.lzh"})
        if (!SharedFixturePath(std::string("real/lzh/") + real).empty())
            archives.push_back(SharedFixturePath(std::string("real/lzh/") + real));
    for (const std::string& a : archives) {
        SCOPED_TRACE(a);
        std::vector<std::string> ours = OurListing(a), theirs = LhasaListing(a);
        // lhasa shows symbolic links as "name -> target"; the archive stores "name|target".
        for (std::string& t : theirs) {
            size_t arrow = t.find(" -> ");
            if (arrow != std::string::npos) {
                size_t space = t.find(' ', arrow + 4);
                t = t.substr(0, arrow) + "|" + t.substr(arrow + 4);
                (void)space;
            }
        }
        EXPECT_EQ(ours, theirs);
        EXPECT_FALSE(ours.empty());
        // lhasa writes the name of its own listing, not the stored bytes.
        if (a == dir.File("cp932.lzh"))
            continue;
        // The bytes of every file equal lhasa's (folders made, links left out).
        std::string o = dir.File("ours"), r = dir.File("ref");
        ASSERT_EQ(RunTool("rm -rf '" + o + "' '" + r + "' && mkdir '" + o + "' '" + r + "'"), 0);
        RunTool("'" + Arcprobe() + "' extract '" + a + "' '" + o + "' >/dev/null");
        ASSERT_EQ(RunTool("cd '" + r + "' && lhasa xq '" + a + "' && find . -type l -delete"), 0);
        EXPECT_EQ(RunTool("diff -r '" + o + "' '" + r + "'"), 0);
        EXPECT_EQ(RunTool("cd '" + o + "' && find . | sort > ../o.txt && cd '" + r +
                          "' && find . | sort > ../r.txt && cmp -s ../o.txt ../r.txt"),
                  0);
    }
    // A member read as a stream gives the same bytes as lhasa p.
    CLhaArchive reader;
    ASSERT_TRUE(reader.OpenArchive(WinPath(dir.File("l2o7.lzh")).c_str()));
    reader.BuildEntryList();
    CArchiveEntry* e = reader.FindEntry("src\\SUB\\noise.txt", nullptr);
    ASSERT_NE(e, nullptr);
    CStreamIO* io = reader.OpenEntryStream(e);
    ASSERT_NE(io, nullptr);
    std::string got;
    char buffer[10000];
    for (DWORD n; (n = io->Read(buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    io->Delete(1);
    EXPECT_EQ(got, ReadHostFile(dir.File("src/sub/noise.txt")));
}

TEST(LhaArchive, HeaderEdgeCases)
{
    std::string data = "hello, hello, hello";
    unsigned crc = Crc16(data);
    auto member = [&](int rest) { return Level0("-lh0-", (unsigned)data.size(), (unsigned)data.size(), "a.txt", crc, rest) + data; };
    // h - n: 20 (no CRC), 22 (CRC), 34 (11 extension bytes skipped), 21 refused.
    struct Case {
        int rest;
        size_t count;
        unsigned long long offset;
    };
    for (const Case& c : {Case{20, 1, 27}, Case{22, 1, 29}, Case{34, 1, 41}, Case{21, 0, 0}, Case{19, 0, 0}}) {
        SCOPED_TRACE(c.rest);
        std::vector<Member> m = ListBytes(member(c.rest) + std::string(1, '\0'));
        ASSERT_EQ(m.size(), c.count);
        if (c.count) {
            EXPECT_EQ(m[0].offset, c.offset);
            EXPECT_EQ(m[0].name, "a.txt");
            EXPECT_EQ(m[0].size, data.size());
        }
    }
    // Junk before the first header: 5 bytes are searched past, 491 are not.
    std::string two = member(24) + Level0("-lh0-", 3, 3, "b", Crc16("xyz")) + "xyz" + std::string(1, '\0');
    std::vector<Member> plain = ListBytes(two);
    ASSERT_EQ(plain.size(), 2u);
    std::vector<Member> after5 = ListBytes(std::string(5, 'J') + two);
    ASSERT_EQ(after5.size(), 2u);
    EXPECT_EQ(after5[1].offset, plain[1].offset + 5);
    EXPECT_EQ(ListBytes(std::string(490, '\0') + two).size(), 2u);
    EXPECT_EQ(ListBytes(std::string(491, '\0') + two).size(), 0u);

    // Level 1: a packed size field of 1,000 with extended headers of 7 and 5 bytes.
    std::string l1;
    l1 += (char)30;
    l1 += '\0';
    l1 += "-lh5-";
    Le(l1, 1000, 4);
    Le(l1, 5000, 4);
    Le(l1, 0, 4);
    l1 += (char)0x20;
    l1 += (char)1;
    l1 += (char)3;
    l1 += "abc";
    Le(l1, 0, 2);
    l1 += 'U';
    Le(l1, 7, 2);
    l1 += Extended(0x40, std::string(4, 'x'), 5) + Extended(0x41, std::string(2, 'y'), 0);
    std::vector<Member> m1 = ListBytes(l1 + std::string(988, '\0') + std::string(1, '\0'));
    ASSERT_EQ(m1.size(), 1u);
    EXPECT_EQ(m1[0].packed, 988u);
    EXPECT_EQ(m1[0].offset, l1.size());

    // Level 2: two folder components and a file name; a level-3 header ends the listing.
    auto level2 = [&](const std::string& method, const std::string& dirs, const std::string& file,
                      const std::string& payload) {
        std::string ext = Extended(2, dirs, (unsigned)file.size() + 3) + Extended(1, file, 0);
        std::string h;
        Le(h, 26 + (unsigned)Extended(2, dirs, 0).size() + (unsigned)file.size() + 3, 2);
        h += method;
        Le(h, payload.size(), 4);
        Le(h, payload.size(), 4);
        Le(h, 0, 4);
        h += '\0';
        h += (char)2;
        Le(h, Crc16(payload), 2);
        h += 'U';
        Le(h, (unsigned)Extended(2, dirs, 0).size(), 2);
        return h + ext + payload;
    };
    std::string l2 = level2("-lh0-", "first\xFFsecond\xFF", "name.txt", data);
    std::vector<Member> m2 = ListBytes(l2 + std::string(1, '\0'));
    ASSERT_EQ(m2.size(), 1u);
    EXPECT_EQ(m2[0].name, "first\\second\\name.txt");
    std::string l3 = l2;
    l3[20] = 3;
    EXPECT_EQ(ListBytes(l2 + l3 + std::string(1, '\0')).size(), 1u);
    // A "-lhd-" member with an empty name ends the listing.
    EXPECT_EQ(ListBytes(l2 + level2("-lhd-", "", "", "") + l2 + std::string(1, '\0')).size(), 1u);
    // An unknown method ends it too.
    EXPECT_EQ(ListBytes(two.substr(0, 0) + Level0("-lh9-", 3, 3, "b", 0) + "xyz").size(), 0u);

    // IsHeader: a name length of 0x80 is refused; levels 0, 1 and 2 of real shapes pass.
    std::string h0 = member(24);
    EXPECT_EQ(CLhaSizeScanner::IsHeader((const BYTE*)h0.data()), 1);
    std::string bad = h0;
    bad[21] = (char)0x80;
    EXPECT_EQ(CLhaSizeScanner::IsHeader((const BYTE*)bad.data()), 0);
    EXPECT_EQ(CLhaSizeScanner::IsHeader((const BYTE*)l1.data()), 1);
    EXPECT_EQ(CLhaSizeScanner::IsHeader((const BYTE*)l2.data()), 1);
    EXPECT_EQ(CLhaSizeScanner::IsHeader((const BYTE*)l3.data()), 0);

    // The kind and its letter, through the factory.
    CArchiveReader* r = GetArchiveFactory()->CreateArchiveReader(ARCHIVE_KIND_LHA);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetKind(), 300);
    EXPECT_STREQ(r->GetKindLetter(), "Z ");
    delete r;
    char* converted = CLhaArchive::ConvertPathSeparators("a/b:c", 'm');
    EXPECT_STREQ(converted, "a/b\\c");
    delete[] converted;
}

TEST(LhaDecoders, HandMadeBlocksAndRequestBoundaries)
{
    // Code count 0: one code for every symbol of the block.
    int last = 0;
    BitWriter w;
    OneCodeBlock(w, 10, 'A', 0, 4);
    EXPECT_EQ(DecodeBytes(w.bytes, 5, 10, 4096, &last), std::string(10, 'A'));
    EXPECT_EQ(last, -1);

    // Position code 0 is distance 1 (the previous byte); code 1 is distance 2.
    for (unsigned position : {0u, 1u}) {
        BitWriter b;
        OneCodeBlock(b, 1, 'A', 0, 4);
        OneCodeBlock(b, 1, 'B', 0, 4);
        OneCodeBlock(b, 1, 256, position, 4);
        EXPECT_EQ(DecodeBytes(b.bytes, 5, 5, 4096, &last), position == 0 ? "ABBBB" : "ABABA");
    }

    // Position-code counts: 14 (4-bit count) for -lh4-/-lh5-, 16 and 17
    // (5-bit) for -lh6-/-lh7-. Code 15 is valid only for the latter two.
    struct PCase {
        int method;
        int pbit;
        unsigned position;
        bool ok;
    };
    for (const PCase& c : {PCase{4, 4, 13, true}, PCase{5, 4, 13, true}, PCase{5, 4, 14, false}, PCase{6, 5, 15, true},
                           PCase{6, 5, 16, false}, PCase{7, 5, 16, true}, PCase{7, 5, 17, false}}) {
        SCOPED_TRACE(c.method * 100 + c.position);
        BitWriter b;
        OneCodeBlock(b, 1, 'Q', 0, c.pbit);
        OneCodeBlock(b, 1, 256, c.position, c.pbit);
        last = 0;
        std::string out = DecodeBytes(b.bytes, c.method, 4, 4096, &last);
        EXPECT_EQ(last, c.ok ? -1 : -2);
        if (c.ok) {
            EXPECT_EQ(out.size(), 4u);
        }
    }

    // A match longer than the room left: the rest comes with the next call.
    BitWriter m;
    OneCodeBlock(m, 1, 'z', 0, 4);
    OneCodeBlock(m, 20, 509, 0, 4);
    std::string whole = DecodeBytes(m.bytes, 5, 1 + 20 * 256, 4096, &last);
    EXPECT_EQ(whole, std::string(1 + 20 * 256, 'z'));
    EXPECT_EQ(last, -1);
    EXPECT_EQ(DecodeBytes(m.bytes, 5, 1 + 20 * 256, 100, &last), whole);
    // A size that ends inside a match stops there.
    EXPECT_EQ(DecodeBytes(m.bytes, 5, 1000, 4096, &last), std::string(1000, 'z'));

    // Size 0, the null decoder, an unknown method.
    EXPECT_EQ(DecodeBytes(m.bytes, 5, 0, 4096, &last), "");
    EXPECT_EQ(last, -1);
    LhaNullDecoder null;
    BYTE b1[4];
    EXPECT_EQ(null.Read(b1, 0, 4), -1);
    EXPECT_EQ(CreateLhaDecoder(1, nullptr, 0, 0, 0), nullptr);

    // Lengths that do not fill the code space end the member with an error;
    // so do an empty block and a code-length count past the table.
    BitWriter bad;
    bad.Put(5, 16);
    bad.Put(2, 5);           // two length codes
    bad.Put(1, 3);           // lengths 1 and 2: not a full code space
    bad.Put(2, 3);
    bad.Put(0, 2);
    EXPECT_EQ(DecodeBytes(bad.bytes, 5, 5, 4096, &last), "");
    EXPECT_EQ(last, -2);
    BitWriter empty;
    empty.Put(0, 16);
    DecodeBytes(empty.bytes, 5, 5, 4096, &last);
    EXPECT_EQ(last, -2);
    BitWriter over;
    over.Put(5, 16);
    over.Put(25, 5);
    DecodeBytes(over.bytes, 5, 5, 4096, &last);
    EXPECT_EQ(last, -2);
}

TEST(LhaArchive, DamagedMemberFailsAndHostileNamesStayInside)
{
    if (!HaveTools("lha lhasa"))
        GTEST_SKIP() << "jlha-utils or lhasa missing";
    TempDir dir;
    MakeJlhaArchives(dir);
    for (const char* name : {"l0o5.lzh", "l1o6.lzh", "l2o7.lzh", "l0z.lzh"}) {
        SCOPED_TRACE(name);
        std::string a = ReadHostFile(dir.File(name));
        CLhaArchive probe;
        ASSERT_TRUE(probe.OpenArchive(WinPath(dir.File(name)).c_str()));
        probe.BuildEntryList();
        CArchiveEntry* e = probe.FindEntry("src\\nums.txt", nullptr);
        ASSERT_NE(e, nullptr);
        size_t at = (size_t)(e->m_dataOffset + e->m_packedSize / 2);
        probe.CloseArchive();
        a[at] = (char)(a[at] ^ 0x10);
        std::string bad = dir.File(std::string("bad-") + name);
        ASSERT_TRUE(WriteHostFile(bad, a));
        EXPECT_NE(RunTool("lhasa t '" + bad + "' >/dev/null 2>&1"), 0);
        std::string out = dir.File("out-bad");
        ASSERT_EQ(RunTool("rm -rf '" + out + "' && mkdir '" + out + "'"), 0);
        std::string text = Capture("'" + Arcprobe() + "' extract '" + bad + "' '" + out + "'");
        EXPECT_NE(text.find("failed\tsrc\\nums.txt\t"), std::string::npos) << text;
        EXPECT_FALSE(HostFileExists(out + "/src/nums.txt"));
        EXPECT_TRUE(HostFileExists(out + "/src/sub/noise.txt"));
    }

    // Hostile names in hand-made level-0 members and a patched jlha level-2 name.
    std::string escape = "z-" + dir.Path().substr(dir.Path().rfind('/') + 1);
    std::string arc;
    for (const std::string& n : {std::string("../x"), std::string("/x"), std::string("C:x"), std::string("..\\..\\y"),
                                 std::string("../../../../tmp/") + escape})
        arc += Level0("-lh0-", 4, 4, n, Crc16("data")) + "data";
    arc += std::string(1, '\0');
    ASSERT_TRUE(WriteHostFile(dir.File("hostile.lzh"), arc));
    ASSERT_EQ(RunTool("mkdir -p '" + dir.File("parent/dest") + "'"), 0);
    std::string before = Capture("cd '" + dir.Path() + "' && find . -path ./parent/dest -prune -o -print | sort");
    std::string text =
        Capture("'" + Arcprobe() + "' extract '" + dir.File("hostile.lzh") + "' '" + dir.File("parent/dest") + "'");
    std::string after = Capture("cd '" + dir.Path() + "' && find . -path ./parent/dest -prune -o -print | sort");
    EXPECT_EQ(before, after);
    EXPECT_FALSE(HostFileExists("/tmp/" + escape));
    EXPECT_NE(text.find("ok\t../x\t"), std::string::npos) << text;
    // A jlha level-2 archive whose folder and file-name headers are patched
    // to "../" and "../x.txt" (same lengths).
    std::string l2 = ReadHostFile(dir.File("l2o5.lzh"));
    for (const auto& [from, to] : {std::pair<std::string, std::string>{std::string("\x02src\xff", 5), std::string("\x02../\xff", 5)},
                                   {std::string("\x01nums.txt", 9), std::string("\x01../x.txt", 9)}}) {
        size_t at = l2.find(from);
        ASSERT_NE(at, std::string::npos);
        l2.replace(at, from.size(), to);
    }
    ASSERT_TRUE(WriteHostFile(dir.File("hostile2.lzh"), l2));
    std::string before2 = Capture("cd '" + dir.Path() + "' && find . -path ./parent/dest -prune -o -print | sort");
    std::string text2 =
        Capture("'" + Arcprobe() + "' extract '" + dir.File("hostile2.lzh") + "' '" + dir.File("parent/dest") + "'");
    EXPECT_NE(text2.find("ok\t../\\../x.txt\t"), std::string::npos) << text2;
    EXPECT_EQ(before2, Capture("cd '" + dir.Path() + "' && find . -path ./parent/dest -prune -o -print | sort"));
    EXPECT_EQ(ReadHostFile(dir.File("parent/dest/x.txt")), ReadHostFile(dir.File("src/nums.txt")));
    ASSERT_EQ(RunTool("rm -f '" + dir.File("parent/dest/x.txt") + "' && rm -rf '" + dir.File("parent/dest/src") + "'"), 0);
    // "../x" and "/x" both become dest/x: the second is written beside it.
    EXPECT_EQ(RunTool("test $(find '" + dir.File("parent/dest") + "' -type f | wc -l) -eq 5"), 0) << text;
    EXPECT_TRUE(HostFileExists(dir.File("parent/dest/x (2)")));
}
