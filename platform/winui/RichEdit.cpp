// The rich edit 2.0 control: a QTextEdit shows the document; the messages
// drive it. Positions are characters of the document (a paragraph mark is
// one), as the control counts them.
#include "platform/winui/RichEdit.h"

#include "platform/winui/CommCtrl.h"
#include "platform/winui/RtfReader.h"
#include "platform/winui/RtfWriter.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WindowImpl.h"

#include "platform/win32/CodePage.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace winui {

namespace {

constexpr UINT kRefreshStyle = WM_USER + 0x7F00; // the layer's "style changed" message
constexpr UINT kSettleCaret = WM_USER + 0x7F01; // gives the edit a caret kept back at the end
constexpr LRESULT kInvalidArg = (LRESULT)(LONG)0x80070057; // E_INVALIDARG

struct RichEditState {
    QTextEdit* edit = nullptr;
    int limit = kRichEditDefaultLimit;
    DWORD eventMask = 0;
    bool hideSelection = false;
    bool useSystemBackground = true;
    QColor background = Qt::white;
    int leadByte = -1;
    // TM_PLAINTEXT: WM_SETTEXT takes every text as it stands.
    bool plainText = false;
    // The selection is an empty one at the document's end, not yet given to
    // the edit: while a load appends text after text at the end, the
    // document has no layout, and lays itself out again lazily, from the
    // top, once shown or asked for a place.
    bool caretAtEndKept = false;
    // Such a load ended with the caret at the start, where the edit's caret
    // waited through it; nothing has used the caret or the view since.
    bool caretWaitsAtStart = false;
    // The selection is the whole text, not yet given to the edit (whose
    // caret still waits at the start).
    bool wholeSelectionKept = false;
};

std::unordered_map<HWND, std::unique_ptr<RichEditState>>& States()
{
    static std::unordered_map<HWND, std::unique_ptr<RichEditState>> states;
    return states;
}

RichEditState* StateOf(HWND hwnd)
{
    auto it = States().find(hwnd);
    return it == States().end() ? nullptr : it->second.get();
}

// The Qt control follows the window's size at once (not through WM_SIZE).
class FollowSize : public QObject {
public:
    explicit FollowSize(QWidget* control) : QObject(control), m_control(control) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize && m_control->parentWidget())
            m_control->setGeometry(0, 0, m_control->parentWidget()->width(), m_control->parentWidget()->height());
        return false;
    }

private:
    QWidget* m_control;
};

void Notify(HWND hwnd, WORD code)
{
    Window* w = Live(hwnd);
    if (!w || !w->parent)
        return;
    ::SendMessage(w->parent->hwnd, WM_COMMAND, MAKEWPARAM((WORD)w->id, code), (LPARAM)hwnd);
}

void NotifyChange(HWND hwnd, const RichEditState& s)
{
    if (s.eventMask & ENM_CHANGE)
        Notify(hwnd, EN_CHANGE);
}

void ApplyPalette(RichEditState& s)
{
    QPalette p = s.edit->palette();
    QColor base = s.useSystemBackground ? QColor(Qt::white) : s.background;
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Window, base);
    p.setColor(QPalette::Text, Qt::black);
    if (s.hideSelection) {
        p.setColor(QPalette::Highlight, base);
        p.setColor(QPalette::HighlightedText, Qt::black);
    } else {
        p.setColor(QPalette::Highlight, QColor(0x00, 0x00, 0x80));
        p.setColor(QPalette::HighlightedText, Qt::white);
    }
    s.edit->setPalette(p);
}

void SyncStyle(Window* w, RichEditState& s)
{
    s.edit->setReadOnly((w->style & ES_READONLY) != 0);
    s.edit->setEnabled(!(w->style & WS_DISABLED));
    bool frame = (w->exStyle & WS_EX_CLIENTEDGE) || (w->style & WS_BORDER);
    s.edit->setFrameShape(frame ? QFrame::StyledPanel : QFrame::NoFrame);
    auto policy = [w](DWORD bit) {
        if (!(w->style & bit))
            return Qt::ScrollBarAlwaysOff;
        return (w->style & ES_DISABLENOSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
    };
    s.edit->setVerticalScrollBarPolicy(policy(WS_VSCROLL));
    s.edit->setHorizontalScrollBarPolicy(policy(WS_HSCROLL));
    if (!(w->style & ES_MULTILINE))
        s.edit->setLineWrapMode(QTextEdit::NoWrap);
    if (w->style & ES_NOHIDESEL)
        s.hideSelection = false;
}

void SetupDocument(Window* w, QTextDocument* doc)
{
    doc->setDefaultFont(FontFromHandle(w->font));
    doc->setDocumentMargin(1);
}

RtfLimits LimitsFor(const RichEditState& s)
{
    RtfLimits limits;
    limits.maxChars = (size_t)std::max(s.limit, 0);
    return limits;
}

// The document as code page 932 text: paragraphs end in CR LF, line breaks
// are vertical tabs.
std::string AnsiText(QTextDocument* doc)
{
    QString t = doc->toRawText();
    QString out;
    out.reserve(t.size());
    for (QChar c : t) {
        if (c == QChar::ParagraphSeparator)
            out += QLatin1String("\r\n");
        else if (c == QChar::LineSeparator)
            out += QChar(u'\v');
        else if (c == QChar::Nbsp)
            out += QChar(u' ');
        else
            out += c;
    }
    return ToAnsi(out);
}

int CharCount(QTextDocument* doc)
{
    return std::max(doc->characterCount() - 1, 0); // without the document's own end mark
}

// Puts doc's content in place of the edit's document (replaceAll) or of its selection.
void TakeContent(Window* w, RichEditState& s, const QTextDocument& doc, bool replaceAll)
{
    QTextDocument* target = s.edit->document();
    if (replaceAll) {
        target->clear();
        SetupDocument(w, target);
        QTextCursor c(target);
        c.insertFragment(QTextDocumentFragment(&doc));
        s.edit->setTextCursor(QTextCursor(target));
        s.edit->verticalScrollBar()->setValue(0);
    } else {
        QTextCursor c = s.edit->textCursor();
        c.insertFragment(QTextDocumentFragment(&doc));
        s.edit->setTextCursor(c);
    }
}

// Text of WM_SETTEXT: RTF when it starts with "{\rtf" (unless the control
// is in plain-text mode), else plain text.
void SetText(Window* w, RichEditState& s, const char* text)
{
    QTextDocument doc;
    SetupDocument(w, &doc);
    RtfReader reader(&doc, LimitsFor(s), s.plainText ? RtfReader::Input::Plain : RtfReader::Input::Detect);
    if (text)
        reader.Feed(text, strlen(text));
    reader.Finish();
    TakeContent(w, s, doc, true);
}

LRESULT StreamIn(HWND hwnd, WPARAM format, EDITSTREAM* es)
{
    RichEditState* s = StateOf(hwnd);
    Window* w = Live(hwnd);
    if (!s || !w || !es || !es->pfnCallback)
        return 0;
    es->dwError = 0;
    UINT kind = (UINT)(format & 0x3);
    if (kind == 0)
        return 0;
    bool unicode = (format & SF_UNICODE) != 0 && kind == SF_TEXT;
    bool replaceAll = !(format & SFF_SELECTION);
    QTextDocument doc;
    SetupDocument(w, &doc);
    RtfReader reader(&doc, LimitsFor(*s), kind == SF_TEXT ? RtfReader::Input::Plain : RtfReader::Input::Detect);
    std::vector<BYTE> buffer((size_t)kRichEditStreamChunk);
    std::u16string wide;
    int oddByte = -1; // SF_UNICODE: a byte of a unit cut between two pieces
    size_t total = 0;
    // Each call is bounded by the chunk size and the loop by the total.
    while (total < kRichEditStreamMax) {
        LONG got = 0;
        DWORD error = es->pfnCallback(es->dwCookie, buffer.data(), kRichEditStreamChunk, &got);
        if (!Live(hwnd) || StateOf(hwnd) != s)
            return 0; // the callback destroyed the window
        if (error) {
            es->dwError = error;
            break;
        }
        if (got <= 0)
            break;
        got = std::min(got, kRichEditStreamChunk);
        total += (size_t)got;
        if (!unicode) {
            reader.Feed(reinterpret_cast<const char*>(buffer.data()), (size_t)got);
            continue;
        }
        for (LONG i = 0; i < got; ++i) {
            if (oddByte < 0) {
                oddByte = buffer[(size_t)i];
                continue;
            }
            if (wide.size() < (size_t)std::max(s->limit, 0) * 2 + 2)
                wide += (char16_t)(oddByte | buffer[(size_t)i] << 8);
            oddByte = -1;
        }
    }
    if (unicode) {
        // UTF-16 text: CR, LF or CR LF end a paragraph.
        QTextCursor c(&doc);
        QString text = QString::fromStdU16String(wide);
        text.replace(QLatin1String("\r\n"), QLatin1String("\r")).replace(QChar(u'\n'), QChar(u'\r'));
        QStringList lines = text.split(QChar(u'\r'));
        if (lines.size() > 1 && lines.back().isEmpty())
            lines.pop_back();
        int room = std::max(s->limit, 0);
        for (qsizetype i = 0; i < lines.size() && room > 0; ++i) {
            if (i > 0) {
                c.insertBlock();
                --room;
            }
            QString line = lines[i].left(room);
            c.insertText(line);
            room -= (int)line.size();
        }
    } else {
        reader.Finish();
    }
    TakeContent(w, *s, doc, replaceAll);
    LRESULT read = CharCount(&doc);
    NotifyChange(hwnd, *s);
    return read;
}

// The document (or its selection) to the callback in pieces: code page 932
// text (paragraphs end in CR LF) or RTF. Answers the bytes taken.
LRESULT StreamOut(HWND hwnd, WPARAM format, EDITSTREAM* es)
{
    RichEditState* s = StateOf(hwnd);
    if (!s || !es || !es->pfnCallback)
        return 0;
    es->dwError = 0;
    UINT kind = (UINT)(format & 0x3);
    if (kind == 0)
        return 0;
    QTextCursor selection = s->edit->textCursor();
    bool selected = (format & SFF_SELECTION) != 0;
    std::string bytes;
    if (kind == SF_TEXT) {
        QTextDocument part;
        if (selected)
            QTextCursor(&part).insertFragment(selection.selection());
        bytes = AnsiText(selected ? &part : s->edit->document());
    } else {
        bytes = selected ? WriteRtf(selection) : WriteRtf(*s->edit->document());
    }
    size_t done = 0;
    while (done < bytes.size()) {
        LONG piece = (LONG)std::min<size_t>(bytes.size() - done, (size_t)kRichEditStreamChunk);
        LONG taken = 0;
        DWORD error = es->pfnCallback(es->dwCookie, reinterpret_cast<LPBYTE>(&bytes[done]), piece, &taken);
        if (error) {
            es->dwError = error;
            break;
        }
        if (taken <= 0)
            break; // the callback takes nothing more
        done += (size_t)std::min(taken, piece);
        if (!Live(hwnd) || StateOf(hwnd) != s)
            break;
    }
    return (LRESULT)done;
}

QTextCursor EndCursor(QTextDocument* doc)
{
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    return c;
}

// The edit takes the caret kept back at the end (and shows it).
void SettleCaret(RichEditState& s)
{
    if (!s.caretAtEndKept)
        return;
    s.caretAtEndKept = false;
    s.edit->setTextCursor(EndCursor(s.edit->document()));
}

// The (a, b) of EM_SETSEL or EM_EXSETSEL; false for EM_EXSETSEL without a range.
bool SelectionArguments(UINT message, WPARAM wParam, LPARAM lParam, LONG& a, LONG& b)
{
    if (message == EM_EXSETSEL) {
        const auto* r = reinterpret_cast<const CHARRANGE*>(lParam);
        if (!r)
            return false;
        a = r->cpMin;
        b = r->cpMax;
        return true;
    }
    a = (LONG)(INT_PTR)wParam;
    b = (LONG)lParam;
    return true;
}

// The selection EM_SETSEL and EM_EXSETSEL ask for with (a, b) in a text of
// n characters: its anchor and its caret.
std::pair<int, int> AskedSelection(int n, LONG a, LONG b)
{
    if (a < 0) {
        const int caret = std::clamp<int>(b < 0 ? n : b, 0, n);
        return {caret, caret};
    }
    return {std::clamp<int>(a, 0, n), std::clamp<int>((b < 0 || b > n) ? n : b, 0, n)};
}

// The edit takes the whole text selected (and shows it).
void SettleWholeSelection(RichEditState& s)
{
    if (!s.wholeSelectionKept)
        return;
    s.wholeSelectionKept = false;
    QTextCursor all(s.edit->document());
    all.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    s.edit->setTextCursor(all);
}

// Whether a message moves the caret or reads or moves the view or the text
// (the edit's caret at the start answers for an empty selection there).
bool NeedsCaret(UINT message)
{
    switch (message) {
    case EM_GETTEXTLENGTHEX:
    case EM_EXGETSEL:
    case EM_GETSEL:
    case EM_GETLIMITTEXT:
    case EM_GETEVENTMASK:
    case EM_GETMODIFY:
    case EM_GETTEXTMODE:
    case kRefreshStyle:
    case kSettleCaret:
        return false;
    case WM_SETTEXT:
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
    case WM_LBUTTONDOWN:
    case WM_SETFOCUS:
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
        return true;
    default:
        return message >= WM_USER;
    }
}

// EM_REPLACESEL: code page 932 text in place of the selection (CR, LF or
// CR LF end a paragraph, a final one too), as far as the text limit leaves
// room. A text at least as long as the document appended at its end (and
// every one after it there) goes in without a layout, the caret kept back
// until a message needs it or the queue is next read.
void ReplaceSelection(HWND hwnd, RichEditState& s, const char* text)
{
    QTextDocument* doc = s.edit->document();
    const int count = CharCount(doc);
    // Cursors are placed inside the edit block: there they need no layout.
    const bool heldBack = s.caretAtEndKept || s.wholeSelectionKept || s.caretWaitsAtStart;
    QTextCursor c = heldBack ? QTextCursor(doc) : s.edit->textCursor();
    c.beginEditBlock();
    if (s.caretAtEndKept) {
        c.movePosition(QTextCursor::End);
    } else if (s.wholeSelectionKept) {
        c.movePosition(QTextCursor::Start);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    s.wholeSelectionKept = false;
    s.caretWaitsAtStart = false;
    const size_t length = text ? strlen(text) : 0;
    const bool keep = !c.hasSelection() && c.position() == count &&
                      (s.caretAtEndKept || length >= (size_t)count) && length > 0;
    if (keep) {
        // Quietly: the edit would make a new layout at once.
        const QSignalBlocker quiet(doc);
        doc->setDocumentLayout(nullptr);
    }
    int room = s.limit - (count - (int)c.selectedText().size());
    c.removeSelectedText();
    QString t = text ? FromAnsi(text) : QString();
    t.replace(QLatin1String("\r\n"), QLatin1String("\r")).replace(QChar(u'\n'), QChar(u'\r'));
    const QStringList lines = t.split(QChar(u'\r'));
    for (qsizetype i = 0; i < lines.size() && room > 0; ++i) {
        if (i > 0) {
            c.insertBlock();
            --room;
        }
        QString line = lines[i].left(room);
        c.insertText(line);
        room -= (int)line.size();
    }
    c.endEditBlock();
    if (keep) {
        if (!s.caretAtEndKept) {
            // The edit's own caret waits at the start, before every later
            // append: replaced, it needs no layout of what was appended.
            s.edit->setTextCursor(QTextCursor(doc));
            ::PostMessage(hwnd, kSettleCaret, 0, 0);
        }
        s.caretAtEndKept = true;
    } else {
        s.edit->setTextCursor(c);
    }
    NotifyChange(hwnd, s);
}

// Whether a message leaves the caret kept back at the end: the appends,
// the lengths, and a selection of that same place.
bool KeepsCaretAtEnd(RichEditState& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == EM_REPLACESEL || message == EM_GETTEXTLENGTHEX || message == WM_GETTEXTLENGTH)
        return true;
    if (message != EM_EXSETSEL && message != EM_SETSEL)
        return false;
    LONG a = 0, b = 0;
    if (!SelectionArguments(message, wParam, lParam, a, b))
        return true;
    const int n = CharCount(s.edit->document());
    const auto [anchor, end] = AskedSelection(n, a, b);
    if (anchor == n && end == n)
        return true;
    if (anchor == 0 && end == 0) {
        // The edit's caret waits there already; the view goes where the
        // caret shown at the end and then at the start would leave it: the
        // top of the first line, below the document's margin.
        s.caretAtEndKept = false;
        s.caretWaitsAtStart = true;
        QScrollBar* bar = s.edit->verticalScrollBar();
        if (bar->maximum() > 0)
            bar->setValue(std::min(bar->maximum(), (int)s.edit->document()->documentMargin()));
        return true;
    }
    return false;
}

void ScrollBy(RichEditState& s, int lines)
{
    QScrollBar* bar = s.edit->verticalScrollBar();
    int step = std::max(bar->singleStep(), 1);
    bar->setValue(bar->value() + lines * step);
}

void InsertTyped(HWND hwnd, RichEditState& s, const QString& text)
{
    if (CharCount(s.edit->document()) - s.edit->textCursor().selectedText().size() + text.size() > s.limit) {
        Notify(hwnd, EN_MAXTEXT);
        return;
    }
    s.edit->textCursor().insertText(text);
    NotifyChange(hwnd, s);
}

LRESULT CALLBACK RichEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    RichEditState* s = StateOf(hwnd);
    if (message == WM_NCCREATE && !s) {
        auto state = std::make_unique<RichEditState>();
        auto* edit = new QTextEdit(w->widget);
        edit->setFocusPolicy(Qt::NoFocus);
        edit->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents);
        edit->viewport()->setFocusPolicy(Qt::NoFocus);
        edit->setAcceptRichText(true);
        edit->setUndoRedoEnabled(false);
        edit->setLineWrapMode(QTextEdit::WidgetWidth);
        edit->setGeometry(0, 0, w->widget->width(), w->widget->height());
        w->widget->installEventFilter(new FollowSize(edit));
        state->edit = edit;
        s = state.get();
        States()[hwnd] = std::move(state);
        w->control = edit;
        SetupDocument(w, edit->document());
        SyncStyle(w, *s);
        ApplyPalette(*s);
        edit->show();
        DefWindowProc(hwnd, message, wParam, lParam);
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) && *cs->lpszName)
            SetText(w, *s, cs->lpszName);
        return TRUE;
    }
    if (!s)
        return DefWindowProc(hwnd, message, wParam, lParam);
    if (message == kSettleCaret) {
        SettleCaret(*s);
        SettleWholeSelection(*s);
        return 0;
    }
    if (s->caretAtEndKept && !KeepsCaretAtEnd(*s, message, wParam, lParam))
        SettleCaret(*s);
    if (s->caretWaitsAtStart && NeedsCaret(message) && message != EM_EXSETSEL && message != EM_SETSEL &&
        message != EM_REPLACESEL)
        s->caretWaitsAtStart = false;
    if (s->wholeSelectionKept && (NeedsCaret(message) || message == EM_EXGETSEL || message == EM_GETSEL) &&
        message != EM_REPLACESEL)
        SettleWholeSelection(*s);
    switch (message) {
    case WM_NCDESTROY:
        if (w->control == s->edit)
            w->control = nullptr;
        States().erase(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case kRefreshStyle:
    case WM_ENABLE:
        SyncStyle(w, *s);
        return 0;
    case WM_SETFONT:
        DefWindowProc(hwnd, message, wParam, lParam);
        s->edit->document()->setDefaultFont(FontFromHandle(w->font));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case WM_SETFOCUS:
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        Notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_SETTEXT:
        SetText(w, *s, reinterpret_cast<const char*>(lParam));
        NotifyChange(hwnd, *s);
        return TRUE;
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        std::string text = AnsiText(s->edit->document());
        size_t n = std::min(text.size(), (size_t)wParam - 1);
        // A double-byte character that does not fit whole is left out.
        size_t whole = 0;
        while (whole < n) {
            size_t step = IsDBCSLeadByte((BYTE)text[whole]) ? 2 : 1;
            if (whole + step > n)
                break;
            whole += step;
        }
        memcpy(buffer, text.data(), whole);
        buffer[whole] = 0;
        return (LRESULT)whole;
    }
    case WM_GETTEXTLENGTH:
        return (LRESULT)AnsiText(s->edit->document()).size();
    case EM_GETTEXTLENGTHEX: {
        auto* g = reinterpret_cast<const GETTEXTLENGTHEX*>(wParam);
        if (!g)
            return kInvalidArg;
        if ((g->flags & GTL_NUMCHARS) && (g->flags & GTL_NUMBYTES))
            return kInvalidArg;
        QTextDocument* doc = s->edit->document();
        int chars = CharCount(doc);
        int marks = doc->blockCount() - 1;
        if (g->flags & GTL_USECRLF)
            chars += marks;
        if (!(g->flags & GTL_NUMBYTES))
            return chars;
        if (g->codepage == 1200 || g->codepage == 1201)
            return (LRESULT)chars * 2;
        std::string text = AnsiText(doc);
        return (LRESULT)((g->flags & GTL_USECRLF) ? text.size() : text.size() - (size_t)marks);
    }
    case EM_SETTEXTMODE: {
        // Only an empty control changes its mode; 0 is success.
        const UINT mode = (UINT)wParam & (TM_PLAINTEXT | TM_RICHTEXT);
        if (mode == (TM_PLAINTEXT | TM_RICHTEXT) || !s->edit->document()->isEmpty())
            return 1;
        if (mode)
            s->plainText = mode == TM_PLAINTEXT;
        return 0;
    }
    case EM_GETTEXTMODE:
        return s->plainText ? TM_PLAINTEXT : TM_RICHTEXT;
    case EM_STREAMIN:
        return StreamIn(hwnd, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_STREAMOUT:
        return StreamOut(hwnd, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_REPLACESEL:
        ReplaceSelection(hwnd, *s, reinterpret_cast<const char*>(lParam));
        return 0;
    case EM_SETTARGETDEVICE:
        if (!wParam && lParam == 0)
            s->edit->setLineWrapMode(QTextEdit::WidgetWidth);
        else if (!wParam && lParam == 1)
            s->edit->setLineWrapMode(QTextEdit::NoWrap);
        else if (lParam > 1) {
            s->edit->setLineWrapMode(QTextEdit::FixedPixelWidth);
            s->edit->setLineWrapColumnOrWidth((int)std::max<LPARAM>(lParam * 96 / 1440, 1));
        }
        return TRUE;
    case EM_HIDESELECTION:
        s->hideSelection = wParam != 0;
        ApplyPalette(*s);
        return 0;
    case EM_SETBKGNDCOLOR: {
        COLORREF old = s->useSystemBackground ? 0xFFFFFFu
                                              : (COLORREF)(s->background.red() | s->background.green() << 8 |
                                                           s->background.blue() << 16);
        s->useSystemBackground = wParam != 0;
        COLORREF c = (COLORREF)lParam;
        s->background = QColor((int)(c & 0xFF), (int)((c >> 8) & 0xFF), (int)((c >> 16) & 0xFF));
        ApplyPalette(*s);
        return (LRESULT)old;
    }
    case EM_SETEVENTMASK: {
        DWORD old = s->eventMask;
        s->eventMask = (DWORD)lParam;
        return (LRESULT)old;
    }
    case EM_GETEVENTMASK:
        return (LRESULT)s->eventMask;
    case EM_LIMITTEXT:
        s->limit = wParam == 0 ? 65536 : (int)std::min<WPARAM>(wParam, 0x7FFFFFFE);
        return 0;
    case EM_EXLIMITTEXT:
        s->limit = lParam <= 0 ? 65536 : (int)std::min<LPARAM>(lParam, 0x7FFFFFFE);
        return 0;
    case EM_GETLIMITTEXT:
        return s->limit;
    case EM_SETREADONLY:
        if (wParam)
            w->style |= ES_READONLY;
        else
            w->style &= ~ES_READONLY;
        SyncStyle(w, *s);
        return TRUE;
    case EM_GETMODIFY:
        return s->edit->document()->isModified();
    case EM_SETMODIFY:
        s->edit->document()->setModified(wParam != 0);
        return 0;
    case EM_EXGETSEL:
    case EM_GETSEL: {
        QTextCursor c = s->edit->textCursor();
        LONG a = c.selectionStart(), b = c.selectionEnd();
        if (message == EM_EXGETSEL) {
            if (auto* r = reinterpret_cast<CHARRANGE*>(lParam)) {
                r->cpMin = a;
                r->cpMax = b;
            }
            return 0;
        }
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = (DWORD)a;
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = (DWORD)b;
        return MAKELONG(std::min<LONG>(a, 0xFFFF), std::min<LONG>(b, 0xFFFF));
    }
    case EM_EXSETSEL:
    case EM_SETSEL: {
        LONG a = 0, b = 0;
        if (!SelectionArguments(message, wParam, lParam, a, b))
            return 0;
        const int n = CharCount(s->edit->document());
        if (s->caretAtEndKept)
            return n;
        const auto [anchor, caret] = AskedSelection(n, a, b);
        if (s->caretWaitsAtStart) {
            if (anchor == 0 && caret == 0)
                return 0;
            s->caretWaitsAtStart = false;
            if (anchor == 0 && caret == n) {
                // Kept back too: a text selected whole is mostly replaced next.
                s->wholeSelectionKept = true;
                ::PostMessage(hwnd, kSettleCaret, 0, 0);
                return n;
            }
        }
        QTextCursor c(s->edit->document());
        c.setPosition(anchor);
        c.setPosition(caret, QTextCursor::KeepAnchor);
        s->edit->setTextCursor(c);
        return c.selectionEnd();
    }
    case WM_MOUSEWHEEL:
        ScrollBy(*s, -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
        return 0;
    case WM_VSCROLL: {
        QScrollBar* bar = s->edit->verticalScrollBar();
        switch (LOWORD(wParam)) {
        case SB_LINEUP: ScrollBy(*s, -1); break;
        case SB_LINEDOWN: ScrollBy(*s, 1); break;
        case SB_PAGEUP: bar->setValue(bar->value() - bar->pageStep()); break;
        case SB_PAGEDOWN: bar->setValue(bar->value() + bar->pageStep()); break;
        case SB_TOP: bar->setValue(bar->minimum()); break;
        case SB_BOTTOM: bar->setValue(bar->maximum()); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: bar->setValue((short)HIWORD(wParam)); break;
        default: break;
        }
        return 0;
    }
    case WM_CHAR: {
        if (w->style & ES_READONLY)
            return 0;
        BYTE c = (BYTE)wParam;
        if (s->leadByte >= 0) {
            std::string pair{(char)s->leadByte, (char)c};
            s->leadByte = -1;
            InsertTyped(hwnd, *s, FromAnsi(pair));
            return 0;
        }
        if (IsDBCSLeadByte(c)) {
            s->leadByte = c;
            return 0;
        }
        if (c == VK_BACK) {
            QTextCursor cur = s->edit->textCursor();
            if (!cur.hasSelection())
                cur.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
            if (cur.hasSelection()) {
                cur.removeSelectedText();
                NotifyChange(hwnd, *s);
            }
            return 0;
        }
        if (c == '\r' && (w->style & ES_MULTILINE)) {
            InsertTyped(hwnd, *s, QString(QChar::ParagraphSeparator));
            return 0;
        }
        if (c >= 0x20 || c == '\t')
            InsertTyped(hwnd, *s, FromAnsi(std::string(1, (char)c)));
        return 0;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

bool RegisterRichEditClass()
{
    if (!EnsureUiHooks())
        return false;
    return RegisterStandardClass(RICHEDIT_CLASSA, CS_DBLCLKS | CS_PARENTDC, RichEditProc, 0, ControlKind::None) != 0;
}

QTextDocument* RichEditDocument(HWND hwnd)
{
    if (!Live(hwnd))
        return nullptr;
    RichEditState* s = StateOf(hwnd);
    return s ? s->edit->document() : nullptr;
}

} // namespace winui
