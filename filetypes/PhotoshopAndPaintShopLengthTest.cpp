// Lengths of Photoshop documents written by ImageMagick and of Paint Shop
// Pro files built from the format's block layout, each placed at a random
// sector inside random bytes and measured from its start.
#include "filetypes/FileTypeTestSupport.h"
#include "filetypes/PsdFileType.h"
#include "filetypes/PspFileType.h"
#include "preview/PictureMeasures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

using namespace filetypetest;

namespace {
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Be16(unsigned v)
{
    return std::string{(char)(v >> 8), (char)v};
}

std::string Be32(unsigned v)
{
    return Be16(v >> 16) + Be16(v & 0xFFFF);
}

std::string Le16(unsigned v)
{
    return std::string{(char)v, (char)(v >> 8)};
}

std::string Le32(unsigned v)
{
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

struct Answer {
    int match;
    DWORD size;
};

// The file at a random sector of a medium of random bytes.
Answer MatchAtRandomSector(CFileTypeBase& type, const std::string& bytes, unsigned seed)
{
    std::mt19937 random(seed);
    const DWORD sector = 1 + random() % 40;
    MemoryMedium m((bytes.size() + 65536) / 512 + 48);
    for (BYTE& b : m.volume.m_data)
        b = (BYTE)random();
    m.Put((ULONGLONG)sector * 512, bytes);
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, bytes.data(), std::min<size_t>(bytes.size(), sizeof header));
    Answer a{0, 0};
    char name[FILETYPE_NAME_BYTES] = {};
    a.match = type.Match(&m.doc, nullptr, sector, 0, header, &a.size, 1, name);
    return a;
}

// Offset of the layer section's length field.
size_t PsdLayerLengthAt(const std::string& psd)
{
    auto be32 = [&](size_t at) {
        return (size_t)(BYTE)psd[at] << 24 | (size_t)(BYTE)psd[at + 1] << 16 | (size_t)(BYTE)psd[at + 2] << 8 |
               (BYTE)psd[at + 3];
    };
    size_t at = 26;
    at += 4 + be32(at);
    at += 4 + be32(at);
    return at;
}

class PhotoshopAndPaintShop : public ::testing::Test {
protected:
    void SetUp() override { RegisterPictureMeasures(); }
    void TearDown() override { UnregisterPictureMeasures(); }
    std::string Q(const std::string& name) { return "'" + m_dir.File(name) + "'"; }

    TempDir m_dir;
    CPsdFileType m_psd;
    CPspFileType m_psp;
};
}

TEST_F(PhotoshopAndPaintShop, PhotoshopDocumentsMeasureToTheirEndUnlessLayerless)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    ASSERT_EQ(RunTool("convert -seed 3 -size 45x31 plasma:fractal -depth 8 " + Q("a.ppm")), 0);
    struct Row {
        const char* name;
        const char* options;
        bool measured;
    } rows[] = {
        {"rgb.psd", "-compress RLE", true},
        {"grey.psd", "-compress RLE -colorspace Gray", true},
        {"indexed.psd", "-compress RLE -colors 16 -type Palette", true},
        {"alpha.psd", "-compress RLE -alpha set -channel A -evaluate set 60% +channel", true},
        {"cmyk.psd", "-compress RLE -colorspace CMYK", true},
        {"raw.psd", "-compress None", true},
    };
    unsigned seed = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(RunTool("convert " + Q("a.ppm") + " " + r.options + " " + Q(r.name)), 0);
        std::string psd = ReadAll(m_dir.File(r.name));
        ASSERT_GT(psd.size(), 26u);
        Answer a = MatchAtRandomSector(m_psd, psd, seed++);
        EXPECT_EQ(a.match, 1);
        EXPECT_EQ(a.size, r.measured ? psd.size() : 0u);
    }

    std::string rgb = ReadAll(m_dir.File("rgb.psd"));
    const size_t layers = PsdLayerLengthAt(rgb);
    ASSERT_LT(layers + 4, rgb.size());
    auto withField = [&](size_t at, const std::string& value) {
        std::string edited = rgb;
        edited.replace(at, value.size(), value);
        return edited;
    };
    const size_t layerLength = (size_t)(BYTE)rgb[layers] << 24 | (size_t)(BYTE)rgb[layers + 1] << 16 |
                               (size_t)(BYTE)rgb[layers + 2] << 8 | (BYTE)rgb[layers + 3];
    const size_t compressionAt = layers + 4 + layerLength;
    std::string layerless = rgb;
    layerless.erase(layers + 4, layerLength);
    layerless.replace(layers, 4, Be32(0));
    struct Edit {
        const char* what;
        std::string bytes;
        DWORD size;
    } edits[] = {
        {"a flattened document without layers", layerless, 0},
        {"3,001 rows", withField(14, Be32(3001)), 0},
        {"3,001 columns", withField(18, Be32(3001)), 0},
        {"no image resources", withField(26 + 4, Be32(0)), 0},
        {"image resources of 16 MB", withField(26 + 4, Be32(0xFFFFFF)), 0},
        {"compression 0xFFFF", withField(compressionAt, Be16(0xFFFF)), 0},
        // Raw planes: the length the header's rows, columns and channels give.
        {"compression 0", withField(compressionAt, Be16(0)), (DWORD)(compressionAt + 2 + 45 * 31 * 3)},
        {"colour mode data past the end", withField(26, Be32(0x7FFFFFFF)), 0},
        {"cut inside the header", rgb.substr(0, 9), 0},
        // 65,535 channels: the row byte counts run past the medium's end.
        {"byte counts past the end", withField(12, Be16(0xFFFF)), 0},
        // 0 rows: nothing to count, the length ends after the compression.
        {"0 rows", withField(14, Be32(0)), (DWORD)(compressionAt + 2)},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        Answer a = MatchAtRandomSector(m_psd, e.bytes, seed++);
        EXPECT_EQ(a.match, e.bytes.size() >= 5 ? 1 : 0);
        EXPECT_EQ(a.size, e.size);
    }
}

namespace {
struct Block {
    unsigned id;
    unsigned length;
};

// A Paint Shop Pro file of the given major version and blocks, each block
// followed by its length of filler.
std::string PspFile(unsigned major, std::initializer_list<Block> blocks)
{
    std::string file("Paint Shop Pro Image File\n\x1a\0\0\0\0\0", 32);
    file += Le16(major) + Le16(0);
    for (const Block& b : blocks) {
        file += std::string("~BK\0", 4) + Le16(b.id);
        if (major == 3)
            file += Le32(0x01020304) + Le32(b.length); // initial length, then block length
        else
            file += Le32(b.length);
        file += std::string(b.length, (char)0xE5);
    }
    return file;
}
}

TEST_F(PhotoshopAndPaintShop, PaintShopProBlockWalkScoresItsBlocks)
{
    struct Row {
        const char* what;
        std::string bytes;
        bool accepted;
    } rows[] = {
        {"identifier 0 alone", PspFile(5, {{0, 40}}), true},
        {"two identifier-4 blocks", PspFile(5, {{4, 8}, {4, 8}}), false},
        {"three identifier-4 blocks", PspFile(5, {{4, 8}, {4, 8}, {4, 12}}), true},
        {"identifiers 1 and 5 to 23", PspFile(5, {{1, 3}, {5, 0}, {23, 9}, {4, 1}}), true},
        {"identifier 24 after a high score", PspFile(5, {{0, 4}, {1, 4}, {24, 4}}), false},
        {"version 3 with 14-byte headers", PspFile(3, {{0, 100}, {2, 7}}), true},
        {"version 4 with 10-byte headers", PspFile(4, {{2, 100}, {3, 7}}), true},
        {"no block at all", PspFile(5, {}), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Answer a = MatchAtRandomSector(m_psp, r.bytes, 7);
        EXPECT_EQ(a.match, 1);
        EXPECT_EQ(a.size, r.accepted ? r.bytes.size() : 0u);
    }

    // A version 3 header read as version 5 takes its length from offset 6:
    // the initial length points the walk away and the block stands alone.
    std::string v3 = PspFile(3, {{4, 2}, {4, 2}, {4, 2}});
    EXPECT_EQ(MatchAtRandomSector(m_psp, v3, 9).size, v3.size());
    v3[32] = 5;
    EXPECT_EQ(MatchAtRandomSector(m_psp, v3, 9).size, 0u);

    // Identifier 0 followed by bytes that are no block: accepted, ending
    // after that block.
    std::string trailing = PspFile(5, {{0, 20}});
    const size_t end = trailing.size();
    trailing += "not a block header";
    EXPECT_EQ(MatchAtRandomSector(m_psp, trailing, 11).size, end);

    // A version 3 file without blocks: refused.
    EXPECT_EQ(MatchAtRandomSector(m_psp, PspFile(3, {}), 13).size, 0u);

    // Only the final zero bytes differ: refused.
    std::string head = PspFile(5, {{0, 4}});
    EXPECT_EQ(IsPspSignature((const BYTE*)head.data()), 1);
    head[31] = 1;
    EXPECT_EQ(IsPspSignature((const BYTE*)head.data()), 0);
    EXPECT_EQ(MatchAtRandomSector(m_psp, head, 15).match, 0);
}
