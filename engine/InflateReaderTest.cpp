// The inflate reader over real deflate data: every .gz under /usr/share/doc
// and /usr/share/man (its RFC 1952 header parsed here) against zlib and, for
// a sample, gzip -dc, through a memory block, a CStreamIO file, a recovered
// file at an offset and an entry reader on a FAT image; zip members written
// by Python's zipfile; the members of the damaged ZIPs of the shared
// fixtures through fsprobe inflate; the reader's own results; and a
// fixed-seed run over damaged copies of real .gz files.
#include "engine/InflateReader.h"

#include "engine/EntryReader.h"
#include "engine/RecoveredFile.h"
#include "engine/StreamIO.h"
#include "engine/StreamTestSupport.h"
#include "testsupport/Fixtures.h"

#include <zlib.h>

#include <algorithm>
#include <random>

using namespace streamtest;

namespace {

// Reads four bytes, low byte first: 78 56 34 12 gives 0x12345678. The BYTE casts keep values above
// 0x7F from being sign-extended. The caller must make sure that at + 4 does not pass the end of s.
ULONG Le32(const std::string& s, size_t at)
{
    return (ULONG)(BYTE)s[at] | (ULONG)(BYTE)s[at + 1] << 8 | (ULONG)(BYTE)s[at + 2] << 16 | (ULONG)(BYTE)s[at + 3] << 24;
}

// Length of the gzip member header (RFC 1952), 0 when it is none.
size_t GzipHeaderLength(const std::string& d)
{
    // 18 bytes are the smallest frame: the 10-byte fixed header and the 8-byte trailer. The third
    // byte must be 8, the deflate method.
    if (d.size() < 18 || (BYTE)d[0] != 0x1F || (BYTE)d[1] != 0x8B || d[2] != 8)
        return 0;
    BYTE flags = (BYTE)d[3];
    size_t p = 10;
    if (flags & 4) {
        if (p + 2 > d.size())
            return 0;
        // The optional extra field is a two-byte little-endian length and that many bytes. With a
        // length of 6, p moves from 10 to 18.
        p += 2 + ((BYTE)d[p] | (size_t)(BYTE)d[p + 1] << 8);
    }
    // File name (8) and comment (16) are zero-terminated and stand in this order, so the name must
    // be skipped first. If p already lies past the end, find returns npos and the header is
    // rejected.
    for (BYTE bit : {(BYTE)8, (BYTE)16})
        if (flags & bit) {
            size_t end = d.find('\0', p);
            if (end == std::string::npos)
                return 0;
            p = end + 1;
        }
    if (flags & 2)
        p += 2;
    // The optional two-byte header checksum has been skipped unchecked. A position at or past the
    // end means no deflate data follows, so a nonzero result lets callers take a non-empty substr.
    return p < d.size() ? p : 0;
}

// zlib's raw inflate of the first member: the reference output.
bool ZlibInflate(const std::string& in, std::string& out)
{
    z_stream z{};
    // Negative window bits select raw deflate with a 32 KiB window, so the input must start right
    // after the gzip header.
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    z.next_in = (Bytef*)in.data();
    z.avail_in = (uInt)in.size();
    char piece[65536];
    int r;
    // All input is given at once, and each turn appends what fitted into piece. A truncated stream
    // ends the loop with Z_BUF_ERROR rather than Z_OK, and the function returns false.
    do {
        z.next_out = (Bytef*)piece;
        z.avail_out = sizeof piece;
        r = inflate(&z, Z_NO_FLUSH);
        out.append(piece, sizeof piece - z.avail_out);
    } while (r == Z_OK);
    inflateEnd(&z);
    return r == Z_STREAM_END;
}

// Decodes through the reader in requests of `request` bytes (strict), then
// checks that the stream ended.
std::string Pull(InflateReader& r, LONG request, size_t expected)
{
    std::string out;
    std::vector<char> piece((size_t)request);
    // The guard bounds the calls should the reader never report an end. For 2500 expected bytes
    // and requests of 1000 it allows five; normally the third delivers the last 500 and returns
    // FALSE.
    for (size_t guard = 0; guard < expected / (size_t)request + 3; ++guard) {
        DWORD before = r.GetTotalOut();
        BOOL ok = r.Read(piece.data(), request);
        // The growth of the total is used rather than request, since a failing strict read may
        // still have delivered bytes.
        out.append(piece.data(), r.GetTotalOut() - before);
        if (!ok)
            break;
    }
    return out;
}

std::vector<std::string> AllGzFiles()
{
    std::vector<std::string> files;
    // The fixed C-locale sort gives each shard the same order, which the split by index depends
    // on.
    std::istringstream in(Output("find /usr/share/doc /usr/share/man -name '*.gz' -type f 2>/dev/null | LC_ALL=C sort"));
    std::string line;
    while (std::getline(in, line))
        files.push_back(line);
    return files;
}

// Shard n takes files n, n + 16, n + 32 and so on, so each file falls into exactly one shard. The
// range given at instantiation must match this step.
const int kShards = 16;

class GzCorpus : public ::testing::TestWithParam<int> {};

TEST_P(GzCorpus, EveryGzDecodesEqualToZlibWithTheTrailerAfterIt)
{
    std::vector<std::string> files = AllGzFiles();
    if (files.empty())
        GTEST_SKIP() << "no .gz files under /usr/share/doc and /usr/share/man";
    int checked = 0;
    for (size_t i = (size_t)GetParam(); i < files.size(); i += kShards) {
        std::string data = ReadHostFile(files[i]);
        size_t header = GzipHeaderLength(data);
        std::string expected;
        // Files without a gzip header, or which zlib itself cannot decode to the end, have no
        // reference output and are passed over.
        if (!header || !ZlibInflate(data.substr(header), expected))
            continue;
        std::string deflated = data.substr(header);
        // Requests of 1000 make the decoder stop and resume in the middle of blocks and matches.
        // One byte more than the output puts the whole stream and its end into a single call.
        for (LONG request : {(LONG)1000, (LONG)expected.size() + 1}) {
            InflateReader r;
            ASSERT_TRUE(r.OpenMemory(deflated.data(), deflated.size()));
            std::string got = Pull(r, request, expected.size());
            ASSERT_TRUE(got == expected) << files[i] << " request " << request;
            // The input stands on the trailer, whose CRC-32 and size match.
            ULONGLONG at = r.TellSource();
            // The CRC-32 and the size take four bytes each, so eight must remain before Le32 may
            // read them.
            ASSERT_LE(at + 8, deflated.size()) << files[i];
            EXPECT_EQ(Le32(deflated, (size_t)at), crc32(0, (const Bytef*)got.data(), (uInt)got.size())) << files[i];
            EXPECT_EQ(Le32(deflated, (size_t)at + 4), (ULONG)got.size()) << files[i];
        }
        ++checked;
    }
    // A shard in which every file was passed over must not count as a success.
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, GzCorpus, ::testing::Range(0, kShards));

TEST(InflateReader, SampleOfGzFilesThroughEverySourceEqualsGzip)
{
    if (!HaveTools("gzip mkfs.fat mcopy"))
        GTEST_SKIP() << "gzip, mkfs.fat or mtools missing";
    std::vector<std::string> files = AllGzFiles();
    if (files.empty())
        GTEST_SKIP() << "no .gz files";
    TempDir dir;
    ASSERT_EQ(RunTool("mkdir -p '" + dir.File("gz") + "'"), 0);
    // A spread of the corpus and its largest file.
    std::vector<std::string> sample;
    // With 100 files the step is 4, giving 25 samples. The lower bound of 1 keeps the loop moving
    // when there are fewer than 24 files.
    for (size_t i = 0; i < files.size(); i += std::max<size_t>(1, files.size() / 24))
        sample.push_back(files[i]);
    // Each line is size and path; the numeric sort puts the largest last, and cut keeps the rest
    // of the line so that paths with spaces survive.
    sample.push_back(Output("find /usr/share/doc /usr/share/man -name '*.gz' -type f -printf '%s %p\\n' | sort -n | "
                            "tail -1 | cut -d' ' -f2-"));
    sample.back().erase(sample.back().find_last_not_of('\n') + 1);
    std::vector<std::string> names;
    for (size_t i = 0; i < sample.size(); ++i) {
        // Numbered names keep equal base names from different folders apart, and let the index i
        // find the image record again.
        names.push_back("g" + std::to_string(i) + ".gz");
        ASSERT_EQ(RunTool("cp '" + sample[i] + "' '" + dir.File("gz/" + names.back()) + "'"), 0);
        // The bare deflate data too, for readers opened on the entry itself.
        std::string data = ReadHostFile(sample[i]);
        size_t header = GzipHeaderLength(data);
        if (header) {
            // OpenEntry takes no start offset, so the entry it reads has to begin with deflate
            // data.
            ASSERT_TRUE(WriteHostFile(dir.File("gz/g" + std::to_string(i) + ".raw"), data.substr(header)));
        }
    }
    ASSERT_TRUE(MakeFatImage(dir.File("gz.img"), 16, 512, 8, 60000, "'" + dir.File("gz") + "'/*"));
    DocumentOnImage on(dir, "gz.img");
    ASSERT_TRUE(on.Ok());
    std::map<std::string, CFileRecord> records;
    for (const WalkedFile& f : WalkFiles(on.doc))
        records[f.path] = f.record;
    for (size_t i = 0; i < sample.size(); ++i) {
        SCOPED_TRACE(sample[i]);
        std::string data = ReadHostFile(sample[i]);
        size_t header = GzipHeaderLength(data);
        if (!header)
            continue;
        // gzip -dc joins the output of all members while Pull stops after the first, so the
        // comparisons and the size - 8 positions below hold for single-member files.
        std::string expected = Output("gzip -dc '" + sample[i] + "'");
        ASSERT_TRUE(records.count(names[i]));
        const CFileRecord& record = records[names[i]];
        for (LONG request : {(LONG)1000, (LONG)expected.size() + 1}) {
            // A CStreamIO over the file, positioned after the header.
            {
                CStreamIO io;
                ASSERT_EQ(io.OpenFile(("X:\\gz\\" + names[i]).c_str(), "rb"), 1);
                // The stream is moved before the reader opens on it. TellSource counts from that
                // point, which is why the check below adds header.
                ASSERT_EQ(io.Seek((LONGLONG)header, 0), header);
                InflateReader r;
                ASSERT_TRUE(r.OpenStream(&io));
                EXPECT_TRUE(Pull(r, request, expected.size()) == expected) << "stream";
                EXPECT_EQ(header + r.TellSource(), data.size() - 8);
            }
            // A recovered file on the FAT image, read from the header's end.
            {
                CRecoveredFile file(&on.doc, &record);
                ASSERT_TRUE(file.Open());
                InflateReader r;
                // The count covers everything after the header, trailer included, and TellSource
                // again starts at 0 there.
                ASSERT_TRUE(r.OpenRecoveredFile(&file, data.size() - header, (LONGLONG)header));
                EXPECT_TRUE(Pull(r, request, expected.size()) == expected) << "recovered file";
                EXPECT_EQ(header + r.TellSource(), data.size() - 8);
            }
            // An entry reader on the image; the header read through the same
            // reader, uncompressed, first.
            {
                CEntryReader reader(on.doc.m_volume);
                ASSERT_TRUE(reader.Open(&record, 0, TRUE));
                // Declared after reader and so destroyed before it; OpenEntryReader does not make
                // r the owner of the reader.
                InflateReader r;
                ASSERT_TRUE(r.OpenEntryReader(&reader));
                std::string head(header, '\0');
                EXPECT_EQ(r.ReadUncompressed(head.data(), header), header);
                EXPECT_TRUE(head == data.substr(0, header));
                EXPECT_TRUE(Pull(r, request, expected.size()) == expected) << "entry reader";
                // The header went through r as well, so here TellSource already includes it and
                // nothing is added.
                EXPECT_EQ(r.TellSource(), data.size() - 8);
                char trailer[8];
                // Input the decoder fetched ahead but did not use must still be available: the
                // next raw read has to begin exactly at the trailer.
                EXPECT_EQ(r.ReadUncompressed(trailer, 8), 8u);
                EXPECT_EQ(std::string(trailer, 8), data.substr(data.size() - 8));
                reader.Close();
            }
            // The reader's own entry reader on the bare deflate data.
            {
                std::string raw = "g" + std::to_string(i) + ".raw";
                ASSERT_TRUE(records.count(raw));
                InflateReader r;
                // OpenEntry passes these members to the source it builds, so they must be set
                // before the call. The cluster list stays null with a count of 0.
                r.m_document = &on.doc;
                r.m_record = &records[raw];
                ASSERT_TRUE(r.OpenEntry());
                EXPECT_TRUE(Pull(r, request, expected.size()) == expected) << "own entry reader";
                EXPECT_EQ(r.TellSource(), data.size() - header - 8);
            }
        }
    }
}

TEST(InflateReader, ZipMembersEqualZipfileRead)
{
    if (!HaveTools("python3"))
        GTEST_SKIP() << "python3 missing";
    TempDir dir;
    // Members at every level, and random data that deflate stores.
    std::string script =
        "import zipfile, os, random, sys\n"
        "d = sys.argv[1]\n"
        "text = open('/usr/share/common-licenses/GPL-3', 'rb').read() * 3\n"
        "random.seed(5)\n"
        "noise = bytes(random.getrandbits(8) for _ in range(200000))\n"
        "with zipfile.ZipFile(d + '/t.zip', 'w') as z:\n"
        "    for level in range(1, 10):\n"
        "        z.writestr(zipfile.ZipInfo('text%d' % level), text[: 50000 * level], zipfile.ZIP_DEFLATED, level)\n"
        "    z.writestr(zipfile.ZipInfo('noise'), noise, zipfile.ZIP_DEFLATED, 9)\n"
        "with zipfile.ZipFile(d + '/t.zip') as z:\n"
        "    for n in z.namelist():\n"
        "        open(d + '/' + n + '.out', 'wb').write(z.read(n))\n";
    ASSERT_TRUE(WriteHostFile(dir.File("make.py"), script));
    ASSERT_EQ(RunTool("python3 '" + dir.File("make.py") + "' '" + dir.Path() + "'"), 0);
    std::string zip = ReadHostFile(dir.File("t.zip"));
    int members = 0;
    // Finds members by their local header signature. The fixed part of that header is 30 bytes,
    // and a match with less room left ends the loop.
    for (size_t at = zip.find("PK\x03\x04"); at != std::string::npos && at + 30 <= zip.size();
         at = zip.find("PK\x03\x04", at + 4)) {
        // Name and extra field lengths sit at offsets 26 and 28, the packed size at 18. For text1
        // without an extra field, the data starts at + 30 + 5 + 0.
        size_t nameLength = (BYTE)zip[at + 26] | (size_t)(BYTE)zip[at + 27] << 8;
        size_t extraLength = (BYTE)zip[at + 28] | (size_t)(BYTE)zip[at + 29] << 8;
        ULONG packed = Le32(zip, at + 18);
        std::string name = zip.substr(at + 30, nameLength);
        size_t data = at + 30 + nameLength + extraLength;
        std::string expected = ReadHostFile(dir.File(name + ".out"));
        InflateReader r;
        ASSERT_TRUE(r.OpenMemory(zip.data() + data, packed));
        // The buffer has exactly the member's size, so even the strict read succeeds. The position
        // must still reach the end of the packed data, although no byte past the output was asked
        // for.
        std::string got(expected.size(), '\0');
        EXPECT_TRUE(r.Read(got.data(), (LONG)got.size())) << name;
        EXPECT_TRUE(got == expected) << name;
        EXPECT_EQ(r.TellSource(), packed) << name;
        ++members;
    }
    // Nine text members and the noise. The exact count also shows that no signature was matched by
    // chance inside packed data.
    EXPECT_EQ(members, 10);
}

TEST(InflateReader, DamagedZipMembersEndWithAResultCode)
{
    std::string folder = SharedFixtureDir();
    if (folder.empty())
        GTEST_SKIP() << "the shared fixtures are missing";
    int runs = 0;
    for (const char* name : {"Zip.badlocalextra.zip", "test_read_format_zip_malformed1.zip",
                             "test_read_format_zip_with_invalid_traditional_eocd.zip"}) {
        std::string path = folder + "/real/zip_damaged/" + name;
        std::string zip = ReadHostFile(path);
        if (zip.empty())
            continue;
        for (size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 4)) {
            size_t data = at + 30;
            // Too close to the file's end the two lengths cannot be read. The probe then runs from
            // just after the fixed header size, which may lie past the end of the file.
            if (at + 30 <= zip.size())
                data += ((BYTE)zip[at + 26] | (size_t)(BYTE)zip[at + 27] << 8) +
                        ((BYTE)zip[at + 28] | (size_t)(BYTE)zip[at + 29] << 8);
            int status = 0;
            // The timeout turns a hang into a nonzero status. Redirecting stderr before stdout
            // captures the message with the result and discards the inflated bytes.
            std::string err = Output("timeout 30 " + Fsprobe() + " inflate '" + path + "' " + std::to_string(data) +
                                     " 2>&1 >/dev/null",
                                     &status);
            EXPECT_EQ(status, 0) << name << " at " << data << ": " << err;
            EXPECT_NE(err.find("result "), std::string::npos) << name << ": " << err;
            ++runs;
        }
    }
    EXPECT_GT(runs, 0);
}

std::string Deflate(const std::string& data, int level)
{
    z_stream z{};
    // Raw deflate again, to match what the reader expects: no zlib header or checksum around the
    // data.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The output has room for the worst case, so a single deflate call with Z_FINISH can complete
    // the stream.
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = (Bytef*)data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = (Bytef*)out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(InflateReader, ResultsSkipsRawModeAndMixedHeaders)
{
    // The fixed seed gives the same member on each run. Nine possible characters make it compress
    // well while keeping the matches irregular.
    std::mt19937 rng(21);
    std::string member(1234567, '\0');
    for (size_t i = 0; i < member.size(); ++i)
        member[i] = (char)("abcdefgh\n"[rng() % 9]);
    std::string packed = Deflate(member, 6);
    {
        InflateReader r;
        ASSERT_TRUE(r.OpenMemory(packed.data(), packed.size()));
        // The full total comes back although the strict Read inside InflateAll returns FALSE at
        // the end of the stream.
        EXPECT_EQ(r.ReadAll(), 1234567u);
    }
    {
        // Skipping counts in the total; strict and lax ends.
        InflateReader r;
        ASSERT_TRUE(r.OpenMemory(packed.data(), packed.size()));
        EXPECT_TRUE(r.Read(nullptr, 1000000));
        EXPECT_EQ(r.GetTotalOut(), 1000000u);
        std::string rest(300000, '\0');
        // After the skip 234567 bytes remain, fewer than the 300000 asked for. The read fails but
        // has still filled that part of rest, as the next two checks show.
        EXPECT_FALSE(r.Read(rest.data(), (LONG)rest.size())) << "strict: the stream ended first";
        EXPECT_EQ(r.GetTotalOut(), 1234567u);
        EXPECT_TRUE(rest.substr(0, 234567) == member.substr(1000000));
        EXPECT_FALSE(r.Read(rest.data(), 1));
        // A zero-length read succeeds even at the end of the stream, because Read answers it
        // before asking the source.
        EXPECT_TRUE(r.Read(rest.data(), 0));
        EXPECT_FALSE(r.Read(rest.data(), -1));
        InflateReader lax;
        lax.SetResultMode(0);
        ASSERT_TRUE(lax.OpenMemory(packed.data(), packed.size()));
        EXPECT_TRUE(lax.Read(nullptr, 1000000));
        EXPECT_TRUE(lax.Read(rest.data(), (LONG)rest.size())) << "lax: the end of the stream is success";
    }
    {
        // Raw mode: input bytes as they are; more than the input fails.
        InflateReader r;
        // Opening a source does not touch the compressed flag or the result mode, so both can be
        // set beforehand.
        r.SetCompressed(0);
        ASSERT_TRUE(r.OpenMemory("HWP Document File", 17));
        char head[8] = {};
        EXPECT_TRUE(r.Read(head, 3));
        EXPECT_EQ(std::string(head, 3), "HWP");
        EXPECT_FALSE(r.Read(head, 20));
    }
    {
        // A damaged stream is a failure in both modes, after what it gave.
        std::string damaged = packed.substr(0, packed.size() / 2);
        InflateReader lax;
        lax.SetResultMode(0);
        ASSERT_TRUE(lax.OpenMemory(damaged.data(), damaged.size()));
        // Lax mode accepts the end of the stream, not the end of the input: half of the packed
        // data runs out before the final block is complete.
        EXPECT_FALSE(lax.Read(nullptr, 0x7FFFFFFF));
        EXPECT_GT(lax.GetTotalOut(), 0u);
        EXPECT_LT(lax.GetTotalOut(), 1234567u);
    }
    {
        // An entry that cannot be opened: the reader opens, reads fail.
        InflateReader r;
        // m_document and m_record are still null here. OpenEntry reports only on the source's own
        // set-up, so callers learn of a missing entry from the first read.
        EXPECT_TRUE(r.OpenEntry());
        char b;
        EXPECT_FALSE(r.Read(&b, 1));
    }
    {
        // Without a source.
        InflateReader none;
        char b;
        EXPECT_FALSE(none.Read(&b, 1));
        EXPECT_EQ(none.ReadByteOr255(), 255);
        EXPECT_EQ(none.TellSource(), 0u);
    }
    {
        // SetMemorySource starts a fresh member on the same reader.
        std::string second = Deflate("second member", 9);
        InflateReader r;
        ASSERT_TRUE(r.OpenMemory(packed.data(), packed.size()));
        EXPECT_TRUE(r.Read(nullptr, 10));
        r.SetMemorySource(second.data(), second.size());
        char out[13];
        EXPECT_TRUE(r.Read(out, 13));
        EXPECT_EQ(std::string(out, 13), "second member");
        // The total restarts with the new source: 13, not 10 + 13.
        EXPECT_EQ(r.GetTotalOut(), 13u);
    }
}

TEST(InflateReader, DamagedCopiesOfRealGzFilesNeverFaultOrHang)
{
    std::vector<std::string> files = AllGzFiles();
    if (files.empty())
        GTEST_SKIP() << "no .gz files";
    std::mt19937 rng(1234);
    int runs = 0;
    // About 30 files spread over the corpus, 20 copies each; the limit of 600 runs stops the walk
    // when more files than that qualify.
    for (size_t i = 0; i < files.size() && runs < 600; i += std::max<size_t>(1, files.size() / 30)) {
        std::string data = ReadHostFile(files[i]);
        size_t header = GzipHeaderLength(data);
        if (!header || data.size() > 400000)
            continue;
        std::string deflated = data.substr(header);
        // The header check guarantees at least one deflate byte, so the remainders by
        // damaged.size() below never divide by zero.
        for (int copy = 0; copy < 20; ++copy) {
            std::string damaged = deflated;
            // About 1% of the bytes changed, sometimes cut short.
            for (size_t k = 0; k < damaged.size() / 100 + 1; ++k)
                damaged[rng() % damaged.size()] = (char)rng();
            // Copies 3, 7, 11, 15 and 19 are cut, possibly down to no bytes at all.
            if (copy % 4 == 3)
                damaged.resize(rng() % damaged.size());
            InflateReader r;
            ASSERT_TRUE(r.OpenMemory(damaged.data(), damaged.size()));
            // Output capped: a damaged stream can still expand far.
            for (int k = 0; k < 256 && r.Read(nullptr, 65536);)
                ++k;
            // At most 256 * 65536 bytes, 16 MiB, were decoded by now. However the damage misled
            // the decoder, its position must not pass the end of the input.
            EXPECT_LE(r.TellSource(), damaged.size());
            ++runs;
        }
    }
    // With 20 runs per file, this needs at least six usable files.
    EXPECT_GT(runs, 100);
}
}
