// fsprobe against 7-Zip on UDF images made here: genisoimage -udf images
// presented as CD drives whose file system is UDF (so the UDF reader runs,
// not the ISO 9660 one), an empty mkudffs image opened as a disk-image file,
// and layouts patched into a real image: an extended file entry, a file of
// several allocation descriptors (out of order, a hole, a continuation
// extent), data embedded in its entry, and a deleted identifier.
#include "core/DiskVolumeFields.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
// CORVESSA_BINARY_DIR must be a string literal, since it is joined to the path by literal
// concatenation.
const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";
// The patches address the image in units of this size, so the images must be built with 2048-byte
// blocks. The mkudffs call passes the same number.
const size_t kBlock = 2048;

// The chain stops at the first tool the shell cannot find, so 0 means that all three exist.
bool HaveTools()
{
    return RunTool("command -v genisoimage >/dev/null && command -v 7z >/dev/null && command -v mkudffs >/dev/null") ==
           0;
}

// Returns standard output only. status receives the raw pclose value, not a decoded exit code, so
// compare it with 0 and nothing else. When popen fails it is left untouched, which is why callers
// start it at -1.
std::string Capture(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    int rc = pclose(p);
    if (status)
        *status = rc;
    return out;
}

// One entry of either listing, keyed by path in the maps. Parse7z fills only folder and size, so
// id and deleted mean something only in fsprobe's results.
struct Listed {
    bool folder = false;
    bool deleted = false;
    unsigned long long size = 0;
    std::string id;
};

// fsprobe ls: id, d/r, deleted, size, path.
std::map<std::string, Listed> ParseFsprobe(const std::string& text)
{
    std::map<std::string, Listed> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        // The counter is tested before getline, so the loop stops after four fields without
        // touching the path. The path is then read up to the line's end and may itself contain
        // tabs.
        for (int i = 0; i < 4 && std::getline(fields, field, '\t'); ++i)
            f.push_back(field);
        std::string path;
        std::getline(fields, path);
        if (f.size() != 4)
            continue;
        Listed l;
        l.id = f[0];
        l.folder = f[1] == "d";
        l.deleted = f[2] == "1";
        l.size = std::stoull(f[3]);
        // A path listed twice keeps only its last line, so the size of the map counts distinct
        // paths.
        out[path] = l;
    }
    return out;
}

// 7z l -slt: blocks of "Path = ", "Folder = +/-", "Size = ".
std::map<std::string, Listed> Parse7z(const std::string& text)
{
    std::map<std::string, Listed> out;
    std::stringstream in(text);
    std::string line, path;
    bool inList = false;
    Listed l;
    // An entry has no end marker. It is stored when the next Path line arrives, or after the loop
    // for the last one, and l is reset so that no value leaks into the next entry.
    auto flush = [&]() {
        if (!path.empty())
            out[path] = l;
        path.clear();
        l = Listed();
    };
    while (std::getline(in, line)) {
        // The lines above the dashes describe the archive itself, with a Path of its own that must
        // not become an entry.
        if (line.rfind("----------", 0) == 0) {
            inList = true;
            continue;
        }
        if (!inList)
            continue;
        if (line.rfind("Path = ", 0) == 0) {
            flush();
            path = line.substr(7);
        } else if (line.rfind("Folder = ", 0) == 0) {
            l.folder = line.substr(9) == "+";
        } else if (line.rfind("Size = ", 0) == 0 && line.size() > 7) {
            // The length test above skips an empty "Size = " value, on which stoull would throw.
            l.size = std::stoull(line.substr(7));
        }
    }
    flush();
    return out;
}

// Only builds the shell command; SetUp runs it. With set -e a failing step ends the script with an
// error. Later checks depend on these contents: big.bin is 100000 bytes, which is 48 full blocks
// and 1696 bytes, and gone.txt is 14 bytes.
std::string Tree(const TempDir& dir)
{
    std::string t = dir.File("tree");
    std::string s = "set -e; cd '" + dir.Path() + "'; mkdir -p tree/many tree/日本語フォルダ tree/deep/a/b/c/d/e; ";
    s += "printf 'hello\\n' > tree/a.txt; head -c 100000 /dev/urandom > tree/big.bin; : > tree/empty.dat; ";
    s += "printf 'embedded bytes\\n' > tree/embed.txt; printf 'to be deleted\\n' > tree/gone.txt; ";
    s += "printf 'x\\n' > 'tree/日本語フォルダ/ファイル名.txt'; printf 'leaf\\n' > tree/deep/a/b/c/d/e/leaf.txt; ";
    s += "printf 'sp\\n' > 'tree/Spaces (and parens).txt'; ";
    // About 20 KB of identifiers: the folder's extent spans ten sectors.
    s += "(cd tree/many && for i in $(seq 1 300); do echo $i > file_with_a_long_name_$i.txt; done); ";
    s += "genisoimage -quiet -input-charset utf-8 -udf -o udf.iso tree";
    return s;
}

// Each test gets its own directory and a freshly built image, so patches in one cannot affect
// another. A skip or a failed assertion in SetUp keeps the test body from running.
class UdfListing : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTools())
            GTEST_SKIP() << "genisoimage, 7z or mkudffs missing";
        ASSERT_EQ(RunTool(Tree(dir)), 0);
        iso = dir.File("udf.iso");
    }
    // The drive table line that presents image as CD drive G with UDF as its file system.
    std::string Drive(const std::string& image) { return "drive G type=5 image=" + image + " fs=UDF"; }
    TempDir dir;
    std::string iso;
};

TEST_F(UdfListing, CdDriveListsAndReadsWhat7zDoes)
{
    ScopedDriveTable drives(dir.File("drives.txt"), Drive(iso));
    int status = -1;
    EXPECT_EQ(Capture(kFsprobe + " info G:", &status).rfind("fs\t4\tUDF\n", 0), 0u);
    auto ours = ParseFsprobe(Capture(kFsprobe + " ls -r G:", &status));
    ASSERT_EQ(status, 0);
    // The image carries an ISO 9660 file system too, so -tudf makes 7z read the UDF one.
    auto theirs = Parse7z(Capture("7z l -slt -tudf '" + iso + "'"));
    // The folder "many" alone gives 300 files. Without this check two empty listings would agree.
    ASSERT_GT(theirs.size(), 300u);
    // Equal sizes, together with the loop finding each 7z path in ours, prove that the two sets of
    // paths are the same.
    EXPECT_EQ(ours.size(), theirs.size());
    for (const auto& [path, l] : theirs) {
        auto it = ours.find(path);
        if (it == ours.end()) {
            ADD_FAILURE() << "fsprobe does not list " << path;
            continue;
        }
        EXPECT_EQ(it->second.folder, l.folder) << path;
        EXPECT_FALSE(it->second.deleted) << path;
        if (!l.folder) {
            EXPECT_EQ(it->second.size, l.size) << path;
        }
    }
    size_t many = 0;
    for (const auto& [path, l] : ours)
        many += path.rfind("many/", 0) == 0;
    EXPECT_EQ(many, 300u) << "every sector of the folder's extent is read";

    // Content: every file (a few of the many) equals what 7z extracts.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && 7z x -tudf -oout '" + iso + "' >/dev/null"), 0);
    for (const auto& [path, l] : ours) {
        // Of the folder "many" only files 1 and 300 are read, which saves some 300 process starts.
        if (l.folder || (path.rfind("many/", 0) == 0 && path.find("_1.txt") == std::string::npos &&
                         path.find("_300.txt") == std::string::npos))
            continue;
        std::string got = Capture(kFsprobe + " cat G: " + l.id, &status);
        EXPECT_EQ(status, 0) << path;
        // EXPECT_TRUE on the comparison keeps a mismatch from printing 100000 random bytes.
        EXPECT_TRUE(got == ReadHostFile(dir.File("out/" + path))) << path;
    }
}

TEST_F(UdfListing, EmptyMkudffsImageOpensAsAFile)
{
    std::string img = dir.File("empty.udf");
    ASSERT_EQ(RunTool("truncate -s 4M '" + img + "' && mkudffs -b 2048 --media-type=hd '" + img + "' >/dev/null 2>&1"), 0);
    int status = -1;
    EXPECT_EQ(Capture(kFsprobe + " info '" + img + "'", &status).rfind("fs\t4\tUDF\n", 0), 0u);
    std::string listing = Capture(kFsprobe + " ls -r '" + img + "'", &status);
    EXPECT_EQ(status, 0) << "the root folder opens";
    EXPECT_EQ(ParseFsprobe(listing).size(), Parse7z(Capture("7z l -slt '" + img + "'")).size());
    EXPECT_EQ(listing, "");
}

// ---------------------------------------------------------------------------
// Layouts patched into the image

struct Image {
    std::string bytes;
    size_t partition = 0;

    BYTE* At(size_t offset) { return (BYTE*)bytes.data() + offset; }
    BYTE* Block(size_t block) { return At(block * kBlock); }

    bool FindPartition()
    {
        // Takes the first block whose tag is 5, a partition descriptor, and reads the partition's
        // start block at offset 188.
        for (size_t b = 16; b < 300 && (b + 1) * kBlock <= bytes.size(); ++b)
            if (GetLe16(Block(b)) == 5) {
                partition = GetLe32(Block(b) + 188);
                return true;
            }
        return false;
    }
    // Byte offset of the identifier descriptor naming name (8-bit d-string).
    size_t FindFid(const std::string& name)
    {
        // Identifier descriptors are padded to multiples of 4 bytes, hence the step. Byte 19
        // counts the compression id as well: "a.txt" needs 6 there, then an 8 and the five
        // letters. The first match in the whole image wins, so the name must be unique. A result
        // of 0 means not found.
        for (size_t at = 0; at + 38 + name.size() + 1 <= bytes.size(); at += 4) {
            BYTE* f = At(at);
            if (GetLe16(f) != 257 || f[19] != name.size() + 1)
                continue;
            BYTE* id = f + 38 + GetLe16(f + 36);
            if (id[0] == 8 && memcmp(id + 1, name.data(), name.size()) == 0)
                return at;
        }
        return 0;
    }
    // Absolute block of the file entry a FID names.
    size_t EntryOf(size_t fid) { return partition + GetLe32(At(fid) + 24); }
};

// Writes a short (type 0, 8 bytes) or long (type 1, 16 bytes) descriptor. The top two bits of
// lengthWord are the extent's kind and the lower 30 its length in bytes; block is relative to the
// partition start. In the long form the zeroed rest selects partition reference 0.
void PutAd(BYTE* d, BYTE type, DWORD lengthWord, DWORD block)
{
    memset(d, 0, type == 0 ? 8 : 16);
    PutLe32(d, lengthWord);
    PutLe32(d + 4, block);
}

TEST_F(UdfListing, PatchedEntriesDescriptorsAndDeletedIdentifiers)
{
    Image image;
    image.bytes = ReadHostFile(iso);
    ASSERT_TRUE(image.FindPartition());
    std::string big = ReadHostFile(dir.File("tree/big.bin"));
    ASSERT_EQ(big.size(), 100000u);

    // a.txt: its File Entry rewritten as an Extended File Entry.
    size_t aFid = image.FindFid("a.txt");
    ASSERT_NE(aFid, 0u);
    {
        BYTE* fe = image.Block(image.EntryOf(aFid));
        ASSERT_EQ(GetLe16(fe), 261);
        // The two layouts overlap from offset 56 on, so the old fields are copied out before that
        // part is wiped. The first 56 bytes are common to both.
        std::vector<BYTE> old(fe, fe + kBlock);
        DWORD ea = GetLe32(&old[168]), ad = GetLe32(&old[172]);
        // The header grows from 176 to 216 bytes, so the attributes and descriptors move up by 40
        // and must still fit the block.
        ASSERT_LE(216 + ea + ad, kBlock);
        memset(fe + 56, 0, kBlock - 56);
        // Only the tag identifier changes; the tag's checksum and CRC are not recomputed. The
        // patches therefore need a reader that does not verify them.
        PutLe16(fe, 266);
        memcpy(fe + 56, &old[56], 8);   // information length
        memcpy(fe + 64, &old[56], 8);   // object size
        memcpy(fe + 72, &old[64], 8);   // blocks recorded
        memcpy(fe + 80, &old[72], 12);  // access
        memcpy(fe + 92, &old[84], 12);  // modification
        // A plain File Entry has no creation time, so its attribute time fills both fields.
        memcpy(fe + 104, &old[96], 12); // creation
        memcpy(fe + 116, &old[96], 12); // attributes
        PutLe32(fe + 208, ea);
        PutLe32(fe + 212, ad);
        memcpy(fe + 216, &old[176], ea + ad);
    }

    // embed.txt: the data moves into its entry, which frees its block.
    size_t freeBlock = 0;
    size_t embedFid = image.FindFid("embed.txt");
    ASSERT_NE(embedFid, 0u);
    const std::string embedded = "embedded bytes\n";
    {
        BYTE* fe = image.Block(image.EntryOf(embedFid));
        DWORD ea = GetLe32(fe + 168);
        // Must be read before the new data overwrites the descriptor that holds it. The sum is an
        // absolute block.
        freeBlock = GetLe32(fe + 176 + ea + 4) + image.partition;
        // Sets the descriptor type to 3, embedded. The length at 172 then counts data bytes, and
        // the information length can stay because both texts have 15 bytes.
        fe[34] = (BYTE)((fe[34] & ~7) | 3);
        memcpy(fe + 176 + ea, "EMBEDDED BYTES\n", embedded.size()); // differs from the old extent
        PutLe32(fe + 172, (DWORD)embedded.size());
    }

    // big.bin: blocks 20 to 48 first, then a continuation extent that holds a
    // one-block hole and blocks 0 to 19.
    size_t bigFid = image.FindFid("big.bin");
    ASSERT_NE(bigFid, 0u);
    std::string expectedBig;
    {
        BYTE* fe = image.Block(image.EntryOf(bigFid));
        ASSERT_EQ(GetLe16(fe), 261);
        BYTE type = fe[34] & 7;
        ASSERT_LE(type, 1) << "short or long descriptors";
        DWORD size = type == 0 ? 8 : 16;
        DWORD ea = GetLe32(fe + 168);
        BYTE* ads = fe + 176 + ea;
        // The file lies in one run of blocks starting here, so block n of the file is first + n.
        DWORD first = GetLe32(ads + 4);
        DWORD aed = (DWORD)freeBlock; // embed.txt's old data block
        PutAd(ads, type, 29 * kBlock, first + 20);
        // Kind 3 in the top bits marks a continuation: the extent holds further descriptors, not
        // file data.
        PutAd(ads + size, type, (3u << 30) | kBlock, aed - (DWORD)image.partition);
        PutLe32(fe + 172, 2 * size);
        BYTE* ext = image.Block(aed);
        PutLe16(ext, 258);
        PutLe32(ext + 20, 2 * size);
        // Kind 1 is allocated but not recorded, so the block reads as zeros. Descriptors start at
        // offset 24, after the tag, a link field and their length at 20.
        PutAd(ext + 24, type, (1u << 30) | kBlock, 0);
        // 40608 is 100000 - 29 * 2048: 19 full blocks and 1696 bytes of block 19.
        PutAd(ext + 24 + size, type, 40608, first);
        PutLe64(fe + 56, 29 * kBlock + kBlock + 40608);
        // Block 48 holds only 1696 bytes of the file, but its extent now counts in full, so 59392
        // - 59040 = 352 zeros of padding follow. The total is 59392 + 2048 + 40608 = 102048 bytes.
        expectedBig = big.substr(20 * kBlock) + std::string(29 * kBlock - (100000 - 20 * kBlock), '\0') +
                      std::string(kBlock, '\0') + big.substr(0, 40608);
    }

    // gone.txt: its identifier marked deleted.
    size_t goneFid = image.FindFid("gone.txt");
    ASSERT_NE(goneFid, 0u);
    image.At(goneFid)[18] |= 0x04;

    std::string patched = dir.File("patched.iso");
    ASSERT_TRUE(WriteHostFile(patched, image.bytes));
    ScopedDriveTable drives(dir.File("drives.txt"), Drive(patched));
    int status = -1;
    auto ours = ParseFsprobe(Capture(kFsprobe + " ls -r G:", &status));
    ASSERT_EQ(status, 0);
    // Reads by the id from the listing, and leaves the command's result in the outer status.
    auto cat = [&](const std::string& path) {
        EXPECT_EQ(ours.count(path), 1u) << path;
        return Capture(kFsprobe + " cat G: " + ours[path].id, &status);
    };

    EXPECT_EQ(ours["a.txt"].size, 6u);
    EXPECT_EQ(cat("a.txt"), "hello\n");
    EXPECT_EQ(ours["big.bin"].size, expectedBig.size());
    EXPECT_TRUE(cat("big.bin") == expectedBig) << "read through every descriptor, in their order";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ours["embed.txt"].size, embedded.size());
    EXPECT_EQ(cat("embed.txt"), "EMBEDDED BYTES\n");
    EXPECT_TRUE(ours["gone.txt"].deleted);
    EXPECT_EQ(ours["gone.txt"].size, 14u) << "size from the entry, still readable";
    EXPECT_EQ(cat("gone.txt"), "to be deleted\n");
    EXPECT_FALSE(ours["a.txt"].deleted);

    // With -d only deleted entries are expected, while the listing above holds them beside the
    // live ones.
    auto deleted = ParseFsprobe(Capture(kFsprobe + " ls -r -d G:", &status));
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted.begin()->first, "gone.txt");
    EXPECT_EQ(ours.count("many/file_with_a_long_name_300.txt"), 1u);
}
}
