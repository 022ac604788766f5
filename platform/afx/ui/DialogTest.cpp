#include "platform/afx/ui/Dialog.h"

#include "core/CancelPump.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/MessageBox.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <string>
#include <vector>

namespace {

constexpr int kEdit = 100, kCheck = 101, kButton = 102, kStartWork = 1044;

std::vector<BYTE> Template(DWORD extraStyle = 0)
{
    DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | extraStyle, 0, 0, 0, 200, 100, "Work");
    b.Item("Edit", "", kEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 10, 10, 100, 12)
        .Item("Button", "Check", kCheck, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 30, 60, 10)
        .Item("Button", "Go", kButton, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 50, 50, 14)
        .Item("Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 90, 80, 50, 14)
        .Item("Button", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 145, 80, 50, 14);
    return b.Bytes();
}

class AfxDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        AfxInstallWindowHooks();
    }
    void TearDown() override
    {
        FinishWindowTest();
    }
};

// Starts its work from a one-shot timer once visible, posts itself the start
// command and runs the work inside it, one message pumped per step.
class CWorkDialog : public CDialog {
public:
    std::vector<BYTE> m_template = Template();
    int m_steps = 0;
    int32_t m_cancel = 0;
    bool m_visibleAtTimer = false;
    CWorkDialog() { InitModalIndirect(m_template.data(), m_template.size()); }

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        SetTimer(8, 0);
        return TRUE;
    }
    afx_msg void OnTimer(UINT_PTR id)
    {
        if (id != 8 || !IsWindowVisible())
            return;
        m_visibleAtTimer = true;
        KillTimer(8);
        PostMessage(WM_COMMAND, kStartWork, 0);
    }
    afx_msg void OnStartWork()
    {
        for (m_steps = 0; m_steps < 1000 && !m_cancel; ++m_steps) {
            if (m_steps == 5) // the user presses Cancel
                winui::test::Click(::GetDlgItem(m_hWnd, IDCANCEL), 4, 4);
            PumpOneMessage(this);
        }
        EndDialog(m_cancel ? IDCANCEL : IDOK);
    }
    void OnCancel() override { m_cancel = 1; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CWorkDialog, CDialog)
    ON_WM_TIMER()
    ON_COMMAND(kStartWork, OnStartWork)
END_MESSAGE_MAP()

TEST_F(AfxDialogTest, ModalWorkStartsFromTimerAndStopsOnCancelClick)
{
    CWorkDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(dlg.m_visibleAtTimer);
    EXPECT_EQ(dlg.m_cancel, 1);
    // Button down and up are two messages after the click at step 5.
    EXPECT_GE(dlg.m_steps, 6);
    EXPECT_LT(dlg.m_steps, 20);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

class CEndAtInit : public CDialog {
public:
    std::vector<BYTE> m_template = Template();
    CEndAtInit() { InitModalIndirect(m_template.data(), m_template.size()); }
    BOOL OnInitDialog() override
    {
        EndDialog(IDCANCEL);
        return TRUE;
    }
};

// Opens a nested modal dialog from its timer, ended by Escape; then ends itself.
class CNesting : public CDialog {
public:
    std::vector<BYTE> m_template = Template();
    std::vector<std::string>* m_log;
    int m_depth;
    CNesting(std::vector<std::string>* log, int depth, CWnd* parent = nullptr) : m_log(log), m_depth(depth)
    {
        InitModalIndirect(m_template.data(), m_template.size(), parent);
    }

protected:
    BOOL OnInitDialog() override
    {
        SetTimer(1, 0);
        return TRUE;
    }
    afx_msg void OnTimer(UINT_PTR)
    {
        KillTimer(1);
        m_log->push_back("main " + std::to_string(AfxGetMainWnd() == nullptr ? -1 : (int)(AfxGetMainWnd() != this)));
        if (m_depth < 2) {
            CNesting inner(m_log, m_depth + 1, this);
            INT_PTR r = inner.DoModal();
            m_log->push_back("inner " + std::to_string(m_depth + 1) + " returned " + std::to_string(r));
            EndDialog(100 + m_depth);
        } else {
            winui::test::Key(m_hWnd, VK_ESCAPE);
        }
    }
    void OnCancel() override
    {
        m_log->push_back("cancel " + std::to_string(m_depth));
        CDialog::OnCancel();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNesting, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(AfxDialogTest, EndDialogFromInitDialogAndNestedLoopsUnwindInOrder)
{
    CEndAtInit quick;
    EXPECT_EQ(quick.DoModal(), IDCANCEL);

    std::vector<std::string> log;
    CNesting outer(&log, 0);
    EXPECT_EQ(outer.DoModal(), 100);
    // The outermost modal dialog is the main window for all levels.
    EXPECT_EQ(log, (std::vector<std::string>{"main 0", "main 1", "main 1", "cancel 2", "inner 2 returned 2",
                                             "inner 1 returned 101"}));
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

// Message maps, reflection and the PreTranslateMessage walk.
class CReflectButton : public CWnd {
public:
    bool m_take = false;
    int m_reflected = 0;
    std::vector<std::string>* m_log = nullptr;
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN)
            m_log->push_back("button");
        return FALSE;
    }

protected:
    afx_msg BOOL OnClicked()
    {
        ++m_reflected;
        return m_take;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectButton, CWnd)
    ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

class CMapDialog : public CDialog {
public:
    std::vector<BYTE> m_template = Template();
    CReflectButton m_button;
    CString m_text = "start";
    int m_check = 1;
    int m_clicks = 0;
    LRESULT m_custom = 0;
    std::vector<std::string> m_log;
    CMapDialog() { InitModalIndirect(m_template.data(), m_template.size()); }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN)
            m_log.push_back("dialog");
        return CDialog::PreTranslateMessage(msg);
    }

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Control(dx, kButton, m_button);
        DDX_Text(dx, kEdit, m_text);
        DDV_MaxChars(dx, m_text, 8);
        DDX_Check(dx, kCheck, m_check);
    }
    afx_msg void OnGo() { ++m_clicks; }
    afx_msg LRESULT OnCustom(WPARAM wParam, LPARAM lParam) { return m_custom = (LRESULT)(wParam + lParam); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMapDialog, CDialog)
    ON_BN_CLICKED(kButton, OnGo)
    ON_MESSAGE(WM_APP + 5, OnCustom)
END_MESSAGE_MAP()

TEST_F(AfxDialogTest, MessageMapsReflectionPreTranslateAndDataExchange)
{
    ScriptedPrompt prompt;
    CMapDialog dlg;
    dlg.m_button.m_log = &dlg.m_log;
    ASSERT_TRUE(dlg.CreateIndirect(dlg.m_template.data(), dlg.m_template.size()));
    // OnInitDialog loaded the data: the edit shows the text, limited to 8.
    CString text;
    dlg.GetDlgItemText(kEdit, text);
    EXPECT_STREQ(text, "start");
    EXPECT_EQ(::SendDlgItemMessage(dlg.m_hWnd, kEdit, EM_GETLIMITTEXT, 0, 0), 8);
    EXPECT_EQ(dlg.IsDlgButtonChecked(kCheck), 1u);
    EXPECT_EQ(CWnd::FromHandlePermanent(::GetDlgItem(dlg.m_hWnd, kButton)), &dlg.m_button);
    // The reflected handler sees the click first; answering FALSE lets the parent have it.
    ::SendMessage(dlg.m_button.m_hWnd, BM_CLICK, 0, 0);
    EXPECT_EQ(dlg.m_button.m_reflected, 1);
    EXPECT_EQ(dlg.m_clicks, 1);
    dlg.m_button.m_take = true;
    ::SendMessage(dlg.m_button.m_hWnd, BM_CLICK, 0, 0);
    EXPECT_EQ(dlg.m_button.m_reflected, 2);
    EXPECT_EQ(dlg.m_clicks, 1);
    EXPECT_EQ(dlg.SendMessage(WM_APP + 5, 2, 3), 5);
    // PreTranslateMessage runs from the control outwards.
    ::SetFocus(dlg.m_button.m_hWnd);
    winui::test::Key(dlg.m_button.m_hWnd, VK_TAB);
    PumpMessages(&dlg);
    EXPECT_EQ(dlg.m_log, (std::vector<std::string>{"button", "dialog"}));
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, IDOK));
    // Too long a text fails validation with a message and focus back on the edit.
    dlg.SetDlgItemText(kEdit, "123456789");
    prompt.Answer(IDOK);
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, kEdit));
    dlg.SetDlgItemText(kEdit, "short");
    dlg.CheckDlgButton(kCheck, BST_UNCHECKED);
    EXPECT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_STREQ(dlg.m_text, "short");
    EXPECT_EQ(dlg.m_check, 0);
    dlg.DestroyWindow();
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_button.m_hWnd, nullptr);
}

TEST_F(AfxDialogTest, MessageBoxesReachTheScriptAndCarryTheApplicationTitle)
{
    ScriptedPrompt prompt;
    prompt.Answer(IDYES);
    prompt.Answer(IDNO);
    static const StringTableEntry strings[] = {{AFX_IDS_APP_TITLE, "Recovery"}, {61714, "Delete %1?"}};
    RegisterStringTable(strings, 2);
    EXPECT_EQ(AfxMessageBox(61714, MB_YESNO | MB_ICONQUESTION), IDYES);
    UnregisterStringTable(strings);
    EXPECT_EQ(AfxMessageBox("plain", MB_YESNO), IDNO);
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 61714u);
    EXPECT_EQ(prompt.Shown()[0].text, "Delete %1?");
    EXPECT_EQ(prompt.Shown()[0].caption, "Recovery");
    EXPECT_EQ(prompt.Shown()[0].style, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(prompt.Shown()[1].text, "plain");
    // The program's own title when a string table of another test holds
    // one, else the executable's name.
    const std::string title = LoadStringText(AFX_IDS_APP_TITLE);
    EXPECT_EQ(prompt.Shown()[1].caption, title.empty() ? "afxui_tests" : title);
}

// A long message wraps and the box is high enough for all of it: the name
// on the last line of the invalid-name notice is shown under the text.
TEST_F(AfxDialogTest, TheLayersMessageBoxShowsAllOfAWrappedText)
{
    static std::string text;
    text = Utf8ToAnsi("下記のﾌｧｲﾙ名はWindows上では無効なので、VELMORANTは #ｸﾗｽﾀ番号.拡張子 とﾘﾈｰﾑして復元します。\n\n"
                      "[T:\\復元\\a:b?.txt]");
    static int needed = 0, given = 0;
    struct Local {
        static void CALLBACK Look(HWND, UINT, UINT_PTR id, DWORD)
        {
            KillTimer(nullptr, id);
            HWND box = ::GetActiveWindow();
            HWND label = ::GetDlgItem(box, 0xFFFF);
            RECT r{};
            ::GetClientRect(label, &r);
            QFontMetrics fm(winui::FontFromHandle((HFONT)::SendMessage(label, WM_GETFONT, 0, 0)));
            needed = fm.boundingRect(QRect(0, 0, r.right, 100000), Qt::TextWordWrap, winui::FromAnsi(text)).height();
            given = r.bottom;
            winui::test::Grab(box, winui::test::GrabPath("message-box-invalid-name"));
            winui::test::Key(::GetFocus(), VK_RETURN);
        }
    };
    SetTimer(nullptr, 0, 0, Local::Look);
    EXPECT_EQ(ShowMessageBoxWindow(nullptr, text, "Corvessa", MB_OK | MB_ICONWARNING), IDOK);
    EXPECT_GT(needed, 3 * QFontMetrics(winui::FontFromHandle(nullptr)).height()) << "the first line wraps";
    EXPECT_GE(given, needed);
}

TEST_F(AfxDialogTest, TheLayersOwnMessageBoxAnswersItsButtons)
{
    // Escape on a yes/no box answers nothing; Enter presses the default (Yes).
    struct Local {
        static void CALLBACK Press(HWND, UINT, UINT_PTR id, DWORD)
        {
            KillTimer(nullptr, id);
            winui::test::Key(::GetFocus(), VK_RETURN);
        }
    };
    SetTimer(nullptr, 0, 0, Local::Press);
    EXPECT_EQ(ShowMessageBoxWindow(nullptr, "question", "title", MB_YESNO), IDYES);
}

// Records where it stood once shown, then ends; may move itself first.
class CPlacedDialog : public CDialog {
public:
    std::vector<BYTE> m_template;
    RECT m_shown{};
    POINT m_moveTo{-1, -1};
    CPlacedDialog(std::vector<BYTE> t, CWnd* owner) : m_template(std::move(t))
    {
        InitModalIndirect(m_template.data(), m_template.size(), owner);
    }

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (m_moveTo.x >= 0)
            SetWindowPos(nullptr, m_moveTo.x, m_moveTo.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        SetTimer(1, 0);
        return TRUE;
    }
    afx_msg void OnTimer(UINT_PTR)
    {
        KillTimer(1);
        GetWindowRect(&m_shown);
        EndDialog(IDOK);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPlacedDialog, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

std::vector<BYTE> PlacedTemplate(DWORD style, short x, short y)
{
    DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | style, 0, x, y, 120, 60, "Placed");
    b.Item("Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 40, 50, 14);
    return b.Bytes();
}

// A modal dialog whose template leaves its place open opens centred on its
// owner, as does one with DS_CENTER; a template's own place and a move in
// OnInitDialog are kept.
TEST_F(AfxDialogTest, ModalDialogsOpenCentredOnTheirOwner)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, RECT{100, 80, 900, 640}, nullptr, 0));
    const POINT ownerCentre{100 + 400, 80 + 280};
    auto centre = [](const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
    struct Case {
        const char* name;
        DWORD style;
        short x, y;
        bool centred;
    };
    for (const Case& c : {Case{"open place", 0, 0, 0, true}, Case{"DS_CENTER", DS_CENTER, 0, 0, true},
                          Case{"template place", 0, 20, 10, false}}) {
        SCOPED_TRACE(c.name);
        CPlacedDialog dlg(PlacedTemplate(c.style, c.x, c.y), &owner);
        ASSERT_EQ(dlg.DoModal(), IDOK);
        POINT at = centre(dlg.m_shown);
        if (c.centred) {
            EXPECT_NEAR(at.x, ownerCentre.x, 1);
            EXPECT_NEAR(at.y, ownerCentre.y, 1);
        } else {
            EXPECT_GT(dlg.m_shown.left, 100);
            EXPECT_LT(at.x, ownerCentre.x - 100) << "left where the template put it";
        }
    }
    // Modeless, over its owner too.
    {
        std::vector<BYTE> open = PlacedTemplate(0, 0, 0);
        CDialog modeless;
        modeless.InitModalIndirect(open.data(), open.size(), &owner);
        ASSERT_TRUE(modeless.CreateIndirect(open.data(), open.size(), &owner));
        RECT shown{};
        modeless.GetWindowRect(&shown);
        EXPECT_NEAR(centre(shown).x, ownerCentre.x, 1);
        EXPECT_NEAR(centre(shown).y, ownerCentre.y, 1);
        modeless.DestroyWindow();
    }
    CPlacedDialog moved(PlacedTemplate(0, 0, 0), &owner);
    moved.m_moveTo = POINT{5, 7};
    ASSERT_EQ(moved.DoModal(), IDOK);
    EXPECT_EQ(moved.m_shown.left, 5);
    EXPECT_EQ(moved.m_shown.top, 7);

    // CenterWindow of a child centres it in its parent's client area.
    CWnd child;
    ASSERT_TRUE(child.Create("STATIC", "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 60}, &owner, 5));
    child.CenterWindow();
    RECT r{};
    child.GetWindowRect(&r);
    EXPECT_EQ(r.left, 100 + 350);
    EXPECT_EQ(r.top, 80 + 250);
    owner.DestroyWindow();
}

} // namespace
