// The PCX row reader and length measure over files written from the
// format's layout and by netpbm, read from a medium in memory.
#include "preview/PcxReader.h"

#include "filetypes/FileTypeTestSupport.h"
#include "preview/PictureMeasures.h"

#include <gtest/gtest.h>

#include <string>

using namespace filetypetest;

namespace {
// A version-5 header of the given layout.
std::string Header(int bits, int planes, int width, int height, int bytesPerLine, int version = 5)
{
    // Sets only the fields the cases vary. Sizes are stored as maximum coordinates, low byte
    // first, with both minimums left at 0, so a width of 4 is stored as 3. A width of 0 wraps to
    // 0xFFFF, which CPcxHeader::Width turns into 65,536, one above the largest size taken.
    std::string h(128, '\0');
    h[0] = 10;
    h[1] = (char)version;
    h[2] = 1;
    h[3] = (char)bits;
    h[8] = (char)(width - 1);
    h[9] = (char)((width - 1) >> 8);
    h[10] = (char)(height - 1);
    h[11] = (char)((height - 1) >> 8);
    h[65] = (char)planes;
    h[66] = (char)bytesPerLine;
    h[67] = (char)(bytesPerLine >> 8);
    return h;
}

struct Measured {
    int result;
    unsigned length;
};

Measured Measure(const std::string& file)
{
    MemoryMedium m((file.size() + 511) / 512 + 2);
    m.Put(0, file);
    CEntryReader reader(&m.volume);
    // No case expects these two values, so a reader that fails to open shows up as a mismatch.
    Measured r{-1, 0xDEAD};
    if (reader.OpenAtCluster(file.size(), 0, 0))
        r.result = MeasurePcxLength(&reader, &r.length);
    return r;
}
}

TEST(PcxReader, ReverseBitFieldsPutsTheLeftmostPixelLowest)
{
    // 0xB4 is 10110100, which reads 00101101 or 0x2D backwards. At 2 bits, 0x1B holds the fields
    // 0, 1, 2, 3 and becomes 3, 2, 1, 0, which is 0xE4.
    struct Row {
        BYTE value;
        DWORD bits;
        BYTE reversed;
    } rows[] = {
        {0x01, 1, 0x80}, {0xC0, 1, 0x03}, {0xB4, 1, 0x2D}, {0x1B, 2, 0xE4}, {0x03, 2, 0xC0},
        {0x12, 4, 0x21}, {0xF0, 4, 0x0F}, {0x5A, 8, 0x5A}, {0x5A, 3, 0x5A},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ReverseBitFields(r.value, r.bits), r.reversed) << (int)r.value << " at " << r.bits;
}

TEST(PcxReader, RowsOfPackedAndByteLayouts)
{
    // 8 pixels of 1 bit in 4 planes: each plane gives one bit of the index.
    std::string file = Header(1, 4, 8, 1, 1) + std::string("\x80\x01\xC1\xFF\x00", 5);
    MemoryMedium m(4);
    m.Put(0, file);
    CEntryReader reader(&m.volume);
    ASSERT_TRUE(reader.OpenAtCluster(file.size(), 0, 0));
    CStructureBytes bytes(&reader);
    CPcxHeader header;
    BYTE h[128];
    ASSERT_EQ(bytes.Read(h, 128), 128u);
    header.Parse(h);
    CPcxRowReader rows(header, bytes);
    ASSERT_EQ(rows.BeginImage(), 1);
    BYTE row[8];
    ASSERT_EQ(rows.ReadRow(row, 8), 1);
    // Plane 0 is 0x80 and gives pixel 0 the value 1; plane 1 is 0x01 and gives pixel 7 the value
    // 2. Plane 2 is the run C1 FF, which adds 4 to all eight pixels, and plane 3 is 0.
    const BYTE expected[8] = {1 | 4, 4, 4, 4, 4, 4, 4, 2 | 4};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(row[x], expected[x]) << x;
    EXPECT_EQ(rows.GetConsumed(), 5u);

    // 8 bits in 3 planes: runs cross from one plane into the next.
    std::string rgb = Header(8, 3, 2, 1, 2) + std::string("\xC3\x10\x20\xC2\x30", 5);
    MemoryMedium m2(4);
    m2.Put(0, rgb);
    CEntryReader rgbReader(&m2.volume);
    ASSERT_TRUE(rgbReader.OpenAtCluster(rgb.size(), 0, 0));
    CStructureBytes rgbBytes(&rgbReader);
    header.Parse((const BYTE*)rgb.data());
    CPcxRowReader byteRows(header, rgbBytes);
    ASSERT_EQ(byteRows.BeginImage(), 1);
    BYTE pixels[6];
    ASSERT_EQ(byteRows.ReadRow(pixels, 2), 1);
    // C3 10 covers both bytes of the first plane and the first byte of the second, 20 completes
    // the second, and C2 30 fills the third.
    const BYTE interleaved[6] = {0x10, 0x10, 0x30, 0x10, 0x20, 0x30};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pixels[i], interleaved[i]) << i;
}

TEST(PcxReader, LengthCountsHeaderRunsAndPaletteBlock)
{
    // C4 07 is one row of four 7s and the four literals are the second row, so two rows of 4 take
    // 6 bytes.
    const std::string rows = std::string("\xC4\x07", 2) + std::string("\x01\x02\x03\x04", 4);
    std::string palette(769, '\x33');
    // A refused maker or version still reports the 128 header bytes, while refused sizes report 0.
    // With width 3 the run of four overshoots the first row, so only its 2 bytes count before the
    // palette block.
    struct Row {
        const char* what;
        std::string file;
        int result;
        unsigned length;
    } cases[] = {
        {"8 bits with its palette block", Header(8, 1, 4, 2, 4) + rows + "\x0C" + palette.substr(1), 1,
         128 + 6 + 769},
        {"a block whose marker is not 12", Header(8, 1, 4, 2, 4) + rows + palette, 1, 128 + 6 + 769},
        {"24 bits in 3 planes, no block", Header(8, 3, 1, 2, 1) + std::string("\xC3\x07\x01\x02\x03", 5), 1,
         128 + 5},
        {"a run past the row's end", Header(8, 1, 3, 2, 3) + rows + palette, 1, 128 + 2 + 769},
        {"version 3 is not measured", Header(8, 1, 4, 2, 4, 3) + rows, 0, 128},
        {"another maker", std::string("\x0B", 1) + Header(8, 1, 4, 2, 4).substr(1) + rows, 0, 128},
        {"width 0", Header(8, 1, 0, 2, 4) + rows, 0, 0},
        {"row bytes of 65,536", Header(8, 2, 32768, 1, 4) + rows, 0, 0},
        {"214 bits per plane, one sample a byte", Header(214, 1, 2, 1, 2) + "\x01\x02", 1, 128 + 2},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.what);
        Measured r = Measure(c.file);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.length, c.length);
    }
}
