/*
 * Writes a document's element tree as text in three forms: a detailed line for each element, a
 * compact outline of the structure, and the words arranged in lines by their laid out positions.
 * Each form has a recursive helper that walks a list in order and appends to one string shared by
 * the whole walk. The detailed form can also be handed on in chunks, so that a large page need not
 * be held as one text.
 */
#include "html/HtmlDump.h"

#include "html/HtmlDocument.h"

#include "platform/win32/CodePage.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>

namespace {

const char* KindName(int kind)
{
    switch (kind) {
    case HTML_ELEMENT_TEXT: return "text";
    case HTML_ELEMENT_IMAGE: return "image";
    case HTML_ELEMENT_BREAK: return "break";
    case HTML_ELEMENT_BOX: return "box";
    default: return "unset";
    }
}

// Sixteen bytes hold the longest int, "-2147483648" with 11 characters, so the conversion cannot
// run out of room. It writes no terminator, hence the append by range.
void AppendNumber(std::string& out, int value)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Lines gathered before they are handed on, for a dump written as it goes.
constexpr size_t kDumpChunkBytes = 64u << 10;

// An element's line comes before those of its children, which are one deeper. Without flush the
// whole text gathers in out; with it, the callee has to empty out, or the same lines would be
// handed on again.
void DumpList(const CHtmlDocument& document, CHtmlElement* const* list, int count, int depth, std::string& out,
              const std::function<void(std::string&)>* flush)
{
    for (int i = 0; i < count; ++i) {
        const CHtmlElement* e = list[i];
        const char* link = e->m_link >= 0 ? document.GetLinkTable().GetCell(0, e->m_link) : "-";
        // Swaps the red and blue bytes, as the element has red lowest and the dump prints it
        // first: 0xFF0000 comes out as 0000FF.
        unsigned rgb = ((unsigned)e->m_textColor & 0xFF) << 16 | ((unsigned)e->m_textColor & 0xFF00) |
                       (((unsigned)e->m_textColor >> 16) & 0xFF);
        // "depth kind h=H w=W c=RRGGBB a=A WxH l=", written without a format
        // parse: a page has millions of lines.
        AppendNumber(out, depth);
        out += ' ';
        out += KindName(e->m_kind);
        out += " h=";
        AppendNumber(out, e->m_fontHeight);
        out += e->m_bold ? " w=700 c=" : " w=400 c=";
        static const char kHex[] = "0123456789ABCDEF";
        // Shifts 20 down to 0 give six digits, highest first, with leading zeros.
        for (int shift = 20; shift >= 0; shift -= 4)
            out += kHex[(rgb >> shift) & 0xF];
        out += " a=";
        AppendNumber(out, e->m_align);
        out += ' ';
        AppendNumber(out, e->m_width);
        out += 'x';
        AppendNumber(out, e->m_height);
        out += " l=";
        out += link;
        if (e->m_text) {
            out += " \"";
            out += e->m_text;
            out += '"';
        }
        out += '\n';
        // Tested only after a full line, so a chunk never ends inside one. It can be somewhat
        // larger than the limit.
        if (flush && out.size() >= kDumpChunkBytes)
            (*flush)(out);
        DumpList(document, e->m_children, e->m_childCount, depth + 1, out, flush);
    }
}

void OutlineList(CHtmlElement* const* list, int count, std::string& out)
{
    for (int i = 0; i < count; ++i) {
        const CHtmlElement* e = list[i];
        // Items are parted by one blank, but none follows an opening brace or starts the text.
        if (!out.empty() && out.back() != '{')
            out += ' ';
        switch (e->m_kind) {
        case HTML_ELEMENT_TEXT: {
            // A run of blanks becomes as many underscores, so one run of four reads "____" and
            // four single runs read "_ _ _ _".
            bool blank = e->m_text && *e->m_text && strspn(e->m_text, " ") == strlen(e->m_text);
            out += blank ? std::string(strlen(e->m_text), '_') : std::string(e->m_text ? e->m_text : "");
            break;
        }
        case HTML_ELEMENT_IMAGE: out += "[img]"; break;
        case HTML_ELEMENT_BREAK: out += e->m_width ? "-" : "/"; break;
        case HTML_ELEMENT_BOX:
            out += '{';
            OutlineList(e->m_children, e->m_childCount, out);
            out += '}';
            break;
        default: out += '?';
        }
    }
}

} // namespace

std::string DumpElements(const CHtmlDocument& document)
{
    std::string out;
    DumpList(document, document.GetElements(), document.GetElementCount(), 0, out, nullptr);
    return out;
}

void DumpElements(const CHtmlDocument& document, const std::function<void(const std::string&)>& write)
{
    std::string out;
    // Clearing after the write keeps a chunk from being written twice.
    const std::function<void(std::string&)> flush = [&](std::string& text) {
        write(text);
        text.clear();
    };
    DumpList(document, document.GetElements(), document.GetElementCount(), 0, out, &flush);
    // The rest that never reached the chunk size; an empty document causes no write.
    if (!out.empty())
        write(out);
}

std::string OutlineElements(const CHtmlDocument& document)
{
    std::string out;
    OutlineList(document.GetElements(), document.GetElementCount(), out);
    return out;
}

namespace {
// The text of a run as it reads: the list marks "l" and "m" of the symbol
// face are the filled and the hollow bullet.
std::string ReadText(const CHtmlElement& e)
{
    // The caller has already checked that the text is not null.
    if (strcasecmp(e.m_faceName, "Wingdings") != 0)
        return e.m_text;
    std::u16string wide;
    // The cast through unsigned char keeps bytes above 127 from turning into negative values.
    for (const char* p = e.m_text; *p; ++p)
        wide += *p == 'l' ? u'\u2022' : *p == 'm' ? u'\u25E6' : (char16_t)(unsigned char)*p;
    return WideToAnsiString(wide, 932);
}

// The current output line: x is the right edge of its last word, top and bottom the vertical band
// its words cover. The wide type keeps position plus size from overflowing.
struct LineCursor {
    bool any = false;
    long long x = 0, top = 0, bottom = 0;
};

void LaidOutList(CHtmlElement* const* list, int count, LineCursor& at, std::string& out)
{
    for (int i = 0; i < count; ++i) {
        const CHtmlElement* e = list[i];
        if (e->m_kind == HTML_ELEMENT_TEXT && e->m_text && e->m_width > 0) {
            const bool blank = strspn(e->m_text, " ") == strlen(e->m_text);
            if (!blank) {
                const long long top = e->m_y, bottom = (long long)e->m_y + e->m_height;
                // A word starts a new line if it lies left of the previous word's end or outside
                // the line's band. With a band from 0 to 20, a word from 5 to 15 stays on the
                // line, while one with its top at 20 begins the next.
                if (at.any && (e->m_x < at.x || top >= at.bottom || bottom <= at.top)) {
                    while (!out.empty() && out.back() == ' ')
                        out.pop_back();
                    out += '\n';
                    at.top = top;
                    at.bottom = bottom;
                } else if (!at.any) {
                    at.top = top;
                    at.bottom = bottom;
                } else {
                    // The band grows with taller words, so a small word beside a large one still
                    // counts as the same line.
                    at.top = std::min(at.top, top);
                    at.bottom = std::max(at.bottom, bottom);
                }
                at.any = true;
                at.x = (long long)e->m_x + e->m_width;
                out += ReadText(*e);
            } else if (at.any && !out.empty() && out.back() != ' ' && out.back() != '\n') {
                out += ' ';
            }
        }
        if (e->m_childCount) {
            // Neighbouring cells are kept apart by a blank.
            if (!out.empty() && out.back() != ' ' && out.back() != '\n')
                out += ' ';
            // The cursor is passed on by reference, so a cell level with the one before continues
            // the same line.
            LaidOutList(e->m_children, e->m_childCount, at, out);
            if (!out.empty() && out.back() != ' ' && out.back() != '\n')
                out += ' ';
        }
    }
}
} // namespace

std::string LaidOutText(const CHtmlDocument& document)
{
    std::string out;
    LineCursor at;
    LaidOutList(document.GetElements(), document.GetElementCount(), at, out);
    // The text ends in exactly one line feed, or stays empty if there were no words.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    if (!out.empty())
        out += '\n';
    return out;
}
