// Command updating through CCmdUI: a dialog's menu bar from its template,
// the toolbar's buttons and its idle update, the bars' layout, image-list
// copies and a status bar holding a progress bar.
#include "platform/afx/ui/CmdUI.h"

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/StatusBar.h"
#include "platform/afx/ui/ToolBar.h"
#include "platform/winui/Menu.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const UINT kSave = 2032, kLoad = 2033, kView = 2025, kRecover = 2024, kAttach = 2026, kExit = 2027, kViewer = 2051;

class CommandUi : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override { FinishWindowTest(); }
};

// A dialog with the e-mail recovery menu bar that answers the update
// queries of its items from flags and records the status hints.
class CMenuDialog : public CDialog {
public:
    BOOL busy = FALSE;
    BOOL canView = FALSE;
    std::vector<UINT> updated;
    std::vector<std::pair<UINT, UINT>> selected; // (item, flags)
    std::vector<UINT> commands;

    BOOL Make()
    {
        DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 0, 300, 200, "menu",
                                "MS Sans Serif", 8, IDR_MENU_EMAIL_RECOVER);
        b.Item("Static", "", 2022, WS_CHILD | WS_VISIBLE, 7, 0, 50, 20);
        const std::vector<BYTE>& bytes = b.Bytes();
        return CreateIndirect(bytes.data(), bytes.size(), nullptr);
    }

protected:
    afx_msg void OnInitMenuPopup(CMenu* popup, UINT, BOOL system)
    {
        if (!system)
            CCmdUI::UpdateMenuItems(popup, this, FALSE, TRUE);
    }
    afx_msg void OnMenuSelect(UINT item, UINT flags, HMENU) { selected.push_back({item, flags}); }
    afx_msg void OnUpdateResults(CCmdUI* ui)
    {
        updated.push_back(ui->m_nID);
        ui->Enable(!busy);
    }
    afx_msg void OnUpdateView(CCmdUI* ui)
    {
        updated.push_back(ui->m_nID);
        ui->Enable(canView);
        ui->SetCheck(canView ? 1 : 0);
    }
    afx_msg void OnUpdateExit(CCmdUI* ui)
    {
        updated.push_back(ui->m_nID);
        ui->SetText("閉じる(&C)");
    }
    afx_msg void OnSave() { commands.push_back(kSave); }
    afx_msg void OnView() { commands.push_back(kView); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMenuDialog, CDialog)
ON_WM_INITMENUPOPUP()
ON_WM_MENUSELECT()
ON_UPDATE_COMMAND_UI(kSave, OnUpdateResults)
ON_UPDATE_COMMAND_UI(kLoad, OnUpdateResults)
ON_UPDATE_COMMAND_UI(kView, OnUpdateView)
ON_UPDATE_COMMAND_UI(kExit, OnUpdateExit)
ON_COMMAND(kSave, OnSave)
ON_COMMAND(kView, OnView)
END_MESSAGE_MAP()

UINT StateOf(HMENU menu, UINT id)
{
    return GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
}

TEST_F(CommandUi, TheTemplatesMenuBarIsUpdatedByTheDialogsHandlersBeforeItOpens)
{
    CMenuDialog dialog;
    ASSERT_TRUE(dialog.Make());
    HMENU bar = ::GetMenu(dialog.m_hWnd);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_GT(winui::MenuBarHeight(dialog.m_hWnd), 0);
    // The controls sit below the bar.
    RECT item;
    ::GetWindowRect(::GetDlgItem(dialog.m_hWnd, 2022), &item);
    ::ScreenToClient(dialog.m_hWnd, (POINT*)&item);
    EXPECT_GE(item.top, winui::MenuBarHeight(dialog.m_hWnd));
    dialog.ShowWindow(SW_SHOW);

    struct Case {
        BOOL busy, canView;
        UINT saveState, viewState;
        bool saveChosen, viewChosen;
    } cases[] = {
        {TRUE, FALSE, MF_GRAYED | MF_DISABLED, MF_GRAYED | MF_DISABLED, false, false},
        {FALSE, TRUE, 0, MF_CHECKED, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busy);
        dialog.busy = c.busy;
        dialog.canView = c.canView;
        dialog.updated.clear();
        dialog.commands.clear();
        EXPECT_EQ(winui::ChooseMenuBarCommand(dialog.m_hWnd, kSave) != FALSE, c.saveChosen);
        EXPECT_EQ(StateOf(bar, kSave), c.saveState);
        EXPECT_EQ(StateOf(bar, kLoad), c.saveState);
        EXPECT_EQ(StateOf(bar, kView), c.viewState);
        EXPECT_EQ(winui::ChooseMenuBarCommand(dialog.m_hWnd, kView) != FALSE, c.viewChosen);
        winui::test::PumpAll();
        std::vector<UINT> expectCommands;
        if (c.saveChosen)
            expectCommands.push_back(kSave);
        if (c.viewChosen)
            expectCommands.push_back(kView);
        EXPECT_EQ(dialog.commands, expectCommands);
    }
    // Every item with a handler was asked, in menu order, and nothing else;
    // the exit item's text was changed in place.
    const std::vector<UINT> asked{kSave, kLoad, kView, kExit};
    ASSERT_GE(dialog.updated.size(), asked.size());
    EXPECT_EQ(std::vector<UINT>(dialog.updated.begin(), dialog.updated.begin() + 4), asked);
    CString text;
    CMenu::FromHandle(bar)->GetMenuString(kExit, text, MF_BYCOMMAND);
    EXPECT_EQ(std::string(text), "閉じる(&C)");
    EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 0), 7), kExit);
    // Items without a handler keep their state; the second pop-up is reached too.
    EXPECT_EQ(StateOf(bar, kRecover), 0u);
    EXPECT_EQ(StateOf(bar, kViewer), 0u);

    // Hints: the item under the pointer with its state, then the closing.
    dialog.busy = TRUE;
    winui::ChooseMenuBarCommand(dialog.m_hWnd, kLoad);
    EXPECT_TRUE(winui::SelectMenuItem(dialog.m_hWnd, bar, kLoad));
    EXPECT_TRUE(winui::SelectMenuItem(dialog.m_hWnd, bar, 0));
    EXPECT_FALSE(winui::SelectMenuItem(dialog.m_hWnd, bar, 4711));
    ASSERT_EQ(dialog.selected.size(), 2u);
    EXPECT_EQ(dialog.selected[0].first, kLoad);
    EXPECT_TRUE(dialog.selected[0].second & MF_GRAYED);
    EXPECT_EQ(dialog.selected[1], std::make_pair(0u, 0xFFFFu));
    winui::test::Grab(dialog.m_hWnd, winui::test::GrabPath("cmdui_menu_bar_dialog"));
    dialog.DestroyWindow();
}

class CRouted : public CCmdTarget {
public:
    void OnUpdatePassOn(CCmdUI* ui) { ui->ContinueRouting(); }
    void OnCommand2() {}
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRouted, CCmdTarget)
ON_UPDATE_COMMAND_UI(100, OnUpdatePassOn)
ON_COMMAND(2, OnCommand2)
END_MESSAGE_MAP()

TEST_F(CommandUi, ContinueRoutingAndDisablingForWantOfAHandler)
{
    CRouted target;
    CCmdUI passed(100);
    EXPECT_FALSE(passed.DoUpdate(&target));
    EXPECT_TRUE(passed.m_bContinueRouting);

    // Disabled only when neither an update nor a command handler answers.
    CCmdUI withCommand(2), without(3);
    EXPECT_FALSE(withCommand.DoUpdate(&target, TRUE));
    EXPECT_FALSE(withCommand.m_bEnableChanged);
    EXPECT_FALSE(without.DoUpdate(&target, TRUE));
    EXPECT_TRUE(without.m_bEnableChanged);
    EXPECT_FALSE(without.m_bEnabled);
}

// A dialog with a toolbar, a status bar holding a progress bar and a child
// that takes the rest; its update handler enables the buttons by flags.
class CBarsDialog : public CDialog {
public:
    CToolBar toolbar;
    CStatusBarCtrl status;
    CProgressCtrl progress;
    CStatic rest;
    BOOL saveAllowed = TRUE;
    std::vector<std::pair<UINT, UINT>> asked; // (id, index)
    int hotSeen = -2;

    BOOL Make()
    {
        DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_THICKFRAME, 0, 0, 0, 400, 260, "bars", "MS Sans Serif", 8);
        const std::vector<BYTE>& bytes = b.Bytes();
        return CreateIndirect(bytes.data(), bytes.size(), nullptr);
    }

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (!toolbar.CreateEx(this, TBSTYLE_FLAT, 0x50402834, CRect(0, 0, 0, 0), 0xE800) ||
            !toolbar.LoadToolBar(IDR_MENU_EMAIL_RECOVER))
            return FALSE;
        CRect none(0, 0, 0, 0);
        status.Create(WS_CHILD | WS_VISIBLE, none, this, 0);
        CRect client;
        status.GetClientRect(&client);
        const int parts[2] = {client.right - 300, -1};
        status.SetParts(2, parts);
        progress.Create(WS_CHILD | WS_VISIBLE, CRect(client.right - 300, 3, client.right, 20), &status, 1014);
        progress.SetRange(0, 100);
        progress.SetPos(60);
        rest.Create("", WS_CHILD | WS_VISIBLE, none, this, 4000);
        RepositionBars(0xE800, 0xE8FF, 4000);
        return TRUE;
    }
    afx_msg void OnUpdateSave(CCmdUI* ui)
    {
        asked.push_back({ui->m_nID, ui->m_nIndex});
        ui->Enable(saveAllowed);
        if (ui->m_pOther == &toolbar)
            hotSeen = toolbar.GetHotItem();
    }
    afx_msg void OnUpdateExit(CCmdUI* ui) { asked.push_back({ui->m_nID, ui->m_nIndex}); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBarsDialog, CDialog)
ON_UPDATE_COMMAND_UI(kSave, OnUpdateSave)
ON_UPDATE_COMMAND_UI(kExit, OnUpdateExit)
END_MESSAGE_MAP()

TEST_F(CommandUi, ToolbarFromItsResourceWithTextsSizesHotItemAndIdleUpdate)
{
    SYSTEMTIME start{2026, 1, 1, 5, 9, 0, 0, 0};
    winui::test::TestClock clock(start);
    CBarsDialog dialog;
    ASSERT_TRUE(dialog.Make());
    CToolBar& bar = dialog.toolbar;
    ASSERT_EQ(bar.GetButtonCount(), 8);
    const UINT ids[8] = {kSave, kLoad, ID_SEPARATOR, kView, kRecover, kAttach, ID_SEPARATOR, kExit};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(bar.GetItemID(i), ids[i]) << i;

    for (int i : {0, 1, 3, 4, 5, 7}) {
        CString text;
        text.Format("b%d", i);
        EXPECT_TRUE(bar.SetButtonText(i, text));
    }
    EXPECT_EQ(std::string(bar.GetButtonText(7)), "b7");
    EXPECT_EQ(std::string(bar.GetButtonText(2)), "");
    EXPECT_FALSE(bar.SetButtonText(9, "x"));
    bar.SetSizes(CSize(105, 52), CSize(32, 32));
    RECT r;
    ASSERT_TRUE(bar.GetItemRect(0, &r));
    EXPECT_EQ(r.right - r.left, 105);
    EXPECT_EQ(r.bottom - r.top, 52);

    EXPECT_EQ(bar.GetHotItem(), -1);
    EXPECT_EQ(bar.SetHotItem(3), -1);
    EXPECT_EQ(bar.GetHotItem(), 3);
    bar.SetHotItem(2); // a separator cannot be hot
    EXPECT_EQ(bar.GetHotItem(), -1);
    bar.SetHotItem(0);

    // The toolbar (in the range) takes the top, the rest goes to child 4000;
    // the status bar (id 0, outside the range) is not counted.
    dialog.RepositionBars(0xE800, 0xE8FF, 4000);
    RECT barRect, restRect, statusRect, client;
    dialog.GetClientRect(&client);
    ::GetWindowRect(bar.m_hWnd, &barRect);
    ::GetWindowRect(dialog.rest.m_hWnd, &restRect);
    ::GetWindowRect(dialog.status.m_hWnd, &statusRect);
    EXPECT_EQ(restRect.top, barRect.bottom);
    RECT clientOnScreen = client;
    ::ClientToScreen(dialog.m_hWnd, (POINT*)&clientOnScreen.right);
    EXPECT_EQ(restRect.bottom, clientOnScreen.bottom);
    RECT query{};
    dialog.RepositionBars(0xE800, 0xE8FF, 4000, CWnd::reposQuery, &query);
    EXPECT_EQ(query.bottom - query.top, restRect.bottom - restRect.top);

    // Idle update: nothing before the timer falls due, then every button
    // is asked with its index and the handler's answer shows.
    dialog.ShowWindow(SW_SHOW);
    dialog.saveAllowed = FALSE;
    dialog.asked.clear();
    winui::test::PumpAll();
    EXPECT_TRUE(bar.IsButtonEnabled(kSave));
    clock.Advance(CToolBar::kIdleUpdateInterval);
    winui::test::PumpAll();
    EXPECT_FALSE(bar.IsButtonEnabled(kSave));
    EXPECT_TRUE(bar.IsButtonEnabled(kLoad)); // no handler: left as it was
    ASSERT_GE(dialog.asked.size(), 2u);
    EXPECT_EQ(dialog.asked[0], std::make_pair(kSave, 0u));
    EXPECT_EQ(dialog.asked[1], std::make_pair(kExit, 7u));
    EXPECT_EQ(dialog.hotSeen, 0);
    dialog.saveAllowed = TRUE;
    bar.OnUpdateCmdUI(&dialog, FALSE);
    EXPECT_TRUE(bar.IsButtonEnabled(kSave));

    // The progress bar is drawn inside the status bar's right part.
    const std::string path = winui::test::GrabPath("cmdui_toolbar_and_status_progress");
    ASSERT_TRUE(winui::test::Grab(dialog.m_hWnd, path));
    QImage shot(QString::fromStdString(path));
    ASSERT_FALSE(shot.isNull());
    RECT bar0;
    ::GetWindowRect(dialog.progress.m_hWnd, &bar0);
    ::ScreenToClient(dialog.m_hWnd, (POINT*)&bar0.left);
    ::ScreenToClient(dialog.m_hWnd, (POINT*)&bar0.right);
    EXPECT_EQ(bar0.right - bar0.left, 300);
    EXPECT_EQ(bar0.left, client.right - 300);
    RECT statusClient = statusRect;
    ::ScreenToClient(dialog.m_hWnd, (POINT*)&statusClient.left);
    EXPECT_GE(bar0.top, statusClient.top); // inside the bottom bar
    const QColor filled = shot.pixelColor(bar0.left + 60, (bar0.top + bar0.bottom) / 2);
    const QColor empty = shot.pixelColor(bar0.right - 20, (bar0.top + bar0.bottom) / 2);
    EXPECT_NE(filled, empty);
    dialog.DestroyWindow();
}

TEST_F(CommandUi, ImageListCopiesMoveOrSwapImages)
{
    CImageList list;
    ASSERT_TRUE(list.Create(4, 4, ILC_COLOR24 | ILC_MASK, 6, 0));
    const COLORREF colours[6] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200),
                                 RGB(200, 200, 0), RGB(0, 200, 200), RGB(200, 0, 200)};
    for (COLORREF c : colours) {
        CBitmap bitmap;
        CClientDC screen(nullptr);
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 4, 4));
        CDC dc;
        dc.CreateCompatibleDC(&screen);
        CBitmap* old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 4, 4, c);
        dc.SelectObject(old);
        ASSERT_GE(list.Add(&bitmap, RGB(0, 0, 0)), 0);
    }
    auto colourAt = [&](int index) {
        CClientDC screen(nullptr);
        CBitmap target;
        target.CreateCompatibleBitmap(&screen, 4, 4);
        CDC dc;
        dc.CreateCompatibleDC(&screen);
        CBitmap* old = dc.SelectObject(&target);
        dc.FillSolidRect(0, 0, 4, 4, RGB(255, 255, 255));
        list.Draw(&dc, index, POINT{0, 0}, ILD_NORMAL);
        COLORREF c = dc.GetPixel(1, 1);
        dc.SelectObject(old);
        return c;
    };
    // Image i takes the former image map[i] by swaps, as a toolbar's
    // lists are rearranged.
    const int map[6] = {4, 5, 1, 2, 0, 3};
    int where[6] = {0, 1, 2, 3, 4, 5}; // where[k]: the image now at place k
    for (int i = 0; i < 6; i++) {
        int from = 0;
        while (where[from] != map[i])
            from++;
        if (from != i) {
            ASSERT_TRUE(list.Copy(i, from, ILCF_SWAP));
            std::swap(where[i], where[from]);
        }
    }
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(colourAt(i), colours[map[i]]) << i;

    ASSERT_TRUE(list.Copy(0, 1, ILCF_MOVE));
    EXPECT_EQ(colourAt(0), colours[map[1]]);
    EXPECT_EQ(colourAt(1), colours[map[1]]);
    EXPECT_FALSE(list.Copy(0, 6, ILCF_SWAP));
    EXPECT_FALSE(list.Copy(-1, 0, ILCF_SWAP));
    CImageList other;
    ASSERT_TRUE(other.Create(8, 8, ILC_COLOR24 | ILC_MASK, 1, 0));
    EXPECT_FALSE(list.Copy(0, &other, 0, ILCF_SWAP)); // another size
}

} // namespace
