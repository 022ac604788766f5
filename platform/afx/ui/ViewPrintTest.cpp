#include "platform/afx/ui/FrameWnd.h"

#include "platform/winui/Printing.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>

namespace {

// Draws a blue box on every page, the page number as that many red bars.
class CBoxView : public CView {
    DECLARE_DYNCREATE(CBoxView)
public:
    BOOL OnPreparePrinting(CPrintInfo* info) override
    {
        if (pages)
            info->SetMaxPage(pages);
        return TRUE;
    }
    void OnPrint(CDC* dc, CPrintInfo* info) override
    {
        dc->FillSolidRect(100, 100, 200, 150, RGB(0, 0, 255));
        for (UINT i = 0; i < info->m_nCurPage; ++i)
            dc->FillSolidRect(100 + (int)i * 40, 400, 20, 60, RGB(255, 0, 0));
        drawRect = info->m_rectDraw;
        ++printed;
    }
    UINT pages = 0;
    int printed = 0;
    RECT drawRect = {};
};
IMPLEMENT_DYNCREATE(CBoxView, CView)

COLORREF At(const QImage& image, int x, int y)
{
    const QRgb c = image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// Near enough: the PDF renderer may smooth edges and colours a little.
bool Near(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) < 24 && std::abs(GetGValue(a) - GetGValue(b)) < 24 &&
           std::abs(GetBValue(a) - GetBValue(b)) < 24;
}

class ViewPrint : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CBoxView);
        context.m_pCurrentDoc = &m_document;
        ASSERT_TRUE(m_frame.Create(nullptr, "print", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0, 0,
                                   &context));
        m_view = dynamic_cast<CBoxView*>(m_frame.GetActiveView());
        ASSERT_NE(m_view, nullptr);
    }
    void TearDown() override
    {
        winui::SetPrinterOutput("");
        m_frame.DestroyWindow();
        FinishWindowTest();
    }
    // Page number (from 1) rendered by pdftoppm at 96 pixels per inch.
    QImage Render(const std::string& pdf, int page)
    {
        const std::string prefix = m_dir.File("page");
        const std::string n = std::to_string(page);
        if (RunTool("pdftoppm -r 96 -png -singlefile -f " + n + " -l " + n + " '" + pdf + "' '" + prefix + "'") != 0)
            return QImage();
        return QImage(QString::fromStdString(prefix + ".png"));
    }
    int PageCount(const std::string& pdf)
    {
        const std::string out = m_dir.File("info.txt");
        if (RunTool("pdfinfo '" + pdf + "' > '" + out + "'") != 0)
            return -1;
        const std::string info = ReadHostFile(out);
        const size_t at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
    TempDir m_dir;
    CDocument m_document;
    CFrameWnd m_frame;
    CBoxView* m_view = nullptr;
};

TEST_F(ViewPrint, PrintCommandWritesOnePageWithTheDrawnPixels)
{
    const std::string pdf = m_dir.File("out.pdf");
    winui::SetPrinterOutput(pdf);
    m_frame.SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    ASSERT_TRUE(HostFileExists(pdf));
    EXPECT_EQ(m_view->printed, 1);
    EXPECT_EQ(m_view->drawRect.right, PRINTER_PAGE_WIDTH);
    EXPECT_EQ(m_view->drawRect.bottom, PRINTER_PAGE_HEIGHT);
    EXPECT_EQ(PageCount(pdf), 1);
    const QImage page = Render(pdf, 1);
    ASSERT_FALSE(page.isNull());
    EXPECT_NEAR(page.width(), PRINTER_PAGE_WIDTH, 2);
    EXPECT_TRUE(Near(At(page, 200, 175), RGB(0, 0, 255)));
    EXPECT_TRUE(Near(At(page, 110, 430), RGB(255, 0, 0)));
    EXPECT_TRUE(Near(At(page, 150, 430), RGB(255, 255, 255))); // page 1: one bar
    EXPECT_TRUE(Near(At(page, 50, 50), RGB(255, 255, 255)));
}

TEST_F(ViewPrint, PagesFollowTheCountAndEachStartsBlank)
{
    const std::string pdf = m_dir.File("three.pdf");
    m_view->pages = 3;
    HDC printer = ::CreateDC(nullptr, nullptr, pdf.c_str(), nullptr);
    ASSERT_NE(printer, nullptr);
    EXPECT_TRUE(winui::IsPrinterDC(printer));
    EXPECT_TRUE(m_view->PrintTo(printer, "three"));
    ::DeleteDC(printer);
    EXPECT_FALSE(winui::IsPrinterDC(printer));
    EXPECT_EQ(m_view->printed, 3);
    ASSERT_EQ(PageCount(pdf), 3);
    const QImage third = Render(pdf, 3);
    ASSERT_FALSE(third.isNull());
    for (int bar = 0; bar < 3; ++bar)
        EXPECT_TRUE(Near(At(third, 110 + bar * 40, 430), RGB(255, 0, 0))) << bar;
    EXPECT_TRUE(Near(At(third, 110 + 3 * 40, 430), RGB(255, 255, 255)));

    // Out of order calls fail; without a printer the command does nothing.
    HDC idle = ::CreateDC(nullptr, nullptr, m_dir.File("idle.pdf").c_str(), nullptr);
    EXPECT_EQ(::StartPage(idle), SP_ERROR);
    EXPECT_EQ(::EndPage(idle), SP_ERROR);
    EXPECT_EQ(::EndDoc(idle), SP_ERROR);
    ::DeleteDC(idle);
    EXPECT_FALSE(HostFileExists(m_dir.File("idle.pdf")));
    EXPECT_EQ(::CreateDC(nullptr, nullptr, nullptr, nullptr), nullptr);
    const int before = m_view->printed;
    m_frame.SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    EXPECT_EQ(m_view->printed, before);
}

} // namespace
