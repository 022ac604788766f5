/*
 * Compares a plain edit with one that swallows right-button presses, side by side in a dialog
 * built in memory. Each control gets a spy in front of the edit class's own procedure and is then
 * subclassed by its object, so a message meets the object first, then the spy, then the edit. A
 * press that the object drops therefore never enters the spy's list. The list and the saved
 * procedure are globals: SetUp empties the one, and creating the dialog sets the other.
 */
#include "mail/stores/ui/NoContextMenuEdit.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum { kPlain = 1401, kSwallowing = 1402 };

// The edit class's own procedure, behind a spy that counts the right-button
// presses reaching it.
WNDPROC g_editProc = nullptr;
std::vector<HWND> g_pressesSeen;

LRESULT CALLBACK Spy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_RBUTTONDOWN)
        g_pressesSeen.push_back(hwnd);
    return ::CallWindowProc(g_editProc, hwnd, message, wParam, lParam);
}

class CEditsDialog : public CDialog {
public:
    std::vector<BYTE> m_template = [] {
        DialogTemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 100, "Edits");
        b.Item("Edit", "", kPlain, WS_VISIBLE | WS_BORDER | ES_MULTILINE, 5, 5, 150, 30)
            .Item("Edit", "", kSwallowing, WS_VISIBLE | WS_BORDER | ES_MULTILINE, 5, 40, 150, 30);
        return b.Bytes();
    }();
    CEdit m_plain;
    CNoContextMenuEdit m_swallowing;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // The spy goes in before SubclassDlgItem, which puts the object in front of whatever
        // procedure is there. The other way round, the spy would count presses before the object
        // could drop them.
        for (int id : {kPlain, kSwallowing}) {
            HWND edit = ::GetDlgItem(m_hWnd, id);
            // Both controls are of one class, so the second pass stores the same procedure again.
            // A control may get the spy only once: a second time would save Spy itself, which
            // would then call itself without end.
            g_editProc = (WNDPROC)::SetWindowLongPtr(edit, GWLP_WNDPROC, (LONG_PTR)Spy);
        }
        m_plain.SubclassDlgItem(kPlain, this);
        m_swallowing.SubclassDlgItem(kSwallowing, this);
        return TRUE;
    }
};

class NoContextMenuEdit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        AfxInstallWindowHooks();
    }
    void SetUp() override
    {
        g_pressesSeen.clear();
        ASSERT_TRUE(m_dlg.CreateIndirect(m_dlg.m_template.data(), m_dlg.m_template.size()));
        winui::test::PumpAll();
    }
    void TearDown() override
    {
        if (m_dlg.GetSafeHwnd())
            m_dlg.DestroyWindow();
        FinishWindowTest();
    }
    CEditsDialog m_dlg;
};

TEST_F(NoContextMenuEdit, RightClickLeavesCaretAndSelection)
{
    const struct {
        // Part of a line, the caret at the start, the caret inside the text, and a range that
        // passes the ten characters of the first line and ends in its line break.
        int start, end;
    } selections[] = {{2, 5}, {0, 0}, {7, 7}, {0, 11}};
    CEdit& plain = m_dlg.m_plain;
    CNoContextMenuEdit& edit = m_dlg.m_swallowing;
    edit.SetWindowText("first line\r\nsecond line");
    plain.SetWindowText("other");
    for (const auto& s : selections) {
        // The focus is put on the other edit first, so that a press that took it would show.
        plain.SetFocus();
        edit.SetSel(s.start, s.end);
        for (LPARAM at : {MAKELPARAM(3, 3), MAKELPARAM(60, 20), MAKELPARAM(140, 25)}) {
            ::PostMessage(edit.m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, at);
            ::PostMessage(edit.m_hWnd, WM_RBUTTONUP, 0, at);
            winui::test::PumpAll();
            // The selections used here are never negative, so values that GetSel left unset could
            // not match.
            int start = -1, end = -1;
            edit.GetSel(start, end);
            EXPECT_EQ(start, s.start);
            EXPECT_EQ(end, s.end);
            EXPECT_EQ(::GetFocus(), plain.m_hWnd) << "the press does not take the focus";
        }
    }
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(std::string(text), "first line\r\nsecond line");

    // The press never reaches the edit's own processing; a plain edit's does.
    EXPECT_TRUE(g_pressesSeen.empty());
    ::SendMessage(plain.m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3));
    ::SendMessage(edit.m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3));
    // One press was sent to each edit; the single entry has to be the plain one's.
    ASSERT_EQ(g_pressesSeen.size(), 1u);
    EXPECT_EQ(g_pressesSeen[0], plain.m_hWnd);
}

TEST_F(NoContextMenuEdit, OtherMessagesReachTheEdit)
{
    CNoContextMenuEdit& edit = m_dlg.m_swallowing;
    edit.SetWindowText("abc");
    edit.SetSel(1, 2);
    edit.ReplaceSel("X");
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(std::string(text), "aXc");
    ::PostMessage(edit.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    winui::test::PumpAll();
    EXPECT_EQ(::GetFocus(), edit.m_hWnd) << "a left press still focuses the edit";
    // Deleting through the base pointer runs the derived destructor.
    CEdit* heap = new CNoContextMenuEdit;
    delete heap;
}
}
