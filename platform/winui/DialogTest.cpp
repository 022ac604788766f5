/*
 * Checks dialog templates and the dialog manager: parsing, control layout, keyboard navigation,
 * mnemonics, child pages and modal loops. Templates are built in memory, turned into live dialogs
 * and driven by synthetic input, with key messages offered to IsDialogMessage before normal
 * dispatch. A recording dialog procedure appends clicked command ids to a shared list, which tests
 * compare with the expected sequence. The fixture empties that list before a test starts, and
 * longer tests empty it again between phases. The fixture also compares live window counts before
 * and after, so a test has to destroy the windows it creates.
 */
#include "platform/winui/WinDialog.h"

#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>

#include <vector>

namespace {

// The mnemonics test reuses the three radio ids for plain push buttons, so an id alone does not
// tell the kind of control.
constexpr int kEdit = 100, kCheck = 101, kRadio1 = 102, kRadio2 = 103, kRadio3 = 104, kStatic = 105;

// Item order matters: it sets the tab order and the indexes used by the parsing test, where item 1
// is the edit and item 6 is OK. WS_GROUP on the first radio button opens the radio group, and
// WS_GROUP on OK closes it. Only the first radio button carries WS_TABSTOP.
std::vector<BYTE> TestTemplate(DWORD extraStyle = 0)
{
    DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | extraStyle, 0, 10, 10, 200, 120, "Test");
    b.Item("Static", "Name:", kStatic, WS_VISIBLE | SS_LEFT, 7, 7, 40, 8)
        .Item("Edit", "", kEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 50, 7, 100, 12)
        .Item("Button", "Check", kCheck, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 25, 60, 10)
        .Item("Button", "One", kRadio1, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 7, 40, 60, 10)
        .Item("Button", "Two", kRadio2, WS_VISIBLE | BS_AUTORADIOBUTTON, 7, 52, 60, 10)
        .Item("Button", "Three", kRadio3, WS_VISIBLE | BS_AUTORADIOBUTTON, 7, 64, 60, 10)
        .Item("Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 90, 95, 50, 14)
        .Item("Button", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 145, 95, 50, 14);
    return b.Bytes();
}

std::vector<WORD> g_commands;
bool g_endInInit = false;
HWND g_dialog = nullptr;

// Records the command but leaves the dialog open, so one dialog can take several Enter and Escape
// presses in a row. BN_CLICKED is 0, so the IDOK and IDCANCEL commands made from those keys pass
// the same test as real clicks, while edit notifications with a nonzero code are ignored.
INT_PTR CALLBACK RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        g_dialog = dialog;
        if (g_endInInit)
            EndDialog(dialog, 77);
        // TRUE lets the dialog manager choose the initial focus; the layout test relies on this to
        // find the edit focused.
        return TRUE;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        g_commands.push_back(LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { winui::test::EnsureApplication(); }
    void SetUp() override
    {
        g_commands.clear();
        g_endInInit = false;
        m_baseline = winui::LiveWindowCount();
    }
    // Pumping and freeing come before the comparison, so windows already destroyed but not yet
    // released are not counted as leaks.
    void TearDown() override
    {
        winui::test::PumpAll();
        winui::FreeDestroyedWindows();
        EXPECT_EQ(winui::LiveWindowCount(), m_baseline);
    }
    HWND Modeless()
    {
        auto t = TestTemplate(WS_VISIBLE);
        return CreateDialogIndirectParam(nullptr, t.data(), t.size(), nullptr, RecordingDialogProc, 0);
    }
    // Sends a key to the focus window through the dialog manager.
    void Press(HWND dialog, int vk, bool shift = false)
    {
        // The key goes to the focused control, as real input would, and to the dialog itself only
        // when nothing has the focus.
        winui::test::Key(GetFocus() ? GetFocus() : dialog, vk, shift);
        MSG msg;
        // The limit of 100 messages keeps the test from hanging if handling one message keeps
        // posting another. A message that IsDialogMessage has handled must not be dispatched
        // again, or the key would act twice.
        for (int i = 0; i < 100 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
            if (!IsDialogMessage(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
    }
    size_t m_baseline = 0;
};

TEST(DialogTemplate, ParsesTheExtendedLayoutAndRefusesTruncations)
{
    auto bytes = TestTemplate();
    DialogTemplate t;
    ASSERT_TRUE(ParseDialogTemplate(bytes.data(), bytes.size(), t));
    EXPECT_EQ(t.title, "Test");
    EXPECT_EQ(t.faceName, "MS UI Gothic");
    EXPECT_EQ(t.pointSize, 9);
    ASSERT_EQ(t.items.size(), 8u);
    EXPECT_EQ(t.items[1].className, "Edit");
    EXPECT_EQ(t.items[6].id, (DWORD)IDOK);
    EXPECT_EQ(t.items[6].text, "OK");
    EXPECT_EQ(t.items[6].cx, 50);
    // Every cut of the template fails cleanly.
    for (size_t n = 0; n < bytes.size() - 1; ++n) {
        DialogTemplate cut;
        EXPECT_FALSE(ParseDialogTemplate(bytes.data(), n, cut)) << n;
    }
    // A wrong signature or an item count past the data fails.
    auto bad = bytes;
    // Bytes 2 and 3 of the extended template hold its signature, so clearing one of them breaks
    // the match.
    bad[2] = 0;
    EXPECT_FALSE(ParseDialogTemplate(bad.data(), bad.size(), t));
    bad = bytes;
    // Byte 16 is the low byte of the item count. Nine is claimed while the data holds eight, so
    // the parser has to run out of data on the last item.
    bad[16] = 9;
    EXPECT_FALSE(ParseDialogTemplate(bad.data(), bad.size(), t));
}

TEST_F(DialogTest, ControlsArePlacedInDialogUnitsOfTheSubstitutedFont)
{
    HWND dialog = Modeless();
    ASSERT_TRUE(dialog);
    QFont font = winui::FontFromHandle((HFONT)SendMessage(dialog, WM_GETFONT, 0, 0));
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("IPAPGothic"));
    // The template asks for 9 points, which at 96 dpi is 9 * 96 / 72 = 12 pixels.
    EXPECT_EQ(font.pixelSize(), 12);
    QFontMetrics fm(font);
    // The horizontal base unit is the average letter width, rounded. An advance of 312 over the 52
    // letters gives 312 / 26 = 12, then (12 + 1) / 2 = 6.
    int baseX = (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    int baseY = fm.height();
    // The edit's template position 50, 7 and size 100, 12, written as edges: right is 50 + 100 and
    // bottom is 7 + 12. A horizontal unit is a quarter of baseX and a vertical unit an eighth of
    // baseY.
    RECT r{50, 7, 150, 19};
    MapDialogRect(dialog, &r);
    EXPECT_EQ(r.left, MulDiv(50, baseX, 4));
    EXPECT_EQ(r.bottom, MulDiv(19, baseY, 8));
    RECT edit;
    GetWindowRect(GetDlgItem(dialog, kEdit), &edit);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    // GetWindowRect reports screen coordinates, so the dialog's client origin is subtracted before
    // comparing with the mapped rectangle.
    EXPECT_EQ(edit.left - origin.x, r.left);
    EXPECT_EQ(edit.top - origin.y, r.top);
    EXPECT_EQ(edit.right - edit.left, r.right - r.left);
    // WM_INITDIALOG returning TRUE focuses the first tab stop.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kEdit));
    EXPECT_TRUE(winui::test::Grab(dialog, winui::test::GrabPath("DialogTest_Layout")));
    DestroyWindow(dialog);
}

TEST_F(DialogTest, EnterEscapeTabAndRadioGroups)
{
    HWND dialog = Modeless();
    HWND edit = GetDlgItem(dialog, kEdit);
    ASSERT_EQ(GetFocus(), edit);
    // Typing goes to the edit; Enter presses the default button.
    winui::test::Type(edit, "ab");
    Press(dialog, VK_RETURN);
    char text[16];
    GetDlgItemText(dialog, kEdit, text, sizeof text);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(g_commands, (std::vector<WORD>{IDOK}));
    Press(dialog, VK_ESCAPE);
    EXPECT_EQ(g_commands, (std::vector<WORD>{IDOK, IDCANCEL}));
    // Tab: edit -> check -> first radio -> OK -> Cancel -> edit; Shift+Tab back.
    Press(dialog, VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kCheck));
    Press(dialog, VK_SPACE);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), (UINT)BST_CHECKED);
    Press(dialog, VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kRadio1));
    // Arrows move and check inside the group, wrapping at its end.
    Press(dialog, VK_DOWN);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kRadio2));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadio2), (UINT)BST_CHECKED);
    // Two presses go from the second button to the third and then back to the first, because the
    // group stops before OK. The checks below also prove that moving on clears the button left
    // behind.
    Press(dialog, VK_DOWN);
    Press(dialog, VK_DOWN);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kRadio1));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadio1), (UINT)BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadio2), (UINT)BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadio3), (UINT)BST_UNCHECKED);
    Press(dialog, VK_TAB);
    Press(dialog, VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDCANCEL));
    // Enter on a focused push button presses that button.
    g_commands.clear();
    Press(dialog, VK_RETURN);
    EXPECT_EQ(g_commands, (std::vector<WORD>{IDCANCEL}));
    Press(dialog, VK_TAB);
    EXPECT_EQ(GetFocus(), edit);
    Press(dialog, VK_TAB, true);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDCANCEL));
    // A disabled control is skipped.
    EnableWindow(GetDlgItem(dialog, kCheck), FALSE);
    SetFocus(edit);
    Press(dialog, VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kRadio1));
    // A click on a button reaches the dialog as BN_CLICKED.
    g_commands.clear();
    winui::test::Click(GetDlgItem(dialog, IDOK), 3, 3);
    winui::test::PumpAll();
    EXPECT_EQ(g_commands, (std::vector<WORD>{IDOK}));
    DestroyWindow(dialog);
}

// Mnemonics: Alt and the key always; the key alone when the focused control
// takes no characters (an edit does). A button is focused and pressed, a
// label hands the focus to the control after it, "&&" is no mnemonic, and a
// key that two controls share moves the focus between them only.
TEST_F(DialogTest, MnemonicsPressTheirControls)
{
    DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 10, 10, 200, 120, "Keys");
    b.Item("Static", "\x96\xBC\x91\x4F(&N):", kStatic, WS_VISIBLE | SS_LEFT, 7, 7, 40, 8) // "名前(&N):"
        .Item("Edit", "", kEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 50, 7, 100, 12)
        .Item("Button", "&Check", kCheck, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 25, 60, 10)
        .Item("Button", "R&&D", kRadio1, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 7, 40, 60, 14)
        .Item("Button", "&Yes", IDYES, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 7, 60, 50, 14)
        .Item("Button", "&Apply", kRadio2, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 60, 60, 50, 14)
        .Item("Button", "&Again", kRadio3, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 115, 60, 50, 14)
        .Item("Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 90, 95, 50, 14);
    auto t = b.Bytes();
    HWND dialog = CreateDialogIndirectParam(nullptr, t.data(), t.size(), nullptr, RecordingDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, kEdit);
    auto send = [&](UINT message, char key) {
        // Bit 29 of lParam is the flag for a held Alt key, which belongs with WM_SYSCHAR. The cast
        // through BYTE keeps a character above 0x7F from being sign-extended in wParam.
        MSG msg{GetFocus(), message, (WPARAM)(BYTE)key, message == WM_SYSCHAR ? (1 << 29) : 1, 0, {}};
        if (!IsDialogMessage(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        winui::test::PumpAll();
    };
    ASSERT_EQ(GetFocus(), edit);
    send(WM_CHAR, 'y'); // the edit takes it
    char text[16];
    GetDlgItemText(dialog, kEdit, text, sizeof text);
    EXPECT_STREQ(text, "y");
    EXPECT_TRUE(g_commands.empty());
    send(WM_SYSCHAR, 'y'); // with Alt: the owner-drawn button
    EXPECT_EQ(g_commands, (std::vector<WORD>{IDYES}));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDYES));
    send(WM_CHAR, 'c'); // alone, from a button: the check box
    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), (UINT)BST_CHECKED);
    send(WM_CHAR, 'N'); // the label's mnemonic: the edit after it
    EXPECT_EQ(GetFocus(), edit);
    g_commands.clear();
    send(WM_SYSCHAR, 'd'); // "R&&D" has none
    // The search starts after the focused edit, so it reaches Apply first, then Again, then wraps
    // to Apply. Mixed letter case shows that matching ignores case, and the empty command list at
    // the end proves that neither button was pressed.
    send(WM_SYSCHAR, 'a'); // two controls: the focus moves, nothing is pressed
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kRadio2));
    send(WM_SYSCHAR, 'A');
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kRadio3));
    send(WM_SYSCHAR, 'a');
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kRadio2));
    EXPECT_TRUE(g_commands.empty());
    // A disabled or hidden control has no mnemonic.
    EnableWindow(GetDlgItem(dialog, kCheck), FALSE);
    send(WM_SYSCHAR, 'c');
    // The box was already checked, so a press that got through would have toggled it to unchecked.
    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), (UINT)BST_CHECKED);
    DestroyWindow(dialog);
}

TEST_F(DialogTest, ControlParentChildDialogJoinsTheTabOrder)
{
    HWND outer = Modeless();
    DialogTemplateBuilder b(WS_CHILD | WS_VISIBLE | DS_CONTROL, WS_EX_CONTROLPARENT, 0, 80, 80, 30, "");
    b.Item("Edit", "", 300, WS_VISIBLE | WS_TABSTOP, 2, 2, 60, 12);
    HWND page = CreateDialogIndirectParam(nullptr, b.Bytes().data(), b.Bytes().size(), outer, RecordingDialogProc, 0);
    ASSERT_TRUE(page);
    EXPECT_EQ(GetParent(page), outer);
    HWND inner = GetDlgItem(page, 300);
    // The page is created after the outer dialog's own controls and so follows Cancel in the
    // order. Tab enters it because of WS_EX_CONTROLPARENT, then wraps to the first edit.
    SetFocus(GetDlgItem(outer, IDCANCEL));
    Press(outer, VK_TAB);
    EXPECT_EQ(GetFocus(), inner);
    Press(outer, VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(outer, kEdit));
    // Escape in the page's control still cancels the outer dialog.
    g_commands.clear();
    SetFocus(inner);
    Press(outer, VK_ESCAPE);
    // Both dialogs share one recording procedure, so a single entry shows that Escape produced
    // exactly one cancel command between them.
    EXPECT_EQ(g_commands, (std::vector<WORD>{IDCANCEL}));
    DestroyWindow(outer);
    EXPECT_FALSE(IsWindow(page));
}

// The init lParam picks the scenario: 1 ends the dialog before its loop runs, anything else starts
// a timer whose message arrives once the modal loop is pumping. That timer then sends Escape,
// which comes back as IDCANCEL and ends the dialog.
INT_PTR CALLBACK ModalProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        if (lParam == 1)
            EndDialog(dialog, 77);
        else
            SetTimer(dialog, 1, 0, nullptr);
        return TRUE;
    }
    if (message == WM_TIMER) {
        KillTimer(dialog, 1);
        // The template has no WS_VISIBLE, so this holds only if the modal call showed the dialog
        // itself.
        EXPECT_TRUE(IsWindowVisible(dialog));
        // Second level: a nested modal dialog that ends itself with Escape.
        if (lParam == 0 && GetWindowLongPtr(dialog, DWLP_USER) == 0) {
            // WM_TIMER carries a zero lParam because SetTimer got no callback. The user slot marks
            // that Escape was already sent, so a further timer message would not send it twice.
            SetWindowLongPtr(dialog, DWLP_USER, 1);
            winui::test::Key(dialog, VK_ESCAPE);
        }
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogTest, ModalLoopsEndByEndDialogAlsoFromInitDialog)
{
    auto t = TestTemplate();
    HWND owner = CreateDialogIndirectParam(nullptr, t.data(), t.size(), nullptr, RecordingDialogProc, 0);
    ShowWindow(owner, SW_SHOW);
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, t.data(), t.size(), owner, ModalProc, 1), 77);
    // A modal dialog disables its owner while it runs. The owner has to be enabled again on both
    // exits, including the one where the dialog ended during initialization.
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, t.data(), t.size(), owner, ModalProc, 0), IDCANCEL);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // A bad template fails without a window.
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, t.data(), 10, owner, ModalProc, 0), -1);
    DestroyWindow(owner);
}

} // namespace
