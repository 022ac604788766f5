// The shared measures: the text run, the end of zero-padded data on NTFS
// (and not elsewhere), and the cluster walk over a FAT image made by
// mkfs.fat and mtools with a bitmap written by ImageMagick behind a text.
#include "filetypes/FileTypeMeasures.h"

#include "engine/EntryReader.h"
#include "filetypes/BmpFileType.h"
#include "filetypes/FileTypeTestSupport.h"
#include "filetypes/TxtFileType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace filetypetest;

namespace {
bool HaveTools(const char* tools)
{
    return RunTool(std::string("for t in ") + tools + "; do command -v $t >/dev/null || exit 1; done") == 0;
}
}

TEST(FileTypeMeasures, TextRunCountsUpToTheFirstBinaryByteAndGivesUpAboveOneMebibyte)
{
    struct Row {
        ULONGLONG textBytes;
        DWORD size;
    };
    for (const Row& r : std::vector<Row>{{0, 0}, {100, 100}, {1048576, 1048576}, {1048577, 0}}) {
        SCOPED_TRACE(r.textBytes);
        MemoryMedium m(1048576 / 512 + 8);
        m.Put(0, std::string((size_t)r.textBytes, 'x'));
        m.Put(r.textBytes, "\x03", 1);
        m.Put(r.textBytes + 1, std::string(100, 'y'));
        DWORD size = 77;
        // The candidate at sector 0 is opened by the measure itself.
        EXPECT_EQ(MeasureTextRun(&m.doc, nullptr, 0, 0, &size), 1);
        EXPECT_EQ(size, r.size);
    }
    MemoryMedium m(4);
    m.Put(512, std::string(300, 'z'));
    DWORD size = 0;
    EXPECT_EQ(MeasureTextRun(&m.doc, nullptr, 1, 0, &size), 1);
    EXPECT_EQ(size, 300u) << "from the given first sector";
    EXPECT_EQ(MeasureTextRun(nullptr, nullptr, 0, 0, &size), 0);
    m.doc.m_volume = nullptr;
    EXPECT_EQ(MeasureTextRun(&m.doc, nullptr, 0, 0, &size), 0) << "no reader can be opened";
}

TEST(FileTypeMeasures, ZeroPaddedEndAppliesOnlyOnNtfsAndCountsSkippedBlocks)
{
    MemoryMedium m(256);
    // Block 0 begins with 16 zero bytes: the rest of the first 32 KiB piece
    // is passed over. The data then ends 100 bytes into block 70.
    std::string text(70 * 512 + 100, 't');
    m.Put(0, text);
    m.Put(0, std::string(16, '\0'));
    CEntryReader reader(&m.volume);
    ASSERT_TRUE(reader.OpenAtCluster(1 << 20, 0, 0));
    for (WORD code : {(WORD)FS_NONE, (WORD)FS_FAT, (WORD)FS_FAT32}) {
        m.volume.m_fsCode = code;
        EXPECT_EQ(FindZeroPaddedEnd(&reader, 0, 16), 0u) << code;
    }
    EXPECT_EQ(FindZeroPaddedEnd(nullptr, 0, 16), 0u);
    m.volume.m_fsCode = FS_NTFS;
    EXPECT_EQ(FindZeroPaddedEnd(&reader, 0, 16), 70u * 512 + 100) << "a file offset";
    EXPECT_EQ(FindZeroPaddedEnd(&reader, 65 * 512 + 1, 16), 70u * 512 + 100) << "the offset rounded up to a block";
    // A tail of 0 takes any block whose first bytes are not zero; its end is
    // the block's last non-zero byte, never a byte past the block.
    EXPECT_EQ(FindZeroPaddedEnd(&reader, 64 * 512, 0), 65u * 512);
}

TEST(FileTypeMeasures, ZeroPaddedEndOfAFileWrittenByNtfscp)
{
    if (!HaveTools("mkntfs ntfscp ifind istat"))
        GTEST_SKIP() << "ntfs-3g or The Sleuth Kit missing";
    TempDir dir;
    const std::string image = dir.File("ntfs.img");
    // Text of five blocks and 100 bytes, no zero byte in it.
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() + "'; truncate -s 16M ntfs.img; mkntfs -F -Q -q ntfs.img 2>/dev/null; "
                      "yes 'zero-padded data ends here' | head -c 2660 > data.txt; "
                      "ntfscp ntfs.img data.txt data.txt >/dev/null 2>&1"),
              0);
    long long cluster = NtfsFirstCluster(image, "/data.txt");
    ASSERT_GT(cluster, 0);
    ImageVolume image_(dir.Path(), "ntfs.img");
    ASSERT_TRUE(image_.Opened());
    CDiskVolume& volume = image_.Volume();
    ASSERT_EQ(volume.m_fsCode, FS_NTFS);
    CEntryReader reader(&volume);
    ASSERT_TRUE(reader.OpenAtCluster(1 << 20, 0, volume.ClusterToSector((DWORD)cluster)));
    EXPECT_EQ(FindZeroPaddedEnd(&reader, 0, 16), 2660u);
    EXPECT_EQ(FindZeroPaddedEnd(&reader, 0, 4), 2660u);
}

TEST(FileTypeMeasures, WalkStopsBeforeABitmapBehindATextOnFat)
{
    if (!HaveTools("mkfs.fat mcopy convert ifind istat"))
        GTEST_SKIP() << "mkfs.fat, mtools, ImageMagick or The Sleuth Kit missing";
    TempDir dir;
    const std::string image = dir.File("fat.img");
    // Three clusters of 2,048 bytes of English text, then the bitmap.
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() + "'; mkfs.fat -C -F 16 -s 4 fat.img 20480 >/dev/null; "
                      "head -c 6144 /usr/share/common-licenses/GPL-3 > TEXT.TXT; "
                      "convert -size 64x48 gradient:blue-yellow bmp3:PIC.BMP; "
                      "MTOOLS_SKIP_CHECK=1 mcopy -i fat.img TEXT.TXT PIC.BMP ::/"),
              0);
    long long textSector = FatFirstSector(image, "/TEXT.TXT");
    long long picSector = FatFirstSector(image, "/PIC.BMP");
    ASSERT_GT(textSector, 0);
    ASSERT_GT(picSector, 0);
    ImageVolume fat(dir.Path(), "fat.img");
    ASSERT_TRUE(fat.Opened());
    CDiskVolume& volume = fat.Volume();
    ASSERT_EQ(volume.m_clusterSize, 2048u);
    DWORD textCluster = volume.SectorToCluster((ULONGLONG)textSector);
    DWORD picCluster = volume.SectorToCluster((ULONGLONG)picSector);
    ASSERT_EQ(picCluster, textCluster + 3) << "the bitmap lies right behind the text";

    CCustomFormatList formats;
    CFileTypeRegistry registry;
    CCorvessaDoc doc;
    doc.m_volume = &volume;
    BYTE first[512];
    ASSERT_EQ(volume.ReadSectors(first, (ULONGLONG)picSector, 1), 1);
    EXPECT_EQ(CFileTypeRegistry::MatchBasicTypes(&doc, first), 1) << "basic list index of .BMP";

    // Six gathered clusters: the text's three and three of the bitmap.
    std::vector<DWORD> clusters;
    for (DWORD c = textCluster; c < textCluster + 6; ++c)
        clusters.push_back(c);
    CFileRecord record;
    record.m_size = 6 * 2048;
    CEntryReader reader(&volume);
    ASSERT_TRUE(reader.OpenClusterList(&record, (DWORD)clusters.size(), clusters.data(), FALSE));
    CTxtFileType text;
    CBmpFileType bitmap;
    EXPECT_EQ(WalkContentClusters(&text, &doc, &reader, &record, 0, 6, IsPlainTextBlock, 0), 2);
    EXPECT_EQ(WalkContentClusters(&text, &doc, &reader, &record, 1, 6, IsPlainTextBlock, 0), 2);
    // With the header check the walk judges only files of its own type.
    EXPECT_EQ(WalkContentClusters(&bitmap, &doc, &reader, &record, 0, 6, IsPlainTextBlock, 1), 5);
    // A content test that refuses the text ends the walk at the header.
    EXPECT_EQ(WalkContentClusters(&text, &doc, &reader, &record, 0, 6, IsCompressedLooking, 0), 0);
    doc.m_volume = nullptr;
}
