// The form view that hosts the renderer: created by run-time class inside a
// test dialog, initialised by WM_INITIALUPDATE, captions, dialog codes,
// transparent check boxes and the order of destruction.
#include "html/ExHtmlView.h"
#include "html/HtmlViewClasses.h"

#include "platform/win32/MessageQueue.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/WinUser.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class ExHtmlViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        RegisterProgramResources();
        WNDCLASS wc{};
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "ExHtmlViewHost";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        m_host = ::CreateWindowEx(0, "ExHtmlViewHost", "test dialog", WS_OVERLAPPEDWINDOW, 0, 0, 520, 420, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(m_host, nullptr);
        m_parent.Attach(m_host);
        ::ShowWindow(m_host, SW_SHOWNA);
        CObject* made = RUNTIME_CLASS(CExHtmlView)->CreateObject();
        m_view = dynamic_cast<CExHtmlView*>(made);
        ASSERT_NE(m_view, nullptr);
        EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CFormView)));
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CExHtmlView);
        ASSERT_TRUE(m_view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{10, 10, 490, 370}, &m_parent,
                                   AFX_IDW_PANE_FIRST, &context));
    }
    void TearDown() override
    {
        delete m_view;
        m_parent.Detach();
        if (::IsWindow(m_host))
            ::DestroyWindow(m_host);
        winui::test::PumpAll();
    }
    std::string Caption() const
    {
        char text[256] = {};
        ::GetWindowText(m_host, text, sizeof text);
        return text;
    }
    HWND Control(int row) const
    {
        return reinterpret_cast<HWND>(
            (uintptr_t)strtoull(m_view->GetRenderer()->GetControls().GetCell(row, 0), nullptr, 10));
    }

    HWND m_host = nullptr;
    CWnd m_parent;
    CExHtmlView* m_view = nullptr;
};

const char kPage[] = "<html><head><title>Titled page</title></head><body bgcolor=\"#d0f0d0\"><form>"
                     "<input type=checkbox name=c value=1> a check box <input type=radio name=r value=1> a radio"
                     "<p><input type=submit value=Send></form><p>Text of the page.</body></html>";

} // namespace

TEST_F(ExHtmlViewTest, TheRendererComesWithTheInitialUpdate)
{
    EXPECT_EQ(m_view->GetRenderer(), nullptr);
    RECT client{};
    ::GetClientRect(m_view->m_hWnd, &client);
    EXPECT_EQ(client.right, 480);
    EXPECT_EQ(::GetDlgCtrlID(m_view->m_hWnd), AFX_IDW_PANE_FIRST);
    EXPECT_NE(::SendMessage(m_view->m_hWnd, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
    m_view->LoadHtmlText(kPage, "");
    m_view->Navigate("about:blank");
    EXPECT_EQ(Caption(), "test dialog") << "nothing before the initial update";

    ::SendMessage(m_view->m_hWnd, WM_INITIALUPDATE, 0, 0);
    ASSERT_NE(m_view->GetRenderer(), nullptr);
    // "about:blank" fails as a fetch: an empty page.
    EXPECT_EQ(m_view->GetRenderer()->GetDocument()->GetElementCount(), 0);
    EXPECT_EQ(::SendMessage(m_view->m_hWnd, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);

    m_view->LoadHtmlText(kPage, "");
    EXPECT_EQ(Caption(), "Titled page");
    ASSERT_EQ(m_view->GetRenderer()->GetControls().GetRowCount(), 3);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(::SendMessage(m_view->m_hWnd, WM_CTLCOLORBTN, (WPARAM)dc, (LPARAM)Control(0)),
              (LRESULT)GetStockObject(NULL_BRUSH));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    DeleteDC(dc);
    // A long page gives the form view its own vertical bar.
    std::string page = kPage;
    for (int i = 0; i < 60; ++i)
        page += "<p>more text " + std::to_string(i);
    m_view->LoadHtmlText(page.c_str(), "");
    EXPECT_NE(::GetWindowLong(m_view->m_hWnd, GWL_STYLE) & WS_VSCROLL, 0);
    ::GetClientRect(m_view->m_hWnd, &client);
    EXPECT_EQ(client.right, 480 - 16);
    EXPECT_GT(m_view->GetRenderer()->ScrollMessage(m_view->m_hWnd, HTML_GET_VRANGE, 0, 0), 0);
    winui::test::PumpAll();
    winui::test::Grab(m_host, winui::test::GrabPath("ExHtmlView_InTestDialog"));
}

TEST_F(ExHtmlViewTest, AHostReachesTheViewByClassNameAndItsTextInterface)
{
    RegisterHtmlViewClasses();
    const CRuntimeClass* type = CRuntimeClass::FromName("CExHtmlView");
    ASSERT_EQ(type, RUNTIME_CLASS(CExHtmlView));
    std::unique_ptr<CObject> made(type->CreateObject());
    auto* view = dynamic_cast<CView*>(made.get());
    auto* text = dynamic_cast<IHtmlTextView*>(made.get());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(text, nullptr);
    CCreateContext context;
    context.m_pNewViewClass = type;
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{10, 10, 490, 370}, &m_parent, 0,
                             &context));
    text->LoadHtmlText(kPage, "");
    EXPECT_EQ(Caption(), "test dialog") << "nothing before the initial update";
    view->SendMessage(WM_INITIALUPDATE, 0, 0);
    text->LoadHtmlText(kPage, "");
    EXPECT_EQ(Caption(), "Titled page");
}

TEST_F(ExHtmlViewTest, DeletingTheViewDestroysItsControlsOnce)
{
    struct Case {
        const char* what;
        bool parentFirst;
    } cases[] = {{"view deleted with its window alive", false}, {"window gone with its parent first", true}};
    for (const Case& c : cases) {
        if (!m_view) {
            SetUp();
        }
        ::SendMessage(m_view->m_hWnd, WM_INITIALUPDATE, 0, 0);
        m_view->LoadHtmlText(kPage, "");
        const HWND window = m_view->m_hWnd;
        const HWND check = Control(0), button = Control(2);
        ASSERT_TRUE(::IsWindow(check)) << c.what;
        if (c.parentFirst) {
            m_parent.Detach();
            ::DestroyWindow(m_host);
            winui::test::PumpAll();
            EXPECT_EQ(m_view->m_hWnd, nullptr) << "the view outlives its window: " << c.what;
        }
        delete m_view;
        m_view = nullptr;
        winui::test::PumpAll();
        EXPECT_FALSE(::IsWindow(check)) << c.what;
        EXPECT_FALSE(::IsWindow(button)) << c.what;
        EXPECT_FALSE(::IsWindow(window)) << c.what;
        if (!c.parentFirst) {
            m_parent.Detach();
            ::DestroyWindow(m_host);
        }
    }
}
