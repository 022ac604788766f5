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

bool ToolsThere()
{
    return RunTool("command -v mkfs.fat >/dev/null 2>&1 && command -v mcopy >/dev/null 2>&1") == 0;
}

// A FAT image of the given sector size with a text file in it.
Bytes MakeFat(const TempDir& dir, int sectorSize)
{
    const std::string img = dir.File("fat" + std::to_string(sectorSize) + ".img");
    std::string text;
    while (text.size() < 400000)
        text += "sector image volume test line " + std::to_string(text.size()) + "\r\n";
    WriteHostFile(dir.File("TEXT.TXT"), text);
    if (RunTool("mkfs.fat -C -S " + std::to_string(sectorSize) + " -n BINVOL '" + img + "' 4096 >/dev/null 2>&1") != 0
        || RunTool("mcopy -i '" + img + "' '" + dir.File("TEXT.TXT") + "' :: >/dev/null 2>&1") != 0)
        return {};
    const std::string data = ReadHostFile(img);
    return Bytes(data.begin(), data.end());
}

Bytes WriteImage(const Bytes& source, DWORD sectorSize, DWORD sectorsPerBlock,
                 const std::vector<CBinRange>& ranges, int version)
{
    CBinImageMemoryFile file;
    CBinImageWriter writer(file, sectorSize, sectorsPerBlock, ranges);
    EXPECT_TRUE(writer.WriteBinHeader(version));
    for (const CBinRange& range : ranges) {
        for (ULONGLONG s = range.first; s <= range.last;) {
            const DWORD count = (DWORD)std::min<ULONGLONG>(sectorsPerBlock, range.last - s + 1);
            ULONGLONG done = 0;
            EXPECT_TRUE(writer.WriteBinBlock(&source[(size_t)s * sectorSize], done, s, count));
            s += count;
        }
    }
    return file.Bytes();
}

Bytes Concatenated(const Bytes& source, DWORD sectorSize, const std::vector<CBinRange>& ranges)
{
    Bytes out;
    for (const CBinRange& r : ranges)
        out.insert(out.end(), source.begin() + r.first * sectorSize, source.begin() + (r.last + 1) * sectorSize);
    return out;
}

class BinImageVolume : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ToolsThere())
            GTEST_SKIP() << "mkfs.fat or mcopy missing";
        const std::string table = "replace\ndrive X type=3 folder=" + m_dir.Path() + "\n";
        WriteHostFile(m_dir.File("drives.txt"), table);
        setenv("CORVESSA_DRIVES", m_dir.File("drives.txt").c_str(), 1);
        ReloadDriveTablesForTest();
    }
    void TearDown() override
    {
        unsetenv("CORVESSA_DRIVES");
        ReloadDriveTablesForTest();
    }

    std::unique_ptr<CDiskVolumeNT> Open(const Bytes& image, const char* name, BOOL ok = TRUE)
    {
        WriteHostFile(m_dir.File(name), std::string(image.begin(), image.end()));
        auto v = std::make_unique<CDiskVolumeNT>(&engine);
        v->ResetSourceState(FALSE);
        EXPECT_EQ(v->OpenSource((std::string("X:\\") + name).c_str(), SOURCE_DISK_IMAGE), ok) << name;
        return v;
    }

    TempDir m_dir;
    TestEngine engine;
    ScriptedPrompt prompt;
};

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
        for (ULONGLONG x = 0; x < 229; ++x) {
            ASSERT_EQ(v->ReadSectors(sector.data(), x, 1), 1) << x;
            ASSERT_TRUE(std::equal(sector.begin(), sector.end(), expected.begin() + x * 512)) << x;
        }
        Bytes all(229 * 512);
        ASSERT_EQ(v->ReadSectors(all.data(), 0, 229), 229);
        EXPECT_TRUE(all == expected);
        // Past the total nothing is read.
        EXPECT_EQ(v->ReadSectors(sector.data(), 229, 1), 0);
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

TEST_F(BinImageVolume, AnUnreadableBlockFailsItsSectorsOnly)
{
    const Bytes fat = MakeFat(m_dir, 512);
    ASSERT_FALSE(fat.empty());
    const std::vector<CBinRange> ranges = {{0, 99}, {2000, 2999}};
    Bytes image = WriteImage(fat, 512, 8, ranges, 2);
    // Image sectors 900 to 907 are block 100 of range 1: slot 13 + 100, away
    // from what the open's probes read.
    const size_t slot = IndexOffset(2) + 8 * 113;
    const ULONGLONG record = GetLe64(&image[slot]);
    ASSERT_NE(record, 0u);
    image[record + 24 + 2 + 6 * 0x10] ^= 0x55;  // the code table of the block
    const Bytes expected = Concatenated(fat, 512, ranges);
    {
        SCOPED_TRACE("skip-all: zero-filled and counted");
        auto v = Open(image, "damaged.bin");
        Bytes buf(16 * 512, 0xEE);
        EXPECT_EQ(v->GetZeroFilledSectors(), 0u);
        ASSERT_EQ(v->ReadSectors(buf.data(), 896, 16), 16);
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 4 * 512, expected.begin() + 896 * 512));
        EXPECT_EQ(Bytes(buf.begin() + 4 * 512, buf.begin() + 12 * 512), Bytes(8 * 512, 0));
        EXPECT_TRUE(std::equal(buf.begin() + 12 * 512, buf.end(), expected.begin() + 908 * 512));
        EXPECT_EQ(v->GetZeroFilledSectors(), 8u);
    }
    engine.skipAll = 0;
    {
        SCOPED_TRACE("skip-all off: the question for each sector");
        auto v = Open(image, "damaged2.bin");
        prompt.AnswerBadSector(BADSECTOR_SKIP);
        prompt.AnswerBadSector(BADSECTOR_STOP);
        Bytes buf(4 * 512);
        EXPECT_EQ(v->ReadSectors(buf.data(), 901, 4), 1);
        EXPECT_EQ(prompt.BadSectorsAsked(), (std::vector<ULONGLONG>{901, 902}));
    }
    engine.skipAll = 1;
}

} // namespace
