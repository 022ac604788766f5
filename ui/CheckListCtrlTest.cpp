#include "ui/CheckListCtrl.h"

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

const int kList = 1034;
const int kRows = 5;

// The result page's template holds the list; the host forwards what a page
// forwards and counts the column clicks that reach it.
class CCheckHost : public CDialog {
public:
    CCheckHost() : CDialog(231u, nullptr) {}
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_list.SubclassDlgItem(kList, this);
        m_list.SetWindowPos(nullptr, 0, 0, 400, 200, SWP_NOZORDER);
        m_list.InsertColumn(0, "Name", LVCFMT_LEFT, 150);
        m_list.InsertColumn(1, "Size", LVCFMT_RIGHT, 80);
        m_list.SetItemCountEx(kRows, 0);
        m_list.InitCheckImages();
        return TRUE;
    }
    void OnOK() override {}
    void OnCancel() override {}

    CCheckListCtrl m_list;
    std::vector<int> m_parentClicks;

protected:
    afx_msg void OnDispInfo(NMHDR* h, LRESULT* r)
    {
        *r = 0;
        auto* info = (NMLVDISPINFO*)h;
        if (info->item.mask & LVIF_TEXT)
            snprintf(info->item.pszText, (size_t)info->item.cchTextMax, "row %d", info->item.iItem);
        m_list.OnGetDispInfoCheck(info);
    }
    afx_msg void OnChanged(NMHDR* h, LRESULT* r)
    {
        *r = 0;
        m_list.OnItemStateChanged((NMLISTVIEW*)h);
    }
    afx_msg void OnColumn(NMHDR* h, LRESULT* r)
    {
        *r = 0;
        m_parentClicks.push_back(((NMLISTVIEW*)h)->iSubItem);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCheckHost, CDialog)
    ON_NOTIFY(LVN_GETDISPINFO, kList, OnDispInfo)
    ON_NOTIFY(LVN_ITEMCHANGED, kList, OnChanged)
    ON_NOTIFY(LVN_COLUMNCLICK, kList, OnColumn)
END_MESSAGE_MAP()

class CheckList : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        // The page template is a child: a frame holds it.
        ASSERT_TRUE(m_frame.Create(IDD_WIZARD_FRAME, nullptr));
        m_frame.ShowWindow(SW_SHOW);
        ASSERT_TRUE(m_host.Create(231u, &m_frame));
        m_host.SetWindowPos(nullptr, 0, 0, 420, 220, SWP_NOZORDER);
        m_host.ShowWindow(SW_SHOW);
        winui::test::PumpAll();
    }
    void TearDown() override
    {
        if (m_host.GetSafeHwnd())
            m_host.DestroyWindow();
        if (m_frame.GetSafeHwnd())
            m_frame.DestroyWindow();
        FinishWindowTest();
    }
    HWND Header() { return m_host.m_list.m_header.m_hWnd; }
    void ClickHeader(int x, int y)
    {
        winui::test::Click(Header(), x, y);
        winui::test::PumpAll();
    }
    bool Selected(int row) { return (m_host.m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0; }
    int AnsweredState(int row)
    {
        NMLVDISPINFO info{};
        info.item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT;
        info.item.iItem = row;
        m_host.m_list.OnGetDispInfoCheck(&info);
        return (info.item.mask & LVIF_STATE) ? (int)STATEIMAGEMASKTOINDEX(info.item.state & info.item.stateMask) : -1;
    }

    CDialog m_frame{(UINT)IDD_WIZARD_FRAME, nullptr};
    CCheckHost m_host;
};

TEST_F(CheckList, HeaderCheckSelectsAndClearsEveryRow)
{
    CCheckListCtrl& list = m_host.m_list;
    EXPECT_EQ(list.m_headerSubclassed, 1);
    EXPECT_EQ(list.GetHeaderCtrl(), &list.m_header);
    EXPECT_EQ(list.GetHeaderCheck(0), 1);
    EXPECT_EQ(list.m_header.m_imageWidth, 13); // from the check images given to the header
    EXPECT_EQ(list.m_header.m_imageHeight, 13);
    EXPECT_LE(list.GetHeaderCheck(1), 0); // no image
    EXPECT_EQ(list.GetHeaderCheck(2), -1);
    EXPECT_EQ(list.SetHeaderCheck(2, 1), 0);
    for (int row : {0, 2, 4})
        list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(AnsweredState(2), 2);
    EXPECT_EQ(AnsweredState(1), 1);

    ClickHeader(10, 10); // on the header's check box: 3 of 5 become 5 of 5
    EXPECT_EQ(list.GetSelectedCount(), (UINT)kRows);
    EXPECT_EQ(list.GetHeaderCheck(0), 2);
    EXPECT_TRUE(m_host.m_parentClicks.empty());
    winui::test::Grab(m_host.m_hWnd, winui::test::GrabPath("check-list-all-checked"));
    ClickHeader(10, 10);
    EXPECT_EQ(list.GetSelectedCount(), 0u);
    EXPECT_EQ(list.GetHeaderCheck(0), 1);

    // Left of the box nothing happens and nothing sorts; further right the parent sorts.
    ClickHeader(3, 10);
    EXPECT_EQ(list.GetSelectedCount(), 0u);
    EXPECT_EQ(list.GetHeaderCheck(0), 1);
    EXPECT_TRUE(m_host.m_parentClicks.empty());
    ClickHeader(30, 10);
    EXPECT_EQ(m_host.m_parentClicks, (std::vector<int>{0}));
    EXPECT_EQ(list.GetSelectedCount(), 0u);
    RECT second{};
    list.m_header.GetItemRect(1, &second);
    ClickHeader(second.left + 8, 10); // no check box in the second column
    EXPECT_EQ(m_host.m_parentClicks, (std::vector<int>{0, 1}));
}

TEST_F(CheckList, SelectionDrivesTheHeaderCheckAndRowBoxesToggleSelection)
{
    CCheckListCtrl& list = m_host.m_list;
    for (int row = 0; row < kRows; ++row)
        list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetHeaderCheck(0), 2);
    list.SetItemState(3, 0, LVIS_SELECTED);
    EXPECT_EQ(list.GetHeaderCheck(0), 1);

    // A click on a row's box switches that row alone; the others stay.
    RECT row1{};
    ASSERT_TRUE(list.GetItemRect(1, &row1, LVIR_BOUNDS));
    int y = (row1.top + row1.bottom) / 2;
    winui::test::Click(list.m_hWnd, 8, y);
    winui::test::PumpAll();
    EXPECT_FALSE(Selected(1));
    EXPECT_TRUE(Selected(0));
    EXPECT_TRUE(Selected(2));
    winui::test::Click(list.m_hWnd, 8, y);
    winui::test::PumpAll();
    EXPECT_TRUE(Selected(1));
    RECT row3{};
    list.GetItemRect(3, &row3, LVIR_BOUNDS);
    winui::test::Click(list.m_hWnd, 8, (row3.top + row3.bottom) / 2);
    winui::test::PumpAll();
    EXPECT_EQ(list.GetHeaderCheck(0), 2);
    // A click on the text selects that row only, as lists do.
    winui::test::Click(list.m_hWnd, 80, y);
    winui::test::PumpAll();
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    EXPECT_TRUE(Selected(1));
    EXPECT_EQ(list.GetHeaderCheck(0), 1);
}

TEST(XHeaderDrawing, ImageZeroDrawsNothingAndTheOwnBoxShowsItsMark)
{
    StartWindowTests();
    CXHeaderCtrl header;
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(60, 20, 1, 32, nullptr));
    CBitmap* old = memory.SelectObject(&bitmap);
    const COLORREF face = 0x123456;
    RECT rect{0, 0, 60, 20};
    auto draw = [&](int image) {
        memory.FillSolidRect(&rect, face);
        HDITEM item{};
        item.iImage = image;
        header.DrawItem(&memory, rect, item);
    };
    // Without an image list the header draws its own 13 x 13 box at the left.
    int top = 10 - 7;
    draw(0);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(memory.GetPixel(x, 10), face) << x;
    draw(1);
    EXPECT_EQ(memory.GetPixel(0, top + 6), (COLORREF)0x996633);
    EXPECT_EQ(memory.GetPixel(6, top + 6), ::GetSysColor(COLOR_WINDOW));
    draw(2);
    // The mark: strokes from (9, 3) down to (6, 6) and up to (3, 3), three pixels tall.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{9, 3}, {9, 5}, {6, 6}, {6, 8}, {3, 3}, {3, 5}})
        EXPECT_EQ(memory.GetPixel(x, top + y), (COLORREF)0x339933) << x << "," << y;
    EXPECT_EQ(memory.GetPixel(9, top + 6), ::GetSysColor(COLOR_WINDOW));
    memory.SelectObject(old);

    struct {
        int kind, value, result;
    } settings[] = {{1, 9, 1}, {2, 0x00050003, 1}, {3, 1, 1}, {4, 7, 1}, {5, 1, 0}, {0, 1, 0}};
    for (auto c : settings)
        EXPECT_EQ(header.SetSetting(c.kind, c.value), c.result) << c.kind;
    EXPECT_EQ(header.m_spacing, 9);
    EXPECT_EQ(header.m_pairLow, 3);
    EXPECT_EQ(header.m_pairHigh, 5);
    EXPECT_EQ(header.m_wideLayout, 1);
    EXPECT_EQ(header.m_lastSetting, 7);
}

} // namespace
