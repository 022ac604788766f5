#include "platform/afx/ui/PropertySheet.h"

#include "platform/afx/ui/Controls.h"

#include "platform/winui/CommCtrl.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> PageTemplate(const std::string& title)
{
    DialogTemplateBuilder b(WS_POPUP | WS_CAPTION, 0, 0, 0, 150, 80, title);
    b.Item("Edit", "", 100, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 7, 7, 100, 12);
    return b.Bytes();
}

std::vector<std::string> g_calls;

class TestPage : public CPropertyPage {
public:
    TestPage(const std::vector<BYTE>& t, std::string name) : CPropertyPage(t.data(), t.size()), m_name(std::move(name))
    {
    }
    BOOL OnInitDialog() override
    {
        g_calls.push_back(m_name + ":init");
        if (m_script)
            ::SetTimer(m_hWnd, 1, 0, nullptr);
        return CPropertyPage::OnInitDialog();
    }
    BOOL OnSetActive() override
    {
        g_calls.push_back(m_name + ":set");
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override
    {
        g_calls.push_back(m_name + ":kill");
        return CPropertyPage::OnKillActive();
    }
    BOOL OnApply() override
    {
        g_calls.push_back(m_name + ":apply");
        return CPropertyPage::OnApply();
    }
    void OnReset() override { g_calls.push_back(m_name + ":reset"); }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_TIMER && wParam == 1) {
            ::KillTimer(m_hWnd, 1);
            auto script = std::move(m_script);
            script();
            return TRUE;
        }
        return CPropertyPage::OnWndMsg(message, wParam, lParam, result);
    }
    std::string m_name;
    std::function<void()> m_script;
};

void ClickButton(HWND sheet, int id)
{
    HWND b = ::GetDlgItem(sheet, id);
    RECT r{};
    ::GetClientRect(b, &r);
    winui::test::Click(b, r.right / 2, r.bottom / 2);
    winui::test::PumpAll();
}

TEST(CPropertySheetTest, ActivePageModifiedApplyAndOk)
{
    winui::test::EnsureApplication();
    g_calls.clear();
    auto t1 = PageTemplate("One"), t2 = PageTemplate("Two");
    TestPage one(t1, "one"), two(t2, "two");
    CPropertySheet sheet("Options");
    sheet.AddPage(&one);
    sheet.AddPage(&two);
    sheet.AddPage(&two); // once only
    EXPECT_EQ(sheet.GetPageCount(), 2);
    EXPECT_EQ(sheet.GetActivePage(), &one);
    bool ran = false;
    one.m_script = [&] {
        ran = true;
        ASSERT_TRUE(sheet.m_hWnd);
        EXPECT_TRUE(sheet.SetActivePage(&two));
        EXPECT_EQ(sheet.GetActivePage(), &two);
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        HWND apply = ::GetDlgItem(sheet.m_hWnd, ID_APPLY_NOW);
        EXPECT_FALSE(::IsWindowEnabled(apply));
        two.SetModified();
        EXPECT_TRUE(::IsWindowEnabled(apply));
        two.SetModified(FALSE);
        EXPECT_FALSE(::IsWindowEnabled(apply));
        two.SetModified();
        ClickButton(sheet.m_hWnd, ID_APPLY_NOW);
        EXPECT_FALSE(::IsWindowEnabled(apply));
        EXPECT_TRUE(::IsWindowVisible(sheet.m_hWnd));
        g_calls.push_back("--");
        ClickButton(sheet.m_hWnd, IDOK);
    };
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_TRUE(ran);
    EXPECT_EQ(sheet.m_hWnd, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"one:init", "one:set", "one:kill", "two:init", "two:set",
                                                  "two:kill", "one:apply", "two:apply", "--", "two:kill",
                                                  "one:apply", "two:apply"}));
}

TEST(CPropertySheetTest, CancelResetsAndStartPage)
{
    winui::test::EnsureApplication();
    g_calls.clear();
    auto t1 = PageTemplate("One"), t2 = PageTemplate("Two");
    TestPage one(t1, "one"), two(t2, "two");
    CPropertySheet sheet("Options");
    EXPECT_EQ(sheet.DoModal(), -1); // no pages
    sheet.AddPage(&one);
    sheet.AddPage(&two);
    EXPECT_TRUE(sheet.SetActivePage(1));
    EXPECT_FALSE(sheet.SetActivePage(5));
    two.m_script = [&] {
        EXPECT_EQ(sheet.GetActivePage(), &two);
        ClickButton(sheet.m_hWnd, IDCANCEL);
    };
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"two:init", "two:set", "two:reset"}));
}

TEST(CPropertyPageTest, PageCreatedAsAChildOfATabControl)
{
    winui::test::EnsureApplication();
    g_calls.clear();
    DialogTemplateBuilder host(WS_POPUP | WS_CAPTION, 0, 0, 0, 220, 160, "Host");
    std::vector<BYTE> hostBytes = host.Bytes();
    CDialog owner;
    ASSERT_TRUE(owner.CreateIndirect(hostBytes.data(), hostBytes.size()));
    CTabCtrl tab;
    ASSERT_TRUE(tab.Create(WS_CHILD | WS_VISIBLE, RECT{5, 5, 300, 220}, &owner, 1188));

    DialogTemplateBuilder b(WS_CHILD | WS_CAPTION, 0, 0, 0, 150, 80, "Message info");
    b.Item("Edit", "", 100, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 7, 7, 100, 12);
    std::vector<BYTE> bytes = b.Bytes();
    TestPage page(bytes, "page");
    ASSERT_TRUE(page.CreateIndirect(bytes.data(), bytes.size(), &tab));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"page:init"}));
    EXPECT_EQ(::GetParent(page.m_hWnd), tab.m_hWnd);
    EXPECT_NE(page.GetDlgItem(100), nullptr);

    // What a tabbed window does with it: the caption becomes the tab's text,
    // the caption style goes, the page takes the tab's area and is told it
    // is active.
    CString caption;
    page.GetWindowText(caption);
    EXPECT_STREQ(caption.GetString(), "Message info");
    EXPECT_EQ(tab.InsertItem(0, caption.Left(50)), 0);
    EXPECT_TRUE(page.GetStyle() & WS_CAPTION);
    EXPECT_TRUE(page.ModifyStyle(WS_CAPTION, 0, SWP_FRAMECHANGED));
    EXPECT_FALSE(page.GetStyle() & WS_CAPTION);
    EXPECT_TRUE(page.GetStyle() & WS_CHILD);
    RECT area;
    tab.GetClientRect(&area);
    page.MoveWindow(area.left, area.top, area.right - area.left, area.bottom - area.top);
    EXPECT_NE(page.SendMessage(WM_NCACTIVATE, TRUE, 0), 0);
    RECT placed;
    page.GetWindowRect(&placed);
    EXPECT_EQ(placed.right - placed.left, area.right - area.left);

    // Enter and Esc inside the page do not end it: a page is no dialog of its own.
    page.SendMessage(WM_COMMAND, IDOK, 0);
    page.SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(::IsWindow(page.m_hWnd));
    page.ShowWindow(SW_SHOW);
    EXPECT_TRUE(page.GetStyle() & WS_VISIBLE);
    owner.DestroyWindow();
    winui::test::PumpAll();
    EXPECT_EQ(page.m_hWnd, nullptr);
}

} // namespace
