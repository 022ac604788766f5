// The stand-alone e-mail recovery dialog on the layer's clock: the scan
// starts 100 ms after the dialog shows and adds rows every 3 s, Stop and
// Exit, the grey menu items while busy, the toolbar hints, the snap-back
// below the smallest size and the store that holds no message.
#include "mail/recovery/EmailRecoverDlg.h"
#include "mail/recovery/EmailScreenTestHost.h"

#include "engine/CorvessaDoc.h"
#include "mail/stores/MailStoreTestsService.h"
#include "platform/afx/ui/ListCtrl.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/Menu.h"
#include "resources/resource.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace mailscreentest;

namespace {

std::string Mailbox(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "From - Mon Jan  1 10:00:00 2024\r\nX-Mozilla-Status: " + std::string(i % 4 ? "0001" : "0008") +
                "\r\nFrom: a" + std::to_string(i) + "@example.jp\r\nSubject: message " + std::to_string(i) +
                "\r\n\r\nbody " + std::to_string(i) + "\r\n\r\n";
    return text;
}

// The dialog with a hook on the readers' progress reports: the test's
// clock moves by a second per report, and the hook may act inside the scan.
class CWatchedDialog : public CEmailRecoverDlg {
public:
    explicit CWatchedDialog(winui::test::TestClock& clock) : m_clock(clock) {}
    void OnScanProgress(DWORD found, ULONGLONG position, ULONGLONG total) override
    {
        CEmailRecoverDlg::OnScanProgress(found, position, total);
        ++reports;
        m_clock.Advance(1000);
        if (during)
            during(*this);
    }
    std::function<void(CWatchedDialog&)> during;
    int reports = 0;

private:
    winui::test::TestClock& m_clock;
};

class EmailRecoverDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        RegisterMailStoreTests();
    }
    void TearDown() override { FinishWindowTest(); }

    // The opener's list with one focused row standing for the mail file.
    void Open(const std::string& bytes)
    {
        file = std::make_unique<MailMedium>(bytes);
        file->medium.doc.m_engine.SetSource(SOURCE_LOGICAL, 4, "E:\\");
        opener = std::make_unique<CDialog>();
        ASSERT_TRUE(opener->Create(IDD_WIZARD_FRAME, nullptr));
        list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 200, 100}, opener.get(), 4000);
        list.InsertColumn(0, "name", LVCFMT_LEFT, 100);
        list.InsertItem(0, "store.dat");
        list.SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    }
    void Prepare(CEmailRecoverDlg& dialog)
    {
        dialog.m_view = opener.get();
        dialog.m_sourceList = &list;
        dialog.m_document = &file->medium.doc;
        dialog.m_recordOfRow = [this](int row) { return row == 0 ? &file->record : nullptr; };
    }
    static std::string StatusPart0(CEmailRecoverDlg& dialog) { return dialog.m_statusBar.GetText(0).GetString(); }
    static std::string Text(UINT id) { return LoadStringText(id); }
    void Close()
    {
        opener->DestroyWindow();
        opener.reset();
        file.reset();
    }

    std::unique_ptr<MailMedium> file;
    std::unique_ptr<CDialog> opener;
    CListCtrl list;
};

std::string WindowText(CWnd& window)
{
    CString text;
    window.GetWindowText(text);
    return AnsiToUtf8(text.GetString());
}

const SYSTEMTIME kStart{2026, 1, 1, 5, 9, 0, 0, 0};

TEST_F(EmailRecoverDialog, StartComesAfterShowingAndRowsArriveEveryThreeSeconds)
{
    Open(Mailbox(40));
    winui::test::TestClock clock(kStart);
    auto owned = std::make_unique<CWatchedDialog>(clock);
    CWatchedDialog& dialog = *owned;
    Prepare(dialog);
    std::vector<int> rowsSeen;
    std::vector<bool> saveGreyed;
    dialog.during = [&](CWatchedDialog& d) {
        rowsSeen.push_back(d.m_list.GetItemCount());
        HMENU bar = ::GetMenu(d.m_hWnd);
        winui::ChooseMenuBarCommand(d.m_hWnd, ID_MAIL_SAVE_RESULTS);
        saveGreyed.push_back((GetMenuState(bar, ID_MAIL_SAVE_RESULTS, MF_BYCOMMAND) & MF_GRAYED) != 0);
    };
    ASSERT_TRUE(dialog.Create(IDD_EMAIL_RECOVER, opener.get()));
    EXPECT_EQ(WindowText(dialog), "ﾒｯｾｰｼﾞ検出 - [store.dat]");
    dialog.ShowWindow(SW_SHOW);
    clock.Advance(99);
    winui::test::PumpAll();
    EXPECT_EQ(dialog.reports, 0) << "not before 100 ms";
    EXPECT_TRUE(winui::test::Grab(dialog.m_hWnd, winui::test::GrabPath("dialog-266-before-start")));
    clock.Advance(1);
    winui::test::PumpAll();
    ASSERT_GT(dialog.reports, 6) << dialog.m_list.GetItemCount() << " rows, busy " << dialog.m_busy << ", store "
                                 << dialog.storeType << ", visible " << dialog.IsWindowVisible();
    // A second a report: the rows timer came every third report, in batches.
    ASSERT_EQ(rowsSeen.size(), (size_t)dialog.reports);
    EXPECT_EQ(rowsSeen[0], 0);
    EXPECT_GT(dialog.m_rowBatches, 1);
    for (size_t i = 1; i < rowsSeen.size(); ++i)
        EXPECT_GE(rowsSeen[i], rowsSeen[i - 1]);
    for (bool greyed : saveGreyed)
        EXPECT_TRUE(greyed) << "2032 grey while busy";
    // The end: every message, the closing status, the results commands enabled.
    EXPECT_EQ(dialog.m_list.GetItemCount(), 40);
    EXPECT_EQ(WindowText(dialog.m_progress), "ﾒｯｾｰｼﾞの検出を終了");
    winui::ChooseMenuBarCommand(dialog.m_hWnd, 4711); // opens nothing
    HMENU bar = ::GetMenu(dialog.m_hWnd);
    CCmdUI::UpdateMenuItems(CMenu::FromHandle(GetSubMenu(bar, 0)), &dialog, FALSE, TRUE);
    EXPECT_FALSE(GetMenuState(bar, ID_MAIL_SAVE_RESULTS, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(bar, ID_MAIL_LOAD_RESULTS, MF_BYCOMMAND) & MF_GRAYED);

    // Toolbar hints: the idle text without a hot button, else the button's.
    dialog.m_toolbar.SetHotItem(-1);
    dialog.m_toolbar.OnUpdateCmdUI(&dialog, FALSE);
    EXPECT_EQ(StatusPart0(dialog), Text(57345));
    dialog.m_toolbar.SetHotItem(1);
    dialog.m_toolbar.OnUpdateCmdUI(&dialog, FALSE);
    EXPECT_EQ(StatusPart0(dialog), Text(61424));
    // Menu hints.
    winui::SelectMenuItem(dialog.m_hWnd, bar, ID_MAIL_RECOVER);
    EXPECT_EQ(StatusPart0(dialog), Text(61418));
    winui::SelectMenuItem(dialog.m_hWnd, bar, 0);
    EXPECT_EQ(StatusPart0(dialog), Text(57345));
    EXPECT_TRUE(winui::test::Grab(dialog.m_hWnd, winui::test::GrabPath("dialog-266-after-scan")));

    // Resizing: below 400 x 400, or a pane below 50 pixels, snaps back.
    CRect before;
    dialog.GetWindowRect(&before);
    const struct {
        int width, height;
        bool kept;
    } sizes[] = {{before.Width() + 40, before.Height() + 30, true}, {380, 600, false}, {700, 380, false}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.width);
        CRect start;
        dialog.GetWindowRect(&start);
        dialog.MoveWindow(start.left, start.top, s.width, s.height, TRUE);
        winui::test::PumpAll();
        CRect now;
        dialog.GetWindowRect(&now);
        if (s.kept) {
            EXPECT_EQ(now.Width(), s.width);
        } else {
            EXPECT_EQ(now.Width(), start.Width());
            EXPECT_EQ(now.Height(), start.Height());
        }
    }
    dialog.DestroyWindow();
    owned.reset();
    Close();
}

TEST_F(EmailRecoverDialog, StopFinishesTheScanAndExitEndsTheDialog)
{
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "Stop" : "Exit");
        Open(Mailbox(40));
        winui::test::TestClock clock(kStart);
        auto owned = std::make_unique<CWatchedDialog>(clock);
        CWatchedDialog& dialog = *owned;
        Prepare(dialog);
        dialog.during = [&](CWatchedDialog& d) {
            if (d.reports == 5)
                d.SendMessage(WM_COMMAND, stop ? CEmailRecoverDlg::ID_STOP : ID_MAIL_EXIT, 0);
        };
        ASSERT_TRUE(dialog.Create(IDD_EMAIL_RECOVER, opener.get()));
        dialog.ShowWindow(SW_SHOW);
        clock.Advance(100);
        winui::test::PumpAll();
        EXPECT_LT(dialog.reports, 12) << "the readers stopped";
        if (stop) {
            EXPECT_TRUE(dialog.IsWindowVisible());
            EXPECT_GT(dialog.m_list.GetItemCount(), 0);
            EXPECT_EQ(dialog.m_list.GetItemCount(), file->model.messages.GetCount());
            EXPECT_EQ(WindowText(dialog.m_progress), "ﾒｯｾｰｼﾞの検出を終了");
        } else {
            EXPECT_FALSE(dialog.IsWindowVisible()) << "ended";
        }
        dialog.DestroyWindow();
        owned.reset();
        Close();
    }
}

TEST_F(EmailRecoverDialog, AStoreWithNoMessageShowsItAndEndsTheDialog)
{
    // A mailbox whose only separator line starts no message.
    Open("From - Mon Jan  1 10:00:00 2024\r\n");
    winui::test::TestClock clock(kStart);
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    auto owned = std::make_unique<CEmailRecoverDlg>();
    CEmailRecoverDlg& dialog = *owned;
    Prepare(dialog);
    ASSERT_TRUE(dialog.Create(IDD_EMAIL_RECOVER, opener.get()));
    dialog.ShowWindow(SW_SHOW);
    clock.Advance(100);
    winui::test::PumpAll();
    bool nothingFound = false;
    for (const ShownMessage& m : prompt.Shown())
        nothingFound = nothingFound || m.stringId == CEmailRecoverDlg::IDS_NOTHING_FOUND;
    EXPECT_TRUE(nothingFound);
    EXPECT_FALSE(dialog.IsWindowVisible());
    dialog.DestroyWindow();
    owned.reset();
    Close();
}

} // namespace
