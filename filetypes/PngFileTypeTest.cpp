// The PNG and PICT recognisers: icons of adwaita-icon-theme and pictures
// drawn by ImageMagick measured to their IEND chunk from a medium in memory,
// the estimate from the IHDR chunk where no IEND is found, and heads written
// here for the edge cases.
#include "filetypes/MediaFileTypesTestSupport.h"
#include "filetypes/PctFileType.h"
#include "filetypes/PngFileType.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace filetypetest;
using namespace mediatest;

namespace {
const std::string kSignature("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);

std::string Be32(DWORD v)
{
    std::string s(4, 0);
    for (int i = 0; i < 4; ++i)
        s[(size_t)i] = (char)(v >> (24 - 8 * i));
    return s;
}

// A signature and IHDR chunk of the measures given, then filler bytes.
std::string PngHead(DWORD width, DWORD height, BYTE colourType, size_t length)
{
    std::string s = kSignature + Be32(width) + Be32(height) + std::string("\x08", 1) + (char)colourType +
                    std::string(3, '\0') + Be32(0x12345678);
    s.resize(length, '\x33');
    return s;
}

const std::string kIend("IEND\xAE\x42\x60\x82", 8);

class PngFileTypes : public ::testing::Test {
protected:
    TempDir m_dir;
    CPngFileType m_png;
};
}

TEST_F(PngFileTypes, IconsAndDrawnPicturesMeasureToTheirIendChunk)
{
    std::vector<std::string> files;
    // Icons of every size the theme ships, 12 of them spread over its list.
    std::string list = Capture("find /usr/share/icons/Adwaita -name '*.png' 2>/dev/null | sort | "
                               "awk 'NR % 397 == 1' | head -12");
    std::istringstream in(list);
    for (std::string path; std::getline(in, path);)
        files.push_back(ReadAll(path));
    if (HaveTools("convert")) {
        const std::string out = m_dir.File("drawn.png");
        for (const char* options : {"-size 300x200 plasma:fractal", "-size 1500x1000 plasma:fractal", "-size 64x64 gradient:red-blue -type Grayscale",
                                    "-size 800x600 xc:white -draw 'circle 400,300 400,10'"}) {
            ASSERT_EQ(RunTool(std::string("convert -seed 3 ") + options + " '" + out + "'"), 0) << options;
            files.push_back(ReadAll(out));
        }
    }
    if (files.size() < 3)
        GTEST_SKIP() << "adwaita-icon-theme and ImageMagick missing";
    for (const std::string& bytes : files) {
        SCOPED_TRACE(bytes.size());
        ASSERT_EQ(bytes.compare(0, 16, kSignature), 0);
        Answer a = DetectOnMedium(bytes);
        EXPECT_EQ(a.extension, ".PNG");
        EXPECT_EQ(a.size, bytes.size());
        // Without measuring, or with picture sizes skipped: size 0.
        Layout plain;
        plain.measure = 0;
        a = MatchOnMedium(m_png, bytes, plain);
        EXPECT_EQ(a.match, 1);
        EXPECT_EQ(a.size, 0u);
    }
}

TEST_F(PngFileTypes, IendSearchAndEstimateEdgeCases)
{
    struct Row {
        const char* what;
        std::string bytes;
        size_t tail; // junk behind the bytes (0x5A)
        int match;
        DWORD size;
    } rows[] = {
        // The marker 3 bytes into the second sector: S + 3 + 8.
        {"IEND 3 bytes into sector 2", PngHead(10, 10, 2, 512 + 3) + kIend, 65536, 1, 512 + 11},
        {"IEND across a sector boundary", PngHead(10, 10, 2, 512 - 4) + kIend, 65536, 1, 512 + 4},
        {"IEND inside the first sector", PngHead(10, 10, 2, 200) + kIend, 65536, 1, 208},
        // No IEND within 20 MiB: the estimate from IHDR.
        {"100 x 100 colour type 2", PngHead(100, 100, 2, 4096), 21 << 20, 1, 31024},
        {"10 x 10 colour type 0", PngHead(10, 10, 0, 4096), 21 << 20, 1, 1636},
        {"10 x 10 colour type 6", PngHead(10, 10, 6, 4096), 21 << 20, 1, 300 + 1024 + 512},
        {"a medium that ends first", PngHead(100, 100, 2, 4096), 0, 1, 31024},
        {"estimate beyond 20 MiB", PngHead(4000, 3000, 2, 4096), 0, 1, 4000u * 3000 * 2},
        {"estimate beyond 32 bits", PngHead(100000, 100000, 6, 4096), 0, 1, 0},
        // Another signature at a sector start before the marker.
        {"second PNG before IEND", PngHead(10, 10, 2, 1024) + PngHead(10, 10, 2, 600) + kIend, 65536, 0, 0},
        {"second PNG after IEND", PngHead(10, 10, 2, 1000) + kIend + std::string(16, 'x') + PngHead(5, 5, 2, 600),
         65536, 1, 1008},
        {"no IHDR", "\x89PNG\r\n\x1A\n" + std::string(504, '\0'), 65536, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Layout l;
        l.tail = r.tail;
        std::string bytes = r.bytes;
        Answer a;
        if (r.tail == 0) {
            // The file fills the medium to its last sector.
            bytes.resize((bytes.size() + 511) / 512 * 512, '\x33');
            MemoryMedium m(bytes.size() / 512);
            m.Put(0, bytes);
            BYTE header[FILETYPE_HEADER_BYTES];
            HeaderOf(bytes, header);
            m.volume.m_totalSectors = bytes.size() / 512;
            a.match = m_png.Match(&m.doc, nullptr, 0, 0, header, &a.size, 1, nullptr);
        } else {
            a = MatchOnMedium(m_png, bytes, l);
        }
        EXPECT_EQ(a.match, r.match);
        EXPECT_EQ(a.size, r.size);
    }
}

TEST(PctFileType, PictHeadOfZerosAndTheVersion2Check)
{
    CPctFileType pct;
    std::string head = "PICT" + std::string(28, '\0');
    head.resize(512, '\x01');
    Answer a = MatchOnMedium(pct, head);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 0u);
    std::string bad = head;
    bad[31] = 1;
    EXPECT_EQ(MatchOnMedium(pct, bad).match, 0);

    std::vector<BYTE> zeros(512, 0);
    EXPECT_TRUE(CPctFileType::IsZeroBlock(zeros.data()));
    zeros[511] = 1;
    EXPECT_FALSE(CPctFileType::IsZeroBlock(zeros.data()));

    // A picture behind the 512-byte preamble: version 2 opcodes at 10.
    for (bool version2 : {true, false}) {
        std::string file(1024, '\0');
        if (version2)
            file.replace(512 + 10, 6, std::string("\x00\x11\x02\xFF\x0C\x00", 6));
        MemoryMedium m(8);
        m.Put(0, file);
        DWORD size = 99;
        EXPECT_EQ(pct.CheckPictVersion2(&m.doc, nullptr, 0, 0, &size), version2 ? 1 : 0);
        if (version2)
            EXPECT_EQ(size, 0u);
    }
}
