// Sector images written from FAT images made by mkfs.fat and mcopy, opened
// as disk-image sources and read through the volume's read path.
#include "core/DiskVolumeNT.h"

#include "core/BinImageMemoryFile.h"
#include "core/BinImageWriter.h"
#include "core/MemoryVolumeForTest.h"
#include "platform/win32/DriveTable.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace BinImage;

namespace {

using Bytes = std::vector<BYTE>;

// Asks the shell for both programs without running them; exit code 0 means both were found.
bool ToolsThere()
{
    return RunTool("command -v mkfs.fat >/dev/null 2>&1 && command -v mcopy >/dev/null 2>&1") == 0;
}

// A FAT image of the given sector size with a text file in it.
Bytes MakeFat(const TempDir& dir, int sectorSize)
{
    // The sector size is part of the name, so images of different sector sizes can share a
    // directory. Paths go into the shell commands in single quotes, so the directory's path must
    // not contain one.
    const std::string img = dir.File("fat" + std::to_string(sectorSize) + ".img");
    std::string text;
    // Each line carries the length of the text before it, so no two lines are alike and a sector
    // taken from the wrong place in the text shows up in a comparison.
    while (text.size() < 400000)
        text += "sector image volume test line " + std::to_string(text.size()) + "\r\n";
    WriteHostFile(dir.File("TEXT.TXT"), text);
    // The size argument counts 1 KiB blocks, so the image is 4 MiB: 8,192 sectors of 512 bytes or
    // 4,096 of 1,024. If either tool fails the result is empty, which the tests rule out before
    // using it.
    if (RunTool("mkfs.fat -C -S " + std::to_string(sectorSize) + " -n BINVOL '" + img + "' 4096 >/dev/null 2>&1") != 0
        || RunTool("mcopy -i '" + img + "' '" + dir.File("TEXT.TXT") + "' :: >/dev/null 2>&1") != 0)
        return {};
    const std::string data = ReadHostFile(img);
    return Bytes(data.begin(), data.end());
}

// Builds an image in memory by feeding the writer each range in block-sized steps. Sector numbers
// index source directly, so source must reach past the highest last sector. The checks are EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value.
Bytes WriteImage(const Bytes& source, DWORD sectorSize, DWORD sectorsPerBlock,
                 const std::vector<CBinRange>& ranges, int version)
{
    CBinImageMemoryFile file;
    CBinImageWriter writer(file, sectorSize, sectorsPerBlock, ranges);
    EXPECT_TRUE(writer.WriteBinHeader(version));
    for (const CBinRange& range : ranges) {
        for (ULONGLONG s = range.first; s <= range.last;) {
            // last is inclusive, hence the + 1, and the tail of a range gives a short block. Range
            // 2003 to 2103 with 8 sectors per block has 101 sectors: twelve blocks of 8, then one
            // of 5. The writer refuses any other split.
            const DWORD count = (DWORD)std::min<ULONGLONG>(sectorsPerBlock, range.last - s + 1);
            ULONGLONG done = 0;
            EXPECT_TRUE(writer.WriteBinBlock(&source[(size_t)s * sectorSize], done, s, count));
            s += count;
        }
    }
    return file.Bytes();
}

// The content a volume opened from an image should show: sectors outside the ranges vanish and the
// ranges close up.
Bytes Concatenated(const Bytes& source, DWORD sectorSize, const std::vector<CBinRange>& ranges)
{
    Bytes out;
    for (const CBinRange& r : ranges)
        out.insert(out.end(), source.begin() + r.first * sectorSize, source.begin() + (r.last + 1) * sectorSize);
    return out;
}

// Fixture that maps drive X to a temporary directory, so that image files written there are opened
// through an ordinary X: path.
class BinImageVolume : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ToolsThere())
            GTEST_SKIP() << "mkfs.fat or mcopy missing";
        const std::string table = "replace\ndrive X type=3 folder=" + m_dir.Path() + "\n";
        WriteHostFile(m_dir.File("drives.txt"), table);
        // The reload has to follow the change of the variable, here and in TearDown, or the tables
        // would still reflect the old setting.
        setenv("CORVESSA_DRIVES", m_dir.File("drives.txt").c_str(), 1);
        ReloadDriveTablesForTest();
    }
    // gtest runs this even when SetUp skipped the test; unsetting a variable that was never set
    // does no harm.
    void TearDown() override
    {
        unsetenv("CORVESSA_DRIVES");
        ReloadDriveTablesForTest();
    }

    // partitionChosen TRUE opens without recognising a file system.
    std::unique_ptr<CDiskVolumeNT> Open(const Bytes& image, const char* name, BOOL ok = TRUE,
                                        BOOL partitionChosen = FALSE)
    {
        WriteHostFile(m_dir.File(name), std::string(image.begin(), image.end()));
        auto v = std::make_unique<CDiskVolumeNT>(&engine);
        v->ResetSourceState(partitionChosen);
        // A wrong result is recorded without ending the test, and the volume is returned even
        // after a failed open, so that callers can still look at m_isBinImage.
        EXPECT_EQ(v->OpenSource((std::string("X:\\") + name).c_str(), SOURCE_DISK_IMAGE), ok) << name;
        return v;
    }

    TempDir m_dir;
    TestEngine engine;
    ScriptedPrompt prompt;
};

// The ranges hold 100, 101 and 28 sectors, 229 together, so volume sector 100 is source sector
// 2003 and volume sector 201 is source sector 5001.
TEST_F(BinImageVolume, ImagesOfBothVersionsReadLikeTheirRangesBackToBack)
{
    const Bytes fat = MakeFat(m_dir, 512);
    ASSERT_FALSE(fat.empty());
    // Range 0 holds the boot sector, FATs and root folder; the later ranges
    // lie in the text file's clusters, off range 0's block boundaries.
    const std::vector<CBinRange> ranges = {{0, 99}, {2003, 2103}, {5001, 5028}};
    const Bytes expected = Concatenated(fat, 512, ranges);
    for (int version : {2, 1}) {
        SCOPED_TRACE(version);
        auto v = Open(WriteImage(fat, 512, 8, ranges, version), version == 2 ? "v2.bin" : "v1.bin");
        EXPECT_EQ(v->m_isBinImage, 1);
        EXPECT_EQ(v->m_fsCode, FS_FAT);
        EXPECT_EQ(v->m_sectorSize, 512);
        EXPECT_EQ(v->m_totalSectors, 229u);
        Bytes sector(512);
        // Single-sector reads stay inside one block each; the large read below must cross all
        // block boundaries and both range joins in one call.
        for (ULONGLONG x = 0; x < 229; ++x) {
            ASSERT_EQ(v->ReadSectors(sector.data(), x, 1), 1) << x;
            ASSERT_TRUE(std::equal(sector.begin(), sector.end(), expected.begin() + x * 512)) << x;
        }
        Bytes all(229 * 512);
        ASSERT_EQ(v->ReadSectors(all.data(), 0, 229), 229);
        EXPECT_TRUE(all == expected);
        // Past the total nothing is read.
        EXPECT_EQ(v->ReadSectors(sector.data(), 229, 1), 0);
        // Sectors 225 to 228 exist and the next four do not, so the count is cut to 229 - 225 = 4.
        // The missing ones must not show up as zero-filled sectors either.
        EXPECT_EQ(v->ReadSectors(all.data(), 225, 8), 4);
        EXPECT_EQ(v->GetZeroFilledSectors(), 0u);
        // Writes never reach the image file.
        const std::string before = ReadHostFile(m_dir.File(version == 2 ? "v2.bin" : "v1.bin"));
        v->WriteSectors(sector.data(), 0, 1);
        EXPECT_EQ(ReadHostFile(m_dir.File(version == 2 ? "v2.bin" : "v1.bin")), before);
    }
}

TEST_F(BinImageVolume, ImagesKeepTheSectorSizeTheyWereWrittenWith)
{
    const Bytes fat = MakeFat(m_dir, 1024);
    ASSERT_FALSE(fat.empty());
    // 41 and 31 sectors make 72. Four sectors of 1,024 bytes give 4,096-byte blocks, the same
    // length as eight sectors of 512, so the block length does not hide a wrong sector size.
    const std::vector<CBinRange> ranges = {{0, 40}, {1500, 1530}};
    auto v = Open(WriteImage(fat, 1024, 4, ranges, 2), "s1024.bin");
    EXPECT_EQ(v->m_sectorSize, 1024);
    EXPECT_EQ(v->m_fsCode, FS_FAT);
    EXPECT_EQ(v->m_totalSectors, 72u);
    const Bytes expected = Concatenated(fat, 1024, ranges);
    Bytes all(72 * 1024);
    ASSERT_EQ(v->ReadSectors(all.data(), 0, 72), 72);
    EXPECT_TRUE(all == expected);
}

TEST_F(BinImageVolume, OpensThatFail)
{
    const Bytes fat = MakeFat(m_dir, 512);
    ASSERT_FALSE(fat.empty());
    prompt.AnswerAll(IDOK);
    {
        SCOPED_TRACE("range 0 does not start at the boot sector");
        auto v = Open(WriteImage(fat, 512, 8, {{1, 99}}, 2), "noboot.bin", FALSE);
    }
    {
        SCOPED_TRACE("header cut inside the range table");
        Bytes image = WriteImage(fat, 512, 8, {{0, 99}, {200, 300}}, 2);
        // Range 0 takes bytes 37 to 52, so 50 bytes keep the magic but not the whole first range.
        // The file still counts as a sector image, and the open fails instead of falling back to a
        // plain disk copy.
        image.resize(50);
        auto v = Open(image, "short.bin", FALSE);
        EXPECT_EQ(v->m_isBinImage, 1);
    }
    {
        SCOPED_TRACE("a wrong magic: the file is a plain disk copy, whose first sector is no boot sector");
        Bytes image = WriteImage(fat, 512, 8, {{0, 99}}, 2);
        image[0] = 'X';
        auto v = Open(image, "magic.bin", FALSE);
        EXPECT_EQ(v->m_isBinImage, 0);
    }
    EXPECT_TRUE(prompt.BadSectorsAsked().empty());
}

// The volume starts at disk sector 64, which shows that range 0 is judged by what its first sector
// contains and not by its sector number.
TEST_F(BinImageVolume, RangeZeroMustStartAtABootSector)
{
    const Bytes fat = MakeFat(m_dir, 512);
    ASSERT_FALSE(fat.empty());
    // A disk: 64 sectors of other data, then the FAT volume.
    Bytes disk(64 * 512, 0x5A);
    disk.insert(disk.end(), fat.begin(), fat.end());
    prompt.AnswerAll(IDOK);  // the backup boot sector check may speak up
    struct Case {
        const char* name;
        std::vector<CBinRange> ranges;
        BOOL opens;
    };
    const Case cases[] = {
        {"at the volume's boot sector, not the disk's sector 0", {{64, 163}, {2064, 2100}}, TRUE},
        {"at the disk's sector 0", {{0, 163}, {2064, 2100}}, FALSE},
        {"one sector behind the boot sector", {{65, 163}}, FALSE},
        {"boot sector only in a later range", {{0, 10}, {64, 163}}, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = Open(WriteImage(disk, 512, 8, c.ranges, 2), "ranges.bin", c.opens);
        // The magic is recognised before the boot sector is judged, so the flag is set even where
        // the open is refused.
        EXPECT_EQ(v->m_isBinImage, 1);
        if (!c.opens)
            continue;
        EXPECT_EQ(v->m_fsCode, FS_FAT);
        // Sectors 64 to 163 are 100 and sectors 2064 to 2100 are 37.
        EXPECT_EQ(v->m_totalSectors, 137u);
        const Bytes expected = Concatenated(disk, 512, c.ranges);
        Bytes all(137 * 512);
        ASSERT_EQ(v->ReadSectors(all.data(), 0, 137), 137);
        EXPECT_TRUE(all == expected);
    }
}

TEST_F(BinImageVolume, AWrongMagicMakesTheFileAPlainDiskCopy)
{
    const Bytes fat = MakeFat(m_dir, 512);
    ASSERT_FALSE(fat.empty());
    const Bytes good = WriteImage(fat, 512, 8, {{0, 99}}, 2);
    {
        // Unrecognised, the image still reads as its sectors.
        auto v = Open(good, "good.bin", TRUE, TRUE);
        EXPECT_EQ(v->m_isBinImage, 1);
        EXPECT_EQ(v->m_totalSectors, 100u);
        Bytes sector(512);
        ASSERT_EQ(v->ReadSectors(sector.data(), 0, 1), 1);
        EXPECT_TRUE(std::equal(sector.begin(), sector.end(), fat.begin()));
    }
    struct Case {
        const char* name;
        size_t offset;
        BYTE value;
    };
    // Offsets 0 and 25 are the first and last characters of the 26-character magic text. Offset 26
    // is the zero behind it, which is part of the match as well.
    const Case cases[] = {
        {"first letter", 0, 'X'},
        {"version 3 in the text", 25, '3'},
        {"text goes on", 26, 'X'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = good;
        image[c.offset] = c.value;
        // Recognition reads the header as sector 0 and finds no boot sector.
        auto recognised = Open(image, "magic.bin", FALSE);
        EXPECT_EQ(recognised->m_isBinImage, 0);
        // Unrecognised: the file's own bytes, 512 to a sector.
        auto v = Open(image, "magic.bin", TRUE, TRUE);
        EXPECT_EQ(v->m_isBinImage, 0);
        // Header, index and records all count as sectors here, rounded up so that a partial last
        // sector is included.
        EXPECT_EQ(v->m_totalSectors, (image.size() + 511) / 512);
        Bytes sectors(2 * 512);
        ASSERT_EQ(v->ReadSectors(sectors.data(), 0, 2), 2);
        EXPECT_TRUE(std::equal(sectors.begin(), sectors.end(), image.begin()));
    }
}

TEST_F(BinImageVolume, ShortHeadersAndRangeTablesFailTheOpen)
{
    const Bytes fat = MakeFat(m_dir, 512);
    ASSERT_FALSE(fat.empty());
    const Bytes good = WriteImage(fat, 512, 8, {{0, 99}, {200, 300}}, 2);
    struct Case {
        const char* name;
        size_t cut;          // file cut here; 0 keeps it whole
        DWORD rangeCount;    // 0 keeps the written count
        BYTE isBinImage;
    };
    // The length decides what the file is taken for. Without the complete magic field it is a
    // plain disk copy; with it, the file is a sector image, however little follows, and is then
    // refused as broken.
    const Case cases[] = {
        {"cut inside the magic: no image, no boot sector", 20, 0, 0},
        {"cut inside the magic field: no image either", kMagicFieldSize - 1, 0, 0},
        {"cut at the version byte", kVersionOffset, 0, 1},
        {"cut in the range count", kRangeCountOffset + 2, 0, 1},
        {"cut inside range 0", kRangesOffset + 10, 0, 1},
        {"cut inside range 1", kRangesOffset + kRangeSize + 10, 0, 1},
        {"cut inside the index", (size_t)IndexOffset(2) + 20, 0, 1},
        {"more ranges than the file holds", 0, 1u << 19, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = good;
        if (c.cut)
            image.resize(c.cut);
        if (c.rangeCount)
            PutLe32(&image[kRangeCountOffset], c.rangeCount);
        // A chosen partition skips recognition, so a file without the magic opens as raw sectors.
        // A broken sector image fails both ways, with or without recognition.
        for (BOOL partitionChosen : {FALSE, TRUE}) {
            auto v = Open(image, "short.bin", c.isBinImage == 0 && partitionChosen, partitionChosen);
            EXPECT_EQ(v->m_isBinImage, c.isBinImage);
        }
    }
    EXPECT_TRUE(prompt.BadSectorsAsked().empty());
}

TEST_F(BinImageVolume, AnUnreadableBlockFailsItsSectorsOnly)
{
    const Bytes fat = MakeFat(m_dir, 512);
    ASSERT_FALSE(fat.empty());
    const std::vector<CBinRange> ranges = {{0, 99}, {200, 1199}};
    const Bytes good = WriteImage(fat, 512, 8, ranges, 2);
    // Image sectors 500 to 507 are block 50 of range 1 (slot 13 + 50), in the
    // text file and away from what the open's probes read.
    const size_t slot = IndexOffset(2) + 8 * 63;
    const ULONGLONG record = GetLe64(&good[slot]);
    ASSERT_NE(record, 0u);
    // Image sector 500 is sector 400 of range 1, which starts at source sector 200. Records carry
    // source numbers, hence 600.
    ASSERT_EQ(GetLe64(&good[record]), 600u);
    ASSERT_EQ(GetLe32(&good[record + 16]), 1u);  // stored coded
    struct Case {
        const char* name;
        void (*damage)(Bytes&, size_t slot, size_t record);
    };
    // Each case breaks one step on the way from slot to data: the coded body, its length field at
    // record + 20, the offset in the slot, or the first sector named by the record. All must end
    // in the same eight failed sectors.
    const Case cases[] = {
        {"code table damaged",
         [](Bytes& b, size_t, size_t r) { b[r + kRecordHeaderSize + 2 + 6 * 0x10] ^= 0x55; }},
        {"coded stream cut short", [](Bytes& b, size_t, size_t r) { PutLe32(&b[r + 20], 1030); }},
        {"slot past the end of the file", [](Bytes& b, size_t s, size_t) { PutLe64(&b[s], b.size() + 512); }},
        {"slot never written", [](Bytes& b, size_t s, size_t) { PutLe64(&b[s], 0); }},
        {"record of other sectors", [](Bytes& b, size_t, size_t r) { PutLe64(&b[r], 5000); }},
    };
    const Bytes expected = Concatenated(fat, 512, ranges);
    // Were the block's true content all zeros, a correct read could not be told from zero filling.
    ASSERT_NE(Bytes(expected.begin() + 500 * 512, expected.begin() + 508 * 512), Bytes(8 * 512, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = good;
        c.damage(image, slot, (size_t)record);
        auto v = Open(image, "damaged.bin");
        // Skip-all: zero-filled and counted, the neighbours read.
        Bytes buf(16 * 512, 0xEE);
        EXPECT_EQ(v->GetZeroFilledSectors(), 0u);
        // Sectors 496 to 499 end block 49, 500 to 507 are the damaged block and 508 to 511 begin
        // block 51, so the buffer splits into 4, 8 and 4 sectors.
        ASSERT_EQ(v->ReadSectors(buf.data(), 496, 16), 16);
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 4 * 512, expected.begin() + 496 * 512));
        EXPECT_EQ(Bytes(buf.begin() + 4 * 512, buf.begin() + 12 * 512), Bytes(8 * 512, 0));
        EXPECT_TRUE(std::equal(buf.begin() + 12 * 512, buf.end(), expected.begin() + 508 * 512));
        EXPECT_EQ(v->GetZeroFilledSectors(), 8u);
    }
    engine.skipAll = 0;
    {
        SCOPED_TRACE("skip-all off: the question for each sector");
        Bytes image = good;
        image[record + kRecordHeaderSize + 2 + 6 * 0x10] ^= 0x55;
        auto v = Open(image, "damaged2.bin");
        // The answers are used in order: sector 501 is skipped and counts as read, 502 stops the
        // read. The result is therefore 1, and no question comes for 503 and 504.
        prompt.AnswerBadSector(BADSECTOR_SKIP);
        prompt.AnswerBadSector(BADSECTOR_STOP);
        Bytes buf(4 * 512);
        EXPECT_EQ(v->ReadSectors(buf.data(), 501, 4), 1);
        EXPECT_EQ(prompt.BadSectorsAsked(), (std::vector<ULONGLONG>{501, 502}));
    }
    engine.skipAll = 1;
}

} // namespace
