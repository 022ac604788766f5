/*
 * Exercises the menu calls of the winui layer against a real owner window: menus loaded from
 * resources, built by hand or refused as bad templates, pop-ups tracked with a scripted or
 * simulated choice, and a menu bar shown through Qt. The window procedure writes the commands and
 * pop-up notices it receives into globals, and the tests compare these with what they expect.
 * Commands may still be queued when a call returns, so the tests pump messages before reading
 * them. The fixture resets the globals and makes a new window and menu for each test, because
 * greying and checking change the menu itself.
 */
#include "platform/winui/Menu.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <string>
#include <vector>

namespace {

// Window procedures get no test object, so what the owner window receives is kept in globals;
// SetUp clears them since they outlive each test.
std::vector<UINT> g_commands;
std::vector<HMENU> g_initPopups;
// Command id that OwnerProc greys whenever a pop-up is about to open; 0 leaves the menu alone.
UINT g_greyOnInit = 0;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        g_commands.push_back(LOWORD(wParam));
    if (message == WM_INITMENUPOPUP) {
        g_initPopups.push_back((HMENU)wParam);
        // Greying here happens after the menu was asked for but before a choice is accepted, which
        // is the moment a program updates its items. The item stays greyed afterwards, so a test
        // that needs it again must enable it.
        if (g_greyOnInit)
            EnableMenuItem((HMENU)wParam, g_greyOnInit, MF_BYCOMMAND | MF_GRAYED);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The menu returns ANSI text, converted to UTF-8 so that it can be compared with the literals in
// this source. The buffer holds at most 63 bytes and the terminator; longer texts would be cut.
std::string Text(HMENU menu, UINT pos)
{
    char buf[64];
    GetMenuString(menu, pos, buf, sizeof buf, MF_BYPOSITION);
    return AnsiToUtf8(buf);
}

class MenuTest : public ::testing::Test {
protected:
    // Runs once for the suite: the application object and the resources must exist before a window
    // is created or a menu loaded, and a window class can be registered under its name only once.
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        RegisterProgramResources();
        WNDCLASS wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "MenuOwner";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        g_commands.clear();
        g_initPopups.clear();
        g_greyOnInit = 0;
        m_owner = CreateWindowEx(0, "MenuOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
        m_menu = LoadMenu(nullptr, MAKEINTRESOURCE(IDR_MENU_LIST_POPUP));
        // A fatal failure here skips the test body, so the tests can use both handles without
        // checking them.
        ASSERT_TRUE(m_menu);
        m_popup = GetSubMenu(m_menu, 0);
        ASSERT_TRUE(m_popup);
    }
    void TearDown() override
    {
        // The chooser may refer to local variables of the test that set it. That test body has
        // ended by now, so the chooser must go before anything could call it.
        winui::SetPopupMenuChooser(nullptr);
        DestroyMenu(m_menu);
        // Destroying a menu destroys its sub-menus too, so m_popup is checked here and not
        // destroyed by itself.
        EXPECT_FALSE(IsMenu(m_popup));
        DestroyWindow(m_owner);
        winui::test::PumpAll();
    }
    HWND m_owner = nullptr;
    HMENU m_menu = nullptr;
    // Belongs to m_menu, as its first sub-menu; valid only as long as m_menu is.
    HMENU m_popup = nullptr;
};

TEST_F(MenuTest, ResourceMenuHasItsItemsIdsAndTexts)
{
    EXPECT_EQ(GetMenuItemCount(m_menu), 1);
    EXPECT_EQ(GetMenuItemID(m_menu, 0), 0xFFFFFFFFu); // a pop-up
    // For a pop-up the item count comes back in the high byte: 9 items give 9 << 8, or 0x900,
    // together with MF_POPUP.
    EXPECT_EQ(GetMenuState(m_menu, 0, MF_BYPOSITION), MF_POPUP | (9u << 8));
    ASSERT_EQ(GetMenuItemCount(m_popup), 9);
    std::vector<UINT> ids;
    for (int i = 0; i < 9; i++)
        ids.push_back(GetMenuItemID(m_popup, i));
    EXPECT_EQ(ids, (std::vector<UINT>{32960, 57603, 32969, 2051, 0, 32835, 32814, 32968, 32807}));
    // Position 4 is the entry with id 0 in the list above.
    EXPECT_EQ(GetMenuState(m_popup, 4, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(Text(m_popup, 0), "開く(&O)");
    EXPECT_EQ(Text(m_popup, 5), "ﾌﾟﾚﾋﾞｭｰ(&P)");
    EXPECT_EQ(GetMenuItemID(m_popup, 9), 0xFFFFFFFFu);

    // Grey and check by command (found from the menu bar down) and by position.
    EXPECT_EQ(EnableMenuItem(m_menu, 2051, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    // Each call returns the state before it. MF_GRAYED here proves that the call by command on
    // m_menu reached position 3 of the pop-up, where 2051 stands.
    EXPECT_EQ(EnableMenuItem(m_popup, 3, MF_BYPOSITION | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(m_popup, 12345, MF_BYCOMMAND | MF_GRAYED), 0xFFFFFFFFu);
    EXPECT_EQ(CheckMenuItem(m_popup, 32814, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(m_popup, 32814, MF_BYCOMMAND), MF_CHECKED);

    // Built menus: append, insert by position, modify and delete.
    HMENU built = CreatePopupMenu();
    // Followed through: 10 and a separator, then 5 in front gives 5, 10, separator. Modifying 10
    // makes position 1 id 11, and deleting position 0 leaves two items.
    EXPECT_TRUE(AppendMenu(built, MF_STRING, 10, "ten"));
    EXPECT_TRUE(AppendMenu(built, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(InsertMenu(built, 0, MF_BYPOSITION | MF_STRING, 5, "five"));
    EXPECT_TRUE(ModifyMenu(built, 10, MF_BYCOMMAND | MF_STRING, 11, "eleven"));
    EXPECT_EQ(GetMenuItemID(built, 1), 11u);
    EXPECT_EQ(Text(built, 1), "eleven");
    EXPECT_TRUE(DeleteMenu(built, 0, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(built), 2);
    // The value is not a menu handle, so the item must be refused and the count stay as it was.
    EXPECT_FALSE(AppendMenu(built, MF_POPUP, (UINT_PTR)0x1234, "bad sub-menu"));
    EXPECT_TRUE(DestroyMenu(built));
    EXPECT_FALSE(IsMenu(built));
    EXPECT_EQ(GetMenuItemCount(built), -1);
}

TEST_F(MenuTest, BadTemplatesAreRefused)
{
    // Writes each word low byte first, as menu templates store them.
    auto words = [](std::initializer_list<WORD> w) {
        std::vector<BYTE> b;
        for (WORD x : w) {
            b.push_back((BYTE)x);
            b.push_back((BYTE)(x >> 8));
        }
        return b;
    };
    std::vector<BYTE> nested = words({0, 0});
    for (int i = 0; i < 40; i++) { // pop-ups nested too deep
        // A pop-up entry has no id word: flags, text and terminator are followed directly by its
        // own items, so each round nests one level deeper.
        auto p = words({MF_POPUP | MF_END, 'p', 0});
        nested.insert(nested.end(), p.begin(), p.end());
    }
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", words({0, 0})},
        {"text without end", words({0, 0, MF_END, 7, 'a', 'b'})},
        {"pop-up without items", words({0, 0, MF_POPUP | MF_END, 'p', 0})},
        {"offset past the end", words({0, 200, MF_END, 7, 'a', 0})},
        {"unknown version", words({5, 0, MF_END, 7, 'a', 0})},
        {"too deep", nested},
    };
    for (const Case& c : cases) {
        // Cleared in each round, so that the error of the previous case cannot pass for this one.
        SetLastError(0);
        EXPECT_EQ(LoadMenuFromTemplate(c.bytes.data(), c.bytes.size()), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA) << c.name;
    }
    // Differs from "offset past the end" only in the second word and from "unknown version" only
    // in the first, so those refusals come from that word and not from the item.
    auto good = words({0, 0, MF_END, 7, 'a', 0});
    HMENU m = LoadMenuFromTemplate(good.data(), good.size());
    ASSERT_TRUE(m);
    EXPECT_EQ(GetMenuItemID(m, 0), 7u);
    DestroyMenu(m);
    EXPECT_EQ(LoadMenu(nullptr, MAKEINTRESOURCE(1)), nullptr);
}

TEST_F(MenuTest, ScriptedChoiceSendsCommandAndGreyedItemsAreRefused)
{
    UINT choice = 0;
    // Takes the place of the user: it checks what TrackPopupMenu hands on and answers with choice,
    // captured by reference so that each case can change it.
    winui::SetPopupMenuChooser([&](HMENU menu, HWND owner, int x, int y) {
        EXPECT_EQ(menu, m_popup);
        EXPECT_EQ(owner, m_owner);
        EXPECT_EQ(x, 40);
        EXPECT_EQ(y, 50);
        return choice;
    });
    EnableMenuItem(m_popup, 2051, MF_BYCOMMAND | MF_GRAYED);
    struct Case {
        UINT choice;
        UINT flags;
        // With TPM_RETURNCMD this is the chosen id, or 0 for none; without it TRUE, even when the
        // choice was cancelled or refused.
        BOOL result;
        std::vector<UINT> commands;
    } cases[] = {
        {57603, TPM_LEFTALIGN | TPM_LEFTBUTTON, TRUE, {57603}},
        {2051, TPM_LEFTALIGN | TPM_LEFTBUTTON, TRUE, {}},     // greyed: refused
        {0, TPM_LEFTALIGN | TPM_LEFTBUTTON, TRUE, {}},        // cancelled
        {0, TPM_RETURNCMD, 0, {}},
        {99999, TPM_LEFTALIGN, TRUE, {}},                      // no such item
        {32807, TPM_RETURNCMD | TPM_RIGHTBUTTON, 32807, {}},   // returned, not sent
        {2051, TPM_RETURNCMD, 0, {}},
    };
    for (const Case& c : cases) {
        g_commands.clear();
        choice = c.choice;
        EXPECT_EQ(TrackPopupMenu(m_popup, c.flags, 40, 50, 0, m_owner, nullptr), c.result) << c.choice;
        // Pumped before the comparison so that a command still in the queue reaches OwnerProc, and
        // one sent wrongly would be seen too.
        winui::test::PumpAll();
        EXPECT_EQ(g_commands, c.commands) << c.choice;
    }
    // The owner greys an item in WM_INITMENUPOPUP: choosing it is refused.
    g_initPopups.clear();
    // The item is enabled when TrackPopupMenu is called and greyed only by the notice, so a result
    // of 0 shows that the state is checked after the owner was told.
    g_greyOnInit = 32960;
    choice = 32960;
    EXPECT_EQ(TrackPopupMenu(m_popup, TPM_RETURNCMD, 40, 50, 0, m_owner, nullptr), 0);
    EXPECT_EQ(g_initPopups, (std::vector<HMENU>{m_popup}));
    // TPM_NONOTIFY: no WM_INITMENUPOPUP.
    g_initPopups.clear();
    // Another item than before, because 32960 is still greyed from the previous call.
    choice = 32969;
    EXPECT_EQ(TrackPopupMenu(m_popup, TPM_RETURNCMD | TPM_NONOTIFY, 40, 50, 0, m_owner, nullptr), 32969);
    EXPECT_TRUE(g_initPopups.empty());
}

TEST_F(MenuTest, PopupShowsAsQMenuWithGreyedItems)
{
    EnableMenuItem(m_popup, 2051, MF_BYCOMMAND | MF_GRAYED);
    CheckMenuItem(m_popup, 32814, MF_BYCOMMAND | MF_CHECKED);
    std::vector<std::pair<std::string, bool>> seen;
    // TrackPopupMenu returns only once the menu has closed, so the steps of the user are queued
    // first and run while it is open.
    QTimer::singleShot(0, [&]() {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(popup);
        popup->grab().save(QString::fromStdString(winui::test::GrabPath("MenuTest_Popup")));
        for (QAction* a : popup->actions())
            if (!a->isSeparator())
                seen.push_back({a->text().toStdString(), a->isEnabled()});
        // The user picks "復元".
        for (QAction* a : popup->actions())
            if (a->data().toULongLong() == 57603)
                popup->setActiveAction(a);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(popup, &press);
        // A menu left open would keep TrackPopupMenu from returning and hang the test.
        if (QApplication::activePopupWidget() == popup)
            popup->close();
    });
    TrackPopupMenu(m_popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, 20, 20, 0, m_owner, nullptr);
    winui::test::PumpAll();
    // Nine items less the separator. The size also proves that the timer ran with a pop-up open;
    // otherwise seen would be empty and the indexes below invalid.
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[1].first, "復元(&V)...");
    EXPECT_FALSE(seen[3].second); // 名前の変更 greyed
    EXPECT_TRUE(seen[0].second);
    EXPECT_EQ(g_commands, (std::vector<UINT>{57603}));
}

TEST_F(MenuTest, MenuBarAlongTheTopPostsCommandsOfEnabledItems)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 101, "&Open");
    AppendMenu(file, MF_STRING | MF_GRAYED, 102, "&Print");
    HMENU off = CreatePopupMenu();
    AppendMenu(off, MF_STRING, 201, "x");
    AppendMenu(bar, MF_POPUP, (UINT_PTR)file, Utf8ToAnsi("ﾌｧｲﾙ(&F)").c_str());
    // Item 201 itself is enabled; only the entry leading to it is greyed, which must be enough to
    // refuse it.
    AppendMenu(bar, MF_POPUP | MF_GRAYED, (UINT_PTR)off, "off");
    EXPECT_EQ(winui::MenuBarHeight(m_owner), 0);
    ASSERT_TRUE(SetMenu(m_owner, bar));
    EXPECT_EQ(GetMenu(m_owner), bar);
    EXPECT_GT(winui::MenuBarHeight(m_owner), 0);
    auto* qbar = winui::WidgetOf(m_owner)->findChild<QMenuBar*>();
    ASSERT_TRUE(qbar);
    EXPECT_EQ(qbar->width(), winui::WidgetOf(m_owner)->width());
    ASSERT_EQ(qbar->actions().size(), 2);
    EXPECT_EQ(qbar->actions()[0]->text().toStdString(), "ﾌｧｲﾙ(&F)");
    EXPECT_FALSE(qbar->actions()[1]->isEnabled());

    // Chosen as by a click: the pop-up is told first, greyed items post nothing.
    EXPECT_TRUE(winui::ChooseMenuBarCommand(m_owner, 101));
    EXPECT_FALSE(winui::ChooseMenuBarCommand(m_owner, 102));
    EXPECT_FALSE(winui::ChooseMenuBarCommand(m_owner, 201)); // its pop-up is greyed
    EXPECT_FALSE(winui::ChooseMenuBarCommand(m_owner, 999));
    // Now the notice greys 101, so the same choice that was accepted above must fail and add no
    // second command.
    g_greyOnInit = 101;
    EXPECT_FALSE(winui::ChooseMenuBarCommand(m_owner, 101));
    winui::test::PumpAll();
    EXPECT_EQ(g_commands, (std::vector<UINT>{101}));
    EXPECT_EQ(g_initPopups.front(), file);

    // The Qt action of an item posts its command; a greyed one nothing.
    g_greyOnInit = 0;
    // Undoes the greying left behind by the notice; clearing g_greyOnInit alone would not enable
    // the item.
    EnableMenuItem(file, 101, MF_BYCOMMAND | MF_ENABLED);
    QMenu* qfile = qbar->actions()[0]->menu();
    ASSERT_TRUE(qfile);
    // Stands in for the user opening the menu; the actions are counted only after it.
    emit qfile->aboutToShow();
    ASSERT_EQ(qfile->actions().size(), 2);
    qfile->actions()[0]->trigger();
    // Greyed without opening the menu again: triggering the action must still post nothing.
    EnableMenuItem(file, 101, MF_BYCOMMAND | MF_GRAYED);
    qfile->actions()[0]->trigger();
    winui::test::PumpAll();
    // The first 101 came from ChooseMenuBarCommand, the second from the one trigger made while the
    // item was enabled.
    EXPECT_EQ(g_commands, (std::vector<UINT>{101, 101}));

    // Items added later show after DrawMenuBar; null removes the bar.
    AppendMenu(bar, MF_STRING, 301, "Help");
    ASSERT_TRUE(DrawMenuBar(m_owner));
    // Looked up again, so the test does not rely on the earlier widget having been kept.
    qbar = winui::WidgetOf(m_owner)->findChild<QMenuBar*>();
    ASSERT_TRUE(qbar);
    EXPECT_EQ(qbar->actions().size(), 3);
    qbar->grab().save(QString::fromStdString(winui::test::GrabPath("MenuTest_MenuBar")));
    ASSERT_TRUE(SetMenu(m_owner, nullptr));
    EXPECT_EQ(GetMenu(m_owner), nullptr);
    EXPECT_EQ(winui::MenuBarHeight(m_owner), 0);
    // The height is 0 at once, but the widget is only required to be gone after pending events
    // have run.
    winui::test::PumpAll();
    EXPECT_EQ(winui::WidgetOf(m_owner)->findChild<QMenuBar*>(), nullptr);

    // Child windows have no menu bar.
    HWND child = CreateWindowEx(0, "MenuOwner", "child", WS_CHILD, 0, 0, 10, 10, m_owner, nullptr, nullptr, nullptr);
    // The bar was detached above but not destroyed, so it is still a valid menu and the refusal is
    // due to the child window.
    EXPECT_FALSE(SetMenu(child, bar));
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(IsMenu(file));
}

} // namespace
