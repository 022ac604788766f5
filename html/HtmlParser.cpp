// The text pass and the tag parser of CHtmlDocument.
#include "html/HtmlDocument.h"

#include "html/HtmlImage.h"
#include "html/HtmlParseState.h"
#include "html/HtmlPageCharset.h"
#include "html/HtmlParseText.h"
#include "html/HtmlRendererBase.h"
#include "html/HtmlText.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace htmlparse;

namespace {

// An index in this table is the Tag value that BuildElements switches on, so both lists must keep
// the same order. The static_assert catches a wrong number of names, but not two swapped ones.
const char* const kTags[] = {
    "<br",     "<i",       "</i",      "<b",     "</b",      "<strong", "</strong",   "<u",           "</u",
    "<a",      "</a",      "<small",   "</small", "<big",    "</big",   "<center",    "</center",     "<p",
    "<font",   "</font",   "<img",     "<h1",    "</h1",     "<div",    "</div",      "<hr",          "<table",
    "</table", "<tr",      "</tr",     "<td",    "</td",     "<h2",     "</h2",       "<h3",          "</h3",
    "<pre",    "</pre",    "<input",   "<ul",    "<ol",      "<li",     "</ul",       "</ol",         "<sub",
    "</sub",   "<sup",     "</sup",    "<strike", "</strike", "<select", "</select",  "<option",      "<textarea",
    "</textarea", "<th",   "</th",     "<form",  "</form",   "<blockquote", "</blockquote", "</p",
    // Definition lists: each term and definition is a line of its own.
    "<dl",     "</dl",     "<dt",      "</dt",   "<dd",      "</dd",
};
constexpr int kTagCount = sizeof kTags / sizeof kTags[0];
static_assert(kTagCount == 68, "68 tags");

enum Tag {
    T_BR, T_I, T_I_END, T_B, T_B_END, T_STRONG, T_STRONG_END, T_U, T_U_END,
    T_A, T_A_END, T_SMALL, T_SMALL_END, T_BIG, T_BIG_END, T_CENTER, T_CENTER_END, T_P,
    T_FONT, T_FONT_END, T_IMG, T_H1, T_H1_END, T_DIV, T_DIV_END, T_HR, T_TABLE,
    T_TABLE_END, T_TR, T_TR_END, T_TD, T_TD_END, T_H2, T_H2_END, T_H3, T_H3_END,
    T_PRE, T_PRE_END, T_INPUT, T_UL, T_OL, T_LI, T_UL_END, T_OL_END, T_SUB,
    T_SUB_END, T_SUP, T_SUP_END, T_STRIKE, T_STRIKE_END, T_SELECT, T_SELECT_END, T_OPTION, T_TEXTAREA,
    T_TEXTAREA_END, T_TH, T_TH_END, T_FORM, T_FORM_END, T_BLOCKQUOTE, T_BLOCKQUOTE_END, T_P_END,
    T_DL, T_DL_END, T_DT, T_DT_END, T_DD, T_DD_END,
};

// Returns the Tag value of the tag at pos, or -1. Names that begin alike, such as b, br and
// blockquote, may stand in any order in the table because MatchTag also checks where the name
// ends.
int LookupTag(const char* text, size_t pos, NameEnd mode)
{
    // Every tag text is "<" and a lower-case letter or "/": the character
    // after the "<" rules most of them out at once.
    const char c = text[pos + 1];
    const char second = c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
    for (int i = 0; i < kTagCount; ++i)
        if (kTags[i][1] == second && MatchTag(text, pos, kTags[i], mode))
            return i;
    return -1;
}

constexpr int kLinkColor = 0xFF0000; // blue as a COLORREF

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Judges by the text after the last dot: notes.TXT counts as plain text, notes.txt?x=1 does not.
bool IsPlainTextUrl(const char* url)
{
    const char* dot = url ? strrchr(url, '.') : nullptr;
    return dot && strcasecmp(dot + 1, "txt") == 0;
}

} // namespace

// Nested calls of BuildElements count positions in their own piece of text, so just depth 0
// reports; otherwise the progress shown would jump back and forth.
void CHtmlDocument::ReportProgress(int depth, int position, int total)
{
    if (depth == 0 && m_host)
        m_host->ShowParseProgress(0, position, total);
}

// Replaces the current page in two steps: the text pass shrinks the decoded page in place to the
// text and tags the parser knows, then BuildElements turns that into elements. State of the
// previous page is reset first, since both steps write into the same members.
void CHtmlDocument::LoadHtml(const char* text, const char* face, int fontHeight, int textColor,
                             const char* documentUrl)
{
    m_loading = 1;
    m_pageBackColor = 0xFFFFFF;
    m_pageBackImage = -1;
    m_items = 0;
    m_level = 0;
    m_currentForm = -1;
    m_listLevel = 0;
    m_links.RemoveAll();
    m_linkIndex.clear();
    DeleteElements();
    for (int i = 0; i < m_imageCache.GetCount(); ++i)
        m_imageCache.GetImage(i)->FreeBitmap();

    const char* url = documentUrl ? documentUrl : "";
    // The whole page becomes code page 932 before its markup is read, so a
    // character set decides for the page, not run by run.
    // The text pass works in the decoded page itself.
    std::string page = DecodeHtmlPage(text ? std::string_view(text) : std::string_view());
    // The page may hold a NUL of its own. The helpers stop at a NUL, so the length is cut there
    // too and both agree on where the text ends.
    const size_t length = strnlen(page.c_str(), page.size());
    char* buffer = page.data();
    buffer[length] = 0;

    const bool plain = IsPlainTextUrl(url);
    const char* pageFace = plain ? "Courier New" : (face ? face : "");
    // A plain text page is handled as if it stood inside a pre tag: pre starts at 1, so white
    // space is not folded, and keep reaches the parser as its keep-together argument.
    const int keep = plain ? 1 : 0;
    int pre = plain ? 1 : 0;

    // r reads and w writes in the same buffer. Each step writes at most one character for each one
    // it reads, so w cannot pass r and unread text is not overwritten.
    size_t r = 0, w = 0;
    // When the closing tag is missing, both searches return length, and the rest of the page is
    // dropped.
    auto skipPast = [&](const char* closing) {
        size_t at = FindNoCase(buffer, r, length, closing);
        r = AfterTag(buffer, at, length);
    };
    while (r < length) {
        char c = buffer[r];
        if (c == '<') {
            if (MatchTag(buffer, r, "<script", NameEnd::TextPass)) {
                skipPast("</script");
                continue;
            }
            if (StartsNoCase(buffer, r, "<!--")) {
                // Starting behind the four opening characters keeps their two dashes from being
                // taken as part of the closing mark.
                size_t at = FindNoCase(buffer, r + 4, length, "-->");
                r = AfterTag(buffer, at, length);
                continue;
            }
            if (MatchTag(buffer, r, "<title", NameEnd::TextPass)) {
                // Without the clamp, a page that ends right after the tag name would put start
                // behind end, and stop - start below would wrap round to a huge length.
                size_t start = r + 7 < length ? r + 7 : length;
                size_t end = FindNoCase(buffer, start, length, "</title>");
                while (start < end && IsSpace(buffer[start]))
                    ++start;
                size_t stop = end;
                while (stop > start && IsSpace(buffer[stop - 1]))
                    --stop;
                // The entities are decoded in a copy, so the page text still being scanned is not
                // touched.
                std::string title(buffer + start, stop - start);
                DecodeHtmlEntities(title.data());
                if (m_host)
                    m_host->SetTitle(title.c_str());
                skipPast("</title");
                continue;
            }
            if (MatchTag(buffer, r, "<style", NameEnd::TextPass)) {
                size_t at = FindNoCase(buffer, r, length, "</style");
                // Unlike script and title, a style tag that is not closed loses just the tag
                // itself; the text after it stays in the page.
                r = AfterTag(buffer, at < length ? at : r, length);
                continue;
            }
            if (MatchTag(buffer, r, "<body", NameEnd::TextPass)) {
                CHtmlStringTable attributes;
                // The tag alone, blanks for the other white space.
                size_t end = AfterTag(buffer, r, length);
                std::string tag(buffer + r, end - r);
                for (char& ch : tag)
                    if (IsSpace(ch))
                        ch = ' ';
                ParseAttributes(tag.c_str(), &attributes);
                if (HasAttribute(attributes, "bgcolor"))
                    m_pageBackColor = (int)ParseColor(AttributeValue(attributes, "bgcolor"));
                const char* background = AttributeValue(attributes, "background");
                if (*background) {
                    std::string joined = JoinUrl(background, url);
                    // The element serves to obtain the image number in m_image. That number is
                    // kept for the page background, and the element is deleted without having been
                    // appended to a list.
                    CHtmlElement* e = CreateImageElement(joined.c_str(), 0, &m_imageCache, -1, 0, 1, 0);
                    m_pageBackImage = e->m_image;
                    delete e;
                }
                r = end;
                continue;
            }
            // pre counts open pre tags, so white space is kept until the outermost one closes. A
            // closing tag too many leaves the count at 0 but still stays in the text. Tags missing
            // from kTags are cut out up to their closing bracket, and the text between them
            // remains.
            if (MatchTag(buffer, r, "<pre", NameEnd::TextPass))
                ++pre;
            else if (MatchTag(buffer, r, "</pre", NameEnd::TextPass) && pre > 0)
                --pre;
            else if (!MatchTag(buffer, r, "</pre", NameEnd::TextPass) && LookupTag(buffer, r, NameEnd::TextPass) < 0) {
                r = AfterTag(buffer, r, length);
                continue;
            }
            // Just the opening bracket is copied here; the rest of the tag passes through the loop
            // like text. Outside pre, a line end between name and attributes thus becomes a blank,
            // which is the one white space the parser accepts after a name.
            buffer[w++] = buffer[r++];
            continue;
        }
        if (pre == 0 && IsSpace(c)) {
            // The test looks at what was written, not at what was read, so blanks on both sides of
            // a removed tag also become one.
            if (w == 0 || buffer[w - 1] != ' ')
                buffer[w++] = ' ';
            ++r;
            continue;
        }
        buffer[w++] = buffer[r++];
    }
    // What the pass dropped (tags it does not use, folded white space) is
    // given back before the elements are made.
    page.resize(w);
    page.shrink_to_fit();
    // Shrinking may move the string to other memory, so the old pointer must not be used any more.
    buffer = page.data();

    BuildElements(buffer, m_elements, m_elementCount, pageFace, fontHeight, textColor, url, 0, 0, keep);
    EndMeasuring();
    ReportProgress(0, (int)w, (int)w);
    m_loading = 0;
}

// Walks the text once from left to right. Style tags change just the ParseState, and each word or
// blank becomes an element with the style in force at that moment. Blocks with content of their
// own go to other methods, which return the position to go on at. The new elements are appended to
// list and count, which belong to the caller.
void CHtmlDocument::BuildElements(char* text, CHtmlElement**& list, int& count, const char* face, int size,
                                  int color, const char* documentUrl, int depth, int align, int keepTogether)
{
    if (!text)
        return;
    if (depth > m_level)
        m_level = depth;
    ParseState s;
    s.text = text;
    s.length = strlen(text);
    s.list = &list;
    s.count = &count;
    // faceArg, a and b keep the values the call began with. Closing tags go back to these, because
    // no stack of open styles is kept.
    s.faceArg = face ? face : "";
    strncpy(s.face, s.faceArg, kHtmlFaceNameSize - 1);
    // strncpy writes no NUL when the name fills the space, so the last byte is set by hand.
    s.face[kHtmlFaceNameSize - 1] = 0;
    s.a = size;
    s.b = color;
    s.size = size;
    s.color = color;
    s.url = documentUrl ? documentUrl : "";
    s.depth = depth;
    s.d = align;
    s.e = keepTogether;
    // At the depth limit, blocks are no longer handed on. Table and list tags are then skipped and
    // their text flows on as ordinary words, while div and p still make breaks.
    const bool nest = depth + 1 <= kHtmlMaxDepth;
    const int total = (int)s.length;

    auto append = [&](CHtmlElement* e) { Append(list, count, e); };
    auto emitBreak = [&](int alignment) { append(CreateBreakElement(0, 0, alignment, 0)); };
    // A word-styled run (words, blanks and tab runs of the text).
    auto emitRun = [&](const char* run) {
        const bool line = s.underline || s.linkOn;
        // Both small forms use two thirds of the size, 12 giving 8. A subscript is created with
        // that height, while a superscript is created at full size and has m_fontHeight lowered
        // afterwards.
        int height = s.subscript ? s.size * 2 / 3 : s.size;
        CHtmlElement* e = CreateTextElement(run, line ? HTML_FRAME_BOTTOM : 0, line ? 1 : 0,
                                            s.linkOn ? kLinkColor : 0, s.face, height, s.bold, s.italic,
                                            s.linkOn ? kLinkColor : s.color, -1, s.EffectiveAlign(), 0, s.link, s.e);
        if (s.superscript)
            e->m_fontHeight = s.size * 2 / 3;
        if (s.strike) {
            // The strike flag is added to the sides, so an underline stays. The line count must be
            // set as well, because a run without underline or link was created with 0.
            e->m_frameSides |= HTML_FRAME_STRIKE;
            e->m_frameLines = 1;
        }
        append(e);
    };
    // A blank made by a tag.
    auto tagBlank = [&]() {
        const bool line = s.underline || s.linkOn;
        append(CreateTextElement(" ", line ? HTML_FRAME_BOTTOM : 0, line ? 1 : 0, s.linkOn ? kLinkColor : 0, s.face,
                                 s.size, s.bold, s.italic, s.linkOn ? kLinkColor : s.color, -1, s.EffectiveAlign(),
                                 0, s.link, s.e));
    };
    // afterWord is set by a word and cleared by br and p, unless keep-together is on. Several
    // block tags use it to put a blank before their break when there is text to end.
    auto blankIfWord = [&]() {
        if (s.afterWord)
            tagBlank();
    };

    size_t pos = 0;
    while (pos < s.length) {
        ReportProgress(depth, (int)pos, total);
        const char c = text[pos];
        if (c == '<') {
            if (nest) {
                // A blank after the name means attributes may follow, so ParseAlignedBlock gets
                // the first look. If it leaves handled false, the tag falls through to the switch
                // and acts as a simple break.
                const bool div = MatchTag(text, pos, "<div") && text[pos + 4] == ' ';
                const bool para = !div && MatchTag(text, pos, "<p") && text[pos + 2] == ' ';
                if (div || para) {
                    bool handled = false;
                    size_t next = ParseAlignedBlock(s, pos, para, &handled);
                    if (handled) {
                        pos = next;
                        continue;
                    }
                } else if (MatchTag(text, pos, "<pre")) {
                    pos = ParsePre(s, pos);
                    continue;
                } else if (MatchTag(text, pos, "<table")) {
                    pos = ParseTable(s, pos);
                    continue;
                }
            }
            const int tag = LookupTag(text, pos, NameEnd::Parser);
            if (tag < 0) {
                ++pos;
                continue;
            }
            // Cases that consume more than their own tag set pos themselves and use continue,
            // which skips the step to after at the end of the switch.
            const size_t after = AfterTag(text, pos, s.length);
            switch (tag) {
            case T_BR: {
                CHtmlStringTable attributes;
                ParseAttributes(text + pos, &attributes);
                tagBlank();
                append(CreateBreakElement(0, 0, s.EffectiveAlign(), HasAttribute(attributes, "clear") ? 1 : 0));
                // With afterWord cleared, blanks that directly follow the break are dropped in the
                // white space branch below. Keep-together text needs those blanks, so there the
                // flag stays.
                if (!s.e)
                    s.afterWord = 0;
                break;
            }
            case T_I: s.italic = 1; break;
            case T_I_END: s.italic = 0; break;
            case T_B:
            case T_STRONG: s.bold = 1; break;
            case T_B_END:
            case T_STRONG_END: s.bold = 0; break;
            case T_U: s.underline = 1; break;
            case T_U_END: s.underline = 0; break;
            case T_A: {
                CHtmlStringTable attributes;
                ParseAttributes(text + pos, &attributes);
                // An anchor without an href value, such as a named target, leaves the link state
                // as it is.
                if (AttributeHasValue(attributes, "href")) {
                    std::string target = JoinUrl(AttributeValue(attributes, "href"), s.url);
                    int index = AddLink(target);
                    if (index >= 0) {
                        s.linkOn = 1;
                        s.link = index;
                    }
                }
                break;
            }
            case T_A_END:
                s.linkOn = 0;
                s.link = -1;
                break;
            // Integer division makes the two steps inexact opposites: 12 goes down to 8, and from
            // there up to 10. The closing tags therefore restore the starting size; after two
            // nested big tags (12, 16, 21) a single closing tag gives 12 again.
            case T_SMALL: s.size = s.size - s.size / 3; break;
            case T_BIG: s.size = s.size + s.size / 3; break;
            case T_SMALL_END:
            case T_BIG_END: s.size = s.a; break;
            case T_CENTER:
            case T_CENTER_END:
                // The flag changes before the break is made, so the break already carries the new
                // alignment.
                s.centred = tag == T_CENTER ? 1 : 0;
                blankIfWord();
                emitBreak(s.EffectiveAlign());
                break;
            case T_P:
                blankIfWord();
                emitBreak(s.EffectiveAlign());
                // After a word, a second blank and break leave an empty line. A further p straight
                // after it finds afterWord cleared and adds a single break.
                if (s.afterWord) {
                    tagBlank();
                    emitBreak(s.EffectiveAlign());
                }
                if (!s.e)
                    s.afterWord = 0;
                break;
            case T_FONT: {
                CHtmlStringTable attributes;
                ParseAttributes(text + pos, &attributes);
                if (HasAttribute(attributes, "face")) {
                    strncpy(s.face, AttributeValue(attributes, "face"), kHtmlFaceNameSize - 1);
                    s.face[kHtmlFaceNameSize - 1] = 0;
                }
                if (HasAttribute(attributes, "color"))
                    s.color = (int)ParseColor(AttributeValue(attributes, "color"));
                const char* value = AttributeValue(attributes, "size");
                int number = LeadingNumber(value, true);
                if (number != 0) {
                    // A signed number counts from the starting size, so nested +2 tags do not add
                    // up. An unsigned 3 gives 3 * 4 + 8 = 20; the limit is tested before
                    // multiplying because LeadingNumber can return INT_MAX. A missing or zero size
                    // changes nothing.
                    if (*value == '+' || *value == '-')
                        s.size = s.a + number;
                    else
                        s.size = number > kHtmlMaxAttributeSize ? kHtmlMaxAttributeSize : number * 4 + 8;
                }
                if (s.size > kHtmlMaxAttributeSize)
                    s.size = kHtmlMaxAttributeSize;
                break;
            }
            case T_FONT_END:
                s.size = s.a;
                s.color = s.b;
                strncpy(s.face, s.faceArg, kHtmlFaceNameSize - 1);
                s.face[kHtmlFaceNameSize - 1] = 0;
                break;
            case T_IMG: ParseImage(s, pos); break;
            case T_H1:
            case T_H2:
            case T_H3:
                // From 12 the three levels give 24, 18 and 16. Size and bold are set before the
                // blanks are made, so these already have the heading's style.
                s.size = tag == T_H1 ? s.size * 2 : tag == T_H2 ? s.size + s.size / 2 : s.size + s.size / 3;
                if (s.size > kHtmlMaxAttributeSize)
                    s.size = kHtmlMaxAttributeSize;
                s.bold = 1;
                tagBlank();
                emitBreak(s.EffectiveAlign());
                tagBlank();
                blankIfWord();
                emitBreak(s.EffectiveAlign());
                break;
            case T_H1_END:
            case T_H2_END:
            case T_H3_END:
                s.size = s.a;
                s.bold = 0;
                blankIfWord();
                emitBreak(s.EffectiveAlign());
                break;
            case T_DIV:
            case T_DIV_END:
            case T_DL:
            case T_DL_END:
            case T_DT:
            case T_DT_END:
            case T_DD:
            case T_DD_END:
                blankIfWord();
                emitBreak(s.EffectiveAlign());
                break;
            case T_HR:
                blankIfWord();
                append(CreateBreakElement(2, 1, s.EffectiveAlign(), 0));
                tagBlank();
                emitBreak(s.EffectiveAlign());
                break;
            case T_SUB: s.subscript = 1; break;
            case T_SUB_END: s.subscript = 0; break;
            case T_SUP: s.superscript = 1; break;
            case T_SUP_END: s.superscript = 0; break;
            case T_STRIKE: s.strike = 1; break;
            case T_STRIKE_END: s.strike = 0; break;
            case T_FORM_END: m_currentForm = -1; break;
            case T_FORM: BeginForm(s, pos); break;
            case T_INPUT: ParseInput(s, pos); break;
            case T_SELECT:
                pos = ParseSelect(s, pos);
                continue;
            case T_TEXTAREA:
                pos = ParseTextarea(s, pos);
                continue;
            case T_UL:
            case T_OL:
                if (nest) {
                    pos = ParseList(s, pos, tag == T_OL);
                    continue;
                }
                break;
            case T_BLOCKQUOTE:
                if (nest) {
                    pos = ParseBlockquote(s, pos);
                    continue;
                }
                break;
            // Known tags without a case, such as li or a closing p, make no element; the tag is
            // skipped and the text behind it is read as usual.
            default: break;
            }
            pos = after;
            continue;
        }
        if (c == '\t') {
            // Adds up the text back to the last element that is not text, then fills to the next
            // multiple of 5: after 3 characters come 2 blanks, after 5 come 5, so a tab is at
            // least one blank wide.
            int run = 0;
            for (int i = count - 1; i >= 0 && list[i]->m_kind == HTML_ELEMENT_TEXT; --i)
                run += (int)strlen(list[i]->m_text);
            std::string blanks((size_t)(5 - run % 5), ' ');
            emitRun(blanks.c_str());
            ++pos;
            continue;
        }
        if (c == ' ' || c == '\r' || c == '\n') {
            // Blanks before the first word of a line are dropped unless keep-together is on.
            if (s.afterWord || s.e)
                emitRun(" ");
            if (c != ' ')
                emitBreak(s.d);
            // A carriage return with a line feed is one line end. Looking one character ahead is
            // possible at the end of the text too, where the NUL stands.
            pos += c == '\r' && text[pos + 1] == '\n' ? 2 : 1;
            continue;
        }
        // The current character is neither white space nor an opening bracket, so a word has at
        // least one character and the loop moves on. A tag inside a word splits it into two
        // elements.
        size_t end = pos;
        while (end < s.length && !IsSpace(text[end]) && text[end] != '<')
            ++end;
        std::string word(text + pos, end - pos);
        emitRun(word.c_str());
        s.afterWord = 1;
        pos = end;
    }
    ReportProgress(depth, (int)pos, total);
}
