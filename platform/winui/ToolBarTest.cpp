#include "platform/winui/MenuDefs.h"

#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

namespace {

std::vector<std::pair<UINT, HWND>> g_commands;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        g_commands.push_back({LOWORD(wParam), (HWND)lParam});
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(ToolBarTest, ButtonsSendCommandsAndKeepTheirStates)
{
    winui::test::EnsureApplication();
    ASSERT_TRUE(RegisterBarClasses());
    WNDCLASS wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "ToolParent";
    RegisterClass(&wc);
    HWND parent = CreateWindowEx(0, "ToolParent", "p", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND bar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT, 0, 0, 0, 0, parent,
                              (HMENU)(UINT_PTR)0xE800, nullptr, nullptr);
    ASSERT_TRUE(bar);
    std::vector<DWORD> px(32 * 15, 0x00C000);
    HBITMAP bm = CreateBitmap(32, 15, 1, 32, px.data());
    HIMAGELIST list = ImageList_Create(16, 15, ILC_COLOR32, 2, 1);
    ImageList_Add(list, bm, nullptr);
    DeleteObject(bm);
    EXPECT_EQ(SendMessage(bar, TB_SETIMAGELIST, 0, (LPARAM)list), 0);
    TBBUTTON buttons[] = {
        {0, 32792, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, -1},
        {0, 0, 0, TBSTYLE_SEP, {}, 0, -1},
        {1, 32805, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, -1},
        {1, 32794, 0, TBSTYLE_BUTTON, {}, 0, -1},
    };
    SendMessage(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    EXPECT_TRUE(SendMessage(bar, TB_ADDBUTTONS, 4, (LPARAM)buttons));
    EXPECT_EQ(SendMessage(bar, TB_BUTTONCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessage(bar, TB_COMMANDTOINDEX, 32805, 0), 2);

    auto clickButton = [&](int index) {
        RECT r{};
        SendMessage(bar, TB_GETITEMRECT, index, (LPARAM)&r);
        winui::test::Click(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        winui::test::PumpAll();
    };
    clickButton(0);
    clickButton(2);
    clickButton(3); // disabled: nothing
    ASSERT_EQ(g_commands.size(), 2u);
    EXPECT_EQ(g_commands[0].first, 32792u);
    EXPECT_EQ(g_commands[0].second, bar);
    EXPECT_EQ(g_commands[1].first, 32805u);
    EXPECT_TRUE(SendMessage(bar, TB_ISBUTTONCHECKED, 32805, 0));
    // TB_SETSTATE enables the third; its click now goes through.
    EXPECT_TRUE(SendMessage(bar, TB_SETSTATE, 32794, MAKELONG(TBSTATE_ENABLED, 0)));
    EXPECT_EQ(SendMessage(bar, TB_GETSTATE, 32794, 0), TBSTATE_ENABLED);
    EXPECT_EQ(SendMessage(bar, TB_GETSTATE, 1234, 0), -1);
    clickButton(3);
    ASSERT_EQ(g_commands.size(), 3u);
    EXPECT_EQ(g_commands[2].first, 32794u);
    // The hot list draws the button under the mouse.
    std::vector<DWORD> hotPx(32 * 15, 0xFF8000);
    HBITMAP hotBm = CreateBitmap(32, 15, 1, 32, hotPx.data());
    HIMAGELIST hot = ImageList_Create(16, 15, ILC_COLOR32, 2, 1);
    ImageList_Add(hot, hotBm, nullptr);
    DeleteObject(hotBm);
    SendMessage(bar, TB_SETHOTIMAGELIST, 0, (LPARAM)hot);
    RECT r0{};
    SendMessage(bar, TB_GETITEMRECT, 0, (LPARAM)&r0);
    winui::test::MouseMove(bar, (r0.left + r0.right) / 2, (r0.top + r0.bottom) / 2);
    winui::test::PumpAll();
    std::string path = winui::test::GrabPath("ToolBarTest_Buttons");
    EXPECT_TRUE(winui::test::Grab(parent, path));
    QImage img = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    POINT c{(r0.left + r0.right) / 2, (r0.top + r0.bottom) / 2};
    MapWindowPoints(bar, parent, &c, 1);
    EXPECT_EQ(img.pixel(c.x, c.y) & 0xFFFFFF, 0xFF8000u);
    DestroyWindow(parent);
    winui::test::PumpAll();
    ImageList_Destroy(list);
    ImageList_Destroy(hot);
}

} // namespace
