// The entry stream against The Sleuth Kit on every file of mkfs.fat images
// (512- and 4,096-byte sectors, FAT12/16/32) and of the shared NTFS image;
// the buffered reader's token, line, skip and window cases as one table over
// a memory, a file-handle and an entry source; and fsprobe find against
// grep over icat's output.
#include "engine/EntryStream.h"

#include "core/FileHandleStream.h"
#include "core/MemoryStream.h"
#include "engine/StreamTestSupport.h"
#include "platform/win32/Files.h"
#include "platform/win32/Handle.h"
#include "testsupport/Fixtures.h"

#include <functional>
#include <random>

using namespace streamtest;

namespace {

// The fixed seed gives the same bytes on each run, since the C++ standard sets mt19937's sequence,
// so a mismatch can be reproduced.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = (char)rng();
    return s;
}

// Reads the whole stream in pieces of `chunk` bytes through ByteStream::Read.
std::string ReadInChunks(ByteStream& s, size_t chunk)
{
    std::string out;
    std::vector<char> piece(chunk);
    for (;;) {
        ULONGLONG got = s.Read(piece.data(), chunk);
        out.append(piece.data(), (size_t)got);
        // A short read counts as the end. Content that is an exact multiple of the chunk needs one
        // more read that gives 0: 4,096 bytes in chunks of 512 take nine calls.
        if (got < chunk)
            return out;
    }
}

// Checks one record read clipped and unclipped against icat.
void CheckRecord(CCorvessaDoc& doc, const WalkedFile& f, const std::string& image, const std::string& address,
                 bool unclipped)
{
    std::string expected = Output("icat '" + image + "' " + address);
    DWORD sector = doc.m_volume->m_sectorSize;
    // A chunk of 7 divides neither sector size, so its reads cross sector ends at changing places;
    // size + 1 asks for everything at once and must come back short. Each chunk size gets a new
    // stream, so no buffer or position carries over.
    for (size_t chunk : {(size_t)1, (size_t)7, (size_t)512, (size_t)4096, expected.size() + 1}) {
        // Byte by byte, such a file would need more than 200,000 Read calls; the other chunk sizes
        // still run on it.
        if (chunk == 1 && expected.size() > 200000)
            continue;
        CEntryStream s;
        s.OverRecord(&doc, &f.record, TRUE);
        ASSERT_TRUE(s.Open()) << f.path;
        EXPECT_EQ(s.GetSourceLength(), expected.size()) << f.path;
        EXPECT_TRUE(ReadInChunks(s, chunk) == expected) << f.path << " chunk " << chunk;
    }
    // Raw reads that start in the middle of a sector: one scratch read for
    // the first partial sector and one for the last.
    if (expected.size() > 3 * (size_t)sector) {
        CEntryStream s;
        s.OverRecord(&doc, &f.record, TRUE);
        ASSERT_TRUE(s.Open());
        // With 512-byte sectors this covers bytes 259 to 1,282: 253 bytes of sector 0, all of
        // sector 1 and 259 bytes of sector 2. The size check above keeps the range inside the
        // content, so the end of the file cannot shorten it.
        ULONGLONG start = sector / 2 + 3, length = 2 * (ULONGLONG)sector;
        s.SeekRaw(start);
        std::string got((size_t)length, '\0');
        // The counter is not reset between reads, so the check uses the difference.
        DWORD before = s.GetScratchReads();
        EXPECT_EQ(s.ReadRaw((BYTE*)got.data(), length), length);
        EXPECT_TRUE(got == expected.substr((size_t)start, (size_t)length)) << f.path;
        EXPECT_EQ(s.GetScratchReads() - before, 2u);
    }
    if (!unclipped)
        return;
    // Unclipped: the size rounded up to whole clusters, slack included.
    std::string slack = Output("icat -s '" + image + "' " + address);
    DWORD cluster = doc.m_volume->m_sectorSize * doc.m_volume->m_sectorsPerCluster;
    // In 2,048-byte clusters 2,049 bytes round up to 4,096, while an empty file stays at 0 and
    // must read as empty even unclipped.
    size_t whole = (expected.size() + cluster - 1) / cluster * cluster;
    // The comparison takes a prefix of icat's output, which must therefore be at least as long as
    // the rounded size.
    ASSERT_GE(slack.size(), whole) << f.path;
    CEntryStream s;
    s.OverRecord(&doc, &f.record, FALSE);
    ASSERT_TRUE(s.Open());
    EXPECT_TRUE(ReadInChunks(s, 4096) == slack.substr(0, whole)) << f.path << " unclipped";
}

// Each image is listed twice, by WalkFiles on the opened document and by TskFiles, and the two
// lists are paired by path. CheckRecord then compares the contents, so a wrong path shows up as a
// missing pair and a wrong extent as differing bytes.
TEST(EntryStream, EveryFileOfFatImagesAndTheNtfsImageEqualsIcat)
{
    if (!HaveTools("mkfs.fat mcopy icat fls"))
        GTEST_SKIP() << "mkfs.fat, mtools or sleuthkit missing";
    TempDir dir;
    std::string files = dir.File("files");
    std::string make = "set -e; mkdir -p '" + files + "/sub/deeper'; cd '" + files + "'; ";
    int n = 0;
    // The sizes sit on and around the edges of 512-byte sectors and of 2,048- and 4,096-byte
    // clusters, where rounding errors show. The empty file has no data at all, and the largest
    // spans many clusters.
    for (int size : {0, 1, 100, 511, 512, 513, 1000, 2049, 4095, 4096, 4097, 40000, 100001}) {
        // The files are spread in turn over three folder levels: sub/f0.bin, sub/deeper/f1.bin,
        // f100.bin in the root, then sub/ again.
        std::string name = (n % 3 == 0 ? "sub/" : n % 3 == 1 ? "sub/deeper/" : "") + ("f" + std::to_string(size) + ".bin");
        make += "head -c " + std::to_string(size) + " /dev/urandom > " + name + "; ";
        ++n;
    }
    ASSERT_EQ(RunTool(make), 0);
    struct Layout {
        int bits, sector, perCluster, sizeKiB;
    };
    // The FAT type follows from the number of clusters, so size and cluster size must fit
    // together: 270,000 KiB in 4,096-byte clusters is about 67,500, above the 65,525 that FAT32
    // needs, while 8,000 KiB gives about 2,000, which is within FAT12.
    const Layout layouts[] = {{12, 512, 4, 1440},  {16, 512, 4, 20000},  {32, 512, 1, 40000},
                              {12, 4096, 1, 8000}, {16, 4096, 1, 20000}, {32, 4096, 1, 270000}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE("FAT" + std::to_string(l.bits) + " sector " + std::to_string(l.sector));
        std::string name = "fat" + std::to_string(l.bits) + "-" + std::to_string(l.sector) + ".img";
        ASSERT_TRUE(MakeFatImage(dir.File(name), l.bits, l.sector, l.perCluster, l.sizeKiB, "'" + files + "'/*"));
        DocumentOnImage on(dir, name);
        ASSERT_TRUE(on.Ok());
        ASSERT_EQ(on.doc.m_volume->m_sectorSize, l.sector);
        std::map<std::string, std::string> tsk = TskFiles(dir.File(name));
        std::vector<WalkedFile> walked = WalkFiles(on.doc);
        // One file for each of the 13 sizes above; change both together.
        ASSERT_EQ(walked.size(), 13u);
        for (const WalkedFile& f : walked) {
            ASSERT_TRUE(tsk.count(f.path)) << f.path;
            CheckRecord(on.doc, f, dir.File(name), tsk[f.path], true);
        }
    }
    // The FAT images have been compared by this point, so a missing fixture skips just the NTFS
    // part.
    std::string ntfs = SharedFixturePath("ntfs-basic.img");
    if (ntfs.empty())
        GTEST_SKIP() << "the shared NTFS fixture is missing";
    ASSERT_EQ(RunTool("cp '" + ntfs + "' '" + dir.File("ntfs.img") + "'"), 0);
    DocumentOnImage on(dir, "ntfs.img");
    ASSERT_TRUE(on.Ok());
    std::map<std::string, std::string> tsk = TskFiles(dir.File("ntfs.img"));
    int compared = 0;
    for (const WalkedFile& f : WalkFiles(on.doc)) {
        // Files that The Sleuth Kit does not list under the same path are left out. Its NTFS
        // addresses can look like 64-128-1, and cutting at the first dash leaves the record number
        // 64, for which icat prints the default data stream.
        auto it = tsk.find(f.path);
        if (it == tsk.end())
            continue;
        // The unnamed data stream of the record.
        CheckRecord(on.doc, f, dir.File("ntfs.img"), it->second.substr(0, it->second.find('-')), false);
        ++compared;
    }
    // Because unmatched files are skipped, this minimum keeps the test from passing with nothing
    // compared.
    EXPECT_GE(compared, 5);
}

// The cases of the buffered reader, each a transcript of what it read.
struct ReaderCase {
    const char* name;
    std::string input;
    // Gets an opened stream standing at its first byte and returns the transcript to match against
    // expected.
    std::function<std::string(ByteStream&)> run;
    std::string expected;
    // Such cases run on the entry stream alone; the memory and file-handle runs leave them out.
    bool needsRawSeek = false;
    // Needs a source that knows its length (memory, entry).
    bool needsLength = false;
};

// The reader reports the end of data by throwing an int, which becomes part of the transcript
// here. Whatever f had built before the throw is lost, so an unfinished line or token leaves just
// the end mark.
std::string EndOr(const std::function<std::string()>& f)
{
    try {
        return f();
    } catch (int e) {
        return "<end " + std::to_string(e) + ">";
    }
}

std::vector<ReaderCase> ReaderCases()
{
    // The repeating alphabet lets a position be told from its letter: index i holds the letter i %
    // 26.
    std::string letters(3000, 'a');
    for (size_t i = 0; i < letters.size(); ++i)
        letters[i] = (char)('a' + i % 26);
    // The buffer holds 32,768 bytes, so this input fills it exactly, and the next one runs 22
    // bytes past it to force a refill.
    std::string bytes32k = RandomBytes(32768, 11);
    std::string bytes = RandomBytes(32790, 12);
    std::vector<ReaderCase> cases = {
        {"empty source", "",
         [](ByteStream& s) {
             // At the end ReadByte throws, while Read and Skip report 0 without throwing.
             std::string t = EndOr([&] { return std::string(1, (char)s.ReadByte()); });
             char b[4];
             t += "|" + std::to_string(s.Read(b, 4)) + "|" + std::to_string(s.Skip(1));
             return t;
         },
         "<end 2>|0|0"},
        {"exactly one buffer: skip meets the end", bytes32k,
         [](ByteStream& s) { return std::to_string(s.Skip(32768)); }, "0"},
        {"exactly one buffer: a longer read", bytes32k,
         [](ByteStream& s) {
             std::vector<char> b(40000);
             return std::to_string(s.Read(b.data(), b.size()));
         },
         "32768"},
        {"lines", "AB\r\n\r\nC",
         [](ByteStream& s) {
             char line[16];
             std::string t;
             // CR LF counts as one line end, so the second pair gives an empty line. The final C
             // has no line end and is reported as the end of data, not as a line.
             for (int i = 0; i < 3; ++i)
                 t += EndOr([&] {
                     s.ReadLine(line, sizeof line);
                     return "[" + std::string(line) + "]";
                 });
             return t;
         },
         "[AB][]<end 2>"},
        {"LF CR ends one line, a doubled LF an empty one", "one\n\rtwo\n\nthree\r",
         [](ByteStream& s) {
             // Room for two characters and the terminating null: "one" is cut to "on" with length
             // 2, and the rest of that line is dropped, as the next result starts with "tw".
             char line[3];
             std::string t;
             for (int i = 0; i < 4; ++i)
                 t += EndOr([&] { return "[" + std::to_string(s.ReadLine(line, sizeof line)) + line + "]"; });
             return t;
         },
         "[2on][2tw][0]<end 2>"},
        {"tokens", "  \"a b\" key_1/x: 7 ",
         [](ByteStream& s) {
             std::string t;
             // Four tokens and a fifth call that meets the end. Quotes are removed but the blank
             // inside them stays, and the colon is a token of its own.
             for (int i = 0; i < 5; ++i)
                 t += EndOr([&] { return "[" + std::string(s.ReadToken()) + "]"; });
             return t;
         },
         "[a b][key_1/x][:][7]<end 2>"},
        {"tokens with the colon as a word character", "  \"a b\" key_1/x: 7 ",
         [](ByteStream& s) {
             // With the colon as a word character, key_1/x: stays in one piece.
             s.SetExtraWordChar(':');
             std::string t;
             for (int i = 0; i < 3; ++i)
                 t += "[" + std::string(s.ReadToken()) + "]";
             return t;
         },
         "[a b][key_1/x:][7]"},
        {"the last token without a blank after it", "  \"a b\" key_1/x: 7",
         [](ByteStream& s) {
             std::string t;
             // The 7 runs into the end of the data, so the fourth call throws instead of returning
             // it; with a blank after it, as in the cases above, it is a token.
             for (int i = 0; i < 4; ++i)
                 t += EndOr([&] { return "[" + std::string(s.ReadToken()) + "]"; });
             return t;
         },
         "[a b][key_1/x][:]<end 2>"},
        {"a word longer than the token buffer", letters + " ",
         [](ByteStream& s) {
             std::string first = s.ReadToken();
             std::string second = s.ReadToken();
             // The first token stops at 2,046 characters, and index 2040 is 'm' because 2040 % 26
             // is 12. The second starts with 't', index 2047, so the 's' between them is dropped
             // and 3,000 - 2,047 = 953 characters remain.
             return std::to_string(first.size()) + ":" + first.substr(2040) + "|" + std::to_string(second.size()) +
                    ":" + second.substr(0, 3);
         },
         "2046:mnopqr|953:tuv"},
        {"skip back over bytes just read, across a refill", bytes,
         [bytes](ByteStream& s) {
             // Reads two bytes past the first buffer, so going back 6 lands on 32,764, before the
             // refill. One ReadByte moves on to 32,765, and skipping 5 returns to 32,770.
             std::vector<char> b(32770);
             s.Read(b.data(), b.size());
             std::string t = std::to_string(s.Skip(-6));
             t += (char)s.ReadByte() == bytes[32764] ? "ok" : "wrong";
             t += std::to_string(s.Tell());
             t += "|" + std::to_string(s.Skip(5));
             t += std::to_string(s.Tell());
             return t;
         },
         "1ok32765|132770"},
        {"skip back before the start fails and moves nothing", "abcdef",
         [](ByteStream& s) {
             // One byte has been read, so going back two would land before the start. Skip gives 0
             // and the next byte is still 'b'.
             s.ReadByte();
             std::string t = std::to_string(s.Skip(-2));
             t += (char)s.ReadByte();
             return t;
         },
         "0b"},
        {"window inside the buffer and across its end", bytes,
         [bytes](ByteStream& s) {
             const BYTE* w = s.GetWindowAt(100, 50);
             std::string t = w && std::string((const char*)w, 50) == bytes.substr(100, 50) ? "in" : "bad";
             ULONGLONG read = s.GetUnreadInBuffer();
             // Bytes 200 to 209 are already buffered, so the window must be a pointer 100 bytes
             // after the first one, with the unread count unchanged.
             const BYTE* again = s.GetWindowAt(200, 10);
             t += again == w + 100 && s.GetUnreadInBuffer() == read ? "-same" : "-moved";
             // Bytes 32,760 to 32,779 lie on both sides of the buffer's end, yet the window has to
             // be contiguous.
             const BYTE* across = s.GetWindowAt(32760, 20);
             t += across && std::string((const char*)across, 20) == bytes.substr(32760, 20) ? "-across" : "-bad";
             // Just 10 bytes remain from 32,780 to the end at 32,790, so a window of 20 is refused
             // rather than cut.
             t += s.GetWindow(32780, 20, TRUE, TRUE) ? "-full" : "-short";
             t += s.GetWindowAt(0, 40000) ? "-long" : "-null";
             return t;
         },
         "in-same-across-short-null", true},
        {"windows inside the buffered bytes, and past the source", "0123456789",
         [](ByteStream& s) {
             s.ReadByte();
             const BYTE* w = s.GetWindowAt(0, 4);
             std::string t = w ? std::string((const char*)w, 4) : "null";
             const BYTE* end = s.GetWindow(8, 4, TRUE, TRUE);
             t += end ? "-full" : "-short";
             t += s.GetWindowAt(10, 1) ? "-past" : "-none";
             // The windows must not move the read position: one byte was read before them, so this
             // one is '1'.
             t += (char)s.ReadByte();
             return t;
         },
         "0123-short-none1", false, true},
    };
    return cases;
}

// The case index ties everything together: input i becomes caseN.bin with N = i, is copied into a
// FAT16 image and is read from memory, through a file handle and as an entry. One expected
// transcript serves all three sources.
TEST(EntryStream, ReaderCasesOverMemoryFileHandleAndEntrySources)
{
    if (!HaveTools("mkfs.fat mcopy"))
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    TempDir dir;
    std::vector<ReaderCase> cases = ReaderCases();
    ASSERT_EQ(RunTool("mkdir -p '" + dir.File("cases") + "'"), 0);
    for (size_t i = 0; i < cases.size(); ++i)
        ASSERT_TRUE(WriteHostFile(dir.File("cases/case" + std::to_string(i) + ".bin"), cases[i].input));
    ASSERT_TRUE(MakeFatImage(dir.File("cases.img"), 16, 512, 4, 20000, "'" + dir.File("cases") + "'/*"));
    DocumentOnImage on(dir, "cases.img");
    ASSERT_TRUE(on.Ok());
    // OverRecord keeps a pointer to the record, so the records are copied out of the temporary
    // walk list into a map that outlives the streams.
    std::map<std::string, CFileRecord> records;
    for (const WalkedFile& f : WalkFiles(on.doc))
        records[f.path] = f.record;
    for (size_t i = 0; i < cases.size(); ++i) {
        const ReaderCase& c = cases[i];
        std::string file = "case" + std::to_string(i) + ".bin";
        {
            CMemoryStream m(c.input.size());
            ASSERT_TRUE(m.Open());
            m.Fill(c.input.data(), c.input.size());
            if (!c.needsRawSeek) {
                EXPECT_EQ(c.run(m), c.expected) << "memory: " << c.name;
            }
        }
        {
            // The X: path must lead to the temporary directory into which the case files were
            // written.
            HANDLE h = CreateFile(("X:\\cases\\" + file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  0, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            CFileHandleStream f(h);
            ASSERT_TRUE(f.Open());
            if (!c.needsRawSeek && !c.needsLength) {
                EXPECT_EQ(c.run(f), c.expected) << "file handle: " << c.name;
            }
            CloseHandle(h);
        }
        {
            ASSERT_TRUE(records.count(file)) << file;
            CEntryStream e;
            e.OverRecord(&on.doc, &records[file], TRUE);
            ASSERT_TRUE(e.Open()) << c.name;
            EXPECT_EQ(c.run(e), c.expected) << "entry: " << c.name;
        }
    }
}

TEST(EntryStream, MemoryStreamEndsAfterItsBytesAndPutsBackWithoutRoom)
{
    CMemoryStream m(10);
    ASSERT_TRUE(m.Open());
    // Three of the 13 bytes do not fit and are left out, which the return value shows.
    EXPECT_EQ(m.Fill("0123456789ABC", 13), 10u);
    // Nothing in front of the first byte: the bytes move up for it.
    EXPECT_TRUE(m.UngetByte('x'));
    std::string got;
    try {
        // Eleven bytes are there, the one put back and the ten filled in, so the twelfth call must
        // throw. The string is declared outside the try block to keep what was read until then.
        for (int i = 0; i < 20; ++i)
            got += (char)m.ReadByte();
    } catch (int e) {
        EXPECT_EQ(e, BYTESTREAM_END_OF_DATA);
    }
    EXPECT_EQ(got, "x0123456789");
    // A full buffer leaves no room at all.
    CMemoryStream full(1 << 20);
    ASSERT_TRUE(full.Open());
    // The fill is sized by the reported capacity, not by the size asked for, so that no free byte
    // is left.
    std::string fill(full.GetCapacity(), 'f');
    full.Fill(fill.data(), fill.size());
    EXPECT_FALSE(full.UngetByte('y'));
    // The refused byte must not have changed anything: the first filled byte still comes next.
    EXPECT_EQ(full.ReadByte(), 'f');
}

TEST(EntryStream, FsprobeFindEqualsGrepOverIcat)
{
    if (!HaveTools("mkfs.fat mcopy icat fls grep"))
        GTEST_SKIP() << "mkfs.fat, mtools, sleuthkit or grep missing";
    TempDir dir;
    // Ten bytes, some of them not printable, so the search has to work on raw bytes and not on
    // text.
    std::string pattern = "NEEDLE\x01\x02\xff!";
    std::string data = RandomBytes(300000, 13);
    // Hits straddling the 32 KiB windows, back to back, and at the very end.
    for (size_t at : {(size_t)5, (size_t)32768 - 4, (size_t)65536 - 1, (size_t)65536 + 9, (size_t)98304 - 9,
                      (size_t)200000, (size_t)200010, data.size() - pattern.size()})
        data.replace(at, pattern.size(), pattern);
    ASSERT_EQ(RunTool("mkdir -p '" + dir.File("in") + "'"), 0);
    ASSERT_TRUE(WriteHostFile(dir.File("in/hay.bin"), data));
    ASSERT_TRUE(MakeFatImage(dir.File("hay.img"), 32, 512, 1, 40000, "'" + dir.File("in/hay.bin") + "'"));
    // The image holds one file, so the first field of the first line is its id.
    std::string id = Output(Fsprobe() + " ls '" + dir.File("hay.img") + "' | cut -f1");
    id = id.substr(0, id.find('\n'));
    std::string address = TskFiles(dir.File("hay.img"))["hay.bin"];
    std::string hex, grepPattern;
    char part[8];
    // The unsigned type matters: as a negative char, 0xff would be widened and printed as ffffffff
    // instead of ff.
    for (unsigned char c : pattern) {
        snprintf(part, sizeof part, "%02x", c);
        hex += part;
        grepPattern += "\\x" + std::string(part);
    }
    // Both commands must print one decimal offset per line in the same order, as the outputs are
    // compared as text. For grep, -b and -o give the offset of each match, and cut removes the
    // matched bytes.
    std::string ours = Output(Fsprobe() + " find '" + dir.File("hay.img") + "' " + id + " " + hex);
    std::string theirs = Output("icat '" + dir.File("hay.img") + "' " + address + " | LC_ALL=C grep -obUaP '" +
                                grepPattern + "' | cut -d: -f1");
    EXPECT_EQ(ours, theirs);
    // One line for each planted hit; without this count two empty outputs would also be equal.
    EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 8);
}
}
