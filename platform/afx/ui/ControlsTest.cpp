// The framework's control classes over a dialog template: owner-draw
// buttons drawn by DrawItem (reflected) or by the dialog's OnDrawItem, the
// notifications through message maps and the wrappers' messages.
#include "platform/afx/ui/Controls.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/WindowTests.h"

#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// These ids tie the template items to SubclassDlgItem and to the message map entries. kPlain and
// kBuddy get no wrapper member; the test reaches them through ::GetDlgItem.
enum { kSkin = 10, kPlain = 11, kList = 12, kCombo = 13, kProgress = 14, kTab = 15, kBuddy = 16, kSpin = 17, kDate = 18 };

std::vector<BYTE> ControlsTemplate()
{
    DialogTemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 0, 240, 160, "Controls");
    // Both buttons have BS_OWNERDRAW, so they send WM_DRAWITEM to the dialog instead of painting
    // themselves. The order further down matters too: UDS_AUTOBUDDY takes the control just before
    // the up-down as its buddy, so the kBuddy edit has to stay directly ahead of kSpin.
    b.Item("Button", "skin", kSkin, WS_VISIBLE | BS_OWNERDRAW, 5, 5, 40, 14)
        .Item("Button", "plain", kPlain, WS_VISIBLE | BS_OWNERDRAW, 50, 5, 40, 14)
        .Item("ListBox", "", kList, WS_VISIBLE | LBS_NOTIFY | WS_BORDER, 5, 25, 60, 40)
        .Item("ComboBox", "", kCombo, WS_VISIBLE | CBS_DROPDOWNLIST, 70, 25, 60, 60)
        .Item("msctls_progress32", "", kProgress, WS_VISIBLE | PBS_SMOOTH, 5, 70, 100, 8)
        .Item("SysTabControl32", "", kTab, WS_VISIBLE, 110, 70, 100, 40)
        .Item("Edit", "", kBuddy, WS_VISIBLE | WS_BORDER, 5, 85, 40, 12)
        .Item("msctls_updown32", "", kSpin, WS_VISIBLE | UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 8, 12)
        .Item("SysDateTimePick32", "", kDate, WS_VISIBLE, 5, 110, 80, 14);
    return b.Bytes();
}

// Turns the item state into a colour, red while selected and blue otherwise, so that a test can
// read the state from a grabbed pixel as well as from m_states.
class CSkinButton : public CButton {
public:
    std::vector<UINT> m_states;
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        m_states.push_back(dis->itemState);
        // The DC belongs to whoever sent the draw request. FromHandle wraps it in a temporary,
        // which does not delete it.
        CDC* dc = CDC::FromHandle(dis->hDC);
        dc->FillSolidRect(&dis->rcItem, (dis->itemState & ODS_SELECTED) ? RGB(200, 0, 0) : RGB(0, 0, 200));
    }
};

// Counts what arrives through the message map, so that the test can tell a notification that came
// once from one that was missed or repeated.
class CControlsDialog : public CDialog {
public:
    std::vector<BYTE> m_template = ControlsTemplate();
    CSkinButton m_skin;
    CListBox m_list;
    CComboBox m_combo;
    CProgressCtrl m_progress;
    CTabCtrl m_tab;
    CSpinButtonCtrl m_spin;
    CDateTimeCtrl m_date;
    int m_clicks = 0;
    int m_plainDrawn = 0;
    int m_tabChanges = 0;
    int m_listChanges = 0;

protected:
    BOOL OnInitDialog() override
    {
        // The child windows must exist before SubclassDlgItem can find them by id, so the wrappers
        // are attached here and not in the constructor.
        CDialog::OnInitDialog();
        m_skin.SubclassDlgItem(kSkin, this);
        m_list.SubclassDlgItem(kList, this);
        m_combo.SubclassDlgItem(kCombo, this);
        m_progress.SubclassDlgItem(kProgress, this);
        m_tab.SubclassDlgItem(kTab, this);
        m_spin.SubclassDlgItem(kSpin, this);
        m_date.SubclassDlgItem(kDate, this);
        return TRUE;
    }
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis)
    {
        // kPlain has no wrapper object that could draw it, so the dialog paints it. The template
        // has just two owner-draw items, which leaves kSkin as the other id to arrive here.
        if (id == kPlain) {
            ++m_plainDrawn;
            CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, RGB(0, 150, 0));
            return;
        }
        // Others are left to the control (as the framework's default does).
        m_skin.DrawItem(dis);
    }
    afx_msg void OnSkin() { ++m_clicks; }
    afx_msg void OnListChange() { ++m_listChanges; }
    afx_msg void OnTabChange(NMHDR*, LRESULT* result)
    {
        ++m_tabChanges;
        *result = 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CControlsDialog, CDialog)
    ON_WM_DRAWITEM()
    ON_BN_CLICKED(kSkin, OnSkin)
    ON_LBN_SELCHANGE(kList, OnListChange)
    ON_NOTIFY(TCN_SELCHANGE, kTab, OnTabChange)
END_MESSAGE_MAP()

// A parent without an owner-draw handler: the button's DrawItem paints.
class CPlainParent : public CDialog {
public:
    std::vector<BYTE> m_template = ControlsTemplate();
    // Only the skin button is wrapped. With no ON_WM_DRAWITEM in this class, its draw request has
    // to come back to CSkinButton::DrawItem by reflection.
    CSkinButton m_skin;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_skin.SubclassDlgItem(kSkin, this);
        return TRUE;
    }
};

class AfxControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Qt needs its application object before the first widget is made, so this runs once ahead
        // of the suite's tests.
        winui::test::EnsureApplication();
        AfxInstallWindowHooks();
    }
    void TearDown() override
    {
        FinishWindowTest();
    }
};

// Grabs the window's widget, saves the picture under the given name and answers the middle pixel
// without its alpha. The result is 0xRRGGBB while a COLORREF is 0xBBGGRR, so RGB(0, 0, 200) is
// compared as 0x0000C8.
QRgb Center(HWND hwnd, const char* name)
{
    QImage image = winui::WidgetOf(hwnd)->grab().toImage();
    image.save(QString::fromStdString(winui::test::GrabPath(name)));
    return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
}

TEST_F(AfxControlsTest, OwnerDrawButtonReflectsToDrawItemWhenTheParentLeavesIt)
{
    CPlainParent dlg;
    ASSERT_TRUE(dlg.CreateIndirect(dlg.m_template.data(), dlg.m_template.size()));
    winui::test::PumpAll();
    EXPECT_EQ(Center(dlg.m_skin.m_hWnd, "afx-skin"), 0x0000C8u);
    ASSERT_FALSE(dlg.m_skin.m_states.empty());
    // The button is held down without a release, so the selected state is still there when the
    // picture is grabbed.
    winui::test::MouseDown(dlg.m_skin.m_hWnd, 5, 5);
    winui::test::PumpAll();
    EXPECT_TRUE(dlg.m_skin.m_states.back() & ODS_SELECTED);
    EXPECT_EQ(Center(dlg.m_skin.m_hWnd, "afx-skin-down"), 0xC80000u);
    winui::test::MouseUp(dlg.m_skin.m_hWnd, 5, 5);
    winui::test::PumpAll();
    dlg.DestroyWindow();
}

TEST_F(AfxControlsTest, TemplateControlsWorkThroughTheWrappersAndMessageMaps)
{
    CControlsDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(dlg.m_template.data(), dlg.m_template.size()));
    winui::test::PumpAll();

    // RGB(0, 150, 0) gives 0x009600, since 150 is 0x96. The colour proves that the dialog's own
    // OnDrawItem painted this button.
    EXPECT_EQ(Center(::GetDlgItem(dlg.m_hWnd, kPlain), "afx-plain"), 0x009600u);
    EXPECT_GT(dlg.m_plainDrawn, 0);
    winui::test::Click(dlg.m_skin.m_hWnd, 5, 5);
    winui::test::PumpAll();
    EXPECT_EQ(dlg.m_clicks, 1);

    dlg.m_list.AddString("one");
    // This text has bytes above 0x7F, and GetText must give back the very same bytes.
    dlg.m_list.AddString("\x93\xFA\x96\x7B");
    dlg.m_list.SetItemDataPtr(1, &dlg);
    CString text;
    dlg.m_list.GetText(1, text);
    EXPECT_STREQ((LPCSTR)text, "\x93\xFA\x96\x7B");
    EXPECT_EQ(dlg.m_list.GetItemDataPtr(1), &dlg);
    CRect item;
    ASSERT_NE(dlg.m_list.GetItemRect(1, &item), LB_ERR);
    // The item rectangle is in the list's client coordinates, so a point 3 pixels inside its
    // corner hits item 1.
    winui::test::Click(dlg.m_list.m_hWnd, item.left + 3, item.top + 3);
    winui::test::PumpAll();
    EXPECT_EQ(dlg.m_list.GetCurSel(), 1);
    EXPECT_EQ(dlg.m_listChanges, 1);
    // Starts as TRUE so that the check below passes only if ItemFromPoint clears it.
    BOOL outside = TRUE;
    EXPECT_EQ(dlg.m_list.ItemFromPoint(CPoint(item.left + 3, item.top + 3), outside), 1u);
    EXPECT_FALSE(outside);

    dlg.m_combo.AddString("a");
    dlg.m_combo.AddString("b");
    dlg.m_combo.SetCurSel(1);
    dlg.m_combo.GetLBText(1, text);
    EXPECT_STREQ((LPCSTR)text, "b");

    dlg.m_progress.SetRange(0, 100);
    dlg.m_progress.SetPos(40);
    // Neither limit is -1, so a GetRange that wrote nothing would be noticed.
    int lo = -1, hi = -1;
    dlg.m_progress.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
    EXPECT_EQ(dlg.m_progress.GetPos(), 40);

    dlg.m_tab.InsertItem(0, "first");
    dlg.m_tab.InsertItem(1, "second");
    CRect second;
    ASSERT_TRUE(dlg.m_tab.GetItemRect(1, &second));
    // The click goes to the second tab because TCN_SELCHANGE is sent when the selection moves.
    // Inserting the two tabs must not have counted as a change.
    winui::test::Click(dlg.m_tab.m_hWnd, second.left + 4, second.top + 4);
    winui::test::PumpAll();
    EXPECT_EQ(dlg.m_tab.GetCurSel(), 1);
    EXPECT_EQ(dlg.m_tabChanges, 1);

    dlg.m_spin.SetRange(1, 10);
    dlg.m_spin.GetRange(lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 10);
    dlg.m_spin.SetPos(7);
    // The buddy was never set by hand; UDS_AUTOBUDDY picked the edit. UDS_SETBUDDYINT then makes
    // SetPos(7) write "7" into it.
    EXPECT_EQ(dlg.m_spin.GetBuddy()->GetSafeHwnd(), ::GetDlgItem(dlg.m_hWnd, kBuddy));
    dlg.GetDlgItemText(kBuddy, text);
    EXPECT_STREQ((LPCSTR)text, "7");
    // The position is in the low word of the result, so the high word is left out of the
    // comparison.
    EXPECT_EQ(LOWORD(dlg.m_spin.GetPos()), 7);

    // The day of the week is passed as 0 on purpose. 14 March 2025 is a Friday, so GetTime must
    // answer 5, worked out from the date.
    SYSTEMTIME day{2025, 3, 0, 14, 0, 0, 0, 0};
    EXPECT_TRUE(dlg.m_date.SetTime(&day));
    SYSTEMTIME got{};
    EXPECT_EQ(dlg.m_date.GetTime(&got), (DWORD)GDT_VALID);
    EXPECT_EQ(got.wDay, 14);
    EXPECT_EQ(got.wDayOfWeek, 5);

    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&dlg, TTS_ALWAYSTIP));
    EXPECT_TRUE(tip.AddTool(&dlg.m_skin, "skin tip"));
    CRect area(0, 0, 20, 20);
    // A tool for an area is known by its window together with its id, here 1. DelTool below needs
    // the same pair and leaves the button's tool in place, so the count goes from 2 to 1.
    EXPECT_TRUE(tip.AddTool(&dlg, "area tip", &area, 1));
    EXPECT_EQ(tip.GetToolCount(), 2);
    tip.SetDelayTime(TTDT_AUTOMATIC, 250);
    EXPECT_EQ(tip.GetDelayTime(TTDT_INITIAL), 250);
    // The call answers the previous width, and -1 means that none had been set.
    EXPECT_EQ(tip.SetMaxTipWidth(400), -1);
    tip.DelTool(&dlg, 1);
    EXPECT_EQ(tip.GetToolCount(), 1);
    QImage whole = winui::WidgetOf(dlg.m_hWnd)->grab().toImage();
    whole.save(QString::fromStdString(winui::test::GrabPath("afx-controls")));
    // The tooltip was created with the dialog as its parent, so it is destroyed first, while that
    // window still exists.
    tip.DestroyWindow();
    dlg.DestroyWindow();
}

} // namespace
