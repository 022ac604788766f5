// The framework's GDI wrappers: ownership and temporaries, the drawing
// members, point fonts, image lists; WM_CTLCOLOR and WM_ERASEBKGND through
// message maps, with the answered brushes painted by the controls.
#include "platform/afx/ui/Dc.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/winui/DcImpl.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/WindowTests.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sets up the application and the framework's window hooks once for the suite, and cleans up
// windows after each test.
class AfxDcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        AfxInstallWindowHooks();
    }
    void TearDown() override
    {
        FinishWindowTest();
    }
    static QImage ImageOf(const CBitmap& b)
    {
        winui::FlushBitmap((HBITMAP)b.m_hObject);
        return winui::GdiCast<HBITMAP__>(b.m_hObject)->image.copy();
    }
};

TEST_F(AfxDcTest, ObjectsOwnTheirHandlesAndTheDrawingMembersDraw)
{
    // A screen DC that only serves as the model for compatible objects. The wrapper is a
    // temporary, so the test releases the handle itself at the end.
    CDC* screen = CDC::FromHandle(::GetDC(nullptr));
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(screen));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(screen, 30, 20));
    BITMAP bm{};
    ASSERT_TRUE(bitmap.GetBitmap(&bm));
    EXPECT_EQ(bm.bmWidth, 30);
    // The replaced bitmap is kept to be selected back at the end, since a bitmap should not be
    // deleted while a DC still holds it.
    CBitmap* oldBitmap = dc.SelectObject(&bitmap);
    ASSERT_NE(oldBitmap, nullptr);

    dc.FillSolidRect(0, 0, 30, 20, RGB(10, 20, 30));
    // FillSolidRect leaves its colour behind as the background colour.
    EXPECT_EQ(dc.GetBkColor(), RGB(10, 20, 30));
    // Covers x 2 to 11 and y 2 to 9; the pixel checks below follow from these limits.
    dc.Draw3dRect(2, 2, 10, 8, RGB(255, 255, 255), RGB(128, 128, 128));
    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* oldPen = dc.SelectObject(&pen);
    ASSERT_NE(oldPen, nullptr);
    EXPECT_EQ(oldPen->m_hObject, ::GetStockObject(BLACK_PEN));
    EXPECT_EQ(CPen::FromHandle((HPEN)oldPen->m_hObject), oldPen); // one temporary per handle
    dc.MoveTo(15, 5);
    dc.LineTo(25, 5);
    CBrush brush(RGB(0, 0, 255));
    // Right and bottom are excluded, so the fill covers x 15 to 19 and y 10 to 14. That is why
    // (17, 12) is blue and (20, 12) still has the background.
    CRect box(15, 10, 20, 15);
    dc.FillRect(&box, &brush);
    // Saved before the clip is narrowed, so that RestoreDC lets the SetPixel at (29, 19) through.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(0, 0, 5, 5);
    dc.FillSolidRect(0, 0, 30, 20, RGB(0, 255, 0)); // only the clip's 5 x 5
    dc.RestoreDC(saved);
    dc.SetPixel(29, 19, RGB(1, 2, 3));

    EXPECT_EQ(dc.GetPixel(2, 2), RGB(0, 255, 0));       // clipped fill
    // x 6 lies outside the clip of 0 to 4, so the white edge survived the green fill that covered
    // (2, 2).
    EXPECT_EQ(dc.GetPixel(6, 2), RGB(255, 255, 255));   // top edge
    EXPECT_EQ(dc.GetPixel(2, 6), RGB(255, 255, 255));   // left edge
    EXPECT_EQ(dc.GetPixel(11, 5), RGB(128, 128, 128));  // right edge
    EXPECT_EQ(dc.GetPixel(11, 2), RGB(128, 128, 128));  // the top-right corner is the bottom-right colour's
    EXPECT_EQ(dc.GetPixel(5, 9), RGB(128, 128, 128));   // bottom edge
    EXPECT_EQ(dc.GetPixel(5, 10), RGB(10, 20, 30));
    EXPECT_EQ(dc.GetPixel(15, 5), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(25, 5), RGB(10, 20, 30));     // the last point is not drawn
    EXPECT_EQ(dc.GetPixel(17, 12), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(20, 12), RGB(10, 20, 30));
    EXPECT_EQ(dc.GetPixel(29, 19), RGB(1, 2, 3));
    // The bitmap is 30 wide, so its last column is 29 and x 30 is outside.
    EXPECT_EQ(dc.GetPixel(30, 0), CLR_INVALID);

    dc.SetBkMode(TRANSPARENT);
    CSize extent = dc.GetTextExtent(CString("Abc"));
    EXPECT_GT(extent.cx, 0);
    TEXTMETRIC tm{};
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    EXPECT_EQ(extent.cy, tm.tmHeight);

    // A point font: tenths of a point at the DC's pixels per inch.
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(90, "MS UI Gothic", &dc));
    LOGFONT lf{};
    ASSERT_TRUE(font.GetLogFont(&lf));
    // The size is in tenths of a point, and an inch has 720 of them. At 96 pixels per inch, 90 *
    // 96 / 720 is 12, so the height is -12; the minus sign asks for character height and not cell
    // height.
    EXPECT_EQ(lf.lfHeight, -::MulDiv(90, dc.GetDeviceCaps(LOGPIXELSY), 720));
    EXPECT_STREQ(lf.lfFaceName, "MS UI Gothic");
    CFont* oldFont = dc.SelectObject(&font);
    EXPECT_EQ(dc.GetCurrentFont()->m_hObject, font.m_hObject);
    // The font is declared after the DC and destroyed before it, so it must not stay selected.
    dc.SelectObject(oldFont);

    // Detach hands the handle over; destruction deletes what is still owned.
    HGDIOBJ kept;
    // Declared outside the block so that both handles can be looked at after the two brushes are
    // gone.
    HGDIOBJ dropped;
    {
        CBrush a(RGB(1, 1, 1)), b(RGB(2, 2, 2));
        kept = a.Detach();
        dropped = b.m_hObject;
    }
    // The detached brush is still a live object, while GetObjectType answers 0 for the handle that
    // its wrapper deleted.
    EXPECT_EQ(::GetObjectType(kept), (DWORD)OBJ_BRUSH);
    EXPECT_EQ(::GetObjectType(dropped), 0u);
    ::DeleteObject(kept);
    CRgn region;
    ASSERT_TRUE(region.CreateRectRgn(0, 0, 4, 4));
    EXPECT_EQ(dc.SelectObject(&region), SIMPLEREGION);
    // Without this the 4 x 4 clip would stay and cut off the image drawn at x 20 further down.
    dc.SelectClipRgn(nullptr);

    // Image lists: a bitmap of two images with a mask colour.
    CBitmap strip;
    ASSERT_TRUE(strip.CreateCompatibleBitmap(screen, 16, 8));
    {
        CDC s;
        s.CreateCompatibleDC(screen);
        CBitmap* old = s.SelectObject(&strip);
        s.FillSolidRect(0, 0, 16, 8, RGB(255, 0, 255));
        // Each 8-pixel cell gets a square at offset 2 to 5: x 2 to 5 for image 0 and x 10 to 13
        // for image 1. The rest keeps the mask colour.
        s.FillSolidRect(2, 2, 4, 4, RGB(200, 100, 0));
        s.FillSolidRect(10, 2, 4, 4, RGB(0, 100, 200));
        // The strip has to be out of this DC before the image list reads it.
        s.SelectObject(old);
    }
    CImageList images;
    ASSERT_TRUE(images.Create(8, 8, ILC_COLOR24 | ILC_MASK, 2, 2));
    // Answers the index of the first image added. The strip is 16 wide and an image is 8, so one
    // call adds two.
    EXPECT_EQ(images.Add(&strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(images.GetImageCount(), 2);
    dc.FillSolidRect(0, 0, 30, 20, RGB(9, 9, 9));
    ASSERT_TRUE(images.Draw(&dc, 1, CPoint(20, 0), ILD_TRANSPARENT));
    // Image 1 starts at x 20, so (23, 3) falls in its square. The corner (20, 0) has the mask
    // colour and shows the grey fill beneath.
    EXPECT_EQ(dc.GetPixel(23, 3), RGB(0, 100, 200));
    EXPECT_EQ(dc.GetPixel(20, 0), RGB(9, 9, 9));
    EXPECT_TRUE(images.DeleteImageList());
    EXPECT_EQ(images.GetImageCount(), 0);

    // Pen and bitmap are declared after the DC and destroyed before it, so the old objects go back
    // in first.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBitmap);
    ::ReleaseDC(nullptr, screen->m_hDC);
}

constexpr int kStatic = 200, kEdit = 201;

std::vector<BYTE> ColorTemplate()
{
    DialogTemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 0, 120, 60, "Colours");
    b.Item("Static", "Label", kStatic, WS_VISIBLE, 5, 5, 50, 12)
        .Item("Edit", "text", kEdit, WS_VISIBLE | ES_READONLY, 5, 25, 60, 12);
    return b.Bytes();
}

class CColorDialog : public CDialog {
public:
    std::vector<BYTE> m_template = ColorTemplate();
    // The brushes are members because a control paints with the answered handle after OnCtlColor
    // has returned; a local brush would be deleted by then.
    CBrush m_red{RGB(200, 0, 0)};
    CBrush m_green{RGB(0, 160, 0)};
    std::vector<UINT> m_kinds;
    int m_erased = 0;
    bool m_eraseYellow = false;

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind)
    {
        // Records every request, including those passed on to the base class, so that the test can
        // count the kinds.
        m_kinds.push_back(kind);
        if (kind == CTLCOLOR_DLG)
            return (HBRUSH)m_green.m_hObject;
        // The read-only edit asks with the same kind, so the control id is needed to give red to
        // the label alone.
        if (kind == CTLCOLOR_STATIC && wnd && wnd->GetDlgCtrlID() == kStatic) {
            // The control draws its text with this same DC, so the colour set here shows in the
            // label.
            dc->SetTextColor(RGB(255, 255, 255));
            return (HBRUSH)m_red.m_hObject;
        }
        return CDialog::OnCtlColor(dc, wnd, kind);
    }
    afx_msg BOOL OnEraseBkgnd(CDC* dc)
    {
        ++m_erased;
        if (!m_eraseYellow)
            return CDialog::OnEraseBkgnd(dc);
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, RGB(255, 255, 0));
        // TRUE tells the system that the background is done, so the yellow stays.
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CColorDialog, CDialog)
    ON_WM_CTLCOLOR()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TEST_F(AfxDcTest, ControlsAndDialogsPaintTheBrushesTheirParentsAnswer)
{
    // The first round leaves erasing to the base class, which uses the CTLCOLOR_DLG brush; the
    // second draws yellow itself.
    for (bool yellow : {false, true}) {
        SCOPED_TRACE(yellow);
        CColorDialog dlg;
        dlg.m_eraseYellow = yellow;
        ASSERT_TRUE(dlg.CreateIndirect(dlg.m_template.data(), dlg.m_template.size()));
        winui::test::PumpAll();
        QImage whole = winui::WidgetOf(dlg.m_hWnd)->grab().toImage();
        whole.save(QString::fromStdString(winui::test::GrabPath(yellow ? "ctlcolor-erase" : "ctlcolor")));
        EXPECT_GT(dlg.m_erased, 0);
        // The dialog's background: WM_CTLCOLORDLG's brush, or what OnEraseBkgnd drew.
        QRgb blank = whole.pixel(whole.width() - 3, whole.height() - 3) & 0xFFFFFF;
        // The corner pixel is clear of both controls. RGB(0, 160, 0) reads as 0x00A000, since 160
        // is 0xA0.
        EXPECT_EQ(blank, yellow ? 0xFFFF00u : 0x00A000u);
        // The static's background is the red brush, its text white; the read-only edit asks with CTLCOLOR_STATIC.
        QImage label = winui::WidgetOf(::GetDlgItem(dlg.m_hWnd, kStatic))->grab().toImage();
        int red = 0, white = 0;
        for (int y = 0; y < label.height(); ++y)
            for (int x = 0; x < label.width(); ++x) {
                QRgb p = label.pixel(x, y) & 0xFFFFFF;
                // A comparison that holds adds 1, so these sums count pixels.
                red += p == 0xC80000u;
                white += p == 0xFFFFFFu;
            }
        // The text and its smoothed edges take up some pixels, so the test asks for more than half
        // in red and not for all.
        EXPECT_GT(red, label.width() * label.height() / 2);
        EXPECT_GT(white, 0);
        int statics = 0;
        for (UINT k : dlg.m_kinds)
            statics += k == CTLCOLOR_STATIC;
        // At least one request comes from the label and one from the read-only edit; repaints may
        // add more.
        EXPECT_GE(statics, 2);
        dlg.DestroyWindow();
    }
}

} // namespace

namespace {

// A temporary asked for before many others (a pen kept from SelectObject
// while an owner-drawn button draws) stays usable.
TEST(AfxTemporaries, ATemporaryOutlivesManyNewerOnes)
{
    HPEN first = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    CPen* held = CPen::FromHandle(first);
    std::vector<HPEN> others;
    // Each new pen adds a temporary of its own, and none of them is deleted before the checks, so
    // no handle can be reused.
    for (int i = 0; i < 700; i++) {
        others.push_back(CreatePen(PS_SOLID, 1, RGB(i & 255, 0, 0)));
        CPen::FromHandle(others.back());
    }
    EXPECT_EQ(held->m_hObject, first);
    // The lookup must give back the same object, not a new wrapper for the same handle.
    EXPECT_EQ(CPen::FromHandle(first), held);
    for (HPEN pen : others)
        DeleteObject(pen);
    // The temporaries do not own their pens, so the test deletes the handles itself.
    DeleteObject(first);
}

} // namespace
