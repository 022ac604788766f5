/*
 * Drives a tree subclass and a popup menu from the program's resources inside a real host window.
 * The tree test follows an expand request to the notification reflected back to the tree, which
 * then fills the folder, and checks by pixels that the subclass's own labels cover the default
 * painting. The menu test replaces the user's choice with a script and reads the commands the host
 * recorded. The window class and the resources are set up once for the suite, while each test gets
 * a fresh host.
 */
#include "platform/afx/ui/TreeCtrl.h"

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/Menu.h"
#include "platform/winui/Menu.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

namespace {

// A tree that fills folders when they first open (reflected
// TVN_ITEMEXPANDING) and writes its labels itself over the default painting.
class CLazyTree : public CTreeCtrl {
public:
    // Lets the test tell that a folder was filled exactly once.
    int m_fills = 0;
    void OnItemExpanding(NMHDR* hdr, LRESULT* result)
    {
        auto* nm = (NMTREEVIEW*)hdr;
        *result = 0;
        // Collapsing also sends this notification, hence the action check. The child check keeps a
        // folder opened again from getting the same entries twice.
        if (nm->action == TVE_EXPAND && !GetChildItem(nm->itemNew.hItem)) {
            m_fills++;
            InsertItem("FOUND.TXT", nm->itemNew.hItem, TVI_SORT);
            // Inserted second, but TVI_SORT places it before FOUND.TXT; the test relies on that
            // order.
            InsertItem("DELETED.DOC", nm->itemNew.hItem, TVI_SORT);
        }
    }
    void OnPaint()
    {
        CPaintDC dc(this);
        // Passing the DC makes the control paint into it. This has to come before the labels, or
        // the default painting would cover them.
        DefWindowProc(WM_PAINT, (WPARAM)dc.m_hDC, 0);
        // Only the letters are drawn, so what the control painted behind them stays.
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0, 0, 255));
        for (HTREEITEM i = GetFirstVisibleItem(); i; i = GetNextVisibleItem(i)) {
            CRect r;
            GetItemRect(i, &r, TRUE);
            CString text = GetItemText(i);
            // DT_NOPREFIX keeps an ampersand in a name from turning into an underline.
            dc.DrawText(text, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLazyTree, CTreeCtrl)
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDING, OnItemExpanding)
ON_WM_PAINT()
END_MESSAGE_MAP()

class CHostWnd : public CWnd {
public:
    // The ids of the commands received, in order of arrival.
    std::vector<UINT> m_commands;
    void OnOpen() { m_commands.push_back(57603); }
    void OnRename() { m_commands.push_back(2051); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHostWnd, CWnd)
ON_COMMAND(57603, OnOpen)
ON_COMMAND(2051, OnRename)
END_MESSAGE_MAP()

class AfxTreeCtrlTest : public ::testing::Test {
protected:
    // Runs once before the first test. The host class has to exist before SetUp creates a window
    // of it, and the resources before a test loads a menu.
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        AfxInstallWindowHooks();
        RegisterProgramResources();
        WNDCLASS wc{};
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "AfxTreeHost";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_host.CreateEx(0, "AfxTreeHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 260, 200),
                                    nullptr, 0));
    }
    void TearDown() override
    {
        // The chooser refers to local variables of the test body, which are gone by now, so it is
        // dropped before the window is destroyed and remaining work finished.
        winui::SetPopupMenuChooser(nullptr);
        m_host.DestroyWindow();
        FinishWindowTest();
    }
    CHostWnd m_host;
};

TEST_F(AfxTreeCtrlTest, ReflectedExpandingFillsAndSubclassPaintsOverDefault)
{
    CLazyTree tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                            CRect(0, 0, 240, 180), &m_host, 1201));
    // Makes the control's own text the colour of its background, so readable labels can come only
    // from OnPaint. The value -1 means no colour was set, and the system window colour stands in
    // for it.
    tree.SetTextColor(tree.GetBkColor() == (COLORREF)-1 ? GetSysColor(COLOR_WINDOW) : tree.GetBkColor());
    HTREEITEM drive = tree.InsertItem(TVIF_TEXT | TVIF_CHILDREN | TVIF_STATE | TVIF_PARAM, "C:", 0, 0, TVIS_BOLD,
                                      TVIS_BOLD, 7, TVI_ROOT, TVI_LAST);
    TVITEM it{};
    it.mask = TVIF_CHILDREN | TVIF_HANDLE;
    it.hItem = drive;
    // Marks the drive as having children although none exist yet; the insertion above could only
    // store 0.
    it.cChildren = 1;
    tree.SetItem(&it);
    EXPECT_TRUE(tree.ItemHasChildren(drive));
    EXPECT_EQ(tree.GetItemData(drive), 7u);
    EXPECT_TRUE(tree.Expand(drive, TVE_EXPAND));
    EXPECT_EQ(tree.m_fills, 1);
    HTREEITEM first = tree.GetChildItem(drive);
    EXPECT_EQ(tree.GetItemText(first), CString("DELETED.DOC"));
    EXPECT_EQ(tree.GetParentItem(first), drive);
    EXPECT_TRUE(tree.GetItemState(drive, TVIS_BOLD));
    tree.SetCheck(first, TRUE);
    EXPECT_TRUE(tree.GetCheck(first));

    CRect label;
    ASSERT_TRUE(tree.GetItemRect(first, &label, TRUE));
    UINT flags = 0;
    // Two pixels in from the corner is enough to land on the label itself.
    EXPECT_EQ(tree.HitTest(CPoint(label.left + 2, label.top + 2), &flags), first);
    EXPECT_EQ(flags, TVHT_ONITEMLABEL);

    tree.Invalidate();
    std::string path = winui::test::GrabPath("AfxTreeCtrlTest_OverPaint");
    ASSERT_TRUE(winui::test::Grab(m_host, path));
    QImage img = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    bool blue = false, black = false;
    // The label's rectangle is in tree coordinates and is used on the host's image unchanged,
    // which works because the tree sits at 0,0 in the host.
    for (int y = label.top; y < label.bottom; y++)
        for (int x = label.left; x < label.right; x++) {
            // Dropping the alpha byte leaves 0xRRGGBB, so the RGB(0, 0, 255) of OnPaint reads as
            // 0x0000FF. One such pixel proves the label was drawn; a black one would be the
            // default text showing through.
            QRgb p = img.pixel(x, y) & 0xFFFFFF;
            blue = blue || p == 0x0000FF;
            black = black || p == 0;
        }
    EXPECT_TRUE(blue);
    EXPECT_FALSE(black);
}

TEST_F(AfxTreeCtrlTest, ResourcePopupMenuCommandReachesTheOwner)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_MENU_LIST_POPUP));
    CMenu* popup = menu.GetSubMenu(0);
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->GetMenuItemCount(), 9u);
    popup->EnableMenuItem(2051, MF_BYCOMMAND | MF_GRAYED);
    CString text;
    popup->GetMenuString(32960, text, MF_BYCOMMAND);
    // Two characters of two bytes each plus the four single bytes of (&O) make 8.
    EXPECT_EQ(text.GetLength(), 8); // 開く(&O) in code page 932
    std::vector<UINT> script = {2051, 57603};
    size_t next = 0;
    // Answers 2051 for the first menu, 57603 for the second and 0, no choice, after that.
    winui::SetPopupMenuChooser([&](HMENU, HWND, int, int) { return next < script.size() ? script[next++] : 0u; });
    EXPECT_TRUE(popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, 10, 10, &m_host));
    // Commands may still wait in the queue, so it is emptied before the record is checked.
    winui::test::PumpAll();
    EXPECT_TRUE(m_host.m_commands.empty()); // greyed: refused
    EXPECT_TRUE(popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, 10, 10, &m_host));
    winui::test::PumpAll();
    EXPECT_EQ(m_host.m_commands, (std::vector<UINT>{57603}));
    EXPECT_TRUE(menu.DestroyMenu());
}

} // namespace
