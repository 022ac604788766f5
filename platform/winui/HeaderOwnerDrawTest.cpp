#include "platform/winui/CommCtrl.h"
#include "platform/winui/ListViewDefs.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"

#include <QImage>
#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<DRAWITEMSTRUCT> g_draws;

LRESULT CALLBACK DrawingParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWITEM) {
        auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        g_draws.push_back(*draw);
        HBRUSH b = CreateSolidBrush(RGB(0, 128, 255));
        FillRect(draw->hDC, &draw->rcItem, b);
        DeleteObject(b);
        return TRUE;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(HeaderOwnerDraw, OwnerDrawnItemsGoToTheParent)
{
    winui::test::EnsureApplication();
    ASSERT_TRUE(winui::RegisterListViewClasses());
    WNDCLASS wc{};
    wc.lpfnWndProc = DrawingParentProc;
    wc.lpszClassName = "HeaderOwnerDrawParent";
    RegisterClass(&wc);
    HWND parent = CreateWindowEx(0, "HeaderOwnerDrawParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 60, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND header = CreateWindowEx(0, WC_HEADER, "", WS_CHILD | WS_VISIBLE | HDS_BUTTONS, 0, 0, 300, 24, parent,
                                 (HMENU)(INT_PTR)321, nullptr, nullptr);
    ASSERT_TRUE(header);
    char first[] = "plain", second[] = "drawn";
    HDITEM plain{};
    plain.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    plain.pszText = first;
    plain.cxy = 100;
    plain.fmt = HDF_LEFT | HDF_STRING;
    HDITEM drawn = plain;
    drawn.mask |= HDI_LPARAM;
    drawn.pszText = second;
    drawn.fmt = HDF_OWNERDRAW;
    drawn.lParam = 77;
    SendMessage(header, HDM_INSERTITEM, 0, (LPARAM)&plain);
    SendMessage(header, HDM_INSERTITEM, 1, (LPARAM)&drawn);

    g_draws.clear();
    std::string path = winui::test::GrabPath("HeaderOwnerDraw");
    ASSERT_TRUE(winui::test::Grab(header, path));
    ASSERT_FALSE(g_draws.empty());
    const DRAWITEMSTRUCT& d = g_draws.back();
    EXPECT_EQ(d.CtlType, (UINT)ODT_HEADER);
    EXPECT_EQ(d.CtlID, 321u);
    EXPECT_EQ(d.itemID, 1u);
    EXPECT_EQ(d.itemAction, (UINT)ODA_DRAWENTIRE);
    EXPECT_EQ(d.hwndItem, header);
    EXPECT_EQ(d.rcItem.left, 100);
    EXPECT_EQ(d.rcItem.right, 200);
    EXPECT_EQ(d.itemData, 77u);
    for (const DRAWITEMSTRUCT& each : g_draws)
        EXPECT_EQ(each.itemID, 1u); // the plain item is drawn by the header
    QImage image(QString::fromStdString(path));
    EXPECT_EQ(image.pixel(150, 12) & 0xFFFFFF, 0x0080FFu);
    EXPECT_NE(image.pixel(50, 12) & 0xFFFFFF, 0x0080FFu);

    DestroyWindow(parent);
    winui::test::PumpAll();
    winui::FreeDestroyedWindows();
}

} // namespace
