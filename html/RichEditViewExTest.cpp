// The previewer's rich edit view, its document and item: made by class name
// inside a test dialog, RTF from LibreOffice shown as unrtf reads it, the
// document stored and loaded, the item read back from an archive, the item
// commands disabled.
#include "html/EditCntrItem.h"
#include "html/HtmlViewClasses.h"
#include "html/RichEditDocEx.h"
#include "html/RichEditViewEx.h"

#include "platform/afx/MemFile.h"
#include "platform/afx/ui/Archive.h"
#include "platform/winui/RtfReaderTestSupport.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <QTextDocument>

#include <memory>
#include <sstream>
#include <string>

using rtftest::FindRun;
using rtftest::Runs;
using rtftest::TextRun;

namespace {

class RichEditViewExTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        RegisterHtmlViewClasses();
    }
    void SetUp() override
    {
        m_host = ::CreateWindowEx(0, "static", "test dialog", WS_OVERLAPPEDWINDOW, 0, 0, 520, 420, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(m_host, nullptr);
        m_parent.Attach(m_host);
        ::ShowWindow(m_host, SW_SHOWNA);
    }
    void TearDown() override
    {
        m_parent.Detach();
        if (::IsWindow(m_host))
            ::DestroyWindow(m_host);
        winui::test::PumpAll();
    }
    // What a host does: the view and document classes found by name, the
    // view made through a context naming them, initialised, read-only.
    CRichEditViewEx* MakeView(CRichEditDocEx* doc)
    {
        const CRuntimeClass* viewClass = CRuntimeClass::FromName("CRichEditViewEx");
        if (!viewClass)
            return nullptr;
        auto* view = dynamic_cast<CRichEditViewEx*>(viewClass->CreateObject());
        if (!view)
            return nullptr;
        CCreateContext context;
        context.m_pNewViewClass = viewClass;
        context.m_pCurrentDoc = doc;
        if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{10, 10, 500, 380}, &m_parent, 0,
                          &context)) {
            delete view;
            return nullptr;
        }
        view->SendMessage(WM_INITIALUPDATE, 0, 0);
        view->GetRichEditCtrl().SetReadOnly(TRUE);
        return view;
    }
    static CRichEditDocEx* MakeDocument()
    {
        const CRuntimeClass* docClass = CRuntimeClass::FromName("CRichEditDocEx");
        return docClass ? dynamic_cast<CRichEditDocEx*>(docClass->CreateObject()) : nullptr;
    }

    HWND m_host = nullptr;
    CWnd m_parent;
};

struct StreamedText {
    std::string text;
    size_t at = 0;
};

DWORD CALLBACK FromText(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* read)
{
    auto* s = reinterpret_cast<StreamedText*>(cookie);
    size_t n = std::min((size_t)cb, s->text.size() - s->at);
    std::memcpy(buffer, s->text.data() + s->at, n);
    s->at += n;
    *read = (LONG)n;
    return 0;
}

void StreamRtf(CRichEditView& view, const std::string& rtf)
{
    StreamedText source{rtf};
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&source), 0, FromText};
    view.GetRichEditCtrl().StreamIn(SF_RTF, es);
}

const char kOfficeHead[] =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold" style:font-weight-asian="bold"/></style:style>
  <style:style style:name="I" style:family="text"><style:text-properties fo:font-style="italic" style:font-style-asian="italic"/></style:style>
 </office:automatic-styles>
 <office:body><office:text>
)";
const char kOfficeTail[] = " </office:text></office:body>\n</office:document>\n";

const std::string kJapaneseDocument = std::string(kOfficeHead) +
    R"(  <text:p>復元したファイルの一覧です。<text:span text:style-name="B">削除済み</text:span>のファイルは<text:span text:style-name="I">灰色</text:span>で表示されます。</text:p>
  <text:p>半角ｶﾀｶﾅと全角ＡＢＣ、記号「〒」。</text:p>
  <text:p/>
  <text:p>ドライブ<text:tab/>C: と D:</text:p>
)" + kOfficeTail;

const std::string kEnglishDocument = std::string(kOfficeHead) +
    R"(  <text:p>Recovered files are listed <text:span text:style-name="B">with their state</text:span> and <text:span text:style-name="I">their original folder</text:span>.</text:p>
  <text:p>Braces {like these} and a back\slash stay as they are.</text:p>
  <text:p>Two    spaces<text:line-break/>and a line break.</text:p>
)" + kOfficeTail;

// The RTF LibreOffice writes for each document.
const std::map<std::string, std::string>& Converted()
{
    static const std::map<std::string, std::string> made = rtftest::ConvertWithLibreOffice(
        {{"japanese.fodt", kJapaneseDocument}, {"english.fodt", kEnglishDocument}}, "rtf", "rtf");
    return made;
}

// unrtf's text of the RTF, characters beyond ASCII as UTF-8 (its text
// output configured to print them as numeric references, decoded here).
std::string UnrtfText(const std::string& rtf)
{
    TempDir dir;
    RunTool("cp /usr/share/unrtf/* '" + dir.Path() + "/'");
    std::string conf = ReadHostFile(dir.File("text.conf"));
    if (conf.empty())
        return {};
    WriteHostFile(dir.File("text.conf"), conf + "unisymbol_print\n\t&#%;\n");
    WriteHostFile(dir.File("in.rtf"), rtf);
    if (RunTool("unrtf -P '" + dir.Path() + "' --text '" + dir.File("in.rtf") + "' >'" + dir.File("out.txt") +
                "' 2>/dev/null") != 0)
        return {};
    std::string out = ReadHostFile(dir.File("out.txt"));
    // The body follows unrtf's own heading and its rule line.
    size_t rule = out.find("-----------------\n");
    if (rule == std::string::npos)
        return {};
    out.erase(0, rule + 18);
    std::string decoded;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 2, "&#") == 0) {
            size_t end = out.find(';', i);
            if (end != std::string::npos) {
                long cp = std::strtol(out.c_str() + i + 2, nullptr, 10);
                QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
                decoded += one.toStdString();
                i = end;
                continue;
            }
        }
        decoded += out[i];
    }
    return decoded;
}

// Line ends and blanks normalised: every run of blanks, tabs and line ends
// (unrtf writes a tab as a line end) is one space.
std::string Normalised(const std::string& text)
{
    QString t = QString::fromStdString(text);
    t.replace(QChar::LineSeparator, QChar(u'\n')).replace(QChar::ParagraphSeparator, QChar(u'\n'));
    return t.simplified().toStdString();
}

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

} // namespace

TEST_F(RichEditViewExTest, MadeByNameTheViewShowsItsDocumentAndStaysForItsOwner)
{
    CRichEditDocEx* doc = MakeDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->OnNewDocument());
    CRichEditViewEx* view = MakeView(doc);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(CRichEditView)));
    EXPECT_EQ(view->GetDocument(), doc);
    EXPECT_EQ(doc->GetView(), view);
    for (const char* name : {"CExHtmlView", "CRichEditViewEx", "CRichEditDocEx", "CEditCntrItem", "CMyHtmlView",
                             "CMemoryHtmlView"}) {
        SCOPED_TRACE(name);
        const CRuntimeClass* type = CRuntimeClass::FromName(name);
        ASSERT_NE(type, nullptr);
        std::unique_ptr<CObject> made(type->CreateObject());
        EXPECT_NE(made, nullptr);
    }

    StreamRtf(*view, "{\\rtf1\\ansi {\\b Shown} text}");
    EXPECT_EQ(view->GetRichEditCtrl().GetTextLength(), 10);
    ::SendMessage(view->m_hWnd, WM_CHAR, 'x', 0);
    EXPECT_EQ(view->GetRichEditCtrl().GetTextLength(), 10) << "read-only";
    EXPECT_TRUE(winui::test::Grab(m_host, winui::test::GrabPath("RichEditViewEx_InTestDialog")));

    // The window dies with the dialog; the view object stays until its owner
    // deletes it, and it has left the document.
    ::DestroyWindow(m_host);
    EXPECT_EQ(view->m_hWnd, nullptr);
    EXPECT_EQ(doc->GetViewCount(), 0);
    delete view;
    delete doc;
}

TEST_F(RichEditViewExTest, ItemsAreMadeForTheDocumentAndReadBackByClassName)
{
    std::unique_ptr<CRichEditDocEx> doc(MakeDocument());
    ASSERT_NE(doc, nullptr);
    REOBJECT object;
    object.cp = 17;
    CRichEditCntrItem* item = doc->CreateClientItem(&object);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsKindOf(RUNTIME_CLASS(CEditCntrItem)));
    EXPECT_EQ(item->GetDocument(), doc.get());
    EXPECT_EQ(doc->GetItemCount(), 1);
    std::unique_ptr<CObject> bare(RUNTIME_CLASS(CEditCntrItem)->CreateObject());
    EXPECT_EQ(static_cast<CEditCntrItem*>(bare.get())->GetDocument(), nullptr) << "made with neither";

    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << item;
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    CEditCntrItem* read = nullptr;
    ar >> read;
    ASSERT_NE(read, nullptr);
    std::unique_ptr<CEditCntrItem> own(read);
    EXPECT_EQ(read->m_cp, 17);
    EXPECT_EQ(read->GetRuntimeClass()->m_wSchema, 0u);

    // Deleting an item takes it off the document; the document deletes the rest.
    doc->CreateClientItem(nullptr);
    EXPECT_EQ(doc->GetItemCount(), 2);
    delete item;
    EXPECT_EQ(doc->GetItemCount(), 1);
}

TEST_F(RichEditViewExTest, ItemCommandsAreServedDisabled)
{
    std::unique_ptr<CRichEditDocEx> doc(MakeDocument());
    std::unique_ptr<CRichEditViewEx> view(MakeView(doc.get()));
    ASSERT_NE(view, nullptr);
    for (UINT id : {(UINT)ID_OLE_EDIT_LINKS, (UINT)ID_OLE_VERB_FIRST, (UINT)ID_OLE_VERB_LAST}) {
        SCOPED_TRACE(id);
        CCmdUI ui(id);
        EXPECT_TRUE(ui.DoUpdate(view.get()));
        EXPECT_TRUE(ui.m_bEnableChanged);
        EXPECT_FALSE(ui.m_bEnabled);
    }
    EXPECT_TRUE(view->OnCmdMsg(ID_OLE_EDIT_LINKS, 0, 0, 0)) << "the links command is served, doing nothing";
    CCmdUI other(ID_OLE_EDIT_CONVERT);
    EXPECT_FALSE(other.DoUpdate(view.get()));
    view->DestroyWindow();
}

TEST_F(RichEditViewExTest, LibreOfficeRtfShowsTheTextUnrtfReadsWithItsRuns)
{
    const auto& made = Converted();
    ASSERT_EQ(made.size(), 2u) << "LibreOffice (soffice) did not convert; see build/test-cache";
    struct Case {
        const char* name;
        std::vector<std::string> bold, italic, plain;
        const char* first; // the start of the text
    } cases[] = {
        {"japanese.fodt", {"削除済み"}, {"灰色"}, {"復元したファイルの一覧です。", "半角ｶﾀｶﾅと全角ＡＢＣ"},
         "復元したファイルの一覧です。削除済みのファイルは灰色で表示されます。 半角"},
        {"english.fodt", {"with their state"}, {"their original folder"}, {"Braces {like these} and a back\\slash"},
         "Recovered files are listed with their state and their original folder. Braces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& rtf = made.at(c.name);
        ASSERT_EQ(rtf.compare(0, 5, "{\\rtf"), 0);
        std::unique_ptr<CRichEditDocEx> doc(MakeDocument());
        std::unique_ptr<CRichEditViewEx> view(MakeView(doc.get()));
        ASSERT_NE(view, nullptr);
        StreamRtf(*view, rtf);
        QTextDocument* shown = winui::RichEditDocument(view->m_hWnd);
        ASSERT_NE(shown, nullptr);
        const std::string peer = UnrtfText(rtf);
        ASSERT_FALSE(peer.empty()) << "unrtf did not convert";
        const std::string text = Normalised(shown->toPlainText().toStdString());
        EXPECT_EQ(text, Normalised(peer));
        EXPECT_EQ(text.compare(0, std::strlen(c.first), c.first), 0) << text;

        const std::vector<TextRun> runs = Runs(*shown);
        for (const std::string& s : c.bold) {
            const TextRun* r = FindRun(runs, s);
            ASSERT_NE(r, nullptr) << s;
            EXPECT_TRUE(r->bold) << s;
            EXPECT_FALSE(r->italic) << s;
        }
        for (const std::string& s : c.italic) {
            const TextRun* r = FindRun(runs, s);
            ASSERT_NE(r, nullptr) << s;
            EXPECT_TRUE(r->italic) << s;
            EXPECT_FALSE(r->bold) << s;
        }
        for (const std::string& s : c.plain) {
            const TextRun* r = FindRun(runs, s);
            ASSERT_NE(r, nullptr) << s;
            EXPECT_FALSE(r->bold || r->italic) << s;
        }

        // Stored by the document and loaded into another view: the same
        // runs, and the stored RTF reads in unrtf as the original does.
        const std::string stored = Stored(*doc);
        EXPECT_EQ(Normalised(UnrtfText(stored)), Normalised(peer));
        std::unique_ptr<CRichEditDocEx> again(MakeDocument());
        std::unique_ptr<CRichEditViewEx> second(MakeView(again.get()));
        {
            CMemFile file;
            file.Write(stored.data(), (UINT)stored.size());
            file.SeekToBegin();
            CArchive ar(&file, CArchive::load);
            again->Serialize(ar);
        }
        QTextDocument* loaded = winui::RichEditDocument(second->m_hWnd);
        EXPECT_EQ(loaded->toPlainText(), shown->toPlainText());
        EXPECT_EQ(Runs(*loaded), runs);
        view->DestroyWindow();
        second->DestroyWindow();
    }
}
