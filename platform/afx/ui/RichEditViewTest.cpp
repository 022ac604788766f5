#include "platform/afx/ui/RichEditView.h"

#include "platform/afx/MemFile.h"
#include "platform/afx/ui/Archive.h"
#include "platform/afx/ui/RichEditCntrItem.h"
#include "platform/afx/ui/RichEditDoc.h"
#include "platform/winui/RtfReaderTestSupport.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <QTextDocument>

#include <memory>
#include <string>

namespace {

// A document whose map answers the item commands, and one whose map does not.
class CAnsweringDoc : public CRichEditDoc {
public:
    CRichEditCntrItem* CreateClientItem(REOBJECT* object) const override
    {
        return new CRichEditCntrItem(object, const_cast<CAnsweringDoc*>(this));
    }

protected:
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CAnsweringDoc, CRichEditDoc)
    ON_UPDATE_COMMAND_UI(ID_OLE_EDIT_LINKS, OnUpdateEditLinksMenu)
    ON_UPDATE_COMMAND_UI_RANGE(ID_OLE_VERB_FIRST, ID_OLE_VERB_LAST, OnUpdateObjectVerbMenu)
END_MESSAGE_MAP()

class CSilentDoc : public CRichEditDoc {
public:
    CRichEditCntrItem* CreateClientItem(REOBJECT*) const override { return nullptr; }
};

// Deleted by its owner, never by its window.
class CKeptRichEditView : public CRichEditView {
public:
    void PostNcDestroy() override { ++ncDestroys; }
    int ncDestroys = 0;
};

class RichEditViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { winui::test::EnsureApplication(); }
    void SetUp() override
    {
        m_host = ::CreateWindowEx(0, "static", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 320, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(m_host, nullptr);
        m_parent.Attach(m_host);
    }
    void TearDown() override
    {
        m_parent.Detach();
        if (::IsWindow(m_host))
            ::DestroyWindow(m_host);
        winui::test::PumpAll();
    }
    // A view of doc inside the host, initialised as a host does it.
    std::unique_ptr<CKeptRichEditView> MakeView(CDocument* doc)
    {
        auto view = std::make_unique<CKeptRichEditView>();
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CRichEditView);
        context.m_pCurrentDoc = doc;
        RECT r{10, 10, 410, 310};
        if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, r, &m_parent, 0, &context))
            return nullptr;
        view->SendMessage(WM_INITIALUPDATE, 0, 0);
        return view;
    }
    HWND m_host = nullptr;
    CWnd m_parent;
};

std::string Stored(CDocument& doc)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        doc.Serialize(ar);
    }
    std::string out((size_t)file.GetLength(), '\0');
    file.SeekToBegin();
    file.Read(out.data(), (UINT)out.size());
    return out;
}

void Load(CDocument& doc, const std::string& bytes)
{
    CMemFile file;
    file.Write(bytes.data(), (UINT)bytes.size());
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    doc.Serialize(ar);
}

} // namespace

TEST_F(RichEditViewTest, TheViewIsARichEditChildOfItsDocumentWithoutTheSmallLimit)
{
    CAnsweringDoc doc;
    auto view = MakeView(&doc);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(doc.GetView(), view.get());
    EXPECT_EQ(view->GetDocument(), &doc);
    char cls[32] = {};
    ::GetClassName(view->m_hWnd, cls, sizeof cls);
    EXPECT_STREQ(cls, RICHEDIT_CLASS);
    EXPECT_EQ(::GetParent(view->m_hWnd), m_host);
    EXPECT_TRUE(view->GetStyle() & ES_MULTILINE);
    EXPECT_EQ(view->GetRichEditCtrl().GetLimitText(), CRichEditView::kMaxText);

    // Text appended chunk by chunk goes past 32 K characters.
    CRichEditCtrl& edit = view->GetRichEditCtrl();
    const std::string chunk = std::string(20000, 'a') + "\r\n";
    for (int i = 0; i < 3; ++i) {
        long end = edit.GetTextLength();
        edit.SetSel(end, end);
        edit.ReplaceSel(chunk.c_str());
    }
    EXPECT_EQ(edit.GetTextLength(), 3 * (long)chunk.size());
    // The selection is replaced, in code page 932.
    edit.SetSel(0, 20000);
    edit.ReplaceSel("\x93\xfa\x96\x7b"); // 日本
    char head[8] = {};
    ::GetWindowText(view->m_hWnd, head, sizeof head);
    EXPECT_STREQ(head, "\x93\xfa\x96\x7b\r\n\x61");

    // The window goes with its parent, the object stays for its owner, who
    // deletes it after the document lost it.
    ::DestroyWindow(m_host);
    EXPECT_EQ(view->ncDestroys, 1);
    EXPECT_EQ(view->m_hWnd, nullptr);
    EXPECT_EQ(doc.GetViewCount(), 0);
}

TEST_F(RichEditViewTest, TheDocumentStoresAndLoadsItsTextThroughTheView)
{
    CAnsweringDoc doc;
    auto view = MakeView(&doc);
    ASSERT_NE(view, nullptr);
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 MS UI Gothic;}}"
                            "{\\colortbl;\\red192\\green0\\blue0;}"
                            "Plain {\\b bold} {\\i italic} {\\ul under} {\\cf1 red} {\\fs36 big}\\par "
                            "\\'93\\'fa\\'96\\'7b\\tab{\\b\\i \\u26085?}\\line x \\{y\\}\\\\}";
    Load(doc, rtf);
    QTextDocument* shown = winui::RichEditDocument(view->m_hWnd);
    ASSERT_NE(shown, nullptr);
    const auto before = rtftest::Runs(*shown);
    const std::string text = shown->toPlainText().toStdString();
    EXPECT_EQ(text, "Plain bold italic under red big\n日本\t日\nx {y}\\");

    // Stored as RTF: read again into a new view, the same runs.
    const std::string stored = Stored(doc);
    EXPECT_EQ(stored.compare(0, 6, "{\\rtf1"), 0);
    CAnsweringDoc other;
    auto second = MakeView(&other);
    ASSERT_NE(second, nullptr);
    Load(other, stored);
    QTextDocument* again = winui::RichEditDocument(second->m_hWnd);
    EXPECT_EQ(again->toPlainText().toStdString(), text);
    EXPECT_EQ(rtftest::Runs(*again), before);

    // As plain text when the document says so.
    doc.m_bRTF = FALSE;
    EXPECT_EQ(Stored(doc), "Plain bold italic under red big\r\n\x93\xfa\x96\x7b\t\x93\xfa\vx {y}\\");

    // A new document empties the view and its items.
    REOBJECT object;
    object.cp = 5;
    CRichEditCntrItem* item = doc.CreateClientItem(&object);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetDocument(), &doc);
    EXPECT_EQ(item->m_cp, 5);
    EXPECT_EQ(doc.GetItemCount(), 1);
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetItemCount(), 0);
    EXPECT_EQ(view->GetRichEditCtrl().GetTextLength(), 0);
}

TEST_F(RichEditViewTest, ItemCommandsAnswerDisabledThroughTheView)
{
    CAnsweringDoc answering;
    CSilentDoc silent;
    auto view = MakeView(&answering);
    auto other = MakeView(&silent);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(other, nullptr);
    for (UINT id : {(UINT)ID_OLE_EDIT_LINKS, (UINT)ID_OLE_VERB_FIRST, (UINT)ID_OLE_VERB_FIRST + 5,
                    (UINT)ID_OLE_VERB_LAST}) {
        SCOPED_TRACE(id);
        CCmdUI asked(id);
        EXPECT_TRUE(asked.DoUpdate(view.get())) << "the view passes the query to its document";
        EXPECT_TRUE(asked.m_bEnableChanged);
        EXPECT_FALSE(asked.m_bEnabled);
        CCmdUI unanswered(id);
        EXPECT_FALSE(unanswered.DoUpdate(other.get()));
        EXPECT_FALSE(unanswered.m_bEnableChanged);
    }
    CCmdUI outside(ID_OLE_VERB_LAST + 1);
    EXPECT_FALSE(outside.DoUpdate(view.get()));
    CCmdUI insert(ID_OLE_INSERT_NEW);
    EXPECT_FALSE(insert.DoUpdate(&answering));
}
