/*
 * Drives a CNotifyEdit inside a small dialog with typed, posted and clipboard input, and counts
 * the calls that reach its owner. The fixture creates the dialog, whose edit is subclassed during
 * initialisation, and gives that edit the focus before a test starts. The owners are plain objects
 * that log the direction of each call, so a test sets one, runs an event, pumps the message queue
 * and then compares the log. One test goes through the kinds and events as a table; the other
 * pairs owners with kinds they do not fit.
 */
#include "ui/NotifyEdit.h"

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

enum { kEdit = 1301 };

// Owners of each kind record the directions they were asked for.
class CSinkOwner : public CWnd, public CEditChangeSink {
public:
    BOOL OnEditChange(BOOL textToHex) override
    {
        m_calls.push_back(textToHex);
        return TRUE;
    }
    std::vector<BOOL> m_calls;
};

class CSignatureOwner : public CWnd, public CSignatureEditOwner {
public:
    BOOL SyncTextAndHex(BOOL textToPattern) override
    {
        m_calls.push_back(textToPattern);
        return TRUE;
    }
    std::vector<BOOL> m_calls;
};

class CFindOwner : public CWnd, public CFindDataOwner {
public:
    BOOL SyncTextAndHex(BOOL textToBytes) override
    {
        m_calls.push_back(textToBytes);
        return TRUE;
    }
    std::vector<BOOL> m_calls;
};

class CNotifyDialog : public CDialog {
public:
    std::vector<BYTE> m_template = [] {
        DialogTemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 0, 160, 60, "Notify");
        b.Item("Edit", "", kEdit, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 5, 5, 140, 14);
        return b.Bytes();
    }();
    CNotifyEdit m_edit;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // The template creates an ordinary edit; from here on its messages pass through
        // CNotifyEdit's message map. The control already exists, because a dialog's items are
        // created before its initialisation message.
        m_edit.SubclassDlgItem(kEdit, this);
        return TRUE;
    }
};

class NotifyEdit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        AfxInstallWindowHooks();
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_dlg.CreateIndirect(m_dlg.m_template.data(), m_dlg.m_template.size()));
        m_dlg.m_edit.SetFocus();
        winui::test::PumpAll();
    }
    void TearDown() override
    {
        // A dialog whose creation failed in SetUp has no window to destroy.
        if (m_dlg.GetSafeHwnd())
            m_dlg.DestroyWindow();
        FinishWindowTest();
    }
    CNotifyDialog m_dlg;
};

// One owner of each interface. Kinds 3 and 6 share the sink, so the default branches cover both,
// and For and Calls have to map a kind to the same owner.
struct Owners {
    CSinkOwner sink;
    CSignatureOwner signature;
    CFindOwner find;
    CWnd* For(int kind)
    {
        switch (kind) {
        case CNotifyEdit::kSignatureEditor: return &signature;
        case CNotifyEdit::kFindData: return &find;
        default: return &sink;
        }
    }
    const std::vector<BOOL>& Calls(int kind)
    {
        switch (kind) {
        case CNotifyEdit::kSignatureEditor: return signature.m_calls;
        case CNotifyEdit::kFindData: return find.m_calls;
        default: return sink.m_calls;
        }
    }
};

TEST_F(NotifyEdit, EveryKindReachesItsOwnerOnItsEvents)
{
    CNotifyEdit& e = m_dlg.m_edit;
    const HWND h = e.m_hWnd;
    // Read before the first SetOwner call, so this is the default kind.
    EXPECT_EQ(e.m_ownerKind, CNotifyEdit::kSectorSearch);
    // Text for the paste event to insert.
    QGuiApplication::clipboard()->setText(QStringLiteral("41 42"));

    struct Event {
        const char* name;
        void (*run)(HWND);
        int allButSix; // calls for kinds 3, 4 and 5
        int six;       // calls for kind 6
    };
    // The counts follow from the handlers. A paste gives kinds 3 to 5 one call for the change and
    // one for the release of V, 2 in all, while kind 6 gets only the change, 1. The release of
    // Insert changes no text, so it gives 1 and 0.
    const Event events[] = {
        // A typed character: the character and the change that follows it.
        {"char", [](HWND w) { winui::test::Type(w, "a"); }, 2, 2},
        {"insert up", [](HWND w) { ::PostMessage(w, WM_KEYUP, VK_INSERT, 0); }, 1, 0},
        {"delete up", [](HWND w) { ::PostMessage(w, WM_KEYUP, VK_DELETE, 0); }, 1, 0},
        {"v up", [](HWND w) { ::PostMessage(w, WM_KEYUP, 'V', 0); }, 1, 0},
        {"other key up", [](HWND w) { ::PostMessage(w, WM_KEYUP, 'W', 0); }, 0, 0},
        {"right button", [](HWND w) { ::PostMessage(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3)); }, 1, 0},
        {"left button", [](HWND w) { winui::test::Click(w, 3, 3); }, 0, 0},
        // Ctrl+V: the change after the paste, then the release of V.
        {"paste", [](HWND w) { winui::test::Key(w, 'V', false, true); }, 2, 1},
        {"set text", [](HWND w) { ::SetWindowText(w, "43"); }, 1, 1},
    };
    for (int kind : {3, 4, 5, 6}) {
        for (const Event& ev : events) {
            // Fresh owners for each event, so the logs start empty.
            Owners owners;
            e.SetOwner(owners.For(kind), kind);
            ev.run(h);
            winui::test::PumpAll();
            const int expected = kind == 6 ? ev.six : ev.allButSix;
            const std::vector<BOOL>& calls = owners.Calls(kind);
            EXPECT_EQ((int)calls.size(), expected) << "kind " << kind << ", " << ev.name;
            for (BOOL direction : calls)
                EXPECT_EQ(direction, TRUE);
            // Only the owner of the kind is asked.
            int others = 0;
            // Kind 6 is left out because its owner is that of kind 3, which would be counted
            // twice. Comparing the pointers drops the owner under test, so two remain.
            for (int k : {3, 4, 5})
                if (owners.For(k) != owners.For(kind))
                    others += (int)owners.Calls(k).size();
            EXPECT_EQ(others, 0) << "kind " << kind << ", " << ev.name;
            // The owners are destroyed at the end of this pass while the edit lives on, so its
            // pointer to them is cleared first.
            e.SetOwner(nullptr, kind);
        }
    }
}

TEST_F(NotifyEdit, OwnerOfAnotherKindOrNoneIsNotTold)
{
    CNotifyEdit& e = m_dlg.m_edit;
    Owners owners;
    // The sink does not implement the signature editor's interface, so the cast gives null and no
    // call is made.
    e.SetOwner(&owners.sink, CNotifyEdit::kSignatureEditor);
    winui::test::Type(e.m_hWnd, "x");
    // Both interfaces name their method SyncTextAndHex, but they are unrelated types, so this cast
    // gives null too.
    e.SetOwner(&owners.signature, CNotifyEdit::kFindData);
    winui::test::Type(e.m_hWnd, "y");
    // Kind 9 is bit 512, outside the mask 8 + 16 + 32 + 64 = 120 of kinds 3 to 6.
    e.SetOwner(&owners.find, 9);
    winui::test::Type(e.m_hWnd, "z");
    e.SetOwner(nullptr, CNotifyEdit::kSectorSearch);
    winui::test::Type(e.m_hWnd, "w");
    winui::test::PumpAll();
    EXPECT_TRUE(owners.sink.m_calls.empty());
    EXPECT_TRUE(owners.signature.m_calls.empty());
    EXPECT_TRUE(owners.find.m_calls.empty());
    // The edit has to take the typed text even when no owner is told.
    CString text;
    e.GetWindowText(text);
    EXPECT_STREQ((LPCSTR)text, "xyzw");
}

} // namespace
