// The FAT viewer of the list view: its Tools menu opens it over the volume
// with the open flag set, Esc hides it and clears the flag, and a cluster
// number dragged from the cluster hex window lands in the map's cell.
#include "wizard/CorvessaView.h"

#include "core/DiskVolume.h"
#include "platform/afx/ui/OleDropTarget.h"
#include "resources/resource.h"
#include "testsupport/ScriptedPrompt.h"
#include "wizard/test/CorvessaViewFixture.h"

namespace {

using viewtest::CorvessaViewFixture;

class CorvessaViewFatMaps : public CorvessaViewFixture {
protected:
    void TearDown() override
    {
        AfxSetDragDropHookForTest(nullptr);
        g_currentFatCopy = -1;
        CorvessaViewFixture::TearDown();
    }
};

TEST_F(CorvessaViewFatMaps, ToolsMenuOpensTheFatViewerAndTheClusterDragLandsInItsCell)
{
    if (RunTool("command -v mkfs.fat >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat missing";
    ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null"), 0);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    ScriptedPrompt prompt;
    g_currentFatCopy = 0;
    frame->SendMessage(WM_COMMAND, ID_LIST_DISK_FAT, 0);
    winui::test::PumpAll();
    CDiskFatDlg& viewer = view->GetDiskFatViewer();
    ASSERT_TRUE(viewer.m_hWnd);
    EXPECT_TRUE(viewer.IsWindowVisible());
    EXPECT_EQ(view->m_diskFatMapOpen, 1);
    EXPECT_EQ(viewer.m_fatCopyCombo.GetCount(), 2);
    EXPECT_EQ(viewer.m_fatCopyCombo.GetCurSel(), 0);

    // The cluster hex window's drag, delivered on cell 300 of the map.
    frame->SendMessage(WM_COMMAND, ID_LIST_CLUSTER_HEX, 0);
    winui::test::PumpAll();
    CClusterHexDlg& hex = view->GetClusterHexView();
    ASSERT_TRUE(hex.IsCreated());
    viewer.m_map.GoTo(300);
    winui::test::PumpAll();
    CRect cell;
    ASSERT_TRUE(viewer.m_map.GetCellRect(300, cell));
    DROPEFFECT dropped = DROPEFFECT_NONE;
    AfxSetDragDropHookForTest([&](COleDataSource& source, DWORD ok) {
        dropped = AfxDeliverDrop(viewer.m_map.m_hWnd, POINT{cell.left + 3, cell.top + 3}, source, MK_LBUTTON, ok);
        return dropped;
    });
    ::SetDlgItemText(hex.m_hWnd, CClusterHexDlg::kClusterEdit, "258");
    ::SetFocus(::GetDlgItem(hex.m_hWnd, CClusterHexDlg::kClusterEdit));
    hex.SendMessage(WM_COMMAND, IDOK, 0);
    winui::test::PumpAll();
    HWND area = ::GetDlgItem(hex.m_hWnd, CClusterHexDlg::kDragArea);
    RECT r;
    ::GetClientRect(area, &r);
    winui::test::MouseDown(area, r.right / 2, r.bottom / 2);
    winui::test::PumpAll();
    winui::test::MouseUp(area, r.right / 2, r.bottom / 2);
    winui::test::PumpAll();
    EXPECT_EQ(dropped, (DROPEFFECT)DROPEFFECT_COPY);
    EXPECT_EQ(doc.m_volume->GetFatEntry(0, 300), 258u);
    EXPECT_EQ(doc.m_volume->GetFatEntry(1, 300), 258u);

    // A double click on a cluster moves the cluster hex window there.
    ASSERT_TRUE(viewer.m_map.GetCellRect(301, cell));
    viewer.m_map.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(cell.left + 3, cell.top + 3));
    winui::test::PumpAll();
    EXPECT_EQ(hex.m_pane.GetCaretCluster(), 301u);

    // Esc hides the viewer and clears the flag.
    viewer.m_keyEdit.SetFocus();
    viewer.SendMessage(WM_COMMAND, IDCANCEL, 0);
    winui::test::PumpAll();
    EXPECT_FALSE(viewer.IsWindowVisible());
    EXPECT_EQ(view->m_diskFatMapOpen, 0);
    // The Tools menu (the fourth pop-up) offers it.
    HMENU bar = LoadMenu(nullptr, MAKEINTRESOURCE(IDR_MENU_ADVANCED));
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(GetMenuState(GetSubMenu(bar, 3), ID_LIST_DISK_FAT, MF_BYCOMMAND), 0xFFFFFFFFu);
    DestroyMenu(bar);
}

} // namespace
