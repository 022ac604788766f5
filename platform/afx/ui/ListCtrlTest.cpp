#include "platform/afx/ui/ListCtrl.h"

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/win32/Mbcs.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <string>
#include <vector>

namespace {

constexpr int kList = 1100;

std::vector<std::string> g_order; // who saw the column click, in order

// A list that handles column clicks itself and lets the parent see them too.
class CSortingList : public CListCtrl {
public:
    int m_sortColumn = -1;

protected:
    afx_msg BOOL OnColumnClick(NMHDR* hdr, LRESULT*)
    {
        m_sortColumn = reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem;
        g_order.push_back("list");
        return FALSE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSortingList, CListCtrl)
    ON_NOTIFY_REFLECT_EX(LVN_COLUMNCLICK, OnColumnClick)
END_MESSAGE_MAP()

// A header painted whole by its subclass, over the default painting.
class CSelfHeader : public CHeaderCtrl {
protected:
    afx_msg void OnPaint()
    {
        CPaintDC dc(this);
        DefaultPaint(dc.m_hDC);
        RECT mark{0, 0, 8, 8};
        dc.FillSolidRect(&mark, RGB(0, 0, 255));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfHeader, CHeaderCtrl)
    ON_WM_PAINT()
END_MESSAGE_MAP()

class CListDialog : public CDialog {
public:
    std::vector<BYTE> m_template;
    CSortingList m_list;
    CSelfHeader m_header;
    int m_parentColumn = -1;

    CListDialog()
    {
        DialogTemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 0, 260, 160, "List");
        b.Item(WC_LISTVIEW, "", kList, WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 5, 5,
               250, 150);
        m_template = b.Bytes();
    }

protected:
    afx_msg void OnColumnClick(NMHDR* hdr, LRESULT*)
    {
        m_parentColumn = reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem;
        g_order.push_back("parent");
    }
    afx_msg void OnGetDispInfo(NMHDR* hdr, LRESULT*)
    {
        auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
        if (di->item.mask & LVIF_TEXT)
            lstrcpyn(di->item.pszText, ("Item " + std::to_string(di->item.iItem)).c_str(), di->item.cchTextMax);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CListDialog, CDialog)
    ON_NOTIFY(LVN_COLUMNCLICK, kList, OnColumnClick)
    ON_NOTIFY(LVN_GETDISPINFO, kList, OnGetDispInfo)
END_MESSAGE_MAP()

class AfxListCtrlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        AfxInstallWindowHooks();
        ASSERT_TRUE(winui::RegisterListViewClasses());
    }
    void TearDown() override
    {
        FinishWindowTest();
    }
};

TEST_F(AfxListCtrlTest, ColumnClickReflectsToTheListBeforeTheParent)
{
    g_order.clear();
    CListDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(dlg.m_template.data(), dlg.m_template.size()));
    ASSERT_TRUE(dlg.m_list.SubclassDlgItem(kList, &dlg));
    EXPECT_EQ(dlg.m_list.InsertColumn(0, "Name", LVCFMT_LEFT, 120), 0);
    EXPECT_EQ(dlg.m_list.InsertColumn(1, "Size", LVCFMT_RIGHT, 80), 1);
    dlg.m_list.SetItemCountEx(50);

    CHeaderCtrl* header = dlg.m_list.GetHeaderCtrl();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetItemCount(), 2);
    ASSERT_TRUE(dlg.m_header.SubclassWindow(header->m_hWnd));
    EXPECT_EQ(dlg.m_list.GetHeaderCtrl(), &dlg.m_header);

    RECT second{};
    ASSERT_TRUE(dlg.m_header.GetItemRect(1, &second));
    winui::test::Click(dlg.m_header.m_hWnd, second.left + 10, 4);
    winui::test::PumpAll();
    EXPECT_EQ(g_order, (std::vector<std::string>{"list", "parent"}));
    EXPECT_EQ(dlg.m_list.m_sortColumn, 1);
    EXPECT_EQ(dlg.m_parentColumn, 1);

    // Selection through the wrapper: positions walk the selected items.
    dlg.m_list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    dlg.m_list.SetItemState(7, LVIS_SELECTED, LVIS_SELECTED);
    std::vector<int> selected;
    for (POSITION pos = dlg.m_list.GetFirstSelectedItemPosition(); pos;)
        selected.push_back(dlg.m_list.GetNextSelectedItem(pos));
    EXPECT_EQ(selected, (std::vector<int>{3, 7}));
    EXPECT_EQ(dlg.m_list.GetItemText(4, 0), CString("Item 4"));

    std::string path = winui::test::GrabPath("ListCtrl_SelfHeader");
    ASSERT_TRUE(winui::test::Grab(dlg.m_hWnd, path));
    QImage img(QString::fromStdString(path));
    RECT lr{};
    ::GetWindowRect(dlg.m_list.m_hWnd, &lr);
    POINT at{lr.left, lr.top};
    ::ScreenToClient(dlg.m_hWnd, &at);
    EXPECT_EQ(img.pixel(at.x + 3, at.y + 3) & 0xFFFFFF, 0x0000FFu);
    dlg.m_header.UnsubclassWindow();
    dlg.DestroyWindow();
}

} // namespace
