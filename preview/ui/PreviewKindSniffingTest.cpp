// The kind test over the fixture folder and LibreOffice's documents copied
// onto FAT and NTFS images by their own tools and read back through the
// file systems' records; the edge cases of each test on items in memory.
#include "preview/ui/PreviewWnd.h"

#include "engine/StreamTestSupport.h"
#include "preview/ui/PreviewWndTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace previewtest;

namespace {

struct KindRow {
    const char* name;
    int kind, width, height, officeKind;
};

// Kinds with the MPEG module registered.
const KindRow kKinds[] = {
    {"JPG.JPG", 1, 70, 46, 0},    {"PSD.PSD", 9, 70, 46, 0},    {"PCX.PCX", 2, 70, 46, 0},
    {"PCX200.PCX", 2, 70, 46, 0}, {"GIF.GIF", 3, 70, 46, 0},    {"BMP.BMP", 4, 70, 46, 0},
    {"BMP0.BMP", 0, 0, 0, 0},     {"TGA.TGA", 5, 70, 46, 0},    {"TIFF.TIF", 6, 70, 46, 0},
    {"TNONE.TIF", 6, 70, 46, 0},  {"TLZW.TIF", 6, 70, 46, 0},   {"TZIP.TIF", 6, 70, 46, 0},
    {"TTILE.TIF", 6, 70, 46, 0},  {"PNG1.PNG", 16, 70, 46, 0},  {"PNG2.PNG", 16, 70, 46, 0},
    {"PNG4.PNG", 16, 70, 46, 0},  {"PNGPAL.PNG", 16, 70, 46, 0}, {"PNG8.PNG", 16, 70, 46, 0},
    {"PNG16.PNG", 16, 70, 46, 0}, {"PNGGA.PNG", 16, 70, 46, 0}, {"PNGI.PNG", 16, 70, 46, 0},
    {"SHORT.PNG", 0, 0, 0, 0},    {"TEXT.TXT", 0, 0, 0, 0},     {"CANON.TIF", 17, 2312, 1720, 0},
    {"OTHER.TIF", 6, 16, 12, 0},  {"M1V.M1V", 22, 720, 480, 0}, {"MPG.MPG", 22, 350, 242, 0},
    {"VOB.VOB", 22, 720, 480, 0}, {"M2V.M2V", 22, 352, 288, 0}, {"ZIP.ZIP", 0, 0, 0, 0},
    {"LETTER.DOC", 10, 0, 0, 11}, {"SHEET.XLS", 10, 0, 0, 13},  {"SLIDES.PPT", 10, -1, -1, 12},
    {"LETTER.DOCX", 23, 0, 0, 0},
};

class PreviewKindOnVolumes : public ::testing::TestWithParam<const char*> {};

TEST_P(PreviewKindOnVolumes, EveryFixtureGetsItsKind)
{
    const std::string fixtures = FixtureDir();
    const std::string office = filetypetest::OfficeDocumentsDir();
    if (fixtures.empty() || office.empty())
        GTEST_SKIP() << "the fixture tools or LibreOffice are missing";
    const bool ntfs = std::string(GetParam()) == "ntfs";
    if (RunTool(ntfs ? "command -v mkntfs >/dev/null && command -v ntfscp >/dev/null"
                     : "command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "the file-system tools are missing";
    TempDir dir;
    std::string make = "set -e; cd '" + dir.Path() + "'; mkdir files; cp '" + fixtures + "'/* files/; cp '" + office +
                       "/letter.doc' files/LETTER.DOC; cp '" + office + "/sheet.xls' files/SHEET.XLS; cp '" + office +
                       "/slides.ppt' files/SLIDES.PPT; cp '" + office + "/letter.docx' files/LETTER.DOCX; ";
    if (ntfs)
        make += "dd if=/dev/zero of=v.img bs=1M count=24 2>/dev/null; mkntfs -F -Q -q v.img >/dev/null 2>&1; "
                "for f in files/*; do ntfscp -f v.img \"$f\" \"$(basename \"$f\")\" >/dev/null 2>&1; done";
    else
        make += "export MTOOLS_SKIP_CHECK=1; mkfs.fat -C -F 16 v.img 24576 >/dev/null; mcopy -i v.img files/* ::/";
    ASSERT_EQ(RunTool(make), 0);

    ScopedPreviewServices services;
    streamtest::DocumentOnImage image(dir, "v.img");
    ASSERT_TRUE(image.Ok());
    std::map<std::string, CFileRecord> records;
    for (const streamtest::WalkedFile& f : streamtest::WalkFiles(image.doc))
        records[f.path] = f.record;
    for (const KindRow& row : kKinds) {
        SCOPED_TRACE(row.name);
        auto found = records.find(row.name);
        ASSERT_NE(found, records.end());
        CPreviewWnd wnd;
        wnd.m_document = &image.doc;
        CEntryReader reader(image.doc.m_volume);
        ASSERT_TRUE(reader.Open(&found->second, 0, TRUE));
        int width = -7, height = -7;
        EXPECT_EQ(wnd.SniffPreviewKind(&found->second, &reader, &width, &height, RENDER_PREVIEWER), row.kind);
        EXPECT_EQ(wnd.m_officeKind, row.officeKind);
        if (row.width >= 0) {
            EXPECT_EQ(width, row.width);
            EXPECT_EQ(height, row.height);
        }
        if (row.kind == 17) {
            EXPECT_STREQ(wnd.m_make.GetString(), "Canon");
            EXPECT_STREQ(wnd.m_model.GetString(), "PowerShot G2");
        }
        if (row.officeKind == 12) {
            // The size is the summary thumbnail's when there is one.
            EXPECT_EQ(wnd.m_hasThumbnail != 0, width > 0 && height > 0);
        }
        reader.Close();
    }

    // Without the module no file gets kind 22: the later tests find nothing.
    ScopedPreviewServices withoutMpeg(false);
    for (const char* name : {"M1V.M1V", "MPG.MPG", "VOB.VOB", "M2V.M2V"}) {
        SCOPED_TRACE(name);
        CPreviewWnd wnd;
        wnd.m_document = &image.doc;
        CEntryReader reader(image.doc.m_volume);
        ASSERT_TRUE(reader.Open(&records[name], 0, TRUE));
        int width = 0, height = 0;
        EXPECT_EQ(wnd.SniffPreviewKind(&records[name], &reader, &width, &height, RENDER_PREVIEWER), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PreviewKindOnVolumes, ::testing::Values("fat", "ntfs"));

std::string Le16(int v)
{
    return std::string{(char)(v & 0xFF), (char)(v >> 8 & 0xFF)};
}
std::string Be32(unsigned v)
{
    return std::string{(char)(v >> 24), (char)(v >> 16 & 0xFF), (char)(v >> 8 & 0xFF), (char)(v & 0xFF)};
}

// A PCX head of 128 bytes.
std::string PcxHead(int version, int bits, int xMin, int yMin, int xMax, int yMax)
{
    std::string h(128, '\0');
    h[0] = 10;
    h[1] = (char)version;
    h[2] = 1;
    h[3] = (char)bits;
    h.replace(4, 8, Le16(xMin) + Le16(yMin) + Le16(xMax) + Le16(yMax));
    return h + std::string(256, '\x55');
}

std::string PsdHead(unsigned width, unsigned height)
{
    return "8BPS" + std::string("\0\1", 2) + std::string(6, '\0') + std::string("\0\3", 2) + Be32(height) +
           Be32(width) + std::string("\0\x08\0\x03", 4) + std::string(64, '\0');
}

std::string PngHead(size_t total)
{
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + "IHDR" + Be32(300) + Be32(200) +
                      std::string("\x08\x02\0\0\0", 5);
    png.resize(total, '\0');
    return png;
}

std::string BmpHead(int headerSize, int width, int height)
{
    std::string b = "BM" + std::string(12, '\0');
    std::string h(headerSize, '\0');
    h.replace(0, 2, Le16(headerSize));
    if (headerSize == 12)
        h.replace(4, 4, Le16(width) + Le16(height));
    else
        h.replace(4, 8, Le16(width) + Le16(0) + Le16(height) + Le16(0));
    return b + h + std::string(64, '\0');
}

} // namespace

TEST(PreviewKindEdges, EachTestAsItDecides)
{
    ScopedPreviewServices services;
    struct Case {
        const char* what;
        std::string bytes;
        int kind, width, height;
    } cases[] = {
        {"PCX version 200 passes the signed test", PcxHead(200, 8, 0, 0, 99, 49), 2, 100, 50},
        {"PCX version 31 is refused", PcxHead(31, 8, 0, 0, 99, 49), 0, 0, 0},
        {"PCX of 5,002 pixels goes on", PcxHead(5, 8, 0, 0, 5001, 10), 0, 0, 0},
        {"PCX of 5,000 span", PcxHead(5, 8, 10, 0, 5010, 10), 2, 5001, 11},
        {"PCX bits 3 goes on", PcxHead(5, 3, 0, 0, 9, 9), 0, 0, 0},
        {"PCX of one pixel", PcxHead(5, 1, 7, 3, 7, 3), 2, 1, 1},
        {"PCX whose maximum is below its minimum goes on", PcxHead(5, 8, 8, 0, 7, 9), 0, 0, 0},
        {"PSD of 3,000", PsdHead(3000, 10), 9, 3000, 10},
        {"PSD of 3,001 is not previewable", PsdHead(10, 3001), 0, 10, 3001},
        {"PSD cut in its reserved bytes", std::string("8BPS\0\1\0\0", 8), 0, 0, 0},
        {"PNG of 33 bytes", PngHead(33), 16, 300, 200},
        {"PNG of exactly 32 bytes", PngHead(32), 0, 0, 0},
        {"BMP core header", BmpHead(12, 30, 20), 4, 30, 20},
        {"BMP info header", BmpHead(40, 31, 21), 4, 31, 21},
        {"BMP of height 0", BmpHead(40, 31, 0), 0, 0, 0},
        {"BMP of another header size", BmpHead(108, 31, 21), 0, 0, 0},
        {"GIF87a", std::string("GIF87a") + Le16(321) + Le16(123) + std::string(3, '\0') + std::string(40, ';'),
         3, 321, 123},
        {"GIF cut in its screen", std::string("GIF89a\x10", 7), 0, 0, 0},
        {"shorter than a TIFF header", "abc", 0, 0, 0},
        {"nothing but zeros", std::string(600, '\0'), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Sniffed s = SniffBytes(c.bytes);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
    }
}

TEST(PreviewKindEdges, VideoStartsAndJfifHeads)
{
    auto head = [](std::initializer_list<std::pair<int, std::string>> parts) {
        std::string h(20, '\x55');
        for (const auto& [at, bytes] : parts)
            h.replace((size_t)at, bytes.size(), bytes);
        return h;
    };
    const std::string seq("\0\0\1\xB3", 4), ext("\0\0\1\xB5", 4), pack("\0\0\1\xBA", 4), slice("\0\0\1\x01", 4);
    struct Case {
        const char* what;
        std::string bytes;
        int result;
    } cases[] = {
        {"second code at 12", head({{0, seq}, {12, ext}}), 1},
        {"second code at 14", head({{0, pack}, {14, seq}}), 1},
        {"only one start code", head({{0, seq}}), 0},
        {"second code at 13", head({{0, seq}, {13, ext}}), 0},
        {"second code not a video start", head({{0, seq}, {12, slice}}), 0},
        {"first code not a video start", head({{0, slice}, {12, seq}}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsMpegVideoStart((const BYTE*)c.bytes.data()), c.result);
    }
    const std::string jfif("\xFF\xD8\xFF\xE0\0\x10JFIF\0\1", 13), short13("\xFF\xD8\xFF\xE0\0\x0DJFIF\0\1", 13),
        exif("\xFF\xD8\xFF\xE1\0\x10JFIF\0\1", 13);
    EXPECT_EQ(IsJfifHead((const BYTE*)jfif.data()), 1);
    EXPECT_EQ(IsJfifHead((const BYTE*)short13.data()), 0);
    EXPECT_EQ(IsJfifHead((const BYTE*)exif.data()), 0);
}

namespace {

// An HWP walk that answers a fixed layout, standing for documents no tool
// here writes.
class CFixedHwpLayout : public IPreviewDocumentServices {
public:
    int GetThumbnailSize(CEntryReader*, int*, int*, int*) override { return 0; }
    int DrawSummary(CEntryReader*, HDC__*, int, int, CPreviewSummary*) override { return -1; }
    bool LoadHwp(CCorvessaDoc*, const CFileRecord*, CEntryReader*, CHwpLayout* out) override
    {
        if (!opens)
            return false;
        *out = layout;
        return true;
    }
    bool opens = true;
    CHwpLayout layout;
};

} // namespace

TEST(PreviewKindEdges, HwpLayoutsDecideAsTheWalkFoundThem)
{
    // A document of 600 bytes: the summary's four fields at 200, a BMP of
    // 33 x 22 at 1,000.
    std::string bytes(1000, '\x20');
    const char16_t title[] = u"TITLE";
    for (size_t i = 0; i < 6; ++i)
        bytes[200 + 2 * i] = (char)title[i], bytes[201 + 2 * i] = 0;
    bytes.replace(200 + 112 * 3, 4, std::string("D\0\0\0", 4));
    bytes += BmpHead(40, 33, 22);
    CFixedHwpLayout fake;
    IPreviewDocumentServices* before = RegisterPreviewDocumentServices(&fake);
    struct Case {
        const char* what;
        bool opens;
        int result;
        ULONGLONG ext1Offset;
        DWORD ext1Length;
        DWORD ext2Length;
        ULONGLONG summaryOffset;
        int kind, width, height;
    } cases[] = {
        {"embedded BMP picture", true, 0, 1000, 200, 0, 0, 14, 33, 22},
        {"no picture", true, 0, 0, 0, 0, 0, 14, 0, 0},
        {"second extra block", true, 0, 1000, 200, 40, 0, 14, 0, 0},
        {"damaged without picture", true, 1, 0, 0, 0, 0, 14, 0, 0},
        {"damaged with its picture", true, 2, 1000, 200, 0, 0, 14, 33, 22},
        {"not an HWP file: the BMP test at 0", true, 3, 0, 0, 0, 0, 0, 0, 0},
        {"summary read", true, 0, 0, 0, 0, 200, 14, 0, 0},
        {"cannot be opened", false, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.opens = c.opens;
        fake.layout = CHwpLayout{};
        fake.layout.m_result = c.result;
        fake.layout.m_ext1Offset = c.ext1Offset;
        fake.layout.m_ext1Length = c.ext1Length;
        fake.layout.m_ext2Offset = 1500;
        fake.layout.m_ext2Length = c.ext2Length;
        fake.layout.m_summaryOffset = c.summaryOffset;
        MemoryItem item(bytes);
        CPreviewWnd wnd;
        item.Show(wnd);
        CEntryReader reader;
        ASSERT_TRUE(item.Open(reader));
        int width = 0, height = 0;
        EXPECT_EQ(wnd.SniffPreviewKind(&item.record, &reader, &width, &height, RENDER_PREVIEWER), c.kind);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        if (c.ext2Length) {
            EXPECT_EQ(wnd.m_hwpBlockOffset, 1500);
            EXPECT_EQ(wnd.m_hwpBlockLength, (int)c.ext2Length);
        }
        if (c.summaryOffset) {
            EXPECT_EQ(wnd.m_hasSummary, 1);
            EXPECT_STREQ(wnd.m_title.GetString(), "TITLE");
            EXPECT_STREQ(wnd.m_date.GetString(), "D");
        }
    }
    RegisterPreviewDocumentServices(before);
}
