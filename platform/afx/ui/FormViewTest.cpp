/*
 * Checks CFormView::Create with real program templates: one child template that must become the
 * view's window, one template that must be refused, and one call without a parent. The fixture
 * makes a plain host window for each test and lends it to m_parent, which stands in for the frame.
 * The counting view records framework calls, so the tests can tell when the window has gone while
 * the object still lives.
 */
#include "platform/afx/ui/FormView.h"

#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

namespace {

// Counts its framework calls; its owner deletes it.
class CCountingFormView : public CFormView {
    DECLARE_DYNCREATE(CCountingFormView)
public:
    CCountingFormView() : CFormView(IDD_DB_RECORD_VIEW) {}
    void OnInitialUpdate() override
    {
        ++initialUpdates;
        CFormView::OnInitialUpdate();
    }
    // Counts without calling the base, so the object outlives its window and the test can still
    // read it and delete it.
    void PostNcDestroy() override { ++ncDestroys; }
    int initialUpdates = 0;
    int ncDestroys = 0;
};
IMPLEMENT_DYNCREATE(CCountingFormView, CFormView)

class CPopupFormView : public CFormView {
public:
    CPopupFormView() : CFormView(IDD_ADDRESS_BOOK) {}
};

class FormViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        RegisterProgramResources();
    }
    void SetUp() override
    {
        m_host = ::CreateWindowEx(0, "static", "host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(m_host, nullptr);
        m_parent.Attach(m_host);
    }
    void TearDown() override
    {
        // The host is detached first so that m_parent no longer holds the handle when the window
        // is destroyed here.
        m_parent.Detach();
        // The first test destroys the host itself, so it may be gone already.
        if (::IsWindow(m_host))
            ::DestroyWindow(m_host);
        winui::test::PumpAll();
    }
    HWND m_host = nullptr;
    CWnd m_parent;
};

} // namespace

TEST_F(FormViewTest, AChildTemplateBecomesTheViewWindowAndOutlivesIt)
{
    CObject* made = RUNTIME_CLASS(CCountingFormView)->CreateObject();
    auto* view = dynamic_cast<CCountingFormView*>(made);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(CView)));
    CDocument document;
    CCreateContext context;
    context.m_pCurrentDoc = &document;
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{5, 6, 305, 206}, &m_parent, 77, &context));
    EXPECT_EQ(view->GetDocument(), &document);
    EXPECT_EQ(::GetParent(view->m_hWnd), m_host);
    EXPECT_EQ(::GetDlgCtrlID(view->m_hWnd), 77);
    EXPECT_NE(::GetDlgItem(view->m_hWnd, 1329), nullptr) << "the template's control";
    RECT client{};
    ::GetClientRect(view->m_hWnd, &client);
    // The size comes from the rectangle given to Create, not from the template: 305 - 5 = 300
    // wide, 206 - 6 = 200 high.
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);

    ::SendMessage(view->m_hWnd, WM_INITIALUPDATE, 0, 0);
    EXPECT_EQ(view->initialUpdates, 1);

    // The window goes with its parent; the object stays for its owner.
    m_parent.Detach();
    ::DestroyWindow(m_host);
    EXPECT_EQ(view->ncDestroys, 1);
    EXPECT_EQ(view->m_hWnd, nullptr);
    // Losing the window also ends the link to the document, which is a local of this test.
    EXPECT_EQ(view->GetDocument(), nullptr);
    delete view;
}

TEST_F(FormViewTest, APopupTemplateOrAMissingParentIsRefused)
{
    CPopupFormView popup;
    EXPECT_FALSE(popup.Create(nullptr, nullptr, WS_CHILD, RECT{0, 0, 10, 10}, &m_parent, 1, nullptr));
    EXPECT_EQ(popup.m_hWnd, nullptr);
    // Same template as the view that succeeds above, so the null parent is the reason for the
    // refusal.
    CCountingFormView orphan;
    EXPECT_FALSE(orphan.Create(nullptr, nullptr, WS_CHILD, RECT{0, 0, 10, 10}, nullptr, 1, nullptr));
}
