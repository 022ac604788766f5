#include "platform/winui/RichEdit.h"

#include "platform/winui/CommCtrl.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Resources.h"
#include "platform/winui/RtfReader.h"
#include "platform/winui/RtfReaderTestSupport.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using rtftest::Runs;

namespace {

std::vector<std::pair<UINT, WORD>> g_commands; // WM_COMMAND code and id seen by the parent

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        g_commands.push_back({HIWORD(wParam), LOWORD(wParam)});
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The stream of StreamRtfIntoRichEdit: at most `piece` bytes per call, the
// rest kept; counts the calls.
struct Source {
    std::string text;
    size_t at = 0;
    size_t piece = 4096;
    int calls = 0;
    int zeroCalls = 0;
    DWORD failAtCall = 0; // answer an error at this call (1-based)
};

DWORD CALLBACK SourceCallback(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* read)
{
    auto* s = reinterpret_cast<Source*>(cookie);
    ++s->calls;
    if (s->failAtCall && (DWORD)s->calls == s->failAtCall) {
        *read = 0;
        return 0xE0;
    }
    size_t n = std::min({s->piece, (size_t)cb, s->text.size() - s->at});
    memcpy(buffer, s->text.data() + s->at, n);
    s->at += n;
    *read = (LONG)n;
    if (n == 0)
        ++s->zeroCalls;
    return 0;
}

class RichEditTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        RegisterProgramResources();
        ASSERT_TRUE(winui::RegisterRichEditClass());
        WNDCLASS wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "RichEditTestParent";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        g_commands.clear();
        m_parent = CreateWindowEx(0, "RichEditTestParent", "parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(m_parent, nullptr);
        m_edit = CreateWindowEx(0, RICHEDIT_CLASS, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL,
                                20, 20, 270, 270, m_parent, (HMENU)1011, nullptr, nullptr);
        ASSERT_NE(m_edit, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(m_parent);
        winui::test::PumpAll();
        winui::FreeDestroyedWindows();
    }
    static std::string PageText(WORD id)
    {
        DWORD size = 0;
        const BYTE* data = FindResourceData("RTF", MAKEINTRESOURCE(id), &size);
        return data ? std::string((const char*)data, size) : std::string();
    }
    LRESULT Stream(Source& source, WPARAM format = SF_RTF, EDITSTREAM* out = nullptr)
    {
        EDITSTREAM es{(DWORD_PTR)&source, 0, SourceCallback};
        LRESULT r = SendMessage(m_edit, EM_STREAMIN, format, (LPARAM)&es);
        if (out)
            *out = es;
        return r;
    }
    QTextEdit* Edit() const { return winui::WidgetOf(m_edit)->findChild<QTextEdit*>(); }
    std::string WindowText() const
    {
        char buffer[4096];
        int n = GetWindowText(m_edit, buffer, sizeof buffer);
        return std::string(buffer, (size_t)n);
    }

    HWND m_parent = nullptr;
    HWND m_edit = nullptr;
};

TEST_F(RichEditTest, StreamInPiecesGivesTheSameDocument)
{
    std::string rtf = PageText(IDR_RTF_FILE_RECOVERY);
    ASSERT_FALSE(rtf.empty());
    // Make the text longer than one transfer.
    std::string longer = rtf.substr(0, rtf.rfind('}'));
    while (longer.size() < 3 * 4096)
        longer += "\\b \\'82\\'a0\\'82\\'a2\\b0 \\u26085?\\par\n";
    longer += "}";
    for (const std::string& text : {rtf, longer}) {
        QTextDocument expected;
        winui::ReadRtf(text, expected);
        for (size_t piece : {1u, 7u, 4096u}) {
            SCOPED_TRACE(piece);
            Source source{text, 0, piece};
            LRESULT read = Stream(source);
            QTextDocument* doc = winui::RichEditDocument(m_edit);
            ASSERT_NE(doc, nullptr);
            EXPECT_EQ(Runs(*doc), Runs(expected));
            EXPECT_EQ(read, expected.characterCount() - 1);
            // Called until it handed over nothing, once.
            EXPECT_EQ(source.at, text.size());
            EXPECT_EQ(source.zeroCalls, 1);
            EXPECT_EQ(source.calls, (int)((text.size() + piece - 1) / piece) + 1);
        }
    }
    SendMessage(m_edit, EM_HIDESELECTION, TRUE, TRUE);
    EXPECT_TRUE(winui::test::Grab(m_parent, winui::test::GrabPath("RichEdit_PageText")));
}

TEST_F(RichEditTest, StreamReplacesTheContentAndStopsAtAnError)
{
    Source first{"{\\rtf1 first\\par}"};
    Stream(first);
    Source second{"{\\rtf1 second}"};
    Stream(second);
    EXPECT_EQ(WindowText(), "second");
    // An error answer ends the stream; what came before it is shown.
    Source failing{"{\\rtf1 part one and part two}", 0, 10, 0, 0, 3};
    EDITSTREAM es{};
    Stream(failing, SF_RTF, &es);
    EXPECT_EQ(es.dwError, 0xE0u);
    EXPECT_EQ(failing.calls, 3);
    EXPECT_EQ(WindowText(), "part one and ");
    // Plain text: SF_TEXT takes even "{\rtf" literally.
    Source plain{"{\\rtf1 x}\r\n\x82\xa0"};
    Stream(plain, SF_TEXT);
    EXPECT_EQ(WindowText(), "{\\rtf1 x}\r\n\x82\xa0");
    // UTF-16 text.
    std::u16string wide = u"日本\r\nabc";
    Source unicode{std::string((const char*)wide.data(), wide.size() * 2), 0, 3};
    Stream(unicode, SF_TEXT | SF_UNICODE);
    EXPECT_EQ(WindowText(), WideToAnsiString(u"日本\r\nabc"));
    // SFF_SELECTION puts the text in place of the selection.
    SetWindowText(m_edit, "head tail");
    SendMessage(m_edit, EM_SETSEL, 5, 5);
    Source inserted{"{\\rtf1 {\\b mid }}"};
    Stream(inserted, SF_RTF | SFF_SELECTION);
    EXPECT_EQ(WindowText(), "head mid tail");
}

TEST_F(RichEditTest, TextMessagesInCodePage932)
{
    std::string ansi = WideToAnsiString(u"ファイル復元\r\nﾊﾝｶｸ");
    SetWindowText(m_edit, ansi.c_str());
    EXPECT_EQ(WindowText(), ansi);
    EXPECT_EQ(GetWindowTextLength(m_edit), (int)ansi.size());
    // A buffer that would cut a double-byte character keeps it out whole.
    char small[4];
    EXPECT_EQ(GetWindowText(m_edit, small, sizeof small), 2);
    EXPECT_EQ(std::string(small), ansi.substr(0, 2));
    GETTEXTLENGTHEX chars{GTL_DEFAULT, 1200};
    EXPECT_EQ(SendMessage(m_edit, EM_GETTEXTLENGTHEX, (WPARAM)&chars, 0), 11);
    GETTEXTLENGTHEX crlf{GTL_USECRLF | GTL_NUMCHARS, 1200};
    EXPECT_EQ(SendMessage(m_edit, EM_GETTEXTLENGTHEX, (WPARAM)&crlf, 0), 12);
    GETTEXTLENGTHEX bytes{GTL_USECRLF | GTL_NUMBYTES, CP_ACP};
    EXPECT_EQ(SendMessage(m_edit, EM_GETTEXTLENGTHEX, (WPARAM)&bytes, 0), (LRESULT)ansi.size());
    // WM_SETTEXT with RTF shows the RTF's text.
    SetWindowText(m_edit, "{\\rtf1 {\\b bold} text}");
    EXPECT_EQ(WindowText(), "bold text");
}

TEST_F(RichEditTest, PlainTextModeTakesRtfAsItStands)
{
    EXPECT_EQ(SendMessage(m_edit, EM_GETTEXTMODE, 0, 0), TM_RICHTEXT);
    // The mode changes only while the control is empty.
    SetWindowText(m_edit, "some text");
    EXPECT_NE(SendMessage(m_edit, EM_SETTEXTMODE, TM_PLAINTEXT, 0), 0);
    EXPECT_EQ(SendMessage(m_edit, EM_GETTEXTMODE, 0, 0), TM_RICHTEXT);
    SetWindowText(m_edit, "");
    EXPECT_EQ(SendMessage(m_edit, EM_SETTEXTMODE, TM_PLAINTEXT, 0), 0);
    EXPECT_EQ(SendMessage(m_edit, EM_GETTEXTMODE, 0, 0), TM_PLAINTEXT);

    // A message that begins like RTF is shown byte for byte.
    const std::string message = "{\\rtf1 {\\b bold} text}\r\nFrom: a@b";
    SetWindowText(m_edit, message.c_str());
    EXPECT_EQ(WindowText(), message);
    const std::string broken = "{\\rtf1 {\\bin99999999 ";
    SetWindowText(m_edit, broken.c_str());
    EXPECT_EQ(WindowText(), broken);

    // Back to rich text once emptied.
    SetWindowText(m_edit, "");
    EXPECT_EQ(SendMessage(m_edit, EM_SETTEXTMODE, TM_RICHTEXT, 0), 0);
    SetWindowText(m_edit, "{\\rtf1 {\\b bold} text}");
    EXPECT_EQ(WindowText(), "bold text");
}

TEST_F(RichEditTest, LimitReadOnlyWrapSelectionAndChangeNotice)
{
    QTextEdit* edit = Edit();
    ASSERT_NE(edit, nullptr);
    // Limit: the default, then a small one that cuts streamed text.
    EXPECT_EQ(SendMessage(m_edit, EM_GETLIMITTEXT, 0, 0), winui::kRichEditDefaultLimit);
    SendMessage(m_edit, EM_EXLIMITTEXT, 0, 5);
    Source source{"{\\rtf1 abcdefghij}"};
    EXPECT_EQ(Stream(source), 5);
    EXPECT_EQ(WindowText(), "abcde");
    // Read-only from the style and by message; typing only when writable.
    EXPECT_TRUE(edit->isReadOnly());
    SendMessage(m_edit, EM_SETREADONLY, FALSE, 0);
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_EQ(GetWindowLong(m_edit, GWL_STYLE) & ES_READONLY, 0);
    SendMessage(m_edit, EM_EXLIMITTEXT, 0, 100);
    SetWindowText(m_edit, "");
    winui::test::Type(m_edit, WideToAnsiString(u"あa"));
    winui::test::PumpAll();
    EXPECT_EQ(WindowText(), WideToAnsiString(u"あa"));
    SendMessage(m_edit, EM_SETREADONLY, TRUE, 0);
    winui::test::Type(m_edit, "b");
    winui::test::PumpAll();
    EXPECT_EQ(WindowText(), WideToAnsiString(u"あa"));
    // Wrapping: to the window, none, or a printer width in twips.
    EXPECT_EQ(edit->lineWrapMode(), QTextEdit::WidgetWidth);
    SendMessage(m_edit, EM_SETTARGETDEVICE, 0, 1);
    EXPECT_EQ(edit->lineWrapMode(), QTextEdit::NoWrap);
    SendMessage(m_edit, EM_SETTARGETDEVICE, 0, 0);
    EXPECT_EQ(edit->lineWrapMode(), QTextEdit::WidgetWidth);
    // Hidden selection: the highlight is the background.
    SendMessage(m_edit, EM_HIDESELECTION, TRUE, TRUE);
    EXPECT_EQ(edit->palette().color(QPalette::Highlight), edit->palette().color(QPalette::Base));
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::white));
    SendMessage(m_edit, EM_HIDESELECTION, FALSE, TRUE);
    EXPECT_NE(edit->palette().color(QPalette::Highlight), edit->palette().color(QPalette::Base));
    // EN_CHANGE only with ENM_CHANGE in the event mask.
    g_commands.clear();
    SetWindowText(m_edit, "x");
    EXPECT_TRUE(g_commands.empty());
    SendMessage(m_edit, EM_SETEVENTMASK, 0, ENM_CHANGE);
    SetWindowText(m_edit, "y");
    Source more{"{\\rtf1 z}"};
    Stream(more);
    ASSERT_EQ(g_commands.size(), 2u);
    EXPECT_EQ(g_commands[0], (std::pair<UINT, WORD>{EN_CHANGE, 1011}));
}

TEST_F(RichEditTest, LongTextWrapsToTheWindowAndScrolls)
{
    std::string rtf = "{\\rtf1\\ansicpg932{\\fonttbl{\\f0\\fcharset128 MS UI Gothic;}}\\f0\\fs20 ";
    for (int i = 0; i < 40; ++i)
        rtf += "\\'93\\'fa\\'96\\'7b\\'8c\\'ea\\'82\\'cc\\'95\\'b6\\'8f\\'cd\\'82\\'aa\\'90\\'dc\\'82\\'e8\\'95"
               "\\'d4\\'82\\'b3\\'82\\'ea\\'82\\'dc\\'82\\'b7\\'81\\'42";
    rtf += "\\par}";
    Source source{rtf};
    Stream(source);
    SendMessage(m_edit, EM_SETTARGETDEVICE, 0, 0);
    QTextEdit* edit = Edit();
    QTextDocument* doc = winui::RichEditDocument(m_edit);
    edit->show();
    doc->adjustSize();
    ASSERT_EQ(doc->blockCount(), 1);
    // One paragraph, wrapped into many lines no wider than the control.
    EXPECT_GT(doc->begin().layout()->lineCount(), 5);
    EXPECT_LE(doc->idealWidth(), 270);
    int before = edit->verticalScrollBar()->value();
    SendMessage(m_edit, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(-WHEEL_DELTA)), 0);
    EXPECT_GT(edit->verticalScrollBar()->value(), before);
    SendMessage(m_edit, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(edit->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(winui::test::Grab(m_parent, winui::test::GrabPath("RichEdit_Wrapped")));
}

// Text appended piece by piece at the end, as a viewer loads a file, and
// the same pieces with the selection read back after each (the edit given
// every step at once): the same text, selection, scroll range and finds
// once laid out, and the next replacement lands alike.
TEST_F(RichEditTest, AppendedLoadHoldsWhatStepByStepAppendsHold)
{
    HWND other = CreateWindowEx(0, RICHEDIT_CLASS, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL,
                                20, 20, 270, 270, m_parent, (HMENU)1012, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    std::vector<std::string> pieces(8);
    std::string whole;
    for (int i = 0; i < 6000; ++i) {
        std::string line = "line " + std::to_string(i) + ": the quick brown fox " + std::string((size_t)(i % 37), 'x');
        pieces[(size_t)i * pieces.size() / 6000] += line + "\r\n";
    }
    for (const std::string& piece : pieces)
        whole += piece;
    GETTEXTLENGTHEX crlf{GTL_USECRLF | GTL_NUMCHARS, 1200};
    auto load = [&](HWND edit, bool readBack) {
        SendMessage(edit, EM_EXLIMITTEXT, 0, 4 << 20);
        SendMessage(edit, EM_SETSEL, 0, -1);
        SendMessage(edit, EM_REPLACESEL, FALSE, (LPARAM) "");
        for (const std::string& piece : pieces) {
            // Shown half way (the edit lays out what it shows).
            if (&piece == &pieces[pieces.size() / 2])
                winui::test::PumpAll();
            const LRESULT before = SendMessage(edit, EM_GETTEXTLENGTHEX, (WPARAM)&crlf, 0);
            CHARRANGE at{(LONG)before, (LONG)before};
            SendMessage(edit, EM_EXSETSEL, 0, (LPARAM)&at);
            SendMessage(edit, EM_REPLACESEL, FALSE, (LPARAM)piece.c_str());
            if (readBack) {
                CHARRANGE now{};
                SendMessage(edit, EM_EXGETSEL, 0, (LPARAM)&now);
            }
        }
        CHARRANGE start{0, 0};
        SendMessage(edit, EM_EXSETSEL, 0, (LPARAM)&start);
    };
    load(m_edit, false);
    load(other, true);
    struct Held {
        std::string text;
        CHARRANGE selection{};
        int maximum = 0, page = 0, value = 0;
        int found = 0;
    };
    auto held = [](HWND edit) {
        QTextDocument* doc = winui::RichEditDocument(edit);
        doc->documentLayout()->documentSize();
        winui::test::PumpAll();
        Held h;
        std::vector<char> text((size_t)GetWindowTextLength(edit) + 1);
        GetWindowText(edit, text.data(), (int)text.size());
        h.text = text.data();
        SendMessage(edit, EM_EXGETSEL, 0, (LPARAM)&h.selection);
        QScrollBar* bar = winui::WidgetOf(edit)->findChild<QTextEdit*>()->verticalScrollBar();
        h.maximum = bar->maximum();
        h.page = bar->pageStep();
        h.value = bar->value();
        h.found = doc->find("line 5432:").position();
        return h;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Held a = held(m_edit), b = held(other);
        EXPECT_TRUE(a.text == b.text) << a.text.size() << " " << b.text.size();
        EXPECT_EQ(a.selection.cpMin, b.selection.cpMin);
        EXPECT_EQ(a.selection.cpMax, b.selection.cpMax);
        EXPECT_EQ(a.maximum, b.maximum);
        EXPECT_GT(a.maximum, 0);
        EXPECT_EQ(a.page, b.page);
        EXPECT_EQ(a.value, b.value);
        EXPECT_EQ(a.found, b.found);
        EXPECT_GT(a.found, 0);
        if (round == 0) {
            EXPECT_TRUE(a.text == whole) << a.text.size() << " " << whole.size();
            EXPECT_EQ(a.selection.cpMax, 0);
            for (HWND edit : {m_edit, other})
                SendMessage(edit, EM_REPLACESEL, FALSE, (LPARAM) "Start\r\n");
        } else {
            EXPECT_TRUE(a.text == "Start\r\n" + whole) << a.text.size();
            EXPECT_EQ(a.selection.cpMin, 6);
            // Selected whole, then asked.
            for (HWND edit : {m_edit, other})
                SendMessage(edit, EM_SETSEL, 0, -1);
            CHARRANGE all[2]{};
            SendMessage(m_edit, EM_EXGETSEL, 0, (LPARAM)&all[0]);
            SendMessage(other, EM_EXGETSEL, 0, (LPARAM)&all[1]);
            EXPECT_EQ(all[0].cpMin, 0);
            EXPECT_EQ(all[0].cpMax, all[1].cpMax);
            EXPECT_GT(all[0].cpMax, (LONG)whole.size() / 2);
        }
    }
}

} // namespace
