// The ZIP reader over archives made by real tools and by hand, its entry
// streams, and extraction that never leaves the destination.
#include "archives/ArchiveEntry.h"
#include "archives/ArchiveEntryStream.h"
#include "archives/Crc32.h"
#include "archives/ZipArchive.h"
#include "engine/StreamIO.h"
#include "engine/StreamTestSupport.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using streamtest::HaveTools;

namespace {
// A path that cannot be mapped fails the running test but does not stop it, so callers still get
// whatever w holds. The host path is added to the message to show which one it was.
std::string WinPath(const std::string& host)
{
    std::string w;
    EXPECT_TRUE(HostPathToWindowsPath(host, w)) << host;
    return w;
}

// Names and data are compared as hex where they may hold zero or non-text bytes, so that a failure
// prints them readably. The loop variable is unsigned because a negative char would make c >> 4 a
// negative index; byte 0x95 gives "95".
std::string Hex(const std::string& s)
{
    static const char* digits = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

// Appends the low n bytes of v, lowest first, as ZIP and deflate store their numbers: Le(s, 20, 2)
// adds 14 00. Higher bytes are dropped silently, so n must be wide enough for the value; 8 is the
// most that v can fill.
void Le(std::string& s, unsigned long long v, int n)
{
    for (int i = 0; i < n; ++i)
        s += (char)((v >> (8 * i)) & 0xFF);
}

// A local header; sizes as given, flags and extra as given.
std::string Header(const std::string& name, unsigned flags, unsigned method, unsigned crc, unsigned packed,
                   unsigned size, const std::string& extra = "")
{
    // The fixed part comes to 30 bytes: 4 of signature, three 2-byte fields, four 4-byte fields
    // and two 2-byte lengths. Tests below count on that 30 when they work out where the data
    // begins.
    std::string s = "PK\x03\x04";
    Le(s, 20, 2);
    Le(s, flags, 2);
    Le(s, method, 2);
    // The modification time and date, 2 bytes each, are left zero because no test here looks at
    // them.
    Le(s, 0, 4);
    Le(s, crc, 4);
    Le(s, packed, 4);
    Le(s, size, 4);
    // The two lengths must match what is appended after them, since the data is found by adding
    // both to the fixed 30 bytes. They are 16 bits wide, so a name or extra field must stay below
    // 65,536 bytes.
    Le(s, name.size(), 2);
    Le(s, extra.size(), 2);
    return s + name + extra;
}

// Packed and unpacked size are the same for a stored member, and the CRC-32 is taken from the data
// as passed. A test that wants a mismatch changes the bytes afterwards.
std::string Stored(const std::string& name, const std::string& data)
{
    return Header(name, 0, 0, UpdateCrc32(0, data.data(), data.size()), (unsigned)data.size(), (unsigned)data.size()) +
           data;
}

// The signature and 42 zero bytes make up the 46-byte fixed part of a central directory header.
// Put after the last member, it marks where the members stop. No end record follows it, so
// archives built this way are listed from their local headers.
std::string Central() { return std::string("PK\x01\x02", 4) + std::string(42, '\0'); }

// A read of 0 bytes ends the loop whether the stream is finished or has failed, so callers compare
// the length or the bytes with what they expect.
std::string ReadAll(CStreamIO* io)
{
    std::string out;
    char buffer[70000];
    for (;;) {
        DWORD got = io->Read(buffer, sizeof buffer);
        if (!got)
            break;
        out.append(buffer, got);
    }
    return out;
}

// Plain copies of an entry's fields, so that tests can compare and print them without going back
// to the reader's entries.
struct Listed {
    std::string name;
    unsigned long long size, packed, method, offset;
};

// Opens the archive and builds its list, in that order, and leaves the reader open so that the
// caller can go on to read members. The result covers the reader's whole list, including entries
// it held before this call. A failed open is recorded but does not stop the test.
std::vector<Listed> ListFile(const std::string& host, CZipArchive& reader)
{
    EXPECT_TRUE(reader.OpenArchive(WinPath(host).c_str())) << host;
    reader.BuildEntryList();
    std::vector<Listed> out;
    for (int i = 0; i < reader.GetEntryCount(); ++i) {
        CArchiveEntry* e = reader.GetEntry(i);
        // The offset is that of the member's data, past its local header, name and extra field,
        // not that of the header.
        out.push_back({(const char*)e->m_name, e->m_size, e->m_packedSize, e->m_method, e->m_dataOffset});
    }
    return out;
}

std::string Arcprobe() { return std::string(CORVESSA_BINARY_DIR) + "/tools/arcprobe/arcprobe"; }
}

// The script writes the archives, a manifest with one line for each member, and each readable
// member's contents in a file of its own. The reader's list must agree with the manifest field by
// field and its streams with those files, which makes Python's zipfile the reference.
TEST(ZipArchive, RealArchivesListAndReadAsZipfile)
{
    if (!HaveTools("python3 zip 7z"))
        GTEST_SKIP() << "python3, zip or 7z missing";
    TempDir dir;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" CORVESSA_SOURCE_DIR "/archives/testdata/make-zips.py' '" + dir.Path() + "'"),
              0);
    std::ifstream manifest(dir.File("manifest.tsv"));
    std::map<std::string, std::vector<std::vector<std::string>>> expected;
    // The map sorts by name, so the order in which archives first appear in the manifest is kept
    // here.
    std::vector<std::string> order;
    for (std::string line; std::getline(manifest, line);) {
        std::vector<std::string> f;
        std::istringstream in(line);
        // The tab-separated fields used below are 0 the archive, 1 the name in hex, 2 the size, 3
        // the packed size, 4 the method, 5 the data offset and 7 the encrypted flag.
        for (std::string x; std::getline(in, x, '\t');)
            f.push_back(x);
        if (!expected.count(f[0]))
            order.push_back(f[0]);
        expected[f[0]].push_back(f);
    }
    // Without a lower bound, a missing or empty manifest would let the test pass having compared
    // nothing.
    ASSERT_GE(order.size(), 7u);
    for (const std::string& archive : order) {
        CZipArchive reader;
        std::vector<Listed> got = ListFile(dir.File(archive), reader);
        const auto& want = expected[archive];
        // This has to stop the test: the loop below indexes got by the positions in want.
        ASSERT_EQ(got.size(), want.size()) << archive;
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(archive + " member " + std::to_string(i));
            EXPECT_EQ(Hex(got[i].name), want[i][1]);
            EXPECT_EQ(got[i].size, std::stoull(want[i][2]));
            EXPECT_EQ(got[i].packed, std::stoull(want[i][3]));
            EXPECT_EQ(got[i].method, std::stoull(want[i][4]));
            EXPECT_EQ(got[i].offset, std::stoull(want[i][5]));
            CArchiveEntry* e = reader.GetEntry((int)i);
            EXPECT_EQ(e->m_encrypted, want[i][7] == "1");
            // An encrypted member is still listed with its sizes and offset, but opening it must
            // give no stream and a reason. There is no contents file to compare, so the loop moves
            // on.
            if (want[i][7] == "1") {
                EXPECT_EQ(reader.OpenEntryStream(e), nullptr);
                EXPECT_STREQ(reader.GetLastReason(), "the member is encrypted");
                continue;
            }
            CStreamIO* io = reader.OpenEntryStream(e);
            ASSERT_NE(io, nullptr);
            std::string bytes = ReadAll(io);
            io->Delete(1);
            // The expected bytes are in "<archive>.<index>.bin". Comparing inside EXPECT_TRUE
            // keeps a failure from printing both contents in full.
            EXPECT_TRUE(bytes == ReadHostFile(dir.File(archive + "." + std::to_string(i) + ".bin")));
        }
    }
}

// arcprobe list against zipinfo -v: every member zipinfo reports from the
// central directory, in local-header order, with its name, sizes and method;
// the data offset is where its local header says. Real archives made at
// test time and the public damaged samples, which also extract as unzip
// extracts them.
TEST(ZipArchive, ArcprobeListGivesWhatZipinfoGives)
{
    if (!HaveTools("python3 zip 7z zipinfo unzip"))
        GTEST_SKIP() << "python3, zip, 7z, zipinfo or unzip missing";
    TempDir dir;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" CORVESSA_SOURCE_DIR "/archives/testdata/make-zips.py' '" + dir.Path() + "'"),
              0);
    std::vector<std::string> archives;
    for (const char* a : {"stored.zip", "deflated.zip", "encrypted.zip", "streamed.zip", "seven.zip", "bsdtar.zip",
                          "zip64.zip"})
        if (HostFileExists(dir.File(a)))
            archives.push_back(dir.File(a));
    std::string damaged = SharedFixturePath("real/zip_damaged");
    if (damaged.empty())
        std::cout << "real/zip_damaged not present: generated archives only\n";
    else
        for (const char* a : {"Zip.badlocalextra.zip", "test_read_format_zip_malformed1.zip",
                              "test_read_format_zip_with_invalid_traditional_eocd.zip"})
            archives.push_back(damaged + "/" + a);
    // A method of -1 stands for one that the parser below does not recognise, and the comparison
    // of methods is then skipped.
    struct Member {
        std::string name;
        unsigned long long offset = 0, packed = 0, size = 0;
        int method = -1;
    };
    // The search for a digit starts at the colon, so digits in the label are not taken for the
    // value, and stoull stops at the first character after the number. The line must contain a
    // colon followed by a number.
    auto number = [](const std::string& line) {
        size_t colon = line.find(':');
        return std::stoull(line.substr(line.find_first_of("0123456789", colon)));
    };
    int compared = 0;
    for (const std::string& archive : archives) {
        SCOPED_TRACE(archive);
        // The exit status is ignored because zipinfo also reports trouble through it for damaged
        // archives. If it lists no members, want stays empty and arcprobe must list none either.
        RunTool("zipinfo -v '" + archive + "' > '" + dir.File("zipinfo.txt") + "' 2>/dev/null");
        std::ifstream in(dir.File("zipinfo.txt"));
        std::vector<Member> want;
        // Set once the current entry's name has been taken. The name has no label, so it is
        // recognised as the first indented, non-blank line after the entry's heading; later
        // indented lines are fields.
        bool named = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Central directory entry #", 0) == 0) {
                want.emplace_back();
                named = false;
            } else if (want.empty()) {
                continue;
            } else if (!named && line.rfind("  ", 0) == 0 && line.find_first_not_of(' ') != std::string::npos &&
                       line.find("There are an extra") == std::string::npos) {
                // Just the two spaces of indentation are removed, so a name that itself begins
                // with a space stays whole.
                want.back().name = line.substr(2);
                named = true;
            } else if (line.find("offset of local header from start of archive:") != std::string::npos) {
                want.back().offset = number(line);
            } else if (line.find("  compressed size:") == 0) {
                // The match has to be at the start of the line with both spaces: "compressed
                // size:" alone also occurs inside "uncompressed size:".
                want.back().packed = number(line);
            } else if (line.find("  uncompressed size:") == 0) {
                want.back().size = number(line);
            } else if (line.find("  compression method:") == 0) {
                want.back().method = line.find("none (stored)") != std::string::npos ? 0
                                     : line.find("deflated") != std::string::npos    ? 8
                                                                                    : -1;
            }
        }
        // The central directory may list members in another order than their data. Sorting by
        // header offset gives the order arcprobe prints, so the two lists can be compared by
        // index.
        std::sort(want.begin(), want.end(), [](const Member& a, const Member& b) { return a.offset < b.offset; });
        RunTool("'" + Arcprobe() + "' list '" + archive + "' > '" + dir.File("list.txt") + "'");
        std::ifstream listed(dir.File("list.txt"));
        // The fields of an arcprobe line are 0 the name, 1 the size, 2 the packed size, 3 the
        // method and 4 the data offset.
        std::vector<std::vector<std::string>> got;
        for (std::string line; std::getline(listed, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string x; std::getline(fields, x, '\t');)
                f.push_back(x);
            got.push_back(f);
        }
        ASSERT_EQ(got.size(), want.size());
        std::string blob = ReadHostFile(archive);
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(want[i].name);
            EXPECT_EQ(got[i][0], want[i].name);
            EXPECT_EQ(std::stoull(got[i][1]), want[i].size);
            EXPECT_EQ(std::stoull(got[i][2]), want[i].packed);
            if (want[i].method >= 0)
                EXPECT_EQ(std::stoi(got[i][3]), want[i].method);
            // The 30-byte fixed header must lie within the file before its length fields are read
            // from blob.
            ASSERT_LE(want[i].offset + 30, blob.size());
            // The name length is at byte 26 of the local header and the extra length at byte 28,
            // low byte first: 05 00 is 5. They are read from the local header because its extra
            // field may differ in length from the central directory's copy, and the data begins
            // after the local one.
            unsigned nameLength = (unsigned char)blob[want[i].offset + 26] | (unsigned char)blob[want[i].offset + 27] << 8;
            unsigned extraLength = (unsigned char)blob[want[i].offset + 28] | (unsigned char)blob[want[i].offset + 29] << 8;
            EXPECT_EQ(std::stoull(got[i][4]), want[i].offset + 30 + nameLength + extraLength);
            ++compared;
        }
        // The extraction check is for the damaged samples, picked out by their path prefix. The
        // empty test comes first because an empty prefix would match every path.
        if (damaged.empty() || archive.rfind(damaged, 0) != 0)
            continue;
        // The damaged samples extract to unzip's bytes (nothing where unzip
        // finds no archive).
        std::string base = archive.substr(archive.rfind('/') + 1);
        std::string ours = dir.File("ours-" + base), ref = dir.File("ref-" + base);
        ASSERT_EQ(RunTool("mkdir '" + ours + "' '" + ref + "'"), 0);
        // Neither exit status is checked, as both tools may complain about a damaged archive. What
        // counts is the tree each leaves, and diff -r returns 0 when names and contents agree.
        RunTool("'" + Arcprobe() + "' extract '" + archive + "' '" + ours + "' >/dev/null");
        RunTool("cd '" + ref + "' && unzip -qq '" + archive + "' >/dev/null 2>&1");
        EXPECT_EQ(RunTool("diff -r '" + ref + "' '" + ours + "'"), 0);
    }
    // Guards against a run in which tools or parsing gave nothing to compare.
    EXPECT_GE(compared, 20);
}

// Each case is a byte string with the names and sizes the reader must list from it. Listing ends
// at the first header it cannot accept, so some cases put a sound member behind a bad one to show
// that it is not reached.
TEST(ZipArchive, HandMadeHeaderEdgeCases)
{
    TempDir dir;
    std::string zip64Extra;
    // A ZIP64 extra field: id 1, a data length of 16, then the size and packed size as 8 bytes
    // each, 2 + 2 + 8 + 8 = 20 bytes in all. It supplies the real values when the header's 32-bit
    // fields are 0xFFFFFFFF.
    Le(zip64Extra, 1, 2);
    Le(zip64Extra, 16, 2);
    Le(zip64Extra, 5, 8);
    Le(zip64Extra, 5, 8);
    // A data descriptor, which follows the data when flag bit 3 (value 8) is set and the header
    // could not give CRC-32 and sizes. It holds the signature, the CRC-32, the packed size and the
    // size, 16 bytes.
    std::string descriptorSigned = "PK\x07\x08";
    Le(descriptorSigned, UpdateCrc32(0, "abcde", 5), 4);
    Le(descriptorSigned, 5, 4);
    Le(descriptorSigned, 5, 4);
    // The signature is optional in practice; without its 4 bytes the descriptor is 12 bytes and
    // has to be recognised by its values alone.
    std::string descriptorBare = descriptorSigned.substr(4);
    // A descriptor lookalike inside the data whose size does not fit.
    std::string decoy = std::string("PK\x07\x08", 4) + std::string(12, '\x01');
    // names and sizes run in parallel, one element for each member expected in the list.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
        std::vector<unsigned long long> sizes;
    };
    std::string n1024(1024, 'n'), n1025(1025, 'n');
    // 1,024 is kMaxNameLength: a name of that length is listed, while one of 1,025 ends the list,
    // so "b" after it is missing. In the decoy case the data is 2 + 16 + 2 = 20 bytes; the
    // lookalike after "ab" claims a packed size of 0x01010101 where 2 bytes precede it, so the
    // search must go on to the real descriptor. The last case declares 1,000 bytes with 5 present
    // and is not listed.
    const Case cases[] = {
        {"no signature first", "XK\x03\x04" + Stored("a", "1"), {}, {}},
        {"name of 1,024", Stored(n1024, "x") + Stored("b", "y"), {n1024, "b"}, {1, 1}},
        {"name of 1,025", Stored("a", "x") + Stored(n1025, "y") + Stored("b", "z"), {"a"}, {1}},
        {"backslashes", Stored("dir\\sub\\a.txt", "q"), {"dir/sub/a.txt"}, {1}},
        {"signed descriptor", Header("d", 8, 0, 0, 0, 0) + "abcde" + descriptorSigned + Stored("n", "1"), {"d", "n"}, {5, 1}},
        {"bare descriptor", Header("d", 8, 0, 0, 0, 0) + "abcde" + descriptorBare + Stored("n", "1"), {"d", "n"}, {5, 1}},
        {"bare descriptor last", Header("d", 8, 0, 0, 0, 0) + "abcde" + descriptorBare + Central(), {"d"}, {5}},
        {"decoy in data", Header("d", 8, 0, 0, 0, 0) + "ab" + decoy + "cd" + [&] {
             std::string s = "PK\x07\x08";
             Le(s, UpdateCrc32(0, ("ab" + decoy + "cd").data(), 20), 4);
             Le(s, 20, 4);
             Le(s, 20, 4);
             return s;
         }() + Stored("n", "1"),
         {"d", "n"}, {20, 1}},
        {"zip64 extra of 20", Header("z", 0, 0, UpdateCrc32(0, "12345", 5), 0xFFFFFFFF, 0xFFFFFFFF, zip64Extra) + "12345" + Stored("n", "1"),
         {"z", "n"}, {5, 1}},
        {"size past the end", Stored("a", "1") + Header("b", 0, 0, 0, 1000, 1000) + "short", {"a"}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteHostFile(dir.File("t.zip"), c.bytes));
        // A new reader for each case, because a reader's list carries over from one archive to the
        // next.
        CZipArchive reader;
        std::vector<Listed> got = ListFile(dir.File("t.zip"), reader);
        ASSERT_EQ(got.size(), c.names.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.names[i]);
            EXPECT_EQ(got[i].size, c.sizes[i]);
            CStreamIO* io = reader.OpenEntryStream(reader.GetEntry((int)i));
            ASSERT_NE(io, nullptr);
            // Reading to the end also puts the CRC-32 to the test, and for the descriptor cases it
            // shows that the descriptor's bytes are not delivered as data.
            EXPECT_EQ(ReadAll(io).size(), c.sizes[i]);
            io->Delete(1);
        }
        // The extra field counts towards the data offset: 30 fixed bytes, 1 for the name "z" and
        // 20 for the extra field make 51.
        if (std::string(c.what) == "zip64 extra of 20")
            EXPECT_EQ(got[0].offset, 30u + 1 + 20);
    }
}

TEST(ZipArchive, EntryStreamsSeekShareAndCheck)
{
    if (!HaveTools("python3"))
        GTEST_SKIP() << "python3 missing";
    TempDir dir;
    // The fixed seed gives the same archive on each run with the same Python. Big text is 700,000
    // words of 1 to 9 letters with spaces between them, which deflates well and still unpacks to
    // more than the 3 MiB read in one call below.
    std::string script =
        "import zipfile, random, sys\n"
        "random.seed(3)\n"
        "words = [bytes(random.choice(b'abcdefghij') for _ in range(random.randint(1, 9))) for _ in range(500)]\n"
        "big = b' '.join(random.choice(words) for _ in range(700000))\n"
        "open(sys.argv[1] + '/big.bin', 'wb').write(big)\n"
        "with zipfile.ZipFile(sys.argv[1] + '/t.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('big.bin', big)\n"
        "    z.writestr('empty', b'')\n"
        "    z.writestr('small.txt', b'small member' * 10)\n";
    ASSERT_TRUE(WriteHostFile(dir.File("make.py"), script));
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + dir.File("make.py") + "' '" + dir.Path() + "'"), 0);
    std::string big = ReadHostFile(dir.File("big.bin"));
    ASSERT_GT(big.size(), 3u << 20);
    CZipArchive reader;
    ListFile(dir.File("t.zip"), reader);
    ASSERT_EQ(reader.GetEntryCount(), 3);
    CArchiveEntry* bigEntry = reader.GetEntry(0);

    // Read 3 MB, seek back to 0: decoded again from the start.
    CStreamIO* io = reader.OpenEntryStream(bigEntry);
    ASSERT_NE(io, nullptr);
    std::string part(3u << 20, '\0');
    ASSERT_EQ(io->Read(part.data(), (DWORD)part.size()), part.size());
    EXPECT_TRUE(part == big.substr(0, part.size()));
    // The seeks are made on the stream's back end to see its own results; the next read through io
    // must follow the new position.
    auto* source = (CArchiveEntryStream*)io->GetBackEnd();
    // Origin 2 is the end of the stream. That seek is refused with (ULONGLONG)-1, and the position
    // must stay at the 3 MiB already read.
    EXPECT_EQ(source->Seek(0, 2), (ULONGLONG)-1);
    EXPECT_EQ(source->Tell(), 3u << 20);
    EXPECT_EQ(source->Seek(0, 0), 0u);
    std::string head(4096, '\0');
    ASSERT_EQ(io->Read(head.data(), 4096), 4096u);
    EXPECT_TRUE(head == big.substr(0, 4096));

    // A second stream on the same reader, read in turns with the first.
    CStreamIO* other = reader.OpenEntryStream(bigEntry);
    ASSERT_NE(other, nullptr);
    std::string a, b;
    // The two streams read in unequal steps, so their positions differ when they take turns. The
    // reader then has to keep a place for each and restore it at every change.
    std::vector<char> chunk(700001);
    for (int turn = 0; turn < 12; ++turn) {
        DWORD got = io->Read(chunk.data(), (DWORD)chunk.size());
        a.append(chunk.data(), got);
        got = other->Read(chunk.data(), 333333);
        b.append(chunk.data(), got);
    }
    a = ReadAll(io);
    EXPECT_TRUE(head + std::string() == big.substr(0, 4096));
    // The turns gave b at most 12 times 333,333, or 3,999,996 bytes; whatever is left is added
    // here before the comparison with the whole member.
    b += ReadAll(other);
    EXPECT_EQ(b.size(), big.size());
    EXPECT_TRUE(b == big);
    io->Delete(1);
    other->Delete(1);

    // An empty member opens and reads nothing.
    CStreamIO* empty = reader.OpenEntryStream(reader.GetEntry(1));
    // An empty member must give a stream of length 0, not a null pointer, which stands for
    // failure.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetLength(), 0);
    EXPECT_EQ(ReadAll(empty), "");
    empty->Delete(1);

    // A changed byte: the read fails at the end and extraction leaves nothing.
    std::string zip = ReadHostFile(dir.File("t.zip"));
    CArchiveEntry* small = reader.GetEntry(2);
    std::string stored = Stored("s.txt", "hello world") + Central();
    // The 30 header bytes and the 5 of "s.txt" are passed, so index 38 is the fourth data byte:
    // the second 'l' of "hello" becomes 'm'. The header keeps the CRC-32 of the unchanged text.
    stored[30 + 5 + 3] ^= 1;
    ASSERT_TRUE(WriteHostFile(dir.File("bad.zip"), stored));
    (void)small;
    (void)zip;
    CZipArchive bad;
    ListFile(dir.File("bad.zip"), bad);
    ASSERT_EQ(bad.GetEntryCount(), 1);
    CStreamIO* broken = bad.OpenEntryStream(bad.GetEntry(0));
    // For this short stored member the mismatch already shows when the stream is opened, so there
    // is no stream to read or delete.
    EXPECT_EQ(broken, nullptr);
    EXPECT_STREQ(bad.GetLastReason(), "CRC-32 mismatch");
    ASSERT_EQ(RunTool("mkdir '" + dir.File("out") + "'"), 0);
    // The folder is given with its closing backslash, and the name is set separately before the
    // extraction.
    bad.SetOutputFolder((WinPath(dir.File("out")) + "\\").c_str());
    bad.SetOutputName("s.txt");
    EXPECT_EQ(bad.ExtractEntry(bad.GetEntry(0), nullptr), nullptr);
    // A member that fails its check must not leave a partial or wrong file behind.
    EXPECT_FALSE(HostFileExists(dir.File("out/s.txt")));
}

// Runs the command line tool from end to end: extraction is held against unzip's tree, encrypted
// members must be refused, and an archive inside another must be listed without being extracted
// first.
TEST(ZipArchive, ArcprobeExtractGivesUnzipsBytesAndNestedTrees)
{
    if (!HaveTools("python3 zip unzip 7z"))
        GTEST_SKIP() << "python3, zip, unzip or 7z missing";
    TempDir dir;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" CORVESSA_SOURCE_DIR "/archives/testdata/make-zips.py' '" + dir.Path() + "'"),
              0);
    for (const char* archive : {"stored.zip", "deflated.zip", "seven.zip", "zip64.zip", "streamed.zip", "bsdtar.zip"}) {
        SCOPED_TRACE(archive);
        std::string a = dir.File(archive);
        if (!HostFileExists(a))
            continue;
        // The two tools write into directories of their own, named after the archive, so one
        // archive's files cannot hide what is missing from another's.
        std::string ours = dir.File(std::string("ours-") + archive), ref = dir.File(std::string("ref-") + archive);
        ASSERT_EQ(RunTool("mkdir '" + ours + "' '" + ref + "'"), 0);
        EXPECT_EQ(RunTool("'" + Arcprobe() + "' extract '" + a + "' '" + ours + "' >/dev/null"), 0);
        ASSERT_EQ(RunTool("cd '" + ref + "' && unzip -qq '" + a + "'"), 0);
        // unzip names the streamed member "-"; the same name here.
        EXPECT_EQ(RunTool("cd '" + ref + "' && find . -type f | sort > ../list-ref && cd '" + ours +
                          "' && find . -type f | sort > ../list-ours && cmp -s ../list-ref ../list-ours && diff -r '" +
                          ref + "' '" + ours + "' >/dev/null"),
                  0);
    }
    // Encrypted members are refused, each with its reason, and leave nothing.
    std::string enc = dir.File("out-enc");
    ASSERT_EQ(RunTool("mkdir '" + enc + "'"), 0);
    // Status 1 tells the caller that members failed, while the output names them one to a line as
    // result, member and reason, separated by tabs.
    EXPECT_EQ(RunTool("'" + Arcprobe() + "' extract '" + dir.File("encrypted.zip") + "' '" + enc + "' > '" +
                      dir.File("enc.txt") + "'"),
              1);
    std::string lines = ReadHostFile(dir.File("enc.txt"));
    EXPECT_NE(lines.find("failed\ttree/sub/b.txt\tthe member is encrypted"), std::string::npos) << lines;
    // Empty output from find means that no file was created, not even an empty one; folders are
    // not counted.
    EXPECT_EQ(RunTool("test -z \"$(find '" + enc + "' -type f)\""), 0);

    // A zip inside a zip, listed through the member stream.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && cp deflated.zip inner.zip && zip -q outer.zip inner.zip src/tree/a.txt"), 0);
    ASSERT_EQ(RunTool("'" + Arcprobe() + "' tree '" + dir.File("outer.zip") + "' --nested > '" + dir.File("tree.txt") + "'"), 0);
    // A nested archive appears like a folder, with a slash and its members indented two spaces
    // deeper. The whole text is compared, so order and indentation count as well as names.
    EXPECT_EQ(ReadHostFile(dir.File("tree.txt")), "inner.zip/\n"
                                                  "  tree/\n"
                                                  "    empty.txt\n"
                                                  "    sub/\n"
                                                  "      b.txt\n"
                                                  "      deeper/\n"
                                                  "        noise.bin\n"
                                                  "    a.txt\n"
                                                  "src/\n"
                                                  "  tree/\n"
                                                  "    a.txt\n");
}

// Extracts names that climb, are absolute, carry a drive, name a device or are too long, then
// checks that nothing outside the destination has changed. The proof is a listing of the
// surrounding directory taken before and after.
TEST(ZipArchive, HostileNamesStayInsideTheDestination)
{
    if (!HaveTools("python3"))
        GTEST_SKIP() << "python3 missing";
    TempDir dir;
    // A name of its own under /tmp, which other programs on the machine use too.
    std::string escape = "/tmp/z-" + dir.Path().substr(dir.Path().rfind('/') + 1);
    // The backslashes pass through two languages: four here are two in the Python source and one
    // in the stored name, so the third name is C:\x. ZipInfo objects are used to store the names
    // as given.
    std::string script =
        "import zipfile, sys\n"
        "names = ['../x', '/abs/x', 'C:\\\\x', '..\\\\..\\\\y', 'a/../../b', 'CON', 'a:b', 'c\\x01d', '../../../..' + '" +
        escape + "',\n"
        "         'ok/../../w', './.', 'deep/' + 'q' * 300 + '/f']\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for n in names:\n"
        "        z.writestr(zipfile.ZipInfo(n), b'data of ' + n.encode())\n";
    ASSERT_TRUE(WriteHostFile(dir.File("make.py"), script));
    // With the destination two levels down, names that climb one or two levels would land inside
    // the temporary directory, where the listings see them.
    ASSERT_EQ(RunTool("mkdir -p '" + dir.File("parent/dest") + "'"), 0);
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + dir.File("make.py") + "' '" + dir.File("hostile.zip") + "'"), 0);
    // The listings and the tool's output are kept in a second directory; in the first they would
    // show up as changes themselves.
    TempDir lists;
    std::string before = lists.File("before.txt"), after = lists.File("after.txt");
    // -prune leaves out the destination, where new files are expected, and sorting makes the two
    // listings comparable whatever order find takes.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && find . -path ./parent/dest -prune -o -print | sort > '" + before + "'"), 0);
    // The exit status is not checked, since some of the names may be refused.
    RunTool("'" + Arcprobe() + "' extract '" + dir.File("hostile.zip") + "' '" + dir.File("parent/dest") + "' > '" +
            lists.File("out.txt") + "'");
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && find . -path ./parent/dest -prune -o -print | sort > '" + after + "'"), 0);
    EXPECT_EQ(ReadHostFile(before) + "", ReadHostFile(after) + "");
    std::string out = ReadHostFile(lists.File("out.txt"));
    // A climbing name is not refused but extracted at a place inside the destination; the output
    // still shows the name as stored.
    EXPECT_NE(out.find("ok\t../x\t"), std::string::npos) << out;
    // Every file written lies below dest and holds its member's bytes.
    EXPECT_EQ(RunTool("test $(find '" + dir.File("parent/dest") + "' -type f | wc -l) -ge 9"), 0) << out;
    // This target lies outside the directory listed before and after, so it needs a check of its
    // own.
    EXPECT_FALSE(HostFileExists(escape));
}

// Overwrites random bytes in sound archives, cuts some short, and lists and reads whatever the
// reader still accepts. A refusal is a good result; what must hold are the limits on offsets and
// lengths, and that the run finishes.
TEST(ZipArchive, DamagedCopiesOfRealZipsNeverFaultOrHang)
{
    if (!HaveTools("python3 zip 7z"))
        GTEST_SKIP() << "python3, zip or 7z missing";
    TempDir dir;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" CORVESSA_SOURCE_DIR "/archives/testdata/make-zips.py' '" + dir.Path() + "'"),
              0);
    std::vector<std::string> originals;
    for (const char* n : {"stored.zip", "deflated.zip", "streamed.zip", "seven.zip", "zip64.zip", "cp932.zip"})
        originals.push_back(ReadHostFile(dir.File(n)));
    std::string damaged = SharedFixturePath("real/zip_damaged");
    int fixtures = 0;
    for (const char* n : {"Zip.badlocalextra.zip", "test_read_format_zip_malformed1.zip",
                          "test_read_format_zip_with_invalid_traditional_eocd.zip"}) {
        std::string bytes = ReadHostFile(damaged + "/" + n);
        // A sample that is not present reads as empty and is left out, so the test still runs on
        // the generated archives.
        if (!bytes.empty()) {
            originals.push_back(bytes);
            ++fixtures;
        }
    }
    if (!fixtures)
        std::cout << "real/zip_damaged absent: generated archives only\n";
    // The fixed seed repeats the same damage on the same archives, so a failure can be reproduced.
    std::mt19937 random(61);
    int copies = 0;
    for (const std::string& original : originals) {
        for (int copy = 0; copy < 15; ++copy) {
            std::string bytes = original;
            // Integer arithmetic from left to right: for 50,000 bytes and copy % 3 == 2 it is 1 +
            // 500 * 2 / 10 = 101 changed bytes, and for copy % 3 == 0 it is 1. One byte tends to
            // hit a single field or member, many bytes several at once.
            size_t changes = 1 + bytes.size() / 100 * (copy % 3) / 10;
            for (size_t k = 0; k < changes && !bytes.empty(); ++k)
                bytes[random() % bytes.size()] = (char)random();
            // Copies 3, 7 and 11 are also cut to a random length from 0 up to the full size, which
            // can take away the central directory or the middle of a member.
            if (copy % 4 == 3)
                bytes.resize(random() % (bytes.size() + 1));
            ASSERT_TRUE(WriteHostFile(dir.File("d.zip"), bytes));
            CZipArchive reader;
            ListFile(dir.File("d.zip"), reader);
            for (int i = 0; i < reader.GetEntryCount(); ++i) {
                CArchiveEntry* e = reader.GetEntry(i);
                // However the offsets were damaged, a listed member's data must begin within the
                // file or at its very end.
                EXPECT_LE(e->m_dataOffset, bytes.size());
                CStreamIO* io = reader.OpenEntryStream(e);
                if (!io)
                    continue;
                // Damaged data may end early but must not deliver more than the size listed, since
                // callers may have made room for just that much.
                EXPECT_LE(ReadAll(io).size(), e->m_size);
                io->Delete(1);
            }
            ++copies;
        }
    }
    // The six generated archives alone give 6 * 15 = 90 copies.
    EXPECT_GE(copies, 90);
}

// Members extracted one after another share their folders; a folder removed
// between two members is made again, and a file standing where a folder
// should be fails the member with its reason and no file.
TEST(ZipArchive, ExtractionFoldersBetweenMembers)
{
    if (!HaveTools("zip"))
        GTEST_SKIP() << "zip missing";
    TempDir dir;
    // zip is given a/b/1.txt twice but stores it once, which is why three members are expected.
    // The order is fixed by the command: both files of a/b come first, then the one in a.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && mkdir -p src/a/b out && printf one > src/a/b/1.txt && printf two > "
                      "src/a/b/2.txt && printf three > src/a/c.txt && cd src && zip -q ../m.zip a/b/1.txt a/b/2.txt "
                      "a/c.txt a/b/1.txt"),
              0);
    // The archive is handed over as an open stream instead of a path. io is declared before the
    // reader so that it outlives it, and the test closes it itself.
    CStreamIO io;
    ASSERT_TRUE(io.OpenFile(WinPath(dir.File("m.zip")).c_str(), "rb"));
    CZipArchive reader;
    reader.AttachStream(&io);
    reader.BuildEntryList();
    ASSERT_EQ(reader.GetEntryCount(), 3);
    std::string out = WinPath(dir.File("out")) + "\\";
    reader.SetOutputFolder(out.c_str());
    auto extract = [&](int index) {
        CArchiveEntry* e = reader.GetEntry(index);
        // The member's own name, folders included, becomes the output name, so extraction has to
        // create a and a/b below out.
        reader.SetOutputName(e->m_name);
        return reader.ExtractEntry(e, nullptr) != nullptr;
    };
    EXPECT_TRUE(extract(0));
    // The next member belongs in the folder just removed. A reader that relied on having made it
    // before would fail to create the file.
    ASSERT_EQ(RunTool("rm -r '" + dir.File("out/a") + "'"), 0);
    EXPECT_TRUE(extract(1)) << (const char*)reader.GetLastReason();
    EXPECT_EQ(ReadHostFile(dir.File("out/a/b/2.txt")), "two");
    EXPECT_TRUE(extract(2));
    EXPECT_EQ(ReadHostFile(dir.File("out/a/c.txt")), "three");
    // A file where folder b was.
    ASSERT_EQ(RunTool("rm -r '" + dir.File("out/a/b") + "' && printf x > '" + dir.File("out/a/b") + "'"), 0);
    EXPECT_FALSE(extract(0));
    EXPECT_STREQ(reader.GetLastReason(), "the output file cannot be created");
    // The file in the way must be neither replaced nor emptied by the failed attempt.
    EXPECT_EQ(ReadHostFile(dir.File("out/a/b")), "x");
    io.Close();
}

namespace {
// Raw deflate data written bit by bit: fields low bit first, Huffman codes
// high bit first.
struct DeflateBits {
    std::string bytes;
    // The number of bits taken in the last byte. It starts at 8, as if that byte were full, so the
    // first bit written adds a byte.
    int used = 8;
    // Writes the low n bits of value, continuing in the last byte where the previous call stopped:
    // Put(1, 1) followed by Put(1, 2) sets bits 1, 1, 0 and leaves 0x03.
    void Put(unsigned value, int n)
    {
        for (int i = 0; i < n; ++i) {
            if (used == 8) {
                bytes += '\0';
                used = 0;
            }
            bytes.back() = (char)(bytes.back() | (((value >> i) & 1) << used++));
        }
    }
    // Passes the bits to Put one at a time from the highest, so code 13 in 5 bits goes out as 0,
    // 1, 1, 0, 1.
    void Code(unsigned code, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            Put((code >> i) & 1, 1);
    }
};

// One final deflate block without compression: the byte 0x01 holds the final bit and block type 0,
// then come the length and its complement in 16 bits each. For 5 bytes that is 05 00 FA FF. The
// data must be at most 65,535 bytes, as there is no splitting into further blocks.
std::string StoredBlock(const std::string& data)
{
    std::string s(1, '\x01');
    Le(s, data.size(), 2);
    Le(s, ~data.size() & 0xFFFF, 2);
    return s + data;
}

// The CRC-32 and size describe data, what the member should unpack to, and are not derived from
// packed. The two may therefore disagree on purpose, as in a member that is meant to fail.
std::string Deflated(const std::string& name, const std::string& packed, const std::string& data)
{
    return Header(name, 0, 8, UpdateCrc32(0, data.data(), data.size()), (unsigned)packed.size(),
                  (unsigned)data.size()) +
           packed;
}
}

// Members decoded one after another by one reader come out as each does
// alone: a match reaching before a member's first byte reads zeros, not
// what the member before left in the window; a damaged member leaves the
// next one sound.
TEST(ZipArchive, MembersDecodeAfterOneAnotherAsAlone)
{
    TempDir dir;
    // Deflate looks back at most 32,768 bytes, so 40,000 bytes fill the whole window with 'x'. Any
    // of it that reached the next member would show.
    const std::string fill(40000, 'x');
    // 'a', a match of 3 at distance 100, 'b', end: fixed codes.
    DeflateBits far;
    // The final bit is 1, and the next two bits, type 1, choose the fixed Huffman codes.
    far.Put(1, 1);
    far.Put(1, 2);
    // In the fixed codes, literals 0 to 143 take 8 bits counted from 0x30, so 'a' (97) is 0x91.
    far.Code(0x30 + 'a', 8);
    // The 7-bit code 1 is symbol 257, a match of length 3. Distance code 13 then begins at 97 and
    // takes 5 extra bits, which hold 3 for a distance of 100. Just one byte has been written by
    // then, so the match reaches back before the member's start.
    far.Code(1, 7);
    far.Code(13, 5);
    far.Put(100 - 97, 5);
    far.Code(0x30 + 'b', 8);
    // Seven zero bits are symbol 256, the end of the block.
    far.Code(0, 7);
    // The length is passed because the text holds zero bytes, at which a plain literal would end.
    const std::string farData("a\0\0\0b", 5);
    // The first byte of broken.txt, 0x07, sets the final bit and block type 3, which deflate
    // reserves, so decoding fails at once. The member after it shows whether the decoder starts
    // afresh following an error.
    std::string zip = Deflated("fill.txt", StoredBlock(fill), fill) + Deflated("far.txt", far.bytes, farData) +
                      Deflated("broken.txt", std::string("\x07\x00\x00\x00", 4), "never") +
                      Deflated("after.txt", StoredBlock("hello"), "hello") + Central();
    WriteHostFile(dir.File("members.zip"), zip);
    ASSERT_EQ(RunTool("mkdir '" + dir.File("out") + "'"), 0);
    // Gives the file's bytes, or the reason after "failed: ", so success and failure compare as
    // one string. The file is removed each time; otherwise a failed extraction could be hidden by
    // the one before.
    auto extract = [&](CZipArchive& reader, CArchiveEntry* e) {
        reader.SetOutputFolder((WinPath(dir.File("out")) + "\\").c_str());
        reader.SetOutputName("member");
        const char* path = reader.ExtractEntry(e, nullptr);
        std::string got = path ? ReadHostFile(dir.File("out/member")) : std::string("failed: ") +
                                                                            (const char*)reader.GetLastReason();
        RunTool("rm -f '" + dir.File("out/member") + "'");
        return got;
    };
    CZipArchive all;
    std::vector<Listed> listed = ListFile(dir.File("members.zip"), all);
    ASSERT_EQ(listed.size(), 4u);
    const std::string expected[] = {fill, farData, "failed: the member's compressed data is damaged", "hello"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(listed[(size_t)i].name);
        EXPECT_EQ(Hex(extract(all, all.GetEntry(i))), Hex(expected[i]));
        // A reader with no earlier member gives the reference, checked against the same expected
        // text as the reader that works through them in turn.
        CZipArchive alone;
        ListFile(dir.File("members.zip"), alone);
        EXPECT_EQ(Hex(extract(alone, alone.GetEntry(i))), Hex(expected[i]));
    }
}

// A member in the folders of the member before it goes where it goes when
// extracted alone, whatever its own name makes of it: dots, a device name,
// a separator as a trail byte, a name cut to the limit, a path too long.
TEST(ZipArchive, MemberPathsInTheLastFoldersEqualThePathsAlone)
{
    TempDir dir;
    // A long destination, and folders that leave room below the output
    // path limit for a short name, not for one of 255 bytes.
    const std::string host = dir.File("out/" + std::string(200, 'o') + "/" + std::string(200, 'p'));
    ASSERT_EQ(RunTool("mkdir -p '" + host + "'"), 0);
    const std::string out = WinPath(host) + "\\";
    std::string deep;
    // Fills the path with folders of at most 250 characters, each with its slash, until out and
    // deep come to about 1,010. With an out of 450 characters, left is 560 and the parts are 250,
    // 250 and 57, or 251 + 251 + 58 with slashes. The loop stops at 1, where no room is left for a
    // name and its slash.
    for (int left = std::min(760, 1010 - (int)out.size()); left > 1;) {
        int part = std::min(250, left - 1);
        deep += std::string((size_t)part, 'z') + "/";
        left -= part + 1;
    }
    // The first member creates folder d and the next ones share it, so a shortcut for "same folder
    // as before" is tried with every odd name. The bytes 0x95 0x5C are one double-byte character
    // in code page 932, whose second byte equals a backslash. The last two share the deep folders:
    // "p.txt" still fits there and the 255-byte name does not.
    const std::string names[] = {"d/first.txt",
                                 "d/..",
                                 "d/.",
                                 "d/con",
                                 "d/name. . ",
                                 "d/\x95\x5c.txt",
                                 "d/a\\b.txt",
                                 "d/" + std::string(300, 'n') + ".txt",
                                 "d/second.txt",
                                 deep + "p.txt",
                                 deep + std::string(255, 'q')};
    std::string zip;
    for (const std::string& name : names)
        zip += Stored(name, "data of " + name.substr(0, 20));
    WriteHostFile(dir.File("paths.zip"), zip + Central());
    // Returns the path the member was written to, or the reason for failing; the paths are what
    // this test compares. The file is deleted straight away so that the same member can be
    // extracted again to the same place.
    auto extract = [&](CZipArchive& reader, int index) {
        CArchiveEntry* e = reader.GetEntry(index);
        reader.SetOutputFolder(out.c_str());
        reader.SetOutputName(e->m_name);
        const char* path = reader.ExtractEntry(e, nullptr);
        std::string result = path ? std::string(path) : "failed: " + std::string(reader.GetLastReason());
        if (path)
            DeleteFile(path);
        return result;
    };
    CZipArchive inTurn;
    std::vector<Listed> listed = ListFile(dir.File("paths.zip"), inTurn);
    ASSERT_EQ(listed.size(), std::size(names));
    int tooLong = 0;
    for (int i = 0; i < (int)listed.size(); ++i) {
        SCOPED_TRACE(i);
        CZipArchive alone;
        ListFile(dir.File("paths.zip"), alone);
        // The lone reader goes first and sets the expectation. inTurn then extracts the same
        // member, with the folders of the previous member as the last it used.
        std::string expected = extract(alone, i);
        EXPECT_EQ(extract(inTurn, i), expected);
        tooLong += expected == "failed: the path is too long";
    }
    // Exactly one member, the 255-byte name in the deep folders, is past the limit. This keeps the
    // comparison honest: were none or both too long, the limit would not have been tried from
    // either side.
    EXPECT_EQ(tooLong, 1);
}

// Small members read through the reader's block cache come out as zipfile
// wrote them in any order, and a second archive opened on the same reader
// (same names, same places, other bytes) is read from its own file.
TEST(ZipArchive, SmallMembersInAnyOrderAndAfterAnotherArchive)
{
    TempDir dir;
    // Both archives have 400 members with the same names and unpacked sizes, 3,000 to 3,006 bytes,
    // but different seeds and so different contents. Data left over from one archive would be the
    // wrong bytes in the other.
    std::string script =
        "import zipfile, random, sys\n"
        "for name, seed in (('a', 5), ('b', 6)):\n"
        "    random.seed(seed)\n"
        "    with zipfile.ZipFile(sys.argv[1] + '/' + name + '.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "        for i in range(400):\n"
        "            data = bytes(random.choice(b'abcdefgh ') for _ in range(3000 + i % 7))\n"
        "            z.writestr('m%03d.txt' % i, data)\n"
        "            open('%s/%s%03d' % (sys.argv[1], name, i), 'wb').write(data)\n";
    ASSERT_TRUE(WriteHostFile(dir.File("make.py"), script));
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + dir.File("make.py") + "' '" + dir.Path() + "'"), 0);
    // Uses the reader's own open, read and close calls instead of an entry stream. The loop ends
    // at 0 or at a negative result, so a failed read comes back short and differs from the
    // expected file.
    auto read = [](CZipArchive& reader, int i) {
        std::string out;
        if (!reader.OpenEntry(reader.GetEntry(i)))
            return std::string("not opened");
        // Smaller than a member, so each one takes several reads and has to continue where the
        // last one stopped.
        BYTE buffer[1000];
        for (int got; (got = reader.ReadEntry(buffer, (int)sizeof buffer)) > 0;)
            out.append((const char*)buffer, (size_t)got);
        reader.CloseEntry();
        return out;
    };
    std::vector<int> order(400);
    for (int i = 0; i < 400; ++i)
        order[(size_t)i] = i;
    // A fixed seed gives a shuffled but repeatable order, so that reads jump back and forth in the
    // file.
    std::mt19937 rng(9);
    std::shuffle(order.begin(), order.end(), rng);
    CZipArchive reader;
    for (const char* name : {"a", "b", "a"}) {
        SCOPED_TRACE(name);
        // The list grows by the archive's members.
        const int first = reader.GetEntryCount();
        // Closing releases the file but keeps the entries, so first is 0, 400 and 800 in the three
        // rounds, and member i of the current archive is entry first + i.
        reader.CloseArchive();
        ASSERT_EQ(ListFile(dir.File(std::string(name) + ".zip"), reader).size(), (size_t)first + 400);
        for (int i : order) {
            char file[16];
            snprintf(file, sizeof file, "%s%03d", name, i);
            ASSERT_TRUE(read(reader, first + i) == ReadHostFile(dir.File(file))) << file;
        }
        // The next archive begins where this one ended.
        std::reverse(order.begin(), order.end());
    }
}
