// The structure walks over pictures and archives made by real tools
// (gifsicle, ImageMagick, netpbm, libtiff's tools, zip) and over small files
// built here where a case needs exact bytes.
#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/FileTypeTestSupport.h"
#include "filetypes/StructureBytes.h"
#include "filetypes/GifLzwReader.h"
#include "filetypes/GifReader.h"
#include "filetypes/TgaFileType.h"
#include "filetypes/TgaReader.h"
#include "filetypes/TiffCheck.h"
#include "filetypes/ZipCheck.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {
// Checks a space-separated list of programs with one shell loop. The loop exits at the first name
// that command -v can't find, so the result is true only when the whole list is there. The list
// goes into the command unquoted, because the shell has to split it into words.
bool HaveTools(const char* tools)
{
    return RunTool(std::string("for t in ") + tools + "; do command -v $t >/dev/null || exit 1; done") == 0;
}

// A path that can't be opened gives an empty string, not an error. Callers tell a missing file by
// empty(), and a size assertion after a tool run catches an output that was never written.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file's bytes at sector 0 of a medium, with a tail of junk behind them,
// opened as a found item.
struct FileOnMedium {
    // The medium gets at least 64 KiB beyond the file: a 30-byte file makes (30 + 65536) / 512 + 1
    // = 129 sectors. The junk is not zero, so a walk that runs past the file's end meets bytes
    // that don't look like padding or a terminator.
    explicit FileOnMedium(const std::string& bytes, BYTE junk = 0xA5)
        : medium((bytes.size() + 65536) / 512 + 1), reader(&medium.volume)
    {
        // The fill has to come before Put, which would otherwise have its bytes overwritten.
        std::fill(medium.volume.m_data.begin(), medium.volume.m_data.end(), junk);
        medium.Put(0, bytes);
        reader.OpenAtCluster(bytes.size(), 0, 0);
    }
    // Declared before reader, because members are constructed in this order and the reader is
    // given the address of medium.volume. Destruction runs the other way, so the volume outlives
    // the reader.
    MemoryMedium medium;
    CEntryReader reader;
};

// Appends the low byte first and drops what lies above 16 bits. A 32-bit little-endian value is
// written as two calls, low half first, as MakeTiff does for the next-directory offset.
void Le16(std::string& s, unsigned v)
{
    s += (char)(v & 0xFF);
    s += (char)(v >> 8 & 0xFF);
}

// A GIF of one image with a 256-entry global table, coded with 9-bit codes
// (a clear code, one code a pixel, the end code) in one data sub-block.
struct GifParts {
    int width = 10;
    int height = 10;
    // Goes only into the byte before the image data. The codes themselves stay 9 bits wide, so a
    // value other than 8 gives a file whose header and data disagree, which is how the refused
    // code sizes are made.
    int minimumCodeSize = 8;
    // Whole extension blocks, introducer and terminator included, put as they stand between the
    // global table and the image descriptor.
    std::string extensions;
    // The byte behind the data's terminator; 0x3B is the GIF trailer, which ends the file.
    char afterImage = 0x3B;
};

// Builds the file front to back from the given parts without checking them, so that broken files
// can be made too. The optional output counts the data sub-blocks with their length bytes and the
// zero terminator, but not the minimum code size byte: 100 pixels and two control codes take 918
// bits, thus 115 bytes, and the count is 1 + 115 + 1 = 117.
std::string MakeGif(const GifParts& p, size_t* dataBlockBytes = nullptr)
{
    std::string s = "GIF89a";
    Le16(s, (unsigned)p.width);
    Le16(s, (unsigned)p.height);
    // The top bit says that a global table follows, and the low three bits, 7, give its size as 2
    // to the power 7 + 1, or 256 entries.
    s += (char)0xF7;
    s += '\0';
    s += '\0';
    for (int i = 0; i < 256; ++i)
        s += std::string{(char)i, (char)(255 - i), (char)(i / 2)};
    s += p.extensions;
    s += (char)0x2C;
    Le16(s, 0);
    Le16(s, 0);
    Le16(s, (unsigned)p.width);
    Le16(s, (unsigned)p.height);
    // A packed byte of zero: no local table and no interlacing.
    s += '\0';
    s += (char)p.minimumCodeSize;
    // With a code size of 8 the colours take 0 to 255, so 256 is the clear code and 257 the end
    // code.
    std::vector<int> codes{256};
    // At most 200 pixels are coded. A decoder adds one entry for each code after the first,
    // starting at 258, and so reaches 258 + 199 = 457, below the 512 at which codes would have to
    // grow to 10 bits.
    for (int i = 0; i < p.width * p.height && i < 200; ++i)
        codes.push_back(i % 7);
    codes.push_back(257);
    std::string data;
    unsigned acc = 0;
    int bits = 0;
    for (int c : codes) {
        // GIF packs codes from the low bit up: a new code goes above the bits still waiting, and
        // full bytes leave from the bottom.
        acc |= (unsigned)c << bits;
        bits += 9;
        while (bits >= 8) {
            data += (char)(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    // The last code rarely ends on a byte boundary; the bits left over go out in a byte padded
    // with zeros.
    if (bits)
        data += (char)(acc & 0xFF);
    size_t blocks = 0;
    // A sub-block's length is one byte, so data is cut at 255 bytes. The length 0 is kept for the
    // terminator written after the loop.
    for (size_t at = 0; at < data.size(); at += 255) {
        std::string part = data.substr(at, 255);
        s += (char)part.size();
        s += part;
        blocks += 1 + part.size();
    }
    s += '\0';
    blocks += 1;
    if (dataBlockBytes)
        *dataBlockBytes = blocks;
    s += p.afterImage;
    return s;
}

struct GifResult {
    int complete;
    DWORD length;
};

GifResult WalkGif(const std::string& bytes)
{
    FileOnMedium f(bytes);
    // The length starts as a value no walk gives for these small files, so a test can tell a
    // GIFRead that left it alone from one that wrote 0.
    GifResult r{0, 0xFFFFFFFF};
    r.complete = GIFRead(&f.reader, &r.length);
    return r;
}
}

TEST(GifRead, CountsTheBytesOfBuiltFilesAndStopsWhereTheyGoWrong)
{
    size_t blocks = 0;
    std::string one = MakeGif(GifParts{}, &blocks);
    GifResult r = WalkGif(one);
    EXPECT_EQ(r.complete, 1);
    // Signature and screen descriptor (6 + 7), table (256 x 3), separator, image descriptor, code
    // size byte, sub-blocks, trailer: 13 + 768 + 1 + 9 + 1 + 117 + 1 = 910.
    EXPECT_EQ(r.length, 13 + 768 + 1 + 9 + 1 + blocks + 1);
    EXPECT_EQ(r.length, one.size());

    // A cross-check that the built file is a GIF to another program too. Without gifsicle only
    // this block is left out and the rest of the test still runs.
    if (HaveTools("gifsicle")) {
        TempDir dir;
        // The unnamed stream is closed at the end of the statement, so the bytes are on disk
        // before gifsicle opens the file.
        std::ofstream(dir.File("built.gif"), std::ios::binary) << one;
        std::string info = Capture("gifsicle --info '" + dir.File("built.gif") + "' 2>&1");
        EXPECT_NE(info.find("1 image"), std::string::npos) << info;
        EXPECT_NE(info.find("10x10"), std::string::npos) << info;
    }

    // A width of 3001 is refused once the descriptor has been read. The length then covers 13 +
    // 768 + 1 + 9 = 791 bytes and nothing of the image data, so it doesn't matter that MakeGif
    // coded only 200 of the pixels.
    GifParts wide;
    wide.width = 3001;
    wide.height = 1;
    r = WalkGif(MakeGif(wide));
    EXPECT_EQ(r.complete, 0);
    EXPECT_EQ(r.length, 13u + 768 + 1 + 9) << "up to the image descriptor";

    // Two comment extensions of 3 + 200 + 1 = 204 bytes each stand before the image; 0xC8 is the
    // length 200. The explicit size of 3 keeps the introducer, label and length together as one
    // string.
    GifParts late;
    for (int i = 0; i < 2; ++i)
        late.extensions += std::string("\x21\xFE\xC8", 3) + std::string(200, 'c') + std::string(1, '\0');
    const std::string lateGif = MakeGif(late);
    r = WalkGif(lateGif);
    EXPECT_EQ(r.complete, 1) << "an image smaller than the blocks before it";
    EXPECT_EQ(r.length, lateGif.size());

    GifParts code13;
    code13.minimumCodeSize = 13;
    r = WalkGif(MakeGif(code13));
    EXPECT_EQ(r.complete, 0);

    // A minimum code size of 12 makes the first codes 13 bits wide, while GIF's code table ends at
    // 4,096 entries, which is 12 bits.
    GifParts code12;
    code12.minimumCodeSize = 12;
    r = WalkGif(MakeGif(code12));
    EXPECT_EQ(r.complete, 0) << "13-bit codes do not fit the tables";

    GifParts zero;
    zero.afterImage = 0x00;
    std::string z = MakeGif(zero);
    // The extra bytes make the entry longer than the GIF, so the expected length can come only
    // from the walk stopping at the zero byte and not from the end of the entry.
    r = WalkGif(z + std::string(100, 'x'));
    EXPECT_EQ(r.complete, 1);
    EXPECT_EQ(r.length, z.size()) << "up to and including the byte that starts no block";

    // Only the version digits differ, and the rest of the file is the good one, so the refusal
    // comes from the signature. The length keeps the value WalkGif preset.
    r = WalkGif("GIF88a" + one.substr(6));
    EXPECT_EQ(r.complete, 0);
    EXPECT_EQ(r.length, 0xFFFFFFFFu) << "no length before the block walk";
    EXPECT_EQ(GIFRead(nullptr, &r.length), 0);
}

TEST(GifRead, FilesWrittenByGifsicleAndImageMagickAreWalkedToTheirSize)
{
    if (!HaveTools("gifsicle convert"))
        GTEST_SKIP() << "gifsicle or ImageMagick missing";
    TempDir dir;
    // This path carries no quotes, since it is also passed to ReadAll; each command adds its own.
    // The path helpers of the later tests quote the name themselves.
    auto path = [&](const char* name) { return dir.File(name); };
    // The fixed seed makes plasma and noise repeat from run to run, so that a failure can be
    // reproduced.
    const std::string seed = "convert -seed 7 ";
    const char* commands[][2] = {
        {"plain.gif", "-size 64x48 plasma:fractal"},
        {"noise.gif", "-size 200x120 xc: +noise Random"},
        {"interlaced.gif", "-size 90x70 gradient:red-blue -interlace GIF"},
        {"comment.gif", "-size 33x17 gradient:green-yellow -set comment 'a comment'"},
        {"animated.gif", "-delay 10 -size 50x40 gradient:red-blue -size 50x40 xc: +noise Random -loop 0"},
        // Fewer pixel bytes than the header and colour table before them.
        {"1x1.gif", "-size 1x1 xc:orange"},
        {"3x1-transparent.gif", "-size 3x1 xc:orange -alpha set -channel A -fx 'i!=1' +channel"},
    };
    // An assertion and not an expectation: the gifsicle commands and the walks below need these
    // files.
    for (auto& c : commands)
        ASSERT_EQ(RunTool(seed + c[1] + " '" + path(c[0]) + "'"), 0) << c[0];
    // Second-generation files made from the first ones: reduced to 16 colours and interlaced,
    // joined into an animation, and stripped of extensions. The commands are chained with &&, so
    // one failure fails the whole line.
    ASSERT_EQ(RunTool("gifsicle --colors 16 --interlace '" + path("noise.gif") + "' -o '" + path("g-local.gif") +
                      "' && gifsicle -O2 --delay 10 --loop '" + path("plain.gif") + "' '" + path("comment.gif") + "' -o '" + path("g-anim.gif") +
                      "' && gifsicle --no-extensions '" + path("plain.gif") + "' -o '" + path("g-bare.gif") + "'"),
              0);
    for (const char* name : {"plain.gif", "noise.gif", "interlaced.gif", "comment.gif", "animated.gif", "1x1.gif",
                             "3x1-transparent.gif", "g-local.gif", "g-anim.gif", "g-bare.gif"}) {
        SCOPED_TRACE(name);
        std::string bytes = ReadAll(path(name));
        ASSERT_FALSE(bytes.empty());
        GifResult r = WalkGif(bytes);
        EXPECT_EQ(r.complete, 1);
        EXPECT_EQ(r.length, bytes.size());
        std::string info = Capture("gifsicle --info '" + path(name) + "' 2>&1");
        EXPECT_EQ(info.find("error"), std::string::npos) << info;
    }
    // Makes sure the samples really hold what they are here for. If a tool stopped writing two
    // images, a local table or interlacing, the loop above would still pass without having covered
    // that case.
    std::string info = Capture("gifsicle --info '" + path("g-anim.gif") + "' '" + path("interlaced.gif") + "'");
    EXPECT_NE(info.find("2 images"), std::string::npos) << info;
    EXPECT_NE(info.find("local color table"), std::string::npos) << info;
    EXPECT_NE(info.find("interlaced"), std::string::npos) << info;
}

namespace {
struct TgaResult {
    DWORD count;
    int ok;
};

TgaResult CheckTga(const std::string& bytes)
{
    FileOnMedium f(bytes);
    // The flag starts at -1, which neither EXPECT_EQ(r.ok, 0) nor EXPECT_EQ(r.ok, 1) accepts, so a
    // check that never sets it is noticed.
    TgaResult r{0, -1};
    r.count = CheckTgaStructure(&f.reader, &r.ok);
    return r;
}

// Writes the 18 header bytes with an empty ID field, a map that starts at entry 0 and an origin of
// 0, 0. Nothing is checked, so refused values can be written as well. The default descriptor of 0
// means the bottom row first and left to right.
std::string TgaHeader(int mapType, int imageType, int mapLength, int entrySize, int width, int height, int depth,
                      int descriptor = 0)
{
    std::string s;
    s += '\0';
    s += (char)mapType;
    s += (char)imageType;
    Le16(s, 0);
    Le16(s, (unsigned)mapLength);
    s += (char)entrySize;
    Le16(s, 0);
    Le16(s, 0);
    Le16(s, (unsigned)width);
    Le16(s, (unsigned)height);
    s += (char)depth;
    s += (char)descriptor;
    return s;
}
}

TEST(TgaStructure, HeadersAndRowsAsTheFormatLaysThemOut)
{
    // 18 header bytes and 2 x 2 pixels of 3 bytes make the 30 counted.
    TgaResult r = CheckTga(TgaHeader(0, 2, 0, 0, 2, 2, 24) + std::string(12, '\x40'));
    EXPECT_EQ(r.count, 30u);
    EXPECT_EQ(r.ok, 1);
    // The header alone is enough here, because the map's length is refused; no map or pixel bytes
    // of the file stand behind it.
    r = CheckTga(TgaHeader(1, 1, 257, 24, 2, 2, 8));
    EXPECT_EQ(r.ok, 0) << "colour map of 257 entries";
    r = CheckTga(TgaHeader(0, 4, 0, 0, 2, 2, 24));
    EXPECT_EQ(r.ok, 0) << "image type 4";
    // 3,001 rows are refused with a count of 0, so even the header isn't counted in that case.
    r = CheckTga(TgaHeader(0, 2, 0, 0, 2, 3001, 24));
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.count, 0u);
    // A short file still reports the bytes counted, with ok.
    r = CheckTga(TgaHeader(0, 2, 0, 0, 100, 100, 24) + std::string(50, 'x'));
    // The header promises 100 x 100 x 3 = 30,000 pixel bytes and the file holds 50. The flag
    // speaks for the header, not for the pixels being there.
    EXPECT_EQ(r.ok, 1);

    // Colour-mapped run-length: a packet 0x80 0x05 writes one byte 0x05.
    std::string mapped = TgaHeader(1, 9, 2, 24, 1, 1, 8) + std::string(6, '\x10') + "\x80\x05";
    // The file is 18 + 6 + 2 = 26 bytes: header, two map entries of 3 bytes, one packet. The low
    // seven bits of 0x80 are the run length less one, so the run is one pixel. Its index 5 lies
    // beyond the two-entry map, which doesn't stop the count.
    r = CheckTga(mapped);
    EXPECT_EQ(r.count, mapped.size());
    EXPECT_EQ(r.ok, 1);
    EXPECT_STREQ(GetTgaImageTypeName(10), "Run-Length Encoded, RGB");
    EXPECT_STREQ(GetTgaImageTypeName(5), "Unknown or Invalid");
}

TEST(TgaStructure, FilesWrittenByNetpbmAndImageMagickCountTheirSize)
{
    if (!HaveTools("convert ppmtotga pnmquant"))
        GTEST_SKIP() << "ImageMagick or netpbm missing";
    TempDir dir;
    auto path = [&](const char* name) { return "'" + dir.File(name) + "'"; };
    ASSERT_EQ(RunTool("convert -seed 5 -size 61x37 plasma:fractal " + path("a.ppm")), 0);
    ASSERT_EQ(RunTool("convert -size 61x37 gradient:red-blue " + path("b.ppm")), 0);
    const std::string commands[] = {
        "ppmtotga -rgb -norle " + path("a.ppm") + " > " + path("raw.tga"),
        "ppmtotga -rgb " + path("a.ppm") + " > " + path("rle.tga"),
        "pnmquant 16 " + path("a.ppm") + " 2>/dev/null | ppmtotga -cmap > " + path("cmap-rle.tga"),
        "pnmquant 16 " + path("a.ppm") + " 2>/dev/null | ppmtotga -cmap -norle > " + path("cmap.tga"),
        "ppmtotga -mono " + path("b.ppm") + " > " + path("mono.tga"),
        "convert " + path("a.ppm") + " " + path("im.tga"),
        "convert " + path("b.ppm") + " -compress RLE " + path("im-rle.tga"),
        "convert " + path("a.ppm") + " -type Palette " + path("im-map.tga"),
    };
    // The commands run in order, and each must succeed, since the loop after this reads all eight
    // outputs.
    for (const std::string& c : commands)
        ASSERT_EQ(RunTool(c), 0) << c;
    for (const char* name : {"raw.tga", "rle.tga", "cmap-rle.tga", "cmap.tga", "mono.tga", "im.tga", "im-rle.tga",
                             "im-map.tga"}) {
        SCOPED_TRACE(name);
        std::string bytes = ReadAll(dir.File(name));
        // More than a bare header, which also makes sure that the byte changed at offset 17
        // exists.
        ASSERT_GT(bytes.size(), 18u);
        TgaResult r = CheckTga(bytes);
        EXPECT_EQ(r.ok, 1);
        EXPECT_EQ(r.count, bytes.size());
        // Either origin, either direction: the same bytes are counted.
        std::string flipped = bytes;
        // Byte 17 is the descriptor. Bit 0x20 sets top or bottom row first and 0x10 the direction
        // within a row; one XOR turns both, whatever the tool wrote.
        flipped[17] = (char)(flipped[17] ^ 0x30);
        EXPECT_EQ(CheckTga(flipped).count, bytes.size());
    }
}

TEST(TgaStructure, RealFilesRawAndRunLengthCountTheirSize)
{
    const std::string root = SharedFixtureDir() + "/real/pictures/tga/";
    for (const char* name : {"200x32_l_bl_rle.tga", "200x32_rgb_bl_raw.tga", "200x32_rgb_tl_rle.tga"}) {
        SCOPED_TRACE(name);
        // A missing fixture reads as empty, and the skip leaves the whole test, not just this
        // name.
        std::string bytes = ReadAll(root + name);
        if (bytes.empty())
            GTEST_SKIP() << "fixture missing";
        TgaResult r = CheckTga(bytes);
        EXPECT_EQ(r.ok, 1);
        // A footer or extension area behind the pixels is not counted.
        EXPECT_LE(r.count, bytes.size());
        // The most that may be left uncounted is the 26-byte footer and the 495-byte extension
        // area of the newer TGA format. A count that stopped within the pixels by more than that
        // would fail here.
        EXPECT_GE(r.count + 26 + 495, bytes.size());
    }
}

namespace {
struct TiffResult {
    int ok;
    DWORD length;
};

TiffResult CheckTiff(const std::string& bytes)
{
    FileOnMedium f(bytes);
    // The length starts at 0, which the accepted cases can't return, because their estimate is at
    // least 8,192.
    TiffResult r{0, 0};
    r.ok = CheckTiffStructure(&f.reader, &r.length);
    return r;
}

// A little-endian TIFF with one directory at offset dir of the given SHORT
// entries (tag, value) and a next-directory offset.
std::string MakeTiff(size_t dir, const std::vector<std::pair<int, int>>& entries, DWORD next = 0, size_t size = 0)
{
    // The asterisk is 42, the TIFF magic number, and with the NUL after it forms the little-endian
    // 16-bit value. The NUL is added on its own because a string literal would end there.
    std::string s = "II*";
    s += '\0';
    // Only the low 16 bits of the directory offset are written, so dir has to stay below 65,536.
    s += std::string{(char)(dir & 0xFF), (char)(dir >> 8 & 0xFF), '\0', '\0'};
    // Fills the gap between header and directory with zeros. The offset must be at least 8, as a
    // smaller one would cut the header just written.
    s.resize(dir, '\0');
    Le16(s, (unsigned)entries.size());
    for (auto& e : entries) {
        // Each entry is 12 bytes: tag, type 3 (SHORT), a 32-bit count of 1, and a 4-byte value
        // field. A SHORT stands in the first two bytes of that field in a little-endian file, and
        // the last two are padding.
        Le16(s, (unsigned)e.first);
        Le16(s, 3);
        Le16(s, 1);
        Le16(s, 0);
        Le16(s, (unsigned)e.second);
        Le16(s, 0);
    }
    Le16(s, next & 0xFFFF);
    Le16(s, next >> 16);
    // Pads with zeros up to the wanted size; the default of 0 adds nothing, and a file is never
    // shortened.
    if (s.size() < size)
        s.resize(size, '\0');
    return s;
}
}

TEST(TiffStructure, DirectoriesAndTheEstimateOfThePixelData)
{
    BYTE good[4] = {'I', 'I', 42, 0}, big[4] = {'M', 'M', 0, 42}, bad[4] = {'I', 'M', 42, 0};
    EXPECT_TRUE(IsValidTiffHeader(good));
    EXPECT_TRUE(IsValidTiffHeader(big));
    EXPECT_FALSE(IsValidTiffHeader(bad));

    // The directory ends at 300 - 4 - 12 x 3 - 2 ... laid out so that it does.
    std::vector<std::pair<int, int>> rgb{{256, 1000}, {257, 1000}, {262, 2}};
    // The directory starts at 262, and its count and three entries take 2 + 36 bytes up to 300.
    // The estimate doesn't depend on that: photometric 2 is RGB, so 1000 x 1000 x 3 bytes and a
    // tenth more make 3,300,000.
    TiffResult r = CheckTiff(MakeTiff(300 - 2 - 36, rgb));
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.length, 3300000u);
    // 10 x 10 x 1 bytes and a tenth are 110, far below the floor, so the result is the floor of 8
    // KiB.
    r = CheckTiff(MakeTiff(8, {{256, 10}, {257, 10}, {262, 1}}));
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.length, 8192u);
    // At 12,000,000 bytes the addition is a hundredth, 120,000, where the 3,000,000 bytes above
    // got a tenth. With no photometric entry a pixel counts as one byte.
    r = CheckTiff(MakeTiff(8, {{256, 4000}, {257, 3000}}));
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.length, 12000000u + 120000u);
    // One step past the 4000 by 3000 accepted just above: each limit is tried alone, with the
    // other side kept small.
    EXPECT_EQ(CheckTiff(MakeTiff(8, {{256, 4001}, {257, 10}})).ok, 0);
    EXPECT_EQ(CheckTiff(MakeTiff(8, {{256, 10}, {257, 3001}})).ok, 0);
    // 101 harmless entries with the same tag, so the number of entries is the only thing to
    // refuse.
    std::vector<std::pair<int, int>> many(101, {254, 0});
    EXPECT_EQ(CheckTiff(MakeTiff(8, many)).ok, 0);
    // A chain that returns to its own directory ends.
    r = CheckTiff(MakeTiff(8, {{256, 10}, {257, 10}}, 8));
    EXPECT_EQ(r.ok, 1);
    // The repeated directory adds nothing to the length: the 10 x 10 image stays at the 8 KiB
    // floor.
    EXPECT_EQ(r.length, 8192u);
    EXPECT_STREQ(GetTiffTagName(273), "StripOffsets");
    // A tag without a name gives a fixed text, not null, so the result can be printed as it is.
    EXPECT_STREQ(GetTiffTagName(700), "???");
}

TEST(TiffStructure, FilesWrittenByTiffcpAndImageMagickAreAccepted)
{
    if (!HaveTools("convert tiffcp tiffinfo"))
        GTEST_SKIP() << "ImageMagick or libtiff's tools missing";
    TempDir dir;
    auto path = [&](const char* name) { return "'" + dir.File(name) + "'"; };
    ASSERT_EQ(RunTool("convert -seed 9 -size 320x200 plasma:fractal " + path("a.tif") +
                      " && convert -size 320x200 gradient:red-blue -endian MSB " + path("mm.tif") +
                      " && convert -size 100x80 gradient: -colorspace Gray " + path("gray.tif") +
                      " && tiffcp -c none -r 16 " + path("a.tif") + " " + path("strips.tif") +
                      " && tiffcp -B " + path("a.tif") + " " + path("mm2.tif") + " && tiffcp " + path("a.tif") +
                      " " + path("mm.tif") + " " + path("gray.tif") + " " + path("pages.tif")),
              0);
    for (const char* name : {"a.tif", "mm.tif", "gray.tif", "strips.tif", "mm2.tif", "pages.tif"}) {
        SCOPED_TRACE(name);
        std::string bytes = ReadAll(dir.File(name));
        ASSERT_GT(bytes.size(), 8u);
        TiffResult r = CheckTiff(bytes);
        EXPECT_EQ(r.ok, 1);
        // The estimate: the first image's pixels (three bytes each for RGB)
        // and a tenth more, at least 8 KiB.
        std::string info = Capture("tiffinfo " + path(name) + " 2>/dev/null");
        size_t at = info.find("Image Width: ");
        ASSERT_NE(at, std::string::npos);
        // The number starts 13 characters on, behind the text "Image Width: ", and 14 on for the
        // length. stoul stops at the first character that isn't a digit.
        unsigned long w = std::stoul(info.substr(at + 13));
        unsigned long h = std::stoul(info.substr(info.find("Image Length: ") + 14));
        // The RGB mark counts only if it comes before the next directory's heading, so a later
        // page can't decide for the first. With a single directory the second find gives npos,
        // which any real position is below; with no mark both are npos and the result is false.
        bool rgb = info.find("RGB color") < info.find("TIFF Directory", at);
        unsigned long e = w * h * (rgb ? 3 : 1);
        // For 320 x 200 in RGB: 192,000 bytes and 19,200 more make 211,200. For the 100 x 80 grey
        // picture it is 8,800, just above the floor.
        e += e / 10;
        EXPECT_GE(r.length, std::max<unsigned long>(e, 8192)) << info;
        // The estimate must also reach nine tenths of the real file. It covers the first image
        // alone, so the file of three pages is divided by 3.
        EXPECT_GE((double)r.length, 0.9 * (double)bytes.size() / (name == std::string("pages.tif") ? 3 : 1));
    }
    std::string info = Capture("tiffinfo " + path("pages.tif") + " 2>/dev/null");
    size_t pages = 0;
    // The step past each hit keeps the next find from returning the same one.
    for (size_t at = 0; (at = info.find("TIFF Directory at offset", at)) != std::string::npos; ++at)
        ++pages;
    EXPECT_EQ(pages, 3u);
}

namespace {
struct ZipResult {
    int ok;
    DWORD length;
};

ZipResult CheckZip(const std::string& bytes)
{
    FileOnMedium f(bytes);
    ZipResult r{0, 0};
    r.ok = CheckZipStructure(&f.reader, &r.length);
    return r;
}
}

TEST(ZipStructure, ArchivesWrittenByZipAreWalkedToTheirEnd)
{
    if (!HaveTools("zip zipinfo"))
        GTEST_SKIP() << "zip missing";
    TempDir dir;
    auto path = [&](const std::string& name) { return "'" + dir.File(name) + "'"; };
    // The cd keeps the temporary path out of the stored names. One archive is stored, one is
    // deflated with two members, and one carries a comment that zip -z reads from standard input,
    // so the end record isn't the last thing in that file.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && seq 1 20000 > a.txt && head -c 3000 /dev/zero > b.bin" +
                      " && zip -q -0 stored.zip a.txt && zip -q -9 deflated.zip a.txt b.bin" +
                      " && echo 'a comment' | zip -q -z commented.zip a.txt"),
              0);
    for (const char* name : {"stored.zip", "deflated.zip", "commented.zip"}) {
        SCOPED_TRACE(name);
        std::string bytes = ReadAll(dir.File(name));
        ZipResult r = CheckZip(bytes);
        EXPECT_EQ(r.ok, 1);
        EXPECT_EQ(r.length, bytes.size());
        std::string info = Capture("zipinfo -h " + path(name));
        EXPECT_NE(info.find("Zip file size: " + std::to_string(bytes.size())), std::string::npos) << info;
    }
    // A comment of 201 bytes ends the walk at the central directory's end.
    std::string bytes = ReadAll(dir.File("stored.zip"));
    // The signature of the end of central directory record. The search runs from the back because
    // the record is the last one in the archive.
    size_t end = bytes.rfind("PK\x05\x06");
    ASSERT_NE(end, std::string::npos);
    // The record's first 20 bytes are kept, and the two-byte comment length that follows is
    // replaced by 0xC9 0x00, which is 201, with as many bytes behind it. Nothing else changes, so
    // the comment length alone makes the walk fail.
    std::string longComment = bytes.substr(0, end + 20) + "\xC9" + std::string(1, '\0') + std::string(201, 'c');
    ZipResult r = CheckZip(longComment);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.length, end);
    // A local header with a 201-byte name stops the walk before it.
    std::string longName = bytes;
    // Offsets 26 and 27 of a local header hold the name length, low byte first. The first header
    // starts at offset 0, so these are also the offsets in the file.
    longName[26] = (char)201;
    longName[27] = 0;
    r = CheckZip(longName);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.length, 0u);
    // A null reader is answered with 0, and the length pointer may be null along with it.
    EXPECT_EQ(CheckZipStructure(nullptr, nullptr), 0);
}

TEST(ClampLastCluster, CutsTheWalkToTheMeasuredLength)
{
    // The last cluster is (length - 1) / clusterSize: 2048 bytes in clusters of 512 end in cluster
    // 3, and 513 bytes end in cluster 1. An incomplete file loses one from that, giving 2 and 0.
    // The result never goes above the first argument: 4096 bytes would end in cluster 7, but the
    // walk ended at 2.
    struct Row {
        int r, first, count;
        DWORD clusterSize, length;
        int complete, expected;
    } rows[] = {
        {0, 0, 10, 512, 5000, 1, 0},    // nothing walked
        {3, 4, 10, 512, 5000, 1, 3},    // walk ended before the first cluster asked
        {9, 0, 10, 512, 400, 1, 9},     // one cluster holds it all: every cluster
        {9, 0, 10, 512, 2048, 1, 3},    // complete: the cluster of the last byte
        {9, 0, 10, 512, 2048, 0, 2},    // incomplete: one fewer
        {2, 0, 10, 512, 4096, 1, 2},    // the walk ended earlier than the length
        {9, 0, 10, 512, 513, 0, 0},     // incomplete, one byte into cluster 1: cluster 0
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.length);
        EXPECT_EQ(ClampLastCluster(r.r, r.first, r.count, r.clusterSize, r.length, r.complete), r.expected);
    }
}

namespace {
// LZW codes packed as a GIF writes them, the width growing as the decoder's
// table does; returned as data sub-blocks with their terminator.
std::string PackGifCodes(const std::vector<int>& codes, int minimumCodeSize)
{
    // The codes below this are colours, this one is the clear code, the next is the end code, and
    // table entries start two above it.
    const int clear = 1 << minimumCodeSize;
    // The writer keeps only the number of the next free entry, not the strings, because the entry
    // count alone decides the code width.
    int width = minimumCodeSize + 1, next = clear + 2;
    bool first = true;
    std::string data;
    unsigned long long acc = 0;
    int bits = 0;
    for (int c : codes) {
        acc |= (unsigned long long)c << bits;
        bits += width;
        while (bits >= 8) {
            data += (char)(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
        // Handled after the code has been packed, so a clear code still goes out at the old width
        // and only the codes behind it start narrow again.
        if (c == clear) {
            width = minimumCodeSize + 1;
            next = clear + 2;
            first = true;
        } else if (first) {
            // The first code after a clear has no code before it to join with, so the decoder adds
            // no entry and the counter stays.
            first = false;
        } else if (next < 4096 && ++next >= 1 << width && width < 12) {
            // Codes grow as soon as the next entry no longer fits. With a code size of 2 the width
            // is 3 and entries start at 6: for the codes 4 0 1 2 3 6 5, code 1 moves next to 7 and
            // code 2 to 8, so 3, 6 and 5 take 4 bits, 24 bits in all. The width stops at 12, and
            // next at 4,096.
            ++width;
        }
    }
    if (bits)
        data += (char)(acc & 0xFF);
    std::string blocks;
    for (size_t at = 0; at < data.size(); at += 255) {
        std::string part = data.substr(at, 255);
        blocks += (char)part.size();
        blocks += part;
    }
    return blocks + '\0';
}

// The first image of a GIF decoded by the row reader: its colour indices
// in picture order and the table and transparency that apply to it.
struct GifImage {
    int width = 0;
    int height = 0;
    bool interlaced = false;
    // The index that is transparent, or -1 when no graphic control block names one.
    int transparent = -1;
    // Three bytes an entry. A local table replaces the global one read before it.
    std::string table;
    std::vector<BYTE> indices;
    // The same image through the walk's decoder.
    std::vector<BYTE> walkIndices;
    // Stays at -1 if the file breaks off before the image data, which no expected reader status
    // matches.
    int status = -1;
    int rowsOk = 0;
    // Turns false when an extension's fixed part can't be read or has another size than the format
    // gives it, and then stays false.
    bool extensionsRead = true;
};

// Reads the file as a GIF reader would: signature, screen descriptor, global table, extensions,
// then the first image. Its data is decoded twice, by CGifLzwReader in rows and by CGifLzwDecoder
// index by index, so a test can compare the two. An early return leaves the defaults, with status
// -1.
GifImage DecodeFirstGifImage(const std::string& file)
{
    FileOnMedium f(file);
    CStructureBytes bytes(&f.reader);
    GifImage out;
    CGifSignature signature;
    CGifScreenDescriptor screen;
    if (!signature.Read(bytes) || !signature.IsValid() || !screen.Read(bytes))
        return out;
    if (screen.HasGlobalColorTable()) {
        out.table.resize((size_t)screen.GlobalColorTableSize() * 3);
        bytes.Read(&out.table[0], out.table.size());
    }
    // Passes over sub-blocks until the zero length that ends them. A failed read ends the loop
    // too, so a file that is cut short can't hold it.
    auto skipBlocks = [&]() {
        BYTE n;
        while (bytes.ReadByte(n) && n)
            bytes.Skip(n);
    };
    BYTE block;
    // The byte that ends the loop stays in block and is looked at below, where it has to be 0x2C,
    // the image separator.
    while (bytes.ReadByte(block) && block == 0x21) {
        BYTE label;
        bytes.ReadByte(label);
        if (label == 0xF9) {
            CGifGraphicControlBlock control;
            // The label has been read already, so the first byte of each fixed part is its size: 4
            // for graphic control, 11 for application, 12 for plain text. The &= keeps an earlier
            // failure.
            out.extensionsRead &= control.Read(bytes) && control.m_blockSize == 4;
            if (control.HasTransparency())
                out.transparent = control.m_transparentIndex;
        } else if (label == 0xFF) {
            CGifApplicationBlock application;
            out.extensionsRead &= application.Read(bytes) && application.m_blockSize == 11;
        } else if (label == 0x01) {
            CGifPlainTextBlock text;
            out.extensionsRead &= text.Read(bytes) && text.m_blockSize == 12;
        } else {
            CGifCommentBlock comment;
            out.extensionsRead &= comment.Read(bytes);
        }
        // Takes what the typed reads left of the extension, up to its terminator, so that the next
        // byte starts a block again.
        skipBlocks();
    }
    CGifImageDescriptor image;
    if (block != 0x2C || !image.Read(bytes))
        return out;
    if (image.HasLocalColorTable()) {
        out.table.resize((size_t)image.LocalColorTableSize() * 3);
        bytes.Read(&out.table[0], out.table.size());
    }
    out.width = image.m_width;
    out.height = image.m_height;
    out.interlaced = image.IsInterlaced();
    BYTE n = 0;
    bytes.ReadByte(n);
    CGifLzwReader rows(bytes, n, out.width);
    // Preset to 0, so pixels the data doesn't reach have a known value. The hand-made cases count
    // on this when their codes end before the picture is full.
    out.indices.assign((size_t)out.width * out.height, 0);
    std::vector<int> order;
    if (out.interlaced) {
        // Rows of an interlaced GIF come in four passes. For 10 rows the order is 0 8, then 4,
        // then 2 6, then 1 3 5 7 9. Each row is decoded straight to its place in the picture.
        for (int pass = 0, start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2}; pass < 4; ++pass)
            for (int y = start[pass]; y < out.height; y += step[pass])
                order.push_back(y);
    } else {
        for (int y = 0; y < out.height; ++y)
            order.push_back(y);
    }
    // Noted before the rows are read, because the second decoder has to start at this same byte.
    ULONGLONG data = bytes.GetPosition();
    if (rows.BeginImage())
        for (int y : order)
            out.rowsOk += rows.ReadRow(&out.indices[(size_t)y * out.width], out.width);
    rows.EndImage();
    out.status = rows.GetStatus();
    // The walk's decoder over the same data, one index at a time.
    CStructureBytes again(&f.reader);
    again.Seek(data);
    DWORD count = 0;
    auto decoder = std::make_unique<CGifLzwDecoder>(again, count);
    out.walkIndices.assign(out.indices.size(), 0);
    // The decoder gives indices in file order, so the same row order places them. A negative value
    // ends the image, and the rest of walkIndices stays 0.
    if (decoder->Init(n) == 0)
        for (int y : order)
            for (int x = 0; x < out.width; ++x) {
                int v = decoder->Next();
                if (v < 0)
                    return out;
                out.walkIndices[(size_t)y * out.width + x] = (BYTE)v;
            }
    return out;
}
}

TEST(GifLzwReader, RowsOfImageMagickAndGifsicleFilesEqualImageMagicksDecoding)
{
    if (!HaveTools("convert gifsicle"))
        GTEST_SKIP() << "ImageMagick or gifsicle missing";
    TempDir dir;
    auto path = [&](const std::string& name) { return "'" + dir.File(name) + "'"; };
    const std::string noise = "convert -seed 11 -size 61x37 xc: +noise Random ";
    struct Case {
        const char* name;
        std::string command;
        // The entries the colour table must have; 0 leaves the size unchecked, for the gradient
        // whose colour count isn't fixed by its command.
        int tableEntries;
        bool interlaced;
        bool transparent;
    } cases[] = {
        {"c2.gif", noise + "-colors 2 " + path("c2.gif"), 2, false, false},
        {"c4.gif", noise + "-colors 4 " + path("c4.gif"), 4, false, false},
        {"c8i.gif", noise + "-colors 8 -interlace GIF " + path("c8i.gif"), 8, true, false},
        {"c16.gif", noise + "-colors 16 " + path("c16.gif"), 16, false, false},
        {"c32.gif", noise + "-colors 32 " + path("c32.gif"), 32, false, false},
        {"c64i.gif", noise + "-colors 64 -interlace GIF " + path("c64i.gif"), 64, true, false},
        {"c128.gif", noise + "-colors 128 " + path("c128.gif"), 128, false, false},
        {"c256.gif", "convert -seed 11 -size 300x200 xc: +noise Random -colors 256 " + path("c256.gif"), 256, false,
         false},
        {"grad.gif", "convert -size 97x13 gradient:red-blue " + path("grad.gif"), 0, false, false},
        {"t16.gif",
         noise + "-colors 16 -transparent \"$(" + noise + "-colors 16 -format '%[pixel:p{0,0}]' info:)\" " +
             path("t16.gif"),
         16, false, true},
        {"g-t.gif",
         "gifsicle --colors 16 --interlace --transparent 3 --comment hello " + path("c256.gif") + " -o " +
             path("g-t.gif"),
         16, true, true},
        {"local.gif", "", 16, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file;
        // An empty command stands for the file built here. It is made from c16.gif, so that case
        // has to come earlier in the list.
        if (c.command.empty()) {
            // The global table of c16.gif moved behind its image descriptor.
            std::string from = ReadAll(dir.File("c16.gif"));
            // The table fills the 16 x 3 = 48 bytes from offset 13, and the first 0x2C behind it
            // is taken for the image separator. That needs whatever stands between the two to be
            // free of this byte.
            size_t table = 13, image = from.find(',', table + 48);
            ASSERT_NE(image, std::string::npos);
            // The new order is header, anything between table and image, separator and descriptor
            // (10 bytes), the table, then the image data. The file keeps its length.
            file = from.substr(0, 13) + from.substr(table + 48, image + 10 - (table + 48)) + from.substr(table, 48) +
                   from.substr(image + 10);
            // Clears the flag for a global table in the screen descriptor.
            file[10] = (char)(file[10] & 0x7F);
            // Without the table in front, the separator stands 48 bytes earlier, and the
            // descriptor's packed byte is 9 behind it. 0x83 sets the local table flag and the size
            // 3, which is 2 to the power 4, or 16 entries.
            file[image - 48 + 9] = (char)(file[image - 48 + 9] | 0x83);
            std::ofstream(dir.File(c.name), std::ios::binary) << file;
        } else {
            ASSERT_EQ(RunTool(c.command), 0) << c.command;
            file = ReadAll(dir.File(c.name));
        }
        GifImage g = DecodeFirstGifImage(file);
        EXPECT_TRUE(g.extensionsRead);
        EXPECT_EQ(g.status, 0);
        EXPECT_EQ(g.rowsOk, g.height);
        EXPECT_EQ(g.interlaced, c.interlaced);
        if (c.tableEntries) {
            EXPECT_EQ((int)g.table.size(), c.tableEntries * 3);
        }
        EXPECT_EQ(g.transparent >= 0, c.transparent);
        // Frame 0 only, as four bytes a pixel: red, green, blue, alpha.
        std::string im = Capture("convert " + path(c.name) + "'[0]' -depth 8 rgba:-");
        ASSERT_EQ(im.size(), (size_t)g.width * g.height * 4);
        size_t wrong = 0, transparent = 0;
        for (size_t i = 0; i < g.indices.size(); ++i) {
            BYTE v = g.indices[i];
            // For a transparent pixel only the alpha of 0 is compared, as its colour has no
            // meaning.
            if (v == g.transparent) {
                ++transparent;
                wrong += im[i * 4 + 3] != 0;
                continue;
            }
            // The table's end is tested first: an index beyond it counts as wrong, and the string
            // compare, which throws for a start past the end, is not reached.
            if ((size_t)v * 3 + 3 > g.table.size() || im.compare(i * 4, 3, g.table, (size_t)v * 3, 3) != 0 ||
                (BYTE)im[i * 4 + 3] != 255)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
        // The transparent index must really occur in the pixels; naming one in the control block
        // isn't enough.
        EXPECT_EQ(transparent > 0, c.transparent);
        EXPECT_TRUE(g.walkIndices == g.indices);
    }
}

TEST(GifLzwReader, CodeStreamsThatBreakTheTablesSetTheStatus)
{
    // A GIF of one 4 x 4 image with a 4-entry table and the given codes.
    auto gif = [](const std::vector<int>& codes, int minimumCodeSize = 2) {
        std::string s = "GIF89a";
        Le16(s, 4);
        Le16(s, 4);
        // A global table with the size bits at 1, which is 2 to the power 2, or 4 entries.
        s += (char)0x81;
        s += std::string(2, '\0');
        // The length is given because the colours contain zero bytes, at which a plain literal
        // would end.
        s += std::string("\x00\x00\x00\xFF\xFF\xFF\xFF\x00\x00\x00\xFF\x00", 12);
        s += (char)0x2C;
        Le16(s, 0);
        Le16(s, 0);
        Le16(s, 4);
        Le16(s, 4);
        s += '\0';
        s += (char)minimumCodeSize;
        return s + PackGifCodes(codes, minimumCodeSize) + ';';
    };
    // Codes 4 and 5 are clear and end; each code after the first adds a
    // table entry from 6 on; a code equal to the next entry repeats the last
    // string and its first byte.
    struct Case {
        const char* what;
        std::vector<int> codes;
        int minimumCodeSize;
        int status;
        // The expected indices, not compared when empty. In the first case code 6 is the entry
        // made from 0 and 1, so the pixels are 0 1 2 3 0 1. In the second, 6 arrives while it is
        // still the next entry and gives 1 1; sent again it gives 1 1 from the table, five ones in
        // all.
        std::vector<BYTE> pixels;
    } cases[] = {
        {"plain", {4, 0, 1, 2, 3, 6, 5}, 2, 0, {0, 1, 2, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"string of the next code", {4, 1, 6, 6, 5}, 2, 0, {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"clear inside the image", {4, 2, 2, 4, 3, 0, 5}, 2, 0, {2, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"code beyond the table", {4, 1, 7, 5}, 2, CGifLzwReader::STATUS_BAD_CODE, {}},
        {"first code not a colour", {4, 7, 5}, 2, CGifLzwReader::STATUS_BAD_CODE, {}},
        {"minimum code size 12", {4096, 0, 4097}, 12, CGifLzwReader::STATUS_BAD_CODE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GifImage g = DecodeFirstGifImage(gif(c.codes, c.minimumCodeSize));
        // An end code before the sixteenth pixel isn't an error: the first three cases give at
        // most 6 pixels and still expect 0.
        EXPECT_EQ(g.status, c.status);
        if (!c.pixels.empty()) {
            EXPECT_EQ(g.indices, c.pixels);
        }
    }

    // A table filled to 4,096 entries must be followed by a clear code.
    std::vector<int> full{4};
    // The clear code is followed by 4,091 colours. The first adds no entry, and the other 4,090
    // fill 6 to 4095, so the table is exactly full when the loop ends.
    for (int i = 0; i < 4096 - 6 + 1; ++i)
        full.push_back(i % 4);
    std::vector<int> cleared = full;
    // One more colour with the table full, where the other stream has a clear code in this place.
    // The two differ in nothing else.
    full.push_back(1);
    full.push_back(5);
    cleared.push_back(4);
    cleared.push_back(1);
    cleared.push_back(5);
    auto decodeAll = [&](const std::vector<int>& codes) {
        std::string s = gif(codes);
        // A 64 x 64 image takes 4,096 pixels.
        s[6] = 64, s[8] = 64;
        // The size stands twice: at 6 and 8 in the screen descriptor, and again in the image
        // descriptor. That one starts at 13 + 12 = 25, which puts its width at 30 and its height
        // at 32. Only the low bytes need setting.
        s[0x1E] = 64, s[0x20] = 64;
        return s;
    };
    GifImage g = DecodeFirstGifImage(decodeAll(full));
    EXPECT_EQ(g.status, CGifLzwReader::STATUS_OVERFLOW);
    g = DecodeFirstGifImage(decodeAll(cleared));
    EXPECT_EQ(g.status, 0);
    ASSERT_EQ(g.indices.size(), 4096u);
    // Pixel 4090 is the last before the clear code. Pixel 4091 comes from the 1 after it; the old
    // pattern would have given 3 there, so the value shows that decoding went on past the clear.
    EXPECT_EQ(g.indices[4090], 4090 % 4);
    EXPECT_EQ(g.indices[4091], 1);
}

namespace {
// A TGA decoded row by row into RGB, top row first, the way each row kind
// comes out of the row reader.
struct TgaImage {
    CTgaHeader header;
    std::string rgb;
    // Rows read before the first failure. The lines that weren't reached stay black in rgb.
    int rowsOk = 0;
};

// Reads header, ID field and colour map in file order, then the rows, and turns every kind of row
// into RGB so that it can be compared with ImageMagick's output. The byte count is only passed
// along here; CheckTga tests the count.
TgaImage DecodeTga(const std::string& file)
{
    FileOnMedium f(file);
    CStructureBytes bytes(&f.reader);
    TgaImage out;
    DWORD count = 0;
    CTgaHeader& h = out.header;
    if (!h.Read(bytes, count))
        return out;
    bytes.Skip(h.m_idLength);
    // 256 entries of 4 bytes each, the most a one-byte index can select.
    BYTE map[1024] = {};
    h.ReadColorMap(bytes, count, map);
    // Bytes a pixel, rounded up from the depth: 15 and 16 bits give 2, 24 gives 3, 32 gives 4.
    int w = h.m_width, height = h.m_height, bpp = h.m_pixelDepth > 32 ? 4 : (h.m_pixelDepth + 7) / 8;
    bool runLength = h.m_imageType >= 9;
    out.rgb.assign((size_t)w * height * 3, '\0');
    std::vector<BYTE> row((size_t)w * 4 + 256);
    CTgaRowReader rows(bytes, h, count);
    rows.BeginImage();
    for (int y = 0; y < height; ++y) {
        if (!rows.ReadRow(row.data(), w))
            break;
        ++out.rowsOk;
        int line = (h.m_descriptor & 0x20) ? y : height - 1 - y;
        char* p = &out.rgb[(size_t)line * w * 3];
        for (int x = 0; x < w; ++x, p += 3) {
            if (h.m_colorMapType) {
                // Indices, looked up in the map (red, green, blue, unused).
                memcpy(p, map + row[x] * 4, 3);
            } else if (bpp == 2) {
                // Two bytes low first, five bits a component.
                unsigned v = row[x * 2] | row[x * 2 + 1] << 8;
                // The components stay shifted up by 3 with their low bits zero, so full red is 31
                // << 3 = 248. The test that compares them clears the same low bits on the other
                // side.
                p[0] = (char)((v >> 10 & 31) << 3);
                p[1] = (char)((v >> 5 & 31) << 3);
                p[2] = (char)((v & 31) << 3);
            } else if (bpp == 1) {
                // Grey: one byte a pixel when run-length coded, else the
                // value as the last of three bytes.
                BYTE g = runLength ? row[x] : row[x * 3 + 2];
                p[0] = p[1] = p[2] = (char)g;
            } else {
                // Both 24-bit and 32-bit pixels come out of the row reader as three bytes in red,
                // green, blue order, so the step is 3 and not bpp.
                memcpy(p, row.data() + x * 3, 3);
            }
        }
    }
    rows.EndImage();
    return out;
}

// A 16-bit true-colour TGA (5 bits a component) of an RGB picture, raw or
// run-length coded with packets that end at each row's end.
std::string Make16BitTga(const std::string& rgb, int w, int h, bool runLength)
{
    // The header is written by hand: three bytes, nine zeros for map and origin, width and height,
    // depth and descriptor, 18 in all. The 0x20 stores the top row first, as the RGB input has it.
    std::string s;
    s += '\0';
    s += '\0';
    s += (char)(runLength ? 10 : 2);
    s += std::string(9, '\0');
    Le16(s, (unsigned)w);
    Le16(s, (unsigned)h);
    s += (char)16;
    s += (char)0x20;
    auto pixel = [&](int x, int y) {
        const BYTE* p = (const BYTE*)&rgb[((size_t)y * w + x) * 3];
        // Keeps the upper five bits of each component, red highest. White becomes 0x7FFF.
        return (unsigned)((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | p[2] >> 3);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w;) {
            if (!runLength) {
                Le16(s, pixel(x++, y));
                continue;
            }
            int run = 1;
            // A packet holds its length less one in seven bits, hence the limit of 128. The test
            // of x + run comes first, so a run never reads into the next row.
            while (x + run < w && run < 128 && pixel(x + run, y) == pixel(x, y))
                ++run;
            if (run > 1) {
                // The top bit marks a run: five equal pixels are written as 0x84 and one pixel
                // value.
                s += (char)(0x80 | (run - 1));
                Le16(s, pixel(x, y));
                x += run;
                continue;
            }
            int raw = 1;
            // A raw packet grows until the next pixel would begin a run. For A B B it takes A
            // alone and leaves B B to the next turn. A row's last pixel has no neighbour to
            // compare with and is taken in any case.
            while (x + raw < w && raw < 128 && (x + raw + 1 >= w || pixel(x + raw, y) != pixel(x + raw + 1, y)))
                ++raw;
            s += (char)(raw - 1);
            for (int i = 0; i < raw; ++i)
                Le16(s, pixel(x + i, y));
            x += raw;
        }
    }
    return s;
}
}

TEST(TgaRowReader, RowsOfNetpbmAndImageMagickFilesEqualImageMagicksDecoding)
{
    if (!HaveTools("convert ppmtotga pnmquant"))
        GTEST_SKIP() << "ImageMagick or netpbm missing";
    TempDir dir;
    auto path = [&](const std::string& name) { return "'" + dir.File(name) + "'"; };
    // Noise, and a gradient whose equal neighbours make runs.
    ASSERT_EQ(RunTool("convert -seed 5 -size 61x37 xc: +noise Random -depth 8 " + path("n.ppm") +
                      " && convert -size 61x37 gradient:red-blue -depth 8 " + path("g.ppm")),
              0);
    struct Case {
        const char* name;
        std::string command;
        int depth;
        bool runLength;
    } cases[] = {
        {"rgb.tga", "ppmtotga -rgb -norle " + path("n.ppm") + " > " + path("rgb.tga"), 24, false},
        {"rgb-rle.tga", "ppmtotga -rgb " + path("g.ppm") + " > " + path("rgb-rle.tga"), 24, true},
        {"cmap.tga", "pnmquant 16 " + path("n.ppm") + " 2>/dev/null | ppmtotga -cmap -norle > " + path("cmap.tga"), 8,
         false},
        {"cmap-rle.tga", "pnmquant 16 " + path("g.ppm") + " 2>/dev/null | ppmtotga -cmap > " + path("cmap-rle.tga"),
         8, true},
        {"mono.tga", "ppmtotga -mono -norle " + path("n.ppm") + " > " + path("mono.tga"), 8, false},
        {"im.tga", "convert " + path("n.ppm") + " " + path("im.tga"), 24, false},
        {"im-rle.tga", "convert " + path("g.ppm") + " -compress RLE " + path("im-rle.tga"), 24, true},
        {"im-map.tga", "convert " + path("n.ppm") + " -colors 200 -type Palette " + path("im-map.tga"), 8, false},
        {"im-map-rle.tga", "convert " + path("g.ppm") + " -type Palette -compress RLE " + path("im-map-rle.tga"), 8,
         true},
        {"im-grey-rle.tga", "convert " + path("g.ppm") + " -type Grayscale -compress RLE " + path("im-grey-rle.tga"),
         8, true},
        {"im32.tga", "convert " + path("n.ppm") + " -alpha set -channel A -evaluate set 60% +channel " +
                         path("im32.tga"),
         32, false},
        {"c16.tga", "", 16, false},
        {"c16-rle.tga", "", 16, true},
    };
    // The plain pixels of both pictures, which Make16BitTga turns into the two files that no tool
    // writes here.
    const std::string noise = Capture("convert " + path("n.ppm") + " rgb:-");
    const std::string gradient = Capture("convert " + path("g.ppm") + " rgb:-");
    ASSERT_EQ(noise.size(), 61u * 37 * 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.command.empty())
            std::ofstream(dir.File(c.name), std::ios::binary) << Make16BitTga(c.runLength ? gradient : noise, 61, 37,
                                                                              c.runLength);
        else
            ASSERT_EQ(RunTool(c.command), 0) << c.command;
        std::string file = ReadAll(dir.File(c.name));
        TgaImage t = DecodeTga(file);
        EXPECT_EQ(t.header.m_pixelDepth, c.depth);
        EXPECT_EQ(t.header.m_imageType >= 9, c.runLength);
        EXPECT_EQ(t.rowsOk, 37);
        // ImageMagick keeps a TGA's rows in file order unless told to orient
        // them; its own files store the top row first yet flag the bottom.
        std::string im = Capture("convert " + path(c.name) + " -auto-orient -depth 8 rgb:-");
        ASSERT_EQ(im.size(), t.rgb.size());
        // ImageMagick widens five bits to eight and fills the low bits, while DecodeTga leaves
        // them zero. Clearing them on this side makes the two comparable.
        if (c.depth == 16)
            for (char& b : im)
                b = (char)(b & 0xF8);
        EXPECT_TRUE(im == t.rgb);
        // The whole file is counted, as the structure check counts it.
        EXPECT_EQ(CheckTga(file).count, file.size());
    }

    // Right to left: the same pixels, each row reversed.
    std::string file = ReadAll(dir.File("rgb.tga"));
    std::string mirrored = file;
    // Sets the right-to-left bit and leaves the pixel bytes alone.
    mirrored[17] = (char)(mirrored[17] | 0x10);
    TgaImage a = DecodeTga(file), b = DecodeTga(mirrored);
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    // Column x of one decoding must equal column 60 - x of the other, with the rows in the same
    // order.
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x)
            ASSERT_EQ(a.rgb.compare(((size_t)y * 61 + x) * 3, 3, b.rgb, ((size_t)y * 61 + 60 - x) * 3, 3), 0);

    // A run-length image of 4 bytes a pixel is not read: every row fails and
    // only the header is counted.
    ASSERT_EQ(RunTool("convert " + path("n.ppm") + " -alpha set -compress RLE " + path("im32-rle.tga")), 0);
    file = ReadAll(dir.File("im32-rle.tga"));
    EXPECT_EQ(DecodeTga(file).rowsOk, 0);
    EXPECT_EQ(CheckTga(file).count, 18u);
}

TEST(TgaFileType, NeverMatchesAndMeasuresThroughTheStructureCheck)
{
    const std::string root = SharedFixtureDir() + "/real/pictures/tga/";
    std::string made = TgaHeader(0, 2, 0, 0, 2, 2, 24) + std::string(12, '\x40');
    struct Case {
        const char* what;
        std::string file;
        int ok;
        // The size expected after Measure. For refused files it is 77, the value set before the
        // call, because a failed measure must leave it alone. The real file's size is 18 + 19,200
        // = 19,218, pixels and header only.
        DWORD size;
    } cases[] = {
        {"2 x 2 at 24 bits", made, 1, 30},
        {"real raw file", ReadAll(root + "200x32_rgb_bl_raw.tga"), 1, 18 + 200 * 32 * 3},
        {"image type 4", TgaHeader(0, 4, 0, 0, 2, 2, 24) + std::string(12, '\x40'), 0, 77},
        {"3,001 rows", TgaHeader(0, 2, 0, 0, 2, 3001, 24), 0, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fixture that isn't there leaves out its own case; the built ones still run.
        if (c.file.empty())
            continue;
        MemoryMedium m((c.file.size() + 65536) / 512 + 1);
        std::fill(m.volume.m_data.begin(), m.volume.m_data.end(), 0x5A);
        m.Put(0, c.file);
        CTgaFileType type;
        BYTE header[FILETYPE_HEADER_BYTES] = {};
        // The header buffer is zeroed first and at most the file's own bytes are copied, since the
        // made files can be shorter than the buffer.
        memcpy(header, c.file.data(), std::min<size_t>(c.file.size(), sizeof header));
        DWORD size = 77;
        // Match refuses good TGA files as well and doesn't touch the size. The measured size
        // therefore comes from Measure alone.
        EXPECT_EQ(type.Match(&m.doc, nullptr, 0, 0, header, &size, 1, nullptr), 0);
        EXPECT_EQ(size, 77u);
        EXPECT_STREQ(type.GetExtension(), ".TGA");
        EXPECT_EQ(type.Measure(&m.doc, nullptr, 0, 0, &size), c.ok);
        EXPECT_EQ(size, c.size);
    }
}

TEST(TgaRowReader, RealFilesEqualImageMagicksDecoding)
{
    const std::string root = SharedFixtureDir() + "/real/pictures/tga/";
    if (!HaveTools("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    for (const char* name : {"200x32_l_bl_rle.tga", "200x32_rgb_bl_raw.tga", "200x32_rgb_tl_rle.tga"}) {
        SCOPED_TRACE(name);
        std::string file = ReadAll(root + name);
        if (file.empty())
            GTEST_SKIP() << "fixture missing";
        TgaImage t = DecodeTga(file);
        // Compared with the header's own height, so a decoding that stops early fails even if the
        // tool's output did the same.
        EXPECT_EQ(t.rowsOk, t.header.m_height);
        EXPECT_TRUE(Capture("convert '" + root + name + "' -auto-orient -depth 8 rgb:-") == t.rgb);
    }
}

namespace {
// The first directory of an uncompressed TIFF and the bytes of its strips,
// read through the header, entry and value reads.
struct TiffImage {
    CTiffHeader header;
    CTiffImageInfo info;
    DWORD height = 0;
    DWORD rowsPerStrip = 0;
    DWORD photometric = 0;
    std::vector<DWORD> offsets, counts;
    std::string strips;
    // Set only after the last strip has been read in full. All failures before that return with it
    // false and whatever was filled so far.
    bool read = false;
};

// Walks the first directory, gathers the tags needed to lay out the pixels, and joins the strips
// in the order of their offsets. With separate planes that puts one whole plane behind another,
// which the test's row arithmetic relies on.
TiffImage ReadTiffStrips(const std::string& file)
{
    FileOnMedium f(file);
    CStructureBytes bytes(&f.reader);
    TiffImage out;
    if (!out.header.Read(bytes))
        return out;
    WORD order = out.header.m_byteOrder;
    DWORD dir = out.header.m_firstDirectory;
    BYTE n[2];
    // The entry count is read as one SHORT (type 3). ReadTiffValues returns values low byte first
    // whatever the file's order is, so one way of joining bytes serves both orders.
    if (!ReadTiffValues(bytes, order, dir, 1, 3, n, 2))
        return out;
    // The value the format gives when the tag is absent: all rows in a single strip.
    out.rowsPerStrip = 0xFFFFFFFF;
    for (int i = 0; i < (n[0] | n[1] << 8); ++i) {
        // Entries are 12 bytes each and start behind the two-byte count.
        DWORD at = dir + 2 + 12 * i;
        CTiffEntry e;
        if (!ReadTiffEntry(bytes, order, at, e))
            return out;
        // Values of up to 4 bytes stand in the entry itself.
        int size = TiffTypeSize(e.m_type);
        std::vector<BYTE> raw((size_t)e.m_count * size);
        // Three SHORTs, such as the bits per sample of an RGB picture, need 6 bytes and stand
        // elsewhere, at the offset in m_value. One SHORT is read from the entry's own value field
        // at at + 8.
        DWORD where = raw.size() <= 4 ? at + 8 : e.m_value;
        // A refused value only drops its tag. A count of 0 is refused as well, so v below has at
        // least one element and v[0] exists.
        if (!ReadTiffValues(bytes, order, where, e.m_count, e.m_type, raw.data(), raw.size()))
            continue;
        std::vector<DWORD> v;
        for (size_t k = 0; k < raw.size(); k += (size_t)size)
            v.push_back(size == 2 ? (DWORD)(raw[k] | raw[k + 1] << 8)
                                  : size == 4 ? (DWORD)(raw[k] | raw[k + 1] << 8 | raw[k + 2] << 16 |
                                                        (DWORD)raw[k + 3] << 24)
                                              : raw[k]);
        switch (e.m_tag) {
        case 256: out.info.m_width = v[0]; break;
        case 257: out.height = v[0]; break;
        case 258: out.info.m_bitsPerSample = v[0]; break;
        case 262: out.photometric = v[0]; break;
        case 273: out.offsets = v; break;
        case 277: out.info.m_samplesPerPixel = v[0]; break;
        case 278: out.rowsPerStrip = v[0]; break;
        case 279: out.counts = v; break;
        case 284: out.info.m_planarConfiguration = v[0]; break;
        }
    }
    // Offsets and byte counts are used in pairs, so lists of different length can't be read as
    // strips.
    if (out.offsets.size() != out.counts.size())
        return out;
    for (size_t i = 0; i < out.offsets.size(); ++i) {
        std::string strip(out.counts[i], '\0');
        if (bytes.ReadAt(&strip[0], out.offsets[i], strip.size()) != strip.size())
            return out;
        out.strips += strip;
    }
    out.read = true;
    return out;
}
}

TEST(TiffValues, StripsOfTiffcpAndImageMagickFilesEqualImageMagicksDecoding)
{
    if (!HaveTools("convert tiffcp tiffinfo"))
        GTEST_SKIP() << "ImageMagick or libtiff's tools missing";
    TempDir dir;
    auto path = [&](const std::string& name) { return "'" + dir.File(name) + "'"; };
    const std::string in = "convert -seed 9 -size 61x37 xc: +noise Random -depth ";
    ASSERT_EQ(RunTool(in + "8 -compress none " + path("rgb.tif") + " && " + in + "8 -colorspace Gray -compress none " +
                      path("grey.tif") + " && " + in + "4 -colorspace Gray -compress none " + path("grey4.tif") +
                      " && tiffcp -B -c none -r 5 " + path("rgb.tif") + " " + path("rgb-mm.tif") +
                      " && tiffcp -c none -p separate -r 9 " + path("rgb.tif") + " " + path("rgb-planes.tif") +
                      " && tiffcp -B -c none -p separate -r 4 " + path("rgb.tif") + " " + path("rgb-planes-mm.tif") +
                      " && tiffcp -B -c none -r 3 " + path("grey4.tif") + " " + path("grey4-mm.tif")),
              0);
    struct Case {
        const char* name;
        WORD order;
        int bits, samples, planar;
        // Bytes a row, or a plane's row when planes are apart: 61 x 3 = 183 for RGB together, 61
        // for one plane, and 61 x 4 bits = 244 bits, rounded up to 31 bytes.
        size_t rowBytes;
    } cases[] = {
        {"rgb.tif", TIFF_LITTLE_ENDIAN, 8, 3, 1, 183},      {"rgb-mm.tif", TIFF_BIG_ENDIAN, 8, 3, 1, 183},
        {"rgb-planes.tif", TIFF_LITTLE_ENDIAN, 8, 3, 2, 61}, {"rgb-planes-mm.tif", TIFF_BIG_ENDIAN, 8, 3, 2, 61},
        {"grey.tif", TIFF_LITTLE_ENDIAN, 8, 1, 1, 61},      {"grey4.tif", TIFF_LITTLE_ENDIAN, 4, 1, 1, 31},
        {"grey4-mm.tif", TIFF_BIG_ENDIAN, 4, 1, 1, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffImage t = ReadTiffStrips(ReadAll(dir.File(c.name)));
        ASSERT_TRUE(t.read);
        EXPECT_EQ(t.header.m_byteOrder, c.order);
        EXPECT_EQ(t.header.m_magic, 42);
        std::string info = Capture("tiffinfo " + path(c.name) + " 2>/dev/null");
        // tiffinfo prints the directory's offset in hex and then in decimal, so the same text is
        // built from the header to check m_firstDirectory in both byte orders.
        EXPECT_NE(info.find("TIFF Directory at offset 0x" + [&] {
                      char hex[16];
                      snprintf(hex, sizeof hex, "%x (%u)", t.header.m_firstDirectory, t.header.m_firstDirectory);
                      return std::string(hex);
                  }()),
                  std::string::npos)
            << info;
        ASSERT_EQ(t.info.m_width, 61u);
        ASSERT_EQ(t.height, 37u);
        EXPECT_EQ((int)t.info.m_bitsPerSample, c.bits);
        EXPECT_EQ((int)t.info.m_samplesPerPixel, c.samples);
        EXPECT_EQ((int)t.info.m_planarConfiguration, c.planar);
        size_t rowBytes = (size_t)TiffRowBytes(t.info);
        EXPECT_EQ(rowBytes, c.rowBytes);
        // Every strip holds its rows at that many bytes a row.
        size_t perPlane = (t.height + t.rowsPerStrip - 1) / std::min<DWORD>(t.rowsPerStrip, t.height);
        // With 9 rows a strip, 37 rows need 5 strips, and three separate planes need 15.
        ASSERT_EQ(t.counts.size(), perPlane * (c.planar == 2 ? c.samples : 1));
        for (size_t i = 0; i < t.counts.size(); ++i) {
            // The strip's number within its plane gives its first row. The last of 5 strips starts
            // at row 36 and holds a single row, so its count is one row's bytes.
            size_t first = (i % perPlane) * t.rowsPerStrip;
            EXPECT_EQ(t.counts[i], std::min<size_t>(t.rowsPerStrip, t.height - first) * rowBytes) << i;
        }
        // The samples, picture order, 8 bits each.
        std::string ours;
        for (DWORD y = 0; y < t.height; ++y)
            for (DWORD x = 0; x < t.info.m_width; ++x)
                for (int s = 0; s < c.samples; ++s) {
                    // In the joined strips plane s begins after s x 37 rows. With the samples
                    // together there is one row for each y.
                    size_t row = c.planar == 2 ? (size_t)s * t.height + y : y;
                    // For 4 bits the division picks the byte that holds two pixels: x = 5 gives 5
                    // x 4 / 8 = 2.
                    size_t at = row * rowBytes + (c.planar == 2 ? x : x * c.samples + s) * c.bits / 8;
                    BYTE v = (BYTE)t.strips[at];
                    // The even pixel is in the high half of the byte. Multiplying by 17 spreads 0
                    // to 15 over 0 to 255, so 15 becomes 255.
                    if (c.bits == 4)
                        v = (BYTE)(((x & 1) ? v & 15 : v >> 4) * 17);
                    // Photometric 0 means that zero is white, so the values are turned round to
                    // match the tool's output, where zero is black.
                    if (t.photometric == 0)
                        v = (BYTE)(255 - v);
                    ours += (char)v;
                }
        std::string im = Capture("convert " + path(c.name) + " -depth 8 " + (c.samples == 3 ? "rgb:-" : "gray:-"));
        EXPECT_TRUE(im == ours);
    }
}

TEST(TiffValues, ReadsRefuseWhatTheyCannotHoldAndTurnBigEndianValues)
{
    // An eight-byte big-endian header, then 01 02 at offset 8 and the two LONGs 1 and 2 from
    // offset 10. The cases below read the same few bytes under different types and byte orders.
    std::string file = std::string("MM\0\x2A\0\0\0\x08", 8) + std::string("\x01\x02\x00\x00\x00\x01\x00\x00\x00\x02", 10);
    FileOnMedium f(file);
    CStructureBytes bytes(&f.reader);
    CTiffHeader header;
    ASSERT_TRUE(header.Read(bytes));
    EXPECT_EQ(header.m_byteOrder, TIFF_BIG_ENDIAN);
    EXPECT_EQ(header.m_magic, 42);
    EXPECT_EQ(header.m_firstDirectory, 8u);
    EXPECT_TRUE(IsValidTiffHeader(header.m_raw));
    struct Case {
        const char* what;
        WORD order;
        DWORD offset, count;
        int type;
        // The size of the output buffer as told to the call. Five SHORTs need 10 bytes and are
        // refused for 8. The count 0x80000001 at 8 bytes each would come to just 8 in 32 bits, so
        // the refusal shows that the size isn't cut to 32 bits.
        size_t room;
        bool ok;
        std::string values;
    } cases[] = {
        {"SHORT swapped", TIFF_BIG_ENDIAN, 8, 1, 3, 8, true, std::string("\x02\x01", 2)},
        {"SHORT as it stands", TIFF_LITTLE_ENDIAN, 8, 1, 3, 8, true, std::string("\x01\x02", 2)},
        {"LONG reversed", TIFF_BIG_ENDIAN, 10, 1, 4, 8, true, std::string("\x01\x00\x00\x00", 4)},
        {"RATIONAL by halves", TIFF_BIG_ENDIAN, 10, 1, 5, 8, true, std::string("\x01\0\0\0\x02\0\0\0", 8)},
        {"BYTEs untouched", TIFF_BIG_ENDIAN, 8, 3, 1, 8, true, std::string("\x01\x02\x00", 3)},
        {"unknown type", TIFF_BIG_ENDIAN, 8, 1, 6, 8, false, ""},
        {"type 0", TIFF_BIG_ENDIAN, 8, 1, 0, 8, false, ""},
        {"no byte order", 0x1234, 8, 1, 3, 8, false, ""},
        {"more than the buffer", TIFF_BIG_ENDIAN, 8, 5, 3, 8, false, ""},
        {"count that overflows", TIFF_BIG_ENDIAN, 8, 0x80000001u, 5, 8, false, ""},
        {"no values", TIFF_BIG_ENDIAN, 8, 0, 3, 8, false, ""},
        {"past the medium", TIFF_BIG_ENDIAN, 0xFFFFFF00u, 1, 4, 8, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BYTE out[8] = {};
        EXPECT_EQ(ReadTiffValues(bytes, c.order, c.offset, c.count, c.type, out, c.room), c.ok);
        // The output is compared only for reads that succeed; for a refused one nothing is asked
        // about the buffer.
        if (c.ok) {
            EXPECT_EQ(std::string((char*)out, c.values.size()), c.values);
        }
    }
    CTiffImageInfo rgb;
    rgb.m_width = 5;
    rgb.m_bitsPerSample = 16;
    rgb.m_samplesPerPixel = 3;
    // 5 pixels x 3 samples x 16 bits are 30 bytes. With planes apart a row holds one sample a
    // pixel and takes 10.
    EXPECT_EQ(TiffRowBytes(rgb), 30u);
    rgb.m_planarConfiguration = 2;
    EXPECT_EQ(TiffRowBytes(rgb), 10u);
    // Only the width is set, so the structure's own defaults are tested too: one bit and one
    // sample make 9 bits, which round up to 2 bytes.
    CTiffImageInfo bilevel;
    bilevel.m_width = 9;
    EXPECT_EQ(TiffRowBytes(bilevel), 2u);
    // Type 5 is RATIONAL, two LONGs, and therefore 8 bytes.
    EXPECT_EQ(TiffTypeSize(5), 8);
}
