/*
 * Exercises the run-time class records and then a whole frame with its document, view, menu and
 * bars. The fixture's Make hands a view class and the document to CFrameWnd::Create, and the tests
 * look up the resulting view through GetActiveView. Document, view and frame each log the one
 * command they handle, which shows where routing stopped. Layout is checked in frame coordinates,
 * and painting by reading a pixel from a grabbed image.
 */
#include "platform/afx/ui/FrameWnd.h"

#include "platform/afx/ui/ToolBar.h"
#include "platform/winui/Menu.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One command for each routing stop. They must differ, since a command handled by the view never
// gets as far as the frame or the document.
const UINT kViewCommand = 32792, kFrameCommand = 32793, kDocumentCommand = 32794;

// Last stop of the routing: it sees only commands that neither the view nor the frame handled.
class CTestDocument : public CDocument {
public:
    std::vector<UINT> commands;
    void OnDocumentCommand() { commands.push_back(kDocumentCommand); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestDocument, CDocument)
ON_COMMAND(kDocumentCommand, OnDocumentCommand)
END_MESSAGE_MAP()

class CPaintedView : public CView {
    DECLARE_DYNCREATE(CPaintedView)
public:
    void OnInitialUpdate() override
    {
        ++initialUpdates;
        CView::OnInitialUpdate();
    }
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override
    {
        // Logs the hint of each update, so a test can tell which updates reached this view and in
        // what order.
        hints.push_back(hint);
        CView::OnUpdate(sender, hint, hintObject);
    }
    void OnDraw(CDC* dc) override
    {
        RECT r{};
        GetClientRect(&r);
        // A solid colour over the whole client area, so any inner pixel proves that OnDraw ran.
        dc->FillSolidRect(&r, RGB(0, 128, 255));
        ++draws;
    }
    void OnViewCommand() { commands.push_back(kViewCommand); }
    int initialUpdates = 0;
    int draws = 0;
    std::vector<LPARAM> hints;
    std::vector<UINT> commands;
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CPaintedView, CView)
BEGIN_MESSAGE_MAP(CPaintedView, CView)
ON_COMMAND(kViewCommand, OnViewCommand)
END_MESSAGE_MAP()

class CRowsView : public CListView {
    DECLARE_DYNCREATE(CRowsView)
};
IMPLEMENT_DYNCREATE(CRowsView, CListView)

// Known at run time by name and base only: no factory.
class CNamedOnly : public CObject {
    // Uses the dynamic macro rather than the dyncreate one, so its class record has a name and a
    // base but cannot make objects.
    DECLARE_DYNAMIC(CNamedOnly)
};
IMPLEMENT_DYNAMIC(CNamedOnly, CObject)

class CTestFrame : public CFrameWnd {
public:
    std::vector<UINT> commands;
    void OnFrameCommand() { commands.push_back(kFrameCommand); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_COMMAND(kFrameCommand, OnFrameCommand)
END_MESSAGE_MAP()

TEST(AfxRuntimeClass, KindsNamesAndFactories)
{
    struct Case {
        const CRuntimeClass* type;
        const CRuntimeClass* base;
        bool kind;
    };
    // Covers a direct base, a base further up, a sibling, a derived class asked for as if it were
    // the base, and an unrelated window class.
    const Case cases[] = {
        {RUNTIME_CLASS(CPaintedView), RUNTIME_CLASS(CView), true},
        {RUNTIME_CLASS(CPaintedView), RUNTIME_CLASS(CObject), true},
        {RUNTIME_CLASS(CRowsView), RUNTIME_CLASS(CView), true},
        {RUNTIME_CLASS(CRowsView), RUNTIME_CLASS(CListView), true},
        {RUNTIME_CLASS(CPaintedView), RUNTIME_CLASS(CListView), false},
        {RUNTIME_CLASS(CView), RUNTIME_CLASS(CPaintedView), false},
        {RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CView), false},
        {RUNTIME_CLASS(CNamedOnly), RUNTIME_CLASS(CObject), true},
    };
    // The BOOL is turned into a bool before comparing, so any nonzero answer counts as true.
    for (const Case& c : cases)
        EXPECT_EQ(c.type->IsDerivedFrom(c.base) != 0, c.kind) << c.type->m_lpszClassName << " " << c.base->m_lpszClassName;

    EXPECT_STREQ(RUNTIME_CLASS(CPaintedView)->m_lpszClassName, "CPaintedView");
    EXPECT_EQ(RUNTIME_CLASS(CPaintedView)->m_nObjectSize, (int)sizeof(CPaintedView));
    CObject* made = RUNTIME_CLASS(CRowsView)->CreateObject();
    ASSERT_NE(made, nullptr);
    // The object is held through a CObject pointer, so this checks that the virtual
    // GetRuntimeClass reports the real class.
    EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CRowsView));
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CListView)));
    EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CPaintedView)));
    delete made;
    // Without a factory CreateObject answers null, which callers have to expect.
    EXPECT_EQ(RUNTIME_CLASS(CNamedOnly)->CreateObject(), nullptr);
    CNamedOnly named;
    EXPECT_TRUE(named.IsKindOf(RUNTIME_CLASS(CNamedOnly)));
}

class AfxFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override
    {
        // A test may have destroyed the frame already.
        if (m_frame.m_hWnd)
            m_frame.DestroyWindow();
        FinishWindowTest();
    }
    // The context is a local: it is needed only while Create runs, as the frame does not keep it.
    bool Make(const CRuntimeClass* viewClass)
    {
        CCreateContext context;
        context.m_pNewViewClass = viewClass;
        context.m_pCurrentDoc = &m_document;
        return m_frame.Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300), nullptr, IDR_MENU_LIST_POPUP,
                              0, &context);
    }
    CTestDocument m_document;
    // Declared after the document, so it is destroyed first and the document outlives the frame
    // and its views.
    CTestFrame m_frame;
};

TEST_F(AfxFrame, ViewFromTheContextUpdatesAndRoutesCommands)
{
    ASSERT_TRUE(Make(RUNTIME_CLASS(CPaintedView)));
    auto* view = dynamic_cast<CPaintedView*>(m_frame.GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
    EXPECT_EQ(view->GetDocument(), &m_document);
    EXPECT_EQ(view->GetParentFrame(), &m_frame);
    EXPECT_EQ(m_frame.GetActiveDocument(), &m_document);
    ASSERT_EQ(m_document.GetViewCount(), 1);
    ASSERT_NE(m_frame.GetMenu(), nullptr);
    EXPECT_GT(m_frame.GetMenu()->GetMenuItemCount(), 0u);

    m_frame.InitialUpdateFrame(&m_document, TRUE);
    EXPECT_EQ(view->initialUpdates, 1);
    // The view's first update arrives as an ordinary update with hint 0.
    EXPECT_EQ(view->hints, (std::vector<LPARAM>{0}));
    m_document.UpdateAllViews(nullptr, 7);
    // Naming the view as sender leaves it out, so hint 8 must not show up in its log.
    m_document.UpdateAllViews(view, 8); // the sender is not told
    EXPECT_EQ(view->hints, (std::vector<LPARAM>{0, 7}));

    // Bars along the edges, the view between them.
    CStatusBar status;
    ASSERT_TRUE(status.Create(&m_frame));
    const UINT indicators[] = {ID_SEPARATOR, 51225};
    status.SetIndicators(indicators, 2);
    CToolBar tools;
    ASSERT_TRUE(tools.Create(&m_frame));
    const UINT buttons[] = {kViewCommand, kFrameCommand};
    tools.SetButtons(buttons, 2);
    // The bars were added after the frame had laid itself out, so the view still covers their
    // space until this call.
    m_frame.RecalcLayout();
    RECT client{}, viewRect{}, statusRect{}, toolRect{};
    m_frame.GetClientRect(&client);
    // Window rectangles come in screen coordinates. A RECT has the layout of two POINTs, so each
    // corner is converted in place.
    auto inFrame = [&](HWND h, RECT& r) {
        ::GetWindowRect(h, &r);
        ::ScreenToClient(m_frame.m_hWnd, (POINT*)&r.left);
        ::ScreenToClient(m_frame.m_hWnd, (POINT*)&r.right);
    };
    inFrame(view->m_hWnd, viewRect);
    inFrame(status.m_hWnd, statusRect);
    inFrame(tools.m_hWnd, toolRect);
    // The menu bar along the top, the toolbar under it.
    EXPECT_GT(winui::MenuBarHeight(m_frame.m_hWnd), 0);
    EXPECT_EQ(::GetMenu(m_frame.m_hWnd), m_frame.GetMenu()->m_hMenu);
    EXPECT_EQ(toolRect.top, winui::MenuBarHeight(m_frame.m_hWnd));
    // Shared edges must be equal: a gap or an overlap between toolbar, view and status bar fails
    // here.
    EXPECT_EQ(viewRect.top, toolRect.bottom);
    EXPECT_EQ(viewRect.bottom, statusRect.top);
    EXPECT_EQ(statusRect.bottom, client.bottom);
    EXPECT_EQ(viewRect.right, client.right);
    m_frame.SetMessageText("Ready");
    EXPECT_EQ(status.GetPaneText(0), CString("Ready"));

    // Commands: the view first, then the frame, then the document.
    for (UINT id : {kViewCommand, kFrameCommand, kDocumentCommand})
        m_frame.SendMessage(WM_COMMAND, id, 0);
    // Each list holds exactly one entry, so no command was handled twice or at the wrong stop.
    EXPECT_EQ(view->commands, (std::vector<UINT>{kViewCommand}));
    EXPECT_EQ(m_frame.commands, (std::vector<UINT>{kFrameCommand}));
    EXPECT_EQ(m_document.commands, (std::vector<UINT>{kDocumentCommand}));

    const std::string path = winui::test::GrabPath("AfxFrame_View");
    ASSERT_TRUE(winui::test::Grab(m_frame.m_hWnd, path));
    EXPECT_GT(view->draws, 0);
    const QImage image(QString::fromStdString(path));
    // The middle of the view lies well away from its border and the bars.
    const QRgb c = image.pixel((viewRect.left + viewRect.right) / 2, (viewRect.top + viewRect.bottom) / 2);
    // Qt and Windows order the colour bytes differently, so the channels are taken out and packed
    // again before comparing.
    EXPECT_EQ(RGB(qRed(c), qGreen(c), qBlue(c)), RGB(0, 128, 255));

    // Gone with the frame: the document no longer lists it.
    status.DestroyWindow();
    tools.DestroyWindow();
    m_frame.DestroyWindow();
    winui::test::PumpAll();
    // The document is still alive here, so it must have dropped the view when the window went.
    EXPECT_EQ(m_document.GetViewCount(), 0);
}

TEST_F(AfxFrame, ListViewIsItsOwnListControl)
{
    ASSERT_TRUE(Make(RUNTIME_CLASS(CRowsView)));
    auto* view = dynamic_cast<CRowsView*>(m_frame.GetActiveView());
    ASSERT_NE(view, nullptr);
    // Columns belong to the report style, so it is switched on before the first one is inserted.
    view->ModifyStyle(0, LVS_REPORT);
    CListCtrl& list = view->GetListCtrl();
    // The list control and the view share one window, so items added through the control are the
    // view's own.
    EXPECT_EQ(list.m_hWnd, view->m_hWnd);
    EXPECT_EQ(list.InsertColumn(0, "Name", LVCFMT_LEFT, 120), 0);
    EXPECT_EQ(list.InsertItem(0, "first"), 0);
    EXPECT_EQ(list.InsertItem(1, "second"), 1);
    EXPECT_EQ(view->GetListCtrl().GetItemCount(), 2);
    EXPECT_EQ(view->GetListCtrl().GetItemText(1, 0), CString("second"));
    // Runs the first update on a list that already has rows and shows the frame before it is
    // grabbed.
    m_frame.InitialUpdateFrame(&m_document, TRUE);
    EXPECT_TRUE(winui::test::Grab(m_frame.m_hWnd, winui::test::GrabPath("AfxFrame_ListView")));

    // A context without a view class makes a frame without views; a class
    // that is no view makes none.
    CFrameWnd empty;
    CCreateContext none;
    // The context is given but names no view class: Create must still succeed.
    ASSERT_TRUE(empty.Create(nullptr, "empty", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0, 0, &none));
    EXPECT_EQ(empty.GetActiveView(), nullptr);
    CCreateContext wrong;
    // A frame class can be created at run time but does not derive from CView, so CreateView turns
    // it down before making an object.
    wrong.m_pNewViewClass = RUNTIME_CLASS(CFrameWnd);
    EXPECT_EQ(empty.CreateView(&wrong), nullptr);
    empty.DestroyWindow();
}

} // namespace
