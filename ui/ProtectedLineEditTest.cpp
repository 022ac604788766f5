#include "ui/ProtectedLineEdit.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/WindowTests.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum { kEdit = 1201, kOther = 1202 };

class CProtectedDialog : public CDialog {
public:
    std::vector<BYTE> m_template = [] {
        DialogTemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 100, "Protected");
        b.Item("Edit", "", kEdit, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 5, 5, 150, 60)
            .Item("Button", "other", kOther, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 5, 70, 50, 14);
        return b.Bytes();
    }();
    CProtectedLineEdit m_edit;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // The edit's window exists once the dialog has been created from the template, so the C++
        // object is attached in this handler; from then on messages for control 1201 reach m_edit.
        m_edit.SubclassDlgItem(kEdit, this);
        return TRUE;
    }
};

class ProtectedLineEdit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        AfxInstallWindowHooks();
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_dlg.CreateIndirect(m_dlg.m_template.data(), m_dlg.m_template.size()));
        m_dlg.m_edit.SetWindowText("header\r\nbody");
        m_dlg.m_edit.SetProtectedLines(0)->SetFocus();
        Pump();
    }
    void TearDown() override
    {
        if (m_dlg.GetSafeHwnd())
            m_dlg.DestroyWindow();
        FinishWindowTest();
    }
    // As the modal loop does: pre-translation, then the dialog manager.
    void Pump()
    {
        MSG msg;
        // The count bounds the loop, so a window that keeps producing messages cannot hang the
        // test.
        for (int n = 0; n < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
            if (AfxPreTranslateMessage(&msg))
                continue;
            if (!::IsDialogMessage(m_dlg.m_hWnd, &msg)) {
                // TranslateMessage queues the WM_CHAR of a key nobody took, and a later round of
                // this loop delivers it.
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
    }
    void Press(int vk, bool shift = false, bool control = false)
    {
        winui::test::Key(m_dlg.m_edit.m_hWnd, vk, shift, control);
        Pump();
    }
    std::string Text()
    {
        CString text;
        m_dlg.m_edit.GetWindowText(text);
        return std::string(text);
    }
    int Caret()
    {
        int start = 0, end = 0;
        m_dlg.m_edit.GetSel(start, end);
        // With nothing selected, the end of the selection is the caret.
        return end;
    }
    CProtectedDialog m_dlg;
};

TEST_F(ProtectedLineEdit, ProtectedLineRefusesTypingButArrowsMoveTheCaret)
{
    CProtectedLineEdit& e = m_dlg.m_edit;
    e.SetSel(2, 2);
    Press('A');
    EXPECT_EQ(Text(), "header\r\nbody");
    EXPECT_TRUE(e.m_blockKeys);
    EXPECT_EQ(e.SendMessage(WM_GETDLGCODE), 0);
    // Backspace, Delete, paste and cut are refused as well.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    Press(VK_BACK);
    Press(VK_DELETE);
    Press('V', false, true);
    Press(VK_INSERT, true);
    Press('X', false, true);
    EXPECT_EQ(Text(), "header\r\nbody");

    // The arrows are passed on and move the caret.
    Press(VK_RIGHT);
    EXPECT_EQ(Caret(), 3);
    EXPECT_FALSE(e.m_blockKeys);
    EXPECT_NE(e.SendMessage(WM_GETDLGCODE), 0);
    Press(VK_DOWN);
    EXPECT_GT(Caret(), 8);
    EXPECT_EQ(e.LineFromChar(Caret()), 1);

    // On line 1 typing works.
    e.SetSel(8, 8);
    Press('Z', true);
    EXPECT_EQ(Text(), "header\r\nZbody");
    Press('V', false, true);
    EXPECT_EQ(Text(), "header\r\nZpastedbody");
    EXPECT_FALSE(e.m_blockKeys);

    // A selection from line 0 into line 1 would replace protected text: refused.
    e.SetSel(1, 10);
    Press('Q', true);
    EXPECT_EQ(Text(), "header\r\nZpastedbody");
    Press(VK_DELETE);
    EXPECT_EQ(Text(), "header\r\nZpastedbody");
}

TEST_F(ProtectedLineEdit, MoreProtectedLinesAndNone)
{
    CProtectedLineEdit& e = m_dlg.m_edit;
    e.SetWindowText("a\r\nb\r\nc");
    e.SetProtectedLines(1);
    e.SetSel(3, 3); // line 1
    Press('X', true);
    EXPECT_EQ(Text(), "a\r\nb\r\nc");
    e.SetSel(6, 6); // line 2
    Press('X', true);
    EXPECT_EQ(Text(), "a\r\nb\r\nXc");

    // No line number is as low as -1, so even offset 0 takes typing.
    e.SetProtectedLines(-1);
    e.SetSel(0, 0);
    Press('Y', true);
    EXPECT_EQ(Text(), "Ya\r\nb\r\nXc");
}

} // namespace
