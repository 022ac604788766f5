// Painting of the sector editor, offscreen, read through the layer's text
// log and the window surface: rows against xxd, header lines against
// fsstat's arithmetic and the file-type registry, slack and mark colours,
// selection and caret toggles, Shift-JIS cells and the row length.
#include "sectortools/ui/DiskSectorEditWnd.h"
#include "sectortools/ui/FileSectorEditWnd.h"

#include "core/MemoryVolumeForTest.h"
#include "filetypes/FileTypeRegistry.h"
#include "platform/win32/StringTable.h"
#include "preview/PictureMeasures.h"
#include "sectortools/SectorRowText.h"
#include "sectortools/ui/SectorImageForTest.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

std::string Fill(std::string text, const std::string& a, const std::string& b = std::string())
{
    size_t at = text.find('%');
    text.replace(at, 2, a);
    if (!b.empty()) {
        at = text.find('%', at + a.size());
        text.replace(at, 2, b);
    }
    return text;
}

std::string HeaderText(ULONGLONG cluster, ULONGLONG sector, int radix)
{
    auto n = [radix](ULONGLONG v) {
        char t[32];
        snprintf(t, sizeof t, radix == 16 ? "%llx" : "%llu", (unsigned long long)v);
        return std::string(t);
    };
    return Fill(LoadStringText(51752), n(cluster), n(sector));
}

// xxd -u -g1 -c16 of count bytes at offset, turned into the pane's row
// layout: the offset, two blanks, the digits, two blanks, the text (0x7F
// is itself in the ASCII mode, xxd shows a dot).
std::vector<std::string> XxdRows(const std::string& image, ULONGLONG offset, size_t count, const std::string& raw)
{
    std::vector<std::string> rows;
    FILE* p = popen(("xxd -u -g1 -c16 -s " + std::to_string(offset) + " -l " + std::to_string(count) + " '" + image +
                     "'")
                        .c_str(),
                    "r");
    if (!p)
        return rows;
    char line[256];
    size_t index = 0;
    while (fgets(line, sizeof line, p)) {
        std::string l(line);
        if (!l.empty() && l.back() == '\n')
            l.pop_back();
        const size_t colon = l.find(':');
        std::string off = l.substr(0, colon);
        for (char& c : off)
            c = (char)toupper((unsigned char)c);
        const std::string hex = l.substr(colon + 2, 16 * 3 - 1);
        std::string text = l.substr(colon + 2 + 16 * 3 + 1);
        for (size_t i = 0; i < text.size() && index * 16 + i < raw.size(); ++i)
            if ((unsigned char)raw[index * 16 + i] == 0x7F)
                text[i] = 0x7F;
        rows.push_back(off + "  " + hex + " " + "  " + text);
        ++index;
    }
    pclose(p);
    return rows;
}

class SectorEditPaint : public SectorImageTest {
protected:
    // An image with 1,024-byte clusters, a 700-byte file, a JPEG and a
    // file of ASCII text.
    bool MakeImage()
    {
        return InImageFolder("mkfs.fat -C -F 16 -s 2 f.img 8192 >/dev/null && head -c 700 /dev/urandom > a.bin && "
                             "convert -size 80x60 gradient:red-blue p.jpg && "
                             "(for i in $(seq 1 200); do printf 'line %03d of text\\n' $i; done) > t.txt && "
                             "mcopy -i f.img a.bin p.jpg t.txt ::/") == 0;
    }
    // fsstat's cluster of a sector: 2 + (sector - cluster area start) / spc.
    ULONGLONG FsstatCluster(ULONGLONG sector)
    {
        FILE* p = popen(("fsstat '" + Image() + "'").c_str(), "r");
        ULONGLONG start = 0, clusterSize = 0;
        char line[256];
        while (p && fgets(line, sizeof line, p)) {
            unsigned long long a, b;
            if (sscanf(line, "** Cluster Area: %llu - %llu", &a, &b) == 2)
                start = a;
            if (sscanf(line, "Cluster Size: %llu", &a) == 1)
                clusterSize = a;
        }
        if (p)
            pclose(p);
        return clusterSize ? 2 + (sector - start) / (clusterSize / 512) : 0;
    }
    ScriptedPrompt prompt;
};

TEST_F(SectorEditPaint, DiskPaneRowsEqualXxdAndHeadersShowClusterAndSector)
{
    if (!HaveFatTools() || RunTool("command -v fsstat >/dev/null && command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "mtools, sleuthkit or ImageMagick missing";
    ASSERT_TRUE(MakeImage());
    RegisterPictureMeasures();
    CFileTypeRegistry types;
    doc.SetFileTypeRegistry(&types);
    ASSERT_TRUE(Open());
    const CFileRecord* text = Record("T.TXT");
    const CFileRecord* jpeg = Record("P.JPG");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(jpeg, nullptr);
    CDiskVolume* v = doc.m_volume;

    CDiskSectorEditWnd pane;
    pane.m_document = &doc;
    pane.AllocBuffer();
    CPaneFrame frame;
    ASSERT_TRUE(frame.Create(pane, 640, 480));
    pane.ResetView();

    // The text file's first sector: rows as xxd writes them.
    const ULONGLONG sector = v->ClusterToSector((DWORD)text->m_location);
    pane.GoToSector(sector);
    auto lines = LineTexts(PaintLogged(pane));
    winui::test::Grab(pane.m_hWnd, winui::test::GrabPath("sectored-disk-pane-text"));
    ASSERT_GT(pane.m_visibleLines, 10);
    ASSERT_EQ(pane.m_bytesPerRow, 16);
    ASSERT_GE(lines.size(), (size_t)pane.m_visibleLines);
    EXPECT_EQ(lines[0], HeaderText(FsstatCluster(sector), sector, 10));
    EXPECT_EQ(FsstatCluster(sector), text->m_location);
    const size_t rows = std::min<size_t>(lines.size() - 1, 32);
    const std::vector<std::string> expected =
        XxdRows(Image(), sector * 512, rows * 16, ImageBytes(sector * 512, rows * 16));
    ASSERT_EQ(expected.size(), rows);
    for (size_t i = 0; i < rows; ++i)
        EXPECT_EQ(lines[1 + i], expected[i]) << "row " << i;

    // Radix 16 headers; a JPEG at a cluster start shows the registry's size.
    pane.SetHexNumbers(1);
    const ULONGLONG jpegSector = v->ClusterToSector((DWORD)jpeg->m_location);
    pane.GoToSector(jpegSector);
    lines = LineTexts(PaintLogged(pane));
    winui::test::Grab(pane.m_hWnd, winui::test::GrabPath("sectored-disk-pane-jpeg"));
    ASSERT_FALSE(lines.empty());
    // The size and cluster count are the registry's answer for that sector.
    const std::string head = ImageBytes(jpegSector * 512, 512);
    ULONGLONG size = 0;
    const int type = types.DetectFileType(doc, nullptr, jpegSector, (const BYTE*)head.data(), size, 1, nullptr, 0);
    ASSERT_GE(type, 0);
    EXPECT_STREQ(types.GetTypeName(doc, type), ".JPG");
    ASSERT_GT(size, 0u);
    const ULONGLONG clusters = (size + 1023) / 1024;
    EXPECT_EQ(lines[0], HeaderText(FsstatCluster(jpegSector), jpegSector, 16) +
                            Fill(LoadStringText(51753), std::to_string(size), std::to_string(clusters)));
    // The sector after it starts no cluster: no size.
    const ULONGLONG next = pane.HeaderLineOfSector(jpegSector + 1) - pane.m_topLine;
    ASSERT_LT(next, lines.size());
    EXPECT_EQ(lines[next], HeaderText(FsstatCluster(jpegSector + 1), jpegSector + 1, 16));
    doc.SetFileTypeRegistry(nullptr);
}

TEST_F(SectorEditPaint, FilePaneShowsSlackRedAndMarksInTheirColours)
{
    if (!HaveFatTools() || RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "mtools or ImageMagick missing";
    ASSERT_TRUE(MakeImage());
    ASSERT_TRUE(Open());
    const CFileRecord* file = Record("A.BIN");
    ASSERT_NE(file, nullptr);
    CFileSectorEditWnd pane;
    pane.m_document = &doc;
    pane.m_record = file;
    pane.Initialize();
    EXPECT_EQ(pane.GetDataSize(), 700u);
    EXPECT_EQ(pane.GetDisplaySize(), 1024u);
    CPaneFrame frame;
    ASSERT_TRUE(frame.Create(pane, 640, 1000));
    pane.ResetView();
    const SectorMarkRange marks[] = {{10, 20, RGB(0, 0, 255)}, {15, 30, RGB(0, 128, 0)}};
    pane.SetMarkRanges(marks, 2);
    const auto log = PaintLogged(pane);
    winui::test::Grab(pane.m_hWnd, winui::test::GrabPath("sectored-file-pane-slack"));
    ASSERT_GE(pane.m_visibleLines, 66) << "both sectors visible";
    const std::string raw = ImageBytes(doc.m_volume->ClusterToSector((DWORD)file->m_location) * 512, 1024);
    std::map<COLORREF, std::vector<std::string>> coloured;
    for (const auto& e : log)
        if (e.x != 0)
            coloured[e.textColor].push_back(e.text);
    char digits[3];
    // Bytes 700 to 1,023 red, in order; marks 10-14 blue, 15-30 green.
    ASSERT_EQ(coloured[0x0000FF].size(), 324u);
    for (size_t i = 0; i < 324; ++i) {
        snprintf(digits, sizeof digits, "%02X", (unsigned char)raw[700 + i]);
        ASSERT_EQ(coloured[0x0000FF][i], digits) << 700 + i;
    }
    ASSERT_EQ(coloured[RGB(0, 0, 255)].size(), 5u);
    ASSERT_EQ(coloured[RGB(0, 128, 0)].size(), 16u);
    snprintf(digits, sizeof digits, "%02X", (unsigned char)raw[15]);
    EXPECT_EQ(coloured[RGB(0, 128, 0)][0], digits);
    // The slack rows still show their bytes in the text column.
    const auto lines = LineTexts(log);
    ASSERT_GT(lines.size(), 40u);
    EXPECT_EQ(lines[34].substr(0, 8), "00000200");
}

class SectorEditMemoryPaint : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        volume = std::make_unique<CMemoryVolume>(&engine, 64, 512);
        doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "X:\\");
        doc.m_volume = volume.get();
        pane.m_document = &doc;
        pane.AllocBuffer();
    }
    void TearDown() override
    {
        FinishWindowTest();
        doc.m_volume = nullptr;
    }
    COLORREF Pixel(int x, int y)
    {
        HDC dc = ::GetDC(pane.m_hWnd);
        const COLORREF c = ::GetPixel(dc, x, y);
        ::ReleaseDC(pane.m_hWnd, dc);
        return c;
    }
    // Centre of a byte's digit cell on screen row y.
    POINT DigitCentre(int i, int y)
    {
        const int w = pane.m_charWidth, h = pane.m_lineHeight;
        const int left = (pane.m_hexAreaColumn + 3 * i + 2 * (i / 16)) * w - w / 2;
        return POINT{left + w, y * h + h / 2};
    }
    void Incremental()
    {
        pane.m_fullPaint = 0;
        pane.Redraw();
        ::UpdateWindow(pane.m_hWnd);
    }
    TestEngine engine;
    CCorvessaDoc doc;
    std::unique_ptr<CMemoryVolume> volume;
    CMemorySectorPane pane;
};

TEST_F(SectorEditMemoryPaint, SelectionIsInvertedAndTwoTogglesRestoreThePixels)
{
    pane.data.assign(4096, 'A');
    CPaneFrame frame;
    ASSERT_TRUE(frame.Create(pane, 640, 300));
    PaintLogged(pane);
    std::vector<COLORREF> before;
    const POINT outside = DigitCentre(14, 1);
    const COLORREF outsideBefore = Pixel(outside.x, outside.y);
    for (int i = 2; i <= 12; ++i) {
        const POINT p = DigitCentre(i, 1);
        before.push_back(Pixel(p.x, p.y));
    }
    // Bytes 2 to 12 of the first row selected: toggled in an incremental paint.
    pane.m_anchor = 2;
    pane.m_end = 12;
    Incremental();
    winui::test::Grab(pane.m_hWnd, winui::test::GrabPath("sectored-selection"));
    for (int i = 2; i <= 12; ++i) {
        const POINT p = DigitCentre(i, 1);
        EXPECT_EQ(Pixel(p.x, p.y), before[(size_t)(i - 2)] ^ 0xFFFFFF) << i;
    }
    // Byte 20 stays as it was; the lone caret (byte 0) is no longer inverted.
    EXPECT_EQ(Pixel(outside.x, outside.y), outsideBefore);
    pane.m_anchor = pane.m_end = SECTOR_EDIT_NONE;
    pane.m_caret = 2 * 2;
    Incremental();
    for (int i = 3; i <= 12; ++i) {
        const POINT p = DigitCentre(i, 1);
        EXPECT_EQ(Pixel(p.x, p.y), before[(size_t)(i - 2)]) << i;
    }
    // A full paint gives the same pixels as the toggles.
    const POINT caret = DigitCentre(2, 1);
    const COLORREF toggled = Pixel(caret.x, caret.y);
    PaintLogged(pane);
    EXPECT_EQ(Pixel(caret.x, caret.y), toggled);
}

TEST_F(SectorEditMemoryPaint, CaretBarShowsOnlyInAnEditablePane)
{
    pane.data.assign(1024, 0x30);
    CPaneFrame frame;
    ASSERT_TRUE(frame.Create(pane, 640, 300));
    pane.m_caret = 2 * 5 + 1; // low digit of byte 5
    PaintLogged(pane);
    const int w = pane.m_charWidth, h = pane.m_lineHeight;
    const int cell = (pane.m_hexAreaColumn + 3 * 5) * w - w / 2;
    const int barX = cell + w / 4 + w + w / 4 + 1;
    const int barY = 1 * h + h - 3;
    const COLORREF plain = Pixel(barX, barY);
    pane.SetEditable(1);
    PaintLogged(pane);
    winui::test::Grab(pane.m_hWnd, winui::test::GrabPath("sectored-caret-bar"));
    EXPECT_EQ(Pixel(barX, barY), plain ^ 0xFFFF00);
    // In the text column the bar lies under the byte's character.
    pane.m_caretColumn = 0;
    pane.SetEditable(0);
    PaintLogged(pane);
    const int textX = (pane.m_textAreaColumn + 5) * w + w / 2;
    const COLORREF textPlain = Pixel(textX, barY);
    pane.SetEditable(1);
    PaintLogged(pane);
    EXPECT_EQ(Pixel(textX, barY), textPlain ^ 0xFFFF00);
    EXPECT_EQ(Pixel(barX, barY), plain) << "no bar on the digits";
}

TEST_F(SectorEditMemoryPaint, ShiftJisCellsAndALeadByteAtTheRowEnd)
{
    TempDir dir;
    ASSERT_EQ(RunTool("printf '\\346\\227\\245\\346\\234\\254\\350\\252\\236' | iconv -f UTF-8 -t CP932 > '" +
                      dir.File("sjis") + "'"),
              0);
    const std::string sjis = ReadHostFile(dir.File("sjis")); // three characters, six bytes
    ASSERT_EQ(sjis.size(), 6u);
    std::string bytes = "ABCDEFGHIJKLMNO" + sjis + "xyz";
    bytes.resize(512, '.');
    pane.data.assign(bytes.begin(), bytes.end());
    CPaneFrame frame;
    ASSERT_TRUE(frame.Create(pane, 640, 200));
    pane.SetTextModeByIndex(1);
    const auto lines = LineTexts(PaintLogged(pane));
    winui::test::Grab(pane.m_hWnd, winui::test::GrabPath("sectored-shift-jis"));
    ASSERT_GE(lines.size(), 3u);
    const size_t text = (size_t)pane.m_textAreaColumn;
    EXPECT_EQ(lines[1].substr(text), "ABCDEFGHIJKLMNO.");
    EXPECT_EQ(lines[2].substr(text), "." + sjis.substr(2) + "xyz........");
    // The ASCII mode shows each byte: 32 to 127 as itself, others as dots.
    pane.SetTextModeByIndex(0);
    const auto ascii = LineTexts(PaintLogged(pane));
    std::string expected;
    for (int i = 16; i < 32; ++i) {
        const unsigned char b = (unsigned char)bytes[(size_t)i];
        expected += b >= 32 && b <= 127 ? (char)b : '.';
    }
    EXPECT_EQ(ascii[2].substr(text), expected);
}

TEST_F(SectorEditMemoryPaint, SixteenToThirtyTwoBytesPerRowKeepsTheTopHeader)
{
    pane.data.assign(512 * 16, 0x41);
    CPaneFrame frame;
    ASSERT_TRUE(frame.Create(pane, 600, 300));
    PaintLogged(pane);
    const int w = pane.m_charWidth;
    ASSERT_GT(w, 0);
    // 75 and 141 cells: 16 bytes; 142 cells: 32 bytes.
    struct Case {
        int cells, rowLength;
    } cases[] = {{75, 16}, {141, 16}, {142, 32}, {208, 48}};
    for (const Case& c : cases) {
        frame.Resize(pane, c.cells * w, 300);
        PaintLogged(pane);
        EXPECT_EQ(pane.m_bytesPerRow, c.rowLength) << c.cells;
    }
    frame.Resize(pane, 100 * w, 300);
    pane.GoToSector(3);
    PaintLogged(pane);
    ASSERT_EQ(pane.m_bytesPerRow, 16);
    frame.Resize(pane, 150 * w, 300);
    const auto lines = LineTexts(PaintLogged(pane));
    winui::test::Grab(pane.m_hWnd, winui::test::GrabPath("sectored-row-32"));
    EXPECT_EQ(pane.m_bytesPerRow, 32);
    EXPECT_EQ(pane.m_topLine, pane.HeaderLineOfSector(3));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], HeaderText(volume->SectorToCluster(3), 3, 10));
    EXPECT_EQ(lines[1].substr(0, 8), "00000600");
}

} // namespace

TEST_F(SectorEditMemoryPaint, MarksPastFourGibibytesAreColoured)
{
    // A source of 5 GiB and more (zeros past the bytes held): a mark there is
    // drawn where the view stands, as the compare window's 64-bit ranges need.
    struct CLargePane : CMemorySectorPane {
        ULONGLONG GetDataSize() override { return display; }
    } large;
    large.m_document = &doc;
    large.AllocBuffer();
    large.data.assign(4096, 'A');
    const ULONGLONG at = 5ull << 30;
    large.display = at + 4096;
    CPaneFrame frame;
    ASSERT_TRUE(frame.Create(large, 640, 300));
    const SectorMarkRange marks[] = {{at + 3, at + 6, RGB(0, 0, 255)}, {100, 110, RGB(0, 128, 0)}};
    large.SetMarkRanges(marks, 2);
    large.GoToByte(at);
    const auto log = PaintLogged(large);
    int blue = 0, green = 0;
    for (const auto& e : log) {
        blue += e.x != 0 && e.textColor == RGB(0, 0, 255);
        green += e.x != 0 && e.textColor == RGB(0, 128, 0);
    }
    EXPECT_EQ(blue, 4);
    EXPECT_EQ(green, 0);
}
