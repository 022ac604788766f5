#include "platform/afx/ui/HeaderCtrl.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

namespace {

class CDrawingHeader : public CHeaderCtrl {
public:
    void DrawItem(LPDRAWITEMSTRUCT draw) override
    {
        ++m_draws;
        m_lastItem = (int)draw->itemID;
        m_lastType = draw->CtlType;
    }
    int m_draws = 0;
    int m_lastItem = -1;
    UINT m_lastType = 0;
};

TEST(AfxHeaderCtrl, OwnerDrawnItemReachesTheHeadersDrawItem)
{
    StartWindowTests();
    CDialog parent(IDD_WIZARD_FRAME);
    ASSERT_TRUE(parent.Create(IDD_WIZARD_FRAME, nullptr));
    parent.ShowWindow(SW_SHOW);
    CDrawingHeader header;
    ASSERT_TRUE(header.Create(WS_CHILD | WS_VISIBLE | HDS_BUTTONS, RECT{0, 0, 300, 24}, &parent, 55));
    char text[] = "x";
    HDITEM item{};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.pszText = text;
    item.cxy = 80;
    item.fmt = HDF_STRING;
    header.InsertItem(0, &item);
    item.fmt = HDF_OWNERDRAW;
    header.InsertItem(1, &item);
    ASSERT_TRUE(winui::test::Grab(header.m_hWnd, winui::test::GrabPath("AfxHeaderOwnerDraw")));
    EXPECT_GE(header.m_draws, 1);
    EXPECT_EQ(header.m_lastItem, 1);
    EXPECT_EQ(header.m_lastType, (UINT)ODT_HEADER);
    header.DestroyWindow();
    parent.DestroyWindow();
    FinishWindowTest();
}

} // namespace
