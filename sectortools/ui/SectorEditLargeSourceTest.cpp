// The disk pane over a sparse 1 TiB image (2^31 sectors, 2^31 × 33 lines):
// End, thumb drags through the real scroll bar, Page Down at the end.
#include "sectortools/ui/DiskSectorEditWnd.h"

#include "platform/win32/StringTable.h"
#include "sectortools/ui/SectorImageForTest.h"

namespace {

class SectorEditLargeSource : public SectorImageTest {
protected:
    std::string Header(ULONGLONG sector)
    {
        std::string text = LoadStringText(51752);
        const std::string cluster = std::to_string(doc.m_volume->SectorToCluster(sector));
        size_t at = text.find("%s");
        text.replace(at, 2, cluster);
        at = text.find("%s", at + cluster.size());
        text.replace(at, 2, std::to_string(sector));
        return text;
    }
    ScriptedPrompt prompt;
};

TEST_F(SectorEditLargeSource, EndThumbDragsAndPageDownOverATebibyte)
{
    ASSERT_EQ(InImageFolder("truncate -s 1T f.img"), 0);
    // The image as a flat file (no file system on it).
    ASSERT_TRUE(Open("S:\\f.img", SOURCE_FLAT_FILE));
    const ULONGLONG sectors = 1ull << 31;
    ASSERT_EQ(doc.m_volume->GetDiskSectorCount(), sectors);
    CDiskSectorEditWnd pane;
    pane.m_document = &doc;
    pane.AllocBuffer();
    CPaneFrame frame;
    ASSERT_TRUE(frame.Create(pane, 640, 560));
    pane.ResetView();
    PaintLogged(pane);
    ASSERT_GE(pane.m_visibleLines, 34);
    const ULONGLONG total = sectors * 33;
    EXPECT_EQ(pane.m_totalLines, total);
    const ULONGLONG visible = (ULONGLONG)pane.m_visibleLines;

    // End: the caret on the last byte, the last page shown, the last
    // sector's header among its lines.
    winui::test::Key(frame.keys.m_hWnd, VK_END);
    winui::test::PumpAll();
    EXPECT_EQ(pane.GetCaretByte(), (sectors << 9) - 1);
    EXPECT_EQ(pane.m_topLine, total - visible);
    auto lines = LineTexts(PaintLogged(pane));
    winui::test::Grab(pane.m_hWnd, winui::test::GrabPath("sectored-tebibyte-end"));
    const size_t header = (size_t)(pane.HeaderLineOfSector(sectors - 1) - pane.m_topLine);
    ASSERT_LT(header, lines.size());
    EXPECT_EQ(lines[header], Header(sectors - 1));
    EXPECT_EQ(lines.back().substr(0, 10), "FFFFFFFFF0") << "the last row's offset in full";

    // Page Down at the last sector changes nothing.
    winui::test::Key(frame.keys.m_hWnd, VK_NEXT);
    winui::test::PumpAll();
    EXPECT_EQ(pane.GetCaretByte(), (sectors << 9) - 1);
    EXPECT_EQ(pane.m_topLine, total - visible);

    // The thumb dragged to the middle: the 31-bit position scaled back.
    ASSERT_TRUE(winui::test::DragScrollThumb(pane.m_hWnd, SB_VERT, 0.5));
    winui::test::PumpAll();
    const double middle = (double)pane.m_topLine / (double)(total - visible);
    EXPECT_NEAR(middle, 0.5, 0.02);
    SCROLLINFO info{sizeof info, SIF_ALL};
    ::GetScrollInfo(pane.m_hWnd, SB_VERT, &info);
    const ULONGLONG scaled =
        (ULONGLONG)((unsigned __int128)pane.m_topLine * (ULONGLONG)(info.nMax - (int)info.nPage) / (total - info.nPage));
    EXPECT_EQ((ULONGLONG)info.nPos, scaled) << "the bar shows the line it stands for";
    lines = LineTexts(PaintLogged(pane));
    winui::test::Grab(pane.m_hWnd, winui::test::GrabPath("sectored-tebibyte-middle"));
    ASSERT_FALSE(lines.empty());
    // And back, past the top of the track.
    ASSERT_TRUE(winui::test::DragScrollThumb(pane.m_hWnd, SB_VERT, -1.0));
    winui::test::PumpAll();
    EXPECT_EQ(pane.m_topLine, 0u);
    lines = LineTexts(PaintLogged(pane));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], Header(0));
    EXPECT_EQ(lines[1].substr(0, 10), "0000000000");
}

} // namespace
