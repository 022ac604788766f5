// The history viewer's page view: white pages, addresses from texts under
// the fetch policy, the posted download events and the ready flag.
#include "html/MyHtmlView.h"

#include "html/HtmlDump.h"
#include "html/MemoryHtmlView.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Internet.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/WinUser.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CRecordingHtmlView : public CMyHtmlView {
public:
    void Stop() override
    {
        ++stops;
        CMyHtmlView::Stop();
    }
    void OnDownloadBegin() override
    {
        events.push_back("begin");
        CMyHtmlView::OnDownloadBegin();
    }
    void OnDownloadComplete() override
    {
        events.push_back("complete");
        CMyHtmlView::OnDownloadComplete();
    }
    void OnDocumentComplete(const char* url) override { events.push_back(std::string("document ") + url); }
    int stops = 0;
    std::vector<std::string> events;
};

class MyHtmlViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { winui::test::EnsureApplication(); }
    void SetUp() override
    {
        m_host = ::CreateWindowEx(0, "static", "viewer", WS_OVERLAPPEDWINDOW, 0, 0, 420, 320, nullptr, nullptr,
                                  nullptr, nullptr);
        m_parent.Attach(m_host);
        ::ShowWindow(m_host, SW_SHOWNA);
        ASSERT_TRUE(m_view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 400, 300}, &m_parent, 1,
                                  nullptr));
        internet::test::ResetNetworkAttempts();
    }
    void TearDown() override
    {
        SetFetchPolicy(FETCH_POLICY_NONE);
        m_view.DestroyWindow();
        m_parent.Detach();
        ::DestroyWindow(m_host);
        winui::test::PumpAll();
    }
    COLORREF PixelAt(int x, int y)
    {
        ::InvalidateRect(m_view.m_hWnd, nullptr, FALSE);
        // Painted now, not when the platform gets to it.
        ::UpdateWindow(m_view.m_hWnd);
        winui::test::PumpAll();
        HDC dc = ::GetDC(m_view.m_hWnd);
        const COLORREF c = GetPixel(dc, x, y) & 0xFFFFFF;
        ::ReleaseDC(m_view.m_hWnd, dc);
        return c;
    }
    std::string Shown() { return LaidOutText(*m_view.GetRenderer()->GetDocument()); }

    HWND m_host = nullptr;
    CWnd m_parent;
    CRecordingHtmlView m_view;
};

} // namespace

TEST_F(MyHtmlViewTest, ClearPageGivesAWhitePageAndStopsADownloadFirst)
{
    CObject* made = RUNTIME_CLASS(CMyHtmlView)->CreateObject();
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CHtmlView)));
    delete made;

    m_view.PutBodyInnerHtml("<body bgcolor=\"#000000\"><p>dark</body>");
    EXPECT_EQ(PixelAt(200, 200), 0x000000u);
    m_view.ClearPage();
    EXPECT_EQ(m_view.stops, 0) << "no download: nothing to stop";
    EXPECT_EQ(PixelAt(200, 200), 0xFFFFFFu);

    m_view.OnDownloadBegin();
    EXPECT_FALSE(m_view.IsReady());
    m_view.PutBodyInnerHtml("<body bgcolor=\"#000000\"><p>dark</body>");
    m_view.ClearPage();
    EXPECT_EQ(m_view.stops, 1);
    EXPECT_EQ(PixelAt(200, 200), 0xFFFFFFu);
}

TEST_F(MyHtmlViewTest, TextsAreNavigatedUnderTheFetchPolicy)
{
    struct Case {
        const char* text;
        int policy;
        std::string location;
        bool shownAsText;
    } cases[] = {
        {":Host:   name", FETCH_POLICY_LOOPBACK, "name", false},
        {":Host:   name", FETCH_POLICY_NONE, "name", true},
        {"\x01\x1f\t host.invalid/<b>", FETCH_POLICY_NONE, "host.invalid/<b>", true},
        {"\x82\xa0:Host:x", FETCH_POLICY_NONE, "\x82\xa0:Host:x", true},
        {":Host", FETCH_POLICY_NONE, ":Host", true},
    };
    for (const Case& c : cases) {
        SetFetchPolicy(c.policy);
        m_view.events.clear();
        const int stops = m_view.stops;
        m_view.NavigateText(c.text);
        EXPECT_EQ(m_view.stops, stops + 1) << c.text;
        EXPECT_EQ(m_view.GetLocationUrl(), c.location) << c.text;
        const std::string shown = Shown();
        if (c.shownAsText)
            EXPECT_NE(shown.find(c.location), std::string::npos) << c.text << ": " << shown;
        else
            EXPECT_EQ(shown.find(c.location), std::string::npos) << c.text << ": " << shown;
        EXPECT_TRUE(m_view.events.empty()) << "the events are posted";
        winui::test::PumpAll();
        EXPECT_EQ(m_view.events, (std::vector<std::string>{"begin", "complete", "document " + c.location})) << c.text;
        EXPECT_TRUE(m_view.IsReady());
    }
    EXPECT_EQ(internet::test::NetworkAttempts(), 0);
}

namespace {

VARIANT Text(const char* text)
{
    const std::u16string wide = AnsiToWide(text);
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(wide.data(), (UINT)wide.size());
    return v;
}

} // namespace

TEST_F(MyHtmlViewTest, MemoryPagesAreWrittenWhenThePageCompletes)
{
    CObject* made = RUNTIME_CLASS(CMemoryHtmlView)->CreateObject();
    auto* view = dynamic_cast<CMemoryHtmlView*>(made);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 400, 300}, &m_parent, 2, nullptr));
    ::ShowWindow(m_view.m_hWnd, SW_HIDE);
    auto caption = [&] {
        char text[128] = {};
        ::GetWindowText(m_host, text, sizeof text);
        return std::string(text);
    };
    // Before the page exists the parts are only kept.
    EXPECT_EQ(view->SetTitle("Kept title"), 0);
    EXPECT_EQ(view->SetBodyHtml("<p>memory body"), 0);
    EXPECT_EQ(view->SetScript("alert(1)"), 0);
    VARIANT older = Text("#000000"), newer = Text("#FFFFFF");
    EXPECT_EQ(view->SetBodyAttribute("bgcolor", older), 0);
    EXPECT_EQ(view->SetBodyAttribute("bgcolor", newer), 0);
    VariantClear(&older);
    VariantClear(&newer);
    EXPECT_EQ(view->GetAttributePairCount(), 2) << "both pairs kept";
    EXPECT_EQ(caption(), "viewer");

    view->LoadBlankPage();
    EXPECT_EQ(internet::test::NetworkAttempts(), 0);
    winui::test::PumpAll();
    EXPECT_EQ(caption(), "Kept title") << "applied when the page completed";
    const CHtmlDocumentFacade* document = view->GetHtmlDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetBodyAttributes().size(), 1u);
    EXPECT_EQ(document->GetBodyAttributes()[0].second, "#000000") << "the older pair wins";
    EXPECT_NE(LaidOutText(*view->GetRenderer()->GetDocument()).find("memory body"), std::string::npos);
    EXPECT_EQ(view->SetScript(nullptr), 0) << "the scripts collection is empty";
    EXPECT_EQ(view->SetTitle("Later"), 1);
    EXPECT_EQ(caption(), "Later");
    ::InvalidateRect(view->m_hWnd, nullptr, FALSE);
    winui::test::PumpAll();
    winui::test::Grab(m_host, winui::test::GrabPath("MemoryHtmlView_Page"));
    HDC dc = ::GetDC(view->m_hWnd);
    EXPECT_EQ(GetPixel(dc, 200, 250) & 0xFFFFFF, 0x000000u) << document->Compose();
    ::ReleaseDC(view->m_hWnd, dc);
    delete view;
}
