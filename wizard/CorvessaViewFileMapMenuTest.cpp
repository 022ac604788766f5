// The list view's file FAT window over a mkfs.fat image with a fragmented
// file: a changed list reaches the open file hex view and Previewer; the
// window's context menu marks the chain of the current cell in the FAT
// viewer (the list mshowfat gives), goes to its predecessor and successor,
// and greys what does not apply.
#include "wizard/CorvessaView.h"

#include "core/DiskVolume.h"
#include "platform/winui/Menu.h"
#include "resources/resource.h"
#include "sectortools/ui/FatImageForTest.h"
#include "wizard/test/CorvessaViewFixture.h"

#include <string>
#include <vector>

namespace {

class CorvessaViewFileMapMenu : public viewtest::CorvessaViewFixture {
protected:
    void SetUp() override
    {
        viewtest::CorvessaViewFixture::SetUp();
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mshowfat >/dev/null") != 0)
            GTEST_SKIP() << "mtools missing";
        ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && " + FragmentedImageCommands(kFatImageKinds[1])), 0);
        chain = MShowFatClusters(dir.File("src/f.img"), "/frag.bin");
        ASSERT_GE(chain.size(), 4u);
        ASSERT_TRUE(Open());
        ASSERT_TRUE(MakeFrame());
        g_currentFatCopy = 0;
        const int row = RowOf("frag.bin");
        ASSERT_GE(row, 0);
        view->GetListCtrl().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        Command(ID_LIST_FILE_FAT);
        winui::test::PumpAll();
        ASSERT_TRUE(Window().m_hWnd && Window().IsWindowVisible());
        ASSERT_EQ(Map().m_list, chain);
    }
    void TearDown() override
    {
        winui::SetPopupMenuChooser(nullptr);
        g_currentFatCopy = -1;
        viewtest::CorvessaViewFixture::TearDown();
    }
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    CFileFatDlg& Window() { return view->GetFileFatWindow(); }
    CFileFatMapCtrl& Map() { return Window().m_map; }
    // A right click in the map with the menu answered by choose.
    void RightClick(std::function<UINT(HMENU)> choose)
    {
        winui::SetPopupMenuChooser([choose](HMENU menu, HWND, int, int) { return choose(menu); });
        ::SendMessage(Map().m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
        ::SendMessage(Map().m_hWnd, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
        winui::test::PumpAll();
        winui::SetPopupMenuChooser(nullptr);
    }
    std::vector<DWORD> chain;
};

TEST_F(CorvessaViewFileMapMenu, ChangedListReachesTheOpenHexViewAndPreviewer)
{
    Command(ID_LIST_FILE_HEX);
    Command(ID_LIST_PREVIEW);
    winui::test::PumpAll();
    CHexViewDlg& hex = view->GetFileHexView();
    CPreviewerDlg& previewer = view->GetPreviewer();
    ASSERT_TRUE(hex.IsCreated() && hex.IsWindowVisible());
    ASSERT_TRUE(previewer.m_hWnd && previewer.IsWindowVisible());

    // The list without its second cluster.
    std::vector<DWORD> changed = chain;
    changed.erase(changed.begin() + 1);
    Map().RemoveRange(1, 1);
    Map().OnEntriesChanged();
    EXPECT_EQ(hex.m_clusterList, changed);
    EXPECT_EQ(previewer.m_clusterList, changed);
    ASSERT_EQ(previewer.m_preview.m_extentCount, (int)changed.size());
    EXPECT_EQ(previewer.m_preview.m_extents, previewer.m_clusterList.data()) << "its own copy, not the map's";

    // A hidden hex view is left alone.
    hex.SendMessage(WM_COMMAND, IDCANCEL, 0);
    winui::test::PumpAll();
    ASSERT_FALSE(hex.IsWindowVisible());
    Map().RemoveRange(0, 1);
    Map().OnEntriesChanged();
    EXPECT_EQ(hex.m_clusterList, changed);
    EXPECT_EQ(previewer.m_clusterList.size(), changed.size() - 1);
}

TEST_F(CorvessaViewFileMapMenu, ContextMenuFollowsTheChainInTheFatViewer)
{
    CDiskFatMapCtrl& volumeMap = view->GetDiskFatViewer().m_map;
    // Marking from a middle cell: the FAT viewer opens with the whole chain.
    Map().GoTo(2);
    RightClick([](HMENU) { return (UINT)ID_FILE_FAT_MARK_CHAIN; });
    ASSERT_TRUE(view->GetDiskFatViewer().m_hWnd && view->GetDiskFatViewer().IsWindowVisible());
    EXPECT_EQ(volumeMap.m_list, chain);
    EXPECT_EQ(volumeMap.GetCursor(), chain[2]);

    struct Step {
        ULONGLONG cell;
        UINT command;
        DWORD lands;
    };
    const Step steps[] = {
        {2, ID_FILE_FAT_PREDECESSOR, chain[1]},
        {2, ID_FILE_FAT_SUCCESSOR, chain[3]},
        {(ULONGLONG)chain.size() - 1, ID_FILE_FAT_SUCCESSOR, chain.back()},
        {0, ID_FILE_FAT_PREDECESSOR, chain[0]},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.cell);
        Map().GoTo(s.cell);
        RightClick([&](HMENU) { return s.command; });
        EXPECT_EQ(volumeMap.GetCursor(), s.lands);
    }

    // Random data: no type to search for, no document to check; past the
    // list no cluster to follow.
    UINT markState = 0, checkState = 0, scanState = 0, scanId = 0;
    auto look = [&](HMENU menu) {
        markState = GetMenuState(menu, ID_FILE_FAT_MARK_CHAIN, MF_BYCOMMAND);
        checkState = GetMenuState(menu, IDC_FILE_FAT_CHECK, MF_BYCOMMAND);
        scanState = GetMenuState(menu, 11, MF_BYPOSITION);
        scanId = GetMenuItemID(menu, 11);
        return 0u;
    };
    Map().GoTo(1);
    RightClick(look);
    EXPECT_EQ(markState & MF_GRAYED, 0u);
    EXPECT_NE(checkState & MF_GRAYED, 0u);
    EXPECT_EQ(scanId, (UINT)ID_FILE_FAT_SCAN_TYPE);
    EXPECT_NE(scanState & MF_GRAYED, 0u);
    const ULONGLONG last = Map().m_list.size() - 1;
    Map().GoTo(last);
    Map().RemoveRange(last, 1);
    RightClick(look);
    EXPECT_NE(markState & MF_GRAYED, 0u);
}

} // namespace
