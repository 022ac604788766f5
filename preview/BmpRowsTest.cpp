// BMP rows read and written at every depth and compression, against the
// padding of the format and ImageMagick's own RLE files; the GIF extension
// records' presets and the TGA orientation flag.
#include "preview/BmpRows.h"

#include "filetypes/FileTypeTestSupport.h"
#include "filetypes/GifReader.h"
#include "filetypes/TgaReader.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {
// Returns the bytes the writer puts in a file for the given rows. The rows come by value because
// writing 24 bits swaps colours inside the buffer, and the caller still compares with its own
// copy.
std::string Written(int bits, std::vector<std::vector<BYTE>> rows, int width)
{
    FILE* f = tmpfile();
    CBmpRowWriter writer(f, bits);
    for (auto& row : rows)
        EXPECT_EQ(writer.WriteRow(row.data(), width), 1);
    // The position after the last write is the number of bytes written, padding included.
    std::string out((size_t)ftell(f), '\0');
    rewind(f);
    EXPECT_EQ(fread(out.data(), 1, out.size(), f), out.size());
    fclose(f);
    return out;
}

// Bytes that end where the medium ends, in an entry from the medium's
// start; the reader stands at base, the bytes' first.
struct Rows {
    // Declared before reader, which is built on the medium's volume and so has to come second.
    MemoryMedium medium;
    CEntryReader reader;
    ULONGLONG base;
    // 8 bytes get one sector of 512 and base 504, so a read past the last byte leaves the medium
    // and fails. Exactly 512 bytes get two sectors and base 512.
    explicit Rows(const std::string& bytes)
        : medium(bytes.size() / 512 + 1), reader(&medium.volume), base((bytes.size() / 512 + 1) * 512 - bytes.size())
    {
        medium.Put(base, bytes);
        // The first argument equals the medium's whole length, so positions count from its start
        // and the tests subtract base.
        reader.OpenAtCluster(base + bytes.size(), 0, 0);
        reader.Seek(base);
    }
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

DWORD Le32(const std::string& s, size_t at)
{
    // Copied because the field may be unaligned; the value is right on a little-endian host.
    DWORD v;
    memcpy(&v, s.data() + at, 4);
    return v;
}
}

// Each depth writes its padding, and the reader gives the rows back from
// the written bytes.
TEST(BmpRows, UncompressedRowsRoundTripWithTheirPadding)
{
    // bytes is one stored row with its padding. Strings holding zero bytes are given a length, as
    // a plain literal would end at the first zero. In the case of width 9, the pixels 1 0 1 0 0 0
    // 0 1 fill 0xA1, and the ninth becomes the top bit of 0x80.
    struct Case {
        int bits, width;
        std::vector<BYTE> row;
        std::string bytes;
    } cases[] = {
        {1, 1, {1}, std::string("\x80\0\0\0", 4)},
        {1, 9, {1, 0, 1, 0, 0, 0, 0, 1, 1}, std::string("\xA1\x80\0\0", 4)},
        {1, 33, std::vector<BYTE>(33, 1), std::string("\xFF\xFF\xFF\xFF\x80\0\0\0", 8)},
        {4, 3, {1, 2, 3}, std::string("\x12\x30\0\0", 4)},
        {4, 8, {1, 2, 3, 4, 5, 6, 7, 8}, "\x12\x34\x56\x78"},
        {8, 1, {7}, std::string("\x07\0\0\0", 4)},
        {8, 5, {1, 2, 3, 4, 5}, std::string("\x01\x02\x03\x04\x05\0\0\0", 8)},
        {24, 1, {10, 20, 30}, std::string("\x1E\x14\x0A\0", 4)},
        {24, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "\x03\x02\x01\x06\x05\x04\x09\x08\x07\x0C\x0B\x0A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, width " << c.width);
        std::vector<BYTE> row = c.row;
        // The same row is written twice, so wrong padding in the first also shifts the second.
        std::string bytes = Written(c.bits, {row, row}, c.width);
        EXPECT_EQ(bytes, c.bytes + c.bytes);
        EXPECT_EQ(bytes.size(), 2 * BmpRowBytes(c.width, c.bits));
        Rows rows(bytes);
        CBmpRowReader reader(&rows.reader, 0, c.bits);
        EXPECT_EQ(reader.GetOrientation(), 1);
        EXPECT_EQ(reader.BeginImage(), 1);
        for (int r = 0; r < 2; ++r) {
            // The filler 0xEE is no pixel value in these cases, so a pixel left unwritten shows
            // up.
            std::vector<BYTE> got(c.row.size(), 0xEE);
            EXPECT_EQ(reader.ReadRow(got.data(), c.width), 1);
            EXPECT_EQ(got, c.row) << "row " << r;
            // The position must include the padding, because the next row starts there.
            EXPECT_EQ(reader.GetPosition() - rows.base, (r + 1) * BmpRowBytes(c.width, c.bits));
        }
        // The data end inside the next row: the row fails, IsOk stays true.
        std::vector<BYTE> got(c.row.size());
        // Both rows are used up and the reader stands at the end of the medium, so the very first
        // byte of a third row is missing.
        EXPECT_EQ(reader.ReadRow(got.data(), c.width), 0);
        EXPECT_EQ(reader.IsOk(), 1);
        EXPECT_EQ(reader.EndImage(), 1);
    }
    // Other depths read nothing and report the row as read.
    Rows rows(std::string(8, '\1'));
    CBmpRowReader reader(&rows.reader, 0, 16);
    BYTE buffer[4] = {};
    // An unsupported depth returns before the seek, which is why the position stays at base.
    EXPECT_EQ(reader.ReadRow(buffer, 2), 1);
    EXPECT_EQ(reader.GetPosition(), rows.base);
    CBmpRowWriter writer(tmpfile(), 16);
    // PutRow is called directly because WriteRow answers with IsOk, which is 1 whatever the depth.
    EXPECT_EQ(writer.PutRow(buffer, 2), 0);
}

TEST(BmpRows, RunLengthRowsAndTheirEscapes)
{
    // Each case decodes all its rows from one reader, then checks the final status and the bytes
    // consumed. The position counts markers and pad bytes: in the case of a padded run of 3, 2 + 3
    // + 1 for the run and 2 for the end of line make 8, and the second row's 4 bytes make 12.
    struct Case {
        const char* name;
        int compression;
        std::string data;
        int width;
        std::vector<std::vector<BYTE>> rows; // rows read, 0xEE where nothing was written
        int status;
        ULONGLONG position;
    } cases[] = {
        {"rle8 runs and end of line", 1, std::string("\x03\x05\x02\x07\x00\x00\x01\x09\x00\x00", 10), 5,
         {{5, 5, 5, 7, 7}, {9, 0xEE, 0xEE, 0xEE, 0xEE}}, 0, 10},
        {"rle8 run longer than the row is consumed whole", 1, std::string("\x09\x04\x00\x00\x01\x06\x00\x00", 8), 3,
         {{4, 4, 4}, {6, 0xEE, 0xEE}}, 0, 8},
        {"rle8 absolute run of 3 is padded", 1, std::string("\x00\x03\x01\x02\x03\x00\x00\x00\x01\x08\x00\x00", 12), 3,
         {{1, 2, 3}, {8, 0xEE, 0xEE}}, 0, 12},
        {"rle8 absolute run of 4 is not", 1, std::string("\x00\x04\x01\x02\x03\x04\x00\x00\x01\x08\x00\x00", 12), 4,
         {{1, 2, 3, 4}, {8, 0xEE, 0xEE, 0xEE}}, 0, 12},
        {"rle8 absolute run past the row", 1, std::string("\x00\x05\x01\x02\x03\x04\x05\x00\x00\x00\x01\x08", 12), 2,
         {{1, 2}}, 0, 10},
        {"rle8 end of bitmap", 1, std::string("\x02\x03\x00\x01\x05\x05\x00\x00", 8), 3,
         {{3, 3, 0xEE}, {0xEE, 0xEE, 0xEE}}, 1, 4},
        {"rle8 delta stops the image", 1, std::string("\x01\x03\x00\x02\x01\x01\x00\x00", 8), 3,
         {{3, 0xEE, 0xEE}}, 128, 4},
        {"rle4 runs alternate the nibbles", 2, std::string("\x05\x12\x00\x00\x02\x34\x00\x00", 8), 5,
         {{1, 2, 1, 2, 1}, {3, 4, 0xEE, 0xEE, 0xEE}}, 0, 8},
        {"rle4 absolute run of 3 pixels: 2 bytes, no pad", 2, std::string("\x00\x03\x12\x30\x00\x00", 6), 3,
         {{1, 2, 3}}, 0, 6},
        {"rle4 absolute run of 5 pixels: 3 bytes and a pad", 2,
         std::string("\x00\x05\x12\x34\x50\x00\x00\x00", 8), 5, {{1, 2, 3, 4, 5}}, 0, 8},
        {"rle4 end of bitmap", 2, std::string("\x01\x70\x00\x01", 4), 2, {{7, 0xEE}, {0xEE, 0xEE}}, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows(c.data);
        // The run-length decoders are chosen by compression alone; the depth given here only
        // matches what such a file would state.
        CBmpRowReader reader(&rows.reader, c.compression, c.compression == 1 ? 8 : 4);
        for (const auto& want : c.rows) {
            std::vector<BYTE> got((size_t)c.width, 0xEE);
            // The result is 1 even for the row holding an end marker or a delta, and for an empty
            // row after it. Only the status tells these from a normal row.
            EXPECT_EQ(reader.ReadRow(got.data(), c.width), 1);
            EXPECT_EQ(got, want);
        }
        EXPECT_EQ(reader.GetStatus(), c.status);
        EXPECT_EQ(reader.IsOk(), c.status == 0 ? 1 : 0);
        EXPECT_EQ(reader.GetPosition() - rows.base, c.position);
    }
    // A short read ends the row with 0 and leaves the status alone.
    Rows rows(std::string("\x02\x05\x00", 3));
    CBmpRowReader reader(&rows.reader, 1, 8);
    BYTE row[4];
    // The pair 02 05 decodes to two pixels, then the lone 00 has no second byte.
    EXPECT_EQ(reader.ReadRow(row, 4), 0);
    EXPECT_EQ(reader.IsOk(), 1);
    // An unknown compression empties every row.
    CBmpRowReader bad(&rows.reader, 3, 8);
    // The row counts as read although nothing was decoded, so a caller has to look at the status
    // to notice.
    EXPECT_EQ(bad.ReadRow(row, 4), 1);
    EXPECT_EQ(bad.GetStatus(), 64);
    EXPECT_EQ(bad.IsOk(), 0);
}

// RLE8 and plain files written by ImageMagick (it writes no RLE4): the rows' indices give the
// pixels ImageMagick decodes.
TEST(BmpRows, ImageMagickRunLengthFilesReadAsItDecodesThem)
{
    // The comparison needs the external tool, so the test is skipped rather than failed where it
    // is not installed.
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    TempDir dir;
    struct Case {
        const char* name;
        // The middle of the command line. It ends in the output format's prefix, to which the
        // quoted file name is joined.
        const char* make;
        int bits, compression;
    } cases[] = {
        {"rle8.bmp", "rose: -colors 200 -type Palette -compress RLE BMP3:", 8, 1},
        {"plain4.bmp", "rose: -colors 16 -type Palette -compress None BMP3:", 4, 0},
        {"plain8.bmp", "logo: -resize 37x13! -colors 100 -type Palette -compress None BMP3:", 8, 0},
        {"plain1.bmp", "logo: -resize 29x7! -monochrome -compress None BMP3:", 1, 0},
        {"plain24.bmp", "granite: -resize 31x9! -type TrueColor -compress None BMP3:", 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(c.name);
        ASSERT_EQ(RunTool(std::string("convert ") + c.make + "'" + file + "'"), 0);
        // The reference picture: raw red, green and blue bytes, top row first, without header or
        // padding.
        ASSERT_EQ(RunTool("convert '" + file + "' -depth 8 rgb:'" + file + ".rgb'"), 0);
        const std::string bmp = ReadAll(file), rgb = ReadAll(file + ".rgb");
        // 54 is the 14-byte file header plus the 40-byte info header, so the fixed offsets read
        // below lie inside the file.
        ASSERT_GT(bmp.size(), 54u);
        // Width is at offset 18 and height at 22. The loop below relies on a positive height,
        // which means the bottom row is stored first.
        const int width = (int)Le32(bmp, 18), height = (int)Le32(bmp, 22);
        const int bits = bmp[28] | bmp[29] << 8;
        ASSERT_EQ(bits, c.bits);
        ASSERT_EQ((int)Le32(bmp, 30), c.compression);
        // A colour count of 0 means the full palette for the depth, 256 entries at 8 bits; 24-bit
        // files have none.
        const DWORD colours = Le32(bmp, 46) ? Le32(bmp, 46) : (bits <= 8 ? 1u << bits : 0u);
        // The palette follows the info header, whose size is its own first field at offset 14: 14
        // + 40 = 54 here.
        const size_t table = 14 + Le32(bmp, 14);
        Rows rows(bmp);
        // Offset 10 holds where the pixel data starts. The seek must come before the row reader is
        // made, because its constructor takes over the position.
        rows.reader.Seek(rows.base + Le32(bmp, 10));
        CBmpRowReader reader(&rows.reader, c.compression, bits);
        // Three bytes a pixel is what 24 bits need and more than enough for the indexed depths.
        std::vector<BYTE> row((size_t)width * 3);
        int differing = 0;
        // The first row read is the picture's last, so y counts down to match the reference's
        // order.
        for (int y = height - 1; y >= 0; --y) {
            ASSERT_EQ(reader.ReadRow(row.data(), width), 1) << y;
            for (int x = 0; x < width; ++x) {
                BYTE px[3];
                if (bits == 24) {
                    memcpy(px, &row[(size_t)x * 3], 3);
                } else {
                    // Checked first, so the lookup below stays within the palette.
                    ASSERT_LT(row[x], colours);
                    const char* e = bmp.data() + table + (size_t)row[x] * 4;
                    // Palette entries are 4 bytes: blue, green, red and one unused. They are
                    // turned round to match the reference.
                    px[0] = (BYTE)e[2], px[1] = (BYTE)e[1], px[2] = (BYTE)e[0];
                }
                // Mismatches are counted and reported once for each file instead of once for each
                // pixel.
                differing += memcmp(px, rgb.data() + ((size_t)y * width + x) * 3, 3) != 0;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(GifRecords, ExtensionRecordsArePresetAsTheFormatLaysThemOut)
{
    // Default construction alone must give the fixed bytes: the introducer 0x21 opens a GIF
    // extension and the label tells its kind.
    CGifGraphicControlBlock control;
    EXPECT_EQ(control.m_introducer, 0x21);
    EXPECT_EQ(control.m_label, 0xF9);
    EXPECT_EQ(control.m_packed, 0);
    EXPECT_EQ(control.m_delay, 0);
    EXPECT_EQ(control.m_transparentIndex, 0);
    CGifCommentBlock comment;
    EXPECT_EQ(comment.m_introducer, 0x21);
    EXPECT_EQ(comment.m_label, 0xFE);
    CGifPlainTextBlock text;
    EXPECT_EQ(text.m_introducer, 0x21);
    EXPECT_EQ(text.m_label, 0x01);
    // The 12 bytes are four 2-byte fields for place and size, then four single bytes for the cell
    // size and the two colours.
    EXPECT_EQ(text.m_blockSize, 12);
    // The OR is 0 only when every field is 0, so one check covers them all.
    EXPECT_EQ(text.m_left | text.m_top | text.m_width | text.m_height, 0);
    EXPECT_EQ(text.m_cellWidth | text.m_cellHeight | text.m_foreground | text.m_background, 0);
    CGifApplicationBlock application;
    EXPECT_EQ(application.m_introducer, 0x21);
    EXPECT_EQ(application.m_label, 0xFF);
    // 8 bytes of identifier and 3 of authentication code.
    EXPECT_EQ(application.m_blockSize, 11);
    for (BYTE b : application.m_identifier)
        EXPECT_EQ(b, 0);
    for (BYTE b : application.m_authentication)
        EXPECT_EQ(b, 0);
}

TEST(TgaRecords, BottomUpUnlessDescriptorBit5IsSet)
{
    // The values pair bit 5 with neighbouring bits set and clear: 0x10 and 0x08 must leave the
    // answer at 1, while 0x28, 0x30 and 0xFF must still give 0.
    for (int descriptor : {0x00, 0x08, 0x10, 0x20, 0x28, 0x30, 0xFF}) {
        CTgaHeader header;
        header.m_descriptor = (BYTE)descriptor;
        EXPECT_EQ(header.IsBottomUp(), (descriptor & 0x20) ? 0 : 1) << descriptor;
    }
}
