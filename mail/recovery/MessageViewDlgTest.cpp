// The message viewer on its own: its two pages as tabs, Ctrl+Tab, the
// buttons and keys that talk to the owner, the attachment names, the
// recipients taken from the header and the Outlook store's captions.
#include "mail/recovery/MessageViewDlg.h"

#include "engine/DocumentServices.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/win32/CodePage.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Records the viewer's messages.
class Owner : public CDialog {
public:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_MAIL_VIEWER_STEP || message == WM_MAIL_VIEWER_SHOWN) {
            heard.push_back(std::to_string(message) + " " + std::to_string(wParam));
            *result = 0;
            return TRUE;
        }
        return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
    std::vector<std::string> heard;
};

// Dispatches what is pending as the application's loop does.
void RunLoop()
{
    MSG msg;
    for (int n = 0; n < 2000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
        if (AfxPreTranslateMessage(&msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

std::string Utf8(const CString& text)
{
    return AnsiToUtf8(text.GetString());
}

std::string ItemText(HWND dialog, int id)
{
    char buffer[4096] = {};
    GetDlgItemText(dialog, id, buffer, sizeof buffer);
    return buffer;
}

class MessageViewer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        ASSERT_TRUE(owner.Create(IDD_WIZARD_FRAME, nullptr));
        owner.ShowWindow(SW_SHOW);
        viewer.m_owner = &owner;
        viewer.m_from = "sender@example.com";
        viewer.m_date = "2026/01/02 03:04:05";
        viewer.m_subject = "Subject line";
        viewer.m_bodyText = "The body.";
        viewer.m_originalText = "From: sender@example.com\r\nTo: =?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?= <a@b.jp>,\r\n"
                                " c@d.jp\r\nCc: e@f.jp\r\nSubject: Subject line\r\n\r\nThe body.\r\n";
    }
    void TearDown() override
    {
        if (owner.m_hWnd)
            owner.DestroyWindow();
        FinishWindowTest();
    }
    void Open()
    {
        ASSERT_TRUE(viewer.Create(IDD_MESSAGE_VIEW, &owner));
        viewer.m_open = 1;
        viewer.ShowWindow(SW_SHOW);
        RunLoop();
    }
    bool PageShown(int i) const { return (viewer.m_pages[i]->GetStyle() & WS_VISIBLE) != 0; }

    Owner owner;
    CMessageViewDlg viewer;
};

TEST_F(MessageViewer, TabsHoldThePagesAndCtrlTabWrapsWithOnePageShown)
{
    Open();
    ASSERT_EQ(viewer.m_tabs.GetItemCount(), 2);
    EXPECT_EQ(Utf8(viewer.m_tabs.TabText(0)), "ﾒｯｾｰｼﾞ情報");
    EXPECT_EQ(Utf8(viewer.m_tabs.TabText(1)), "ｵﾘｼﾞﾅﾙ ﾒｯｾｰｼﾞ");
    CString caption;
    viewer.GetWindowText(caption);
    EXPECT_EQ(Utf8(caption), "ﾒｯｾｰｼﾞ表示");
    for (CPropertyPage* page : viewer.m_pages) {
        EXPECT_EQ(::GetParent(page->m_hWnd), viewer.m_tabs.m_hWnd);
        EXPECT_FALSE(page->GetStyle() & WS_CAPTION);
    }
    // Placed below the first tab item.
    RECT first, placed;
    viewer.m_tabs.GetItemRect(0, &first);
    viewer.m_general.GetWindowRect(&placed);
    POINT origin{placed.left, placed.top};
    ::ScreenToClient(viewer.m_tabs.m_hWnd, &origin);
    EXPECT_EQ(origin.x, first.left + 5);
    EXPECT_EQ(origin.y, first.bottom + 5);
    ASSERT_TRUE(winui::test::Grab(viewer.m_hWnd, winui::test::GrabPath("mail_viewer_general_tab")));

    // Ctrl+Tab forward and Ctrl+Shift+Tab back, both wrapping; a plain Tab
    // leaves the tabs alone.
    struct Step {
        bool shift;
        bool control;
        int tab;
    };
    const Step steps[] = {{false, true, 1}, {false, true, 0}, {true, true, 1}, {true, true, 0},
                          {true, true, 1}, {false, false, 1}};
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(n++);
        winui::test::Key(viewer.m_exitButton.m_hWnd, VK_TAB, step.shift, step.control);
        RunLoop();
        EXPECT_EQ(viewer.m_tabs.GetCurSel(), step.tab);
        EXPECT_EQ(PageShown(step.tab), true);
        EXPECT_EQ(PageShown(1 - step.tab), false) << "both pages shown";
    }
    ASSERT_TRUE(winui::test::Grab(viewer.m_hWnd, winui::test::GrabPath("mail_viewer_original_tab")));
    EXPECT_TRUE(owner.heard.size() >= 1u);
    EXPECT_EQ(owner.heard.front(), "1150 1");
}

TEST_F(MessageViewer, ButtonsAndKeysTellTheOwner)
{
    Open();
    owner.heard.clear();
    viewer.SendMessage(WM_COMMAND, IDC_VIEW_PREVIOUS, 0);
    viewer.SendMessage(WM_COMMAND, IDC_VIEW_NEXT, 0);
    // Enter goes to the next message, or back one when Next is disabled.
    viewer.SendMessage(WM_COMMAND, IDOK, 0);
    viewer.m_nextButton.EnableWindow(FALSE);
    viewer.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"1149 0", "1149 1", "1149 1", "1149 0"}));
    EXPECT_TRUE(viewer.IsWindowVisible());

    // Exit hides the window and says so; the object and window stay.
    owner.heard.clear();
    viewer.SendMessage(WM_COMMAND, IDC_VIEW_EXIT, 0);
    RunLoop();
    EXPECT_FALSE(viewer.IsWindowVisible());
    EXPECT_EQ(viewer.m_open, 0);
    ASSERT_GE(owner.heard.size(), 1u);
    EXPECT_EQ(owner.heard[0], "1150 0");
    EXPECT_TRUE(::IsWindow(viewer.m_hWnd));

    // Shown again, then Esc.
    viewer.m_open = 1;
    viewer.ShowWindow(SW_SHOW);
    RunLoop();
    owner.heard.clear();
    winui::test::Key(viewer.m_exitButton.m_hWnd, VK_ESCAPE);
    RunLoop();
    EXPECT_FALSE(viewer.IsWindowVisible());
    EXPECT_EQ(viewer.m_open, 0);
    ASSERT_GE(owner.heard.size(), 1u);
    EXPECT_EQ(owner.heard[0], "1150 0");
}

TEST_F(MessageViewer, AttachmentNamesRecipientsAndSaveButton)
{
    viewer.m_to.Empty();
    viewer.m_cc.Empty();
    viewer.m_attachmentCount = 2;
    strcpy(viewer.m_attachments[0].name, "a.txt");
    viewer.m_attachments[0].length = 10;
    strcpy(viewer.m_attachments[1].name, "b.png");
    Open();
    viewer.FillGeneralPage();
    viewer.m_general.UpdateAttachmentNames();
    const HWND page = viewer.m_general.m_hWnd;
    EXPECT_EQ(ItemText(page, IDC_VIEW_ATTACHMENT_NAMES), " a.txt b.png");
    EXPECT_TRUE(::IsWindowEnabled(GetDlgItem(page, IDC_VIEW_SAVE_ATTACHMENTS)));
    // Recipients missing from the record come from the header, decoded,
    // with the continuation line.
    EXPECT_EQ(AnsiToUtf8(ItemText(page, IDC_VIEW_TO).c_str()), "日本語 <a@b.jp>; c@d.jp");
    EXPECT_EQ(ItemText(page, IDC_VIEW_CC), "e@f.jp");
    EXPECT_EQ(ItemText(page, IDC_VIEW_FROM), "sender@example.com");
    EXPECT_EQ(ItemText(page, IDC_VIEW_SUBJECT), "Subject line");

    // Slots without data: the names are shown, saving is off; no slot: no text.
    viewer.m_attachments[0].length = 0;
    viewer.FillGeneralPage();
    viewer.m_general.UpdateAttachmentNames();
    EXPECT_FALSE(::IsWindowEnabled(GetDlgItem(page, IDC_VIEW_SAVE_ATTACHMENTS)));
    viewer.m_attachmentCount = 0;
    viewer.FillGeneralPage();
    viewer.m_general.UpdateAttachmentNames();
    EXPECT_EQ(ItemText(page, IDC_VIEW_ATTACHMENT_NAMES), "");
    // A count past the slots is held to them.
    viewer.m_attachmentCount = 1000;
    viewer.FillGeneralPage();
    EXPECT_EQ(viewer.m_general.m_attachmentCount, kMimeAttachmentSlots);
}

// An attachment list of an Outlook message: the save button follows it,
// not the slots.
class OneAttachment : public IPstAttachmentList {
public:
    explicit OneAttachment(int* freed) : m_freed(freed) {}
    ~OneAttachment() override { ++*m_freed; }
    void Rewind() override {}
    bool Next() override { return false; }
    bool IsUnusable() const override { return false; }
    DWORD GetSize() const override { return 1; }
    const char* GetLongName() const override { return "x"; }
    const char* GetShortName() const override { return "x"; }

private:
    int* m_freed;
};

TEST_F(MessageViewer, OutlookPagesReadTextAndHtmlAndTheListDecides)
{
    viewer.m_general.m_storeType = 7;
    viewer.m_original.m_storeType = 7;
    viewer.m_originalText = "{\\rtf1 not rtf here}<html><body>x</body></html>";
    Open();
    EXPECT_EQ(Utf8(viewer.m_tabs.TabText(0)), "Text");
    EXPECT_EQ(Utf8(viewer.m_tabs.TabText(1)), "Html");
    // The original page shows the text as it stands.
    CString shown;
    viewer.m_original.m_richEdit.GetWindowText(shown);
    EXPECT_EQ(std::string(shown.GetString()), "{\\rtf1 not rtf here}<html><body>x</body></html>");

    int freed = 0;
    viewer.m_attachmentCount = 1;
    viewer.m_attachments[0].length = 5;
    EXPECT_FALSE(viewer.HasAttachments()) << "the slots do not count for an Outlook message";
    viewer.SetPstAttachments(new OneAttachment(&freed));
    EXPECT_TRUE(viewer.HasAttachments());
    EXPECT_EQ(viewer.m_general.m_pstAttachments, viewer.m_pstAttachments);
    viewer.SetPstAttachments(new OneAttachment(&freed));
    EXPECT_EQ(freed, 1);
    // Enter frees the list before asking for the next message.
    viewer.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(viewer.m_pstAttachments, nullptr);
    EXPECT_EQ(viewer.m_general.m_pstAttachments, nullptr);
    viewer.SetPstAttachments(new OneAttachment(&freed));
    owner.DestroyWindow();
    EXPECT_EQ(freed, 3) << "freed with the window";
}

} // namespace
