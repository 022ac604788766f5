// The constructs of the tag parser that take more than their own tag:
// aligned blocks, preformatted text, quotations, lists, tables, floating
// pictures and form fields.
#include "html/HtmlDocument.h"

#include "html/HtmlParseState.h"
#include "html/HtmlParseText.h"
#include "html/HtmlRendererBase.h"
#include "html/HtmlText.h"

#include "platform/winui/WinUser.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace htmlparse;

namespace {

constexpr int kWhite = 0xFFFFFF;
constexpr int kButtonFace = 0xC0C0C0;
const char kControlFace[] = "MS Sans serif";

int ClampSize(int value)
{
    return value < 0 ? 0 : value > kHtmlMaxAttributeSize ? kHtmlMaxAttributeSize : value;
}

// The position of the closing tag that matches the construct opened before
// from, nested openings counted; limit when there is none.
size_t FindMatching(const char* text, size_t from, size_t limit, const char* open, const char* close)
{
    int nesting = 0;
    for (size_t i = from; i < limit; ++i) {
        if (text[i] != '<')
            continue;
        if (MatchTag(text, i, close)) {
            if (nesting == 0)
                return i;
            --nesting;
        } else if (MatchTag(text, i, open)) {
            ++nesting;
        }
    }
    return limit;
}

size_t SkipBlanks(const char* text, size_t pos, size_t limit)
{
    while (pos < limit && text[pos] == ' ')
        ++pos;
    return pos;
}

int AlignValue(const char* value, int fallback)
{
    if (EqualsNoCase(value, "left"))
        return 0;
    if (EqualsNoCase(value, "right"))
        return 1;
    if (EqualsNoCase(value, "center") || EqualsNoCase(value, "middle"))
        return 2;
    if (EqualsNoCase(value, "justify"))
        return 3;
    return fallback;
}

std::string Decoded(const char* text, size_t n)
{
    std::string s(text, n);
    DecodeHtmlEntities(s.data());
    s.resize(strlen(s.c_str()));
    return s;
}

} // namespace

void CHtmlDocument::ParseInto(ParseState& s, CHtmlElement* box, size_t from, size_t to, const char* face, int size,
                              int color, int align, int keep)
{
    if (to > s.length)
        to = s.length;
    if (from > to)
        from = to;
    const char saved = s.text[to];
    s.text[to] = 0;
    if (box)
        BuildElements(s.text + from, box->m_children, box->m_childCount, face, size, color, s.url, s.depth + 1, align,
                      keep);
    else
        BuildElements(s.text + from, *s.list, *s.count, face, size, color, s.url, s.depth + 1, align, keep);
    s.text[to] = saved;
}

size_t CHtmlDocument::ParseAlignedBlock(ParseState& s, size_t at, bool paragraph, bool* handled)
{
    const char* text = s.text;
    CHtmlStringTable attributes;
    ParseAttributes(text + at, &attributes);
    const int blockAlign = AlignValue(AttributeValue(attributes, "align"), s.EffectiveAlign());
    *handled = blockAlign != s.d || (s.centred && blockAlign != 2);
    if (!*handled)
        return at;

    const size_t content = AfterTag(text, at, s.length);
    size_t end = s.length;
    int depth = 0;
    for (size_t i = content; i < s.length && end == s.length; ++i) {
        if (text[i] != '<')
            continue;
        if (MatchTag(text, i, "</table") || (!paragraph && MatchTag(text, i, "</div"))) {
            if (depth == 0)
                end = i;
            else
                --depth;
        } else if (MatchTag(text, i, "<table") || (!paragraph && MatchTag(text, i, "<div"))) {
            ++depth;
        } else if (paragraph && depth == 0 &&
                   (MatchTag(text, i, "</p") || MatchTag(text, i, "<p") || MatchTag(text, i, "<hr"))) {
            end = i;
        }
    }
    if (end == s.length) {
        depth = 0;
        const char* opener = paragraph ? "<p" : "<div";
        for (size_t i = content; i < s.length && end == s.length; ++i) {
            if (text[i] != '<')
                continue;
            if (MatchTag(text, i, "</table")) {
                if (depth > 0)
                    --depth;
            } else if (MatchTag(text, i, "<table")) {
                ++depth;
            } else if (depth == 0 && MatchTag(text, i, opener)) {
                CHtmlStringTable inner;
                ParseAttributes(text + i, &inner);
                if (HasAttribute(inner, "align"))
                    end = i;
                else
                    ++depth;
            }
        }
    }

    CHtmlElement**& list = *s.list;
    int& count = *s.count;
    Append(list, count, CreateBreakElement(0, 0, blockAlign, 0));
    if (paragraph)
        Append(list, count, CreateBreakElement(0, 0, blockAlign, 0));
    ParseInto(s, nullptr, content, end, s.face, s.size, s.color, blockAlign, s.e);
    Append(list, count, CreateBreakElement(0, 0, s.EffectiveAlign(), 0));
    if (end >= s.length)
        return s.length;
    if (text[end + 1] == '/')
        return AfterTag(text, end, s.length);
    return end;
}

size_t CHtmlDocument::ParsePre(ParseState& s, size_t at)
{
    const size_t content = AfterTag(s.text, at, s.length);
    const size_t end = FindMatching(s.text, content, s.length, "<pre", "</pre");
    CHtmlElement**& list = *s.list;
    int& count = *s.count;
    Append(list, count, CreateBreakElement(0, 0, s.EffectiveAlign(), 0));
    CHtmlElement* box = Append(list, count, CreateBoxElement(0, 0, 0, 0, 0, -1, 0, 1, 1, 0, 0, 0, -1, 0, 0, 0, -1));
    if (box)
        ParseInto(s, box, content, end, "Courier New", s.a, s.b, 0, 1);
    Append(list, count, CreateBreakElement(0, 0, s.EffectiveAlign(), 0));
    if (end >= s.length)
        return s.length;
    return SkipBlanks(s.text, AfterTag(s.text, end, s.length), s.length);
}

size_t CHtmlDocument::ParseBlockquote(ParseState& s, size_t at)
{
    const size_t content = AfterTag(s.text, at, s.length);
    const size_t end = FindTag(s.text, content, s.length, "</blockquote");
    CHtmlElement**& list = *s.list;
    int& count = *s.count;
    Append(list, count, CreateBreakElement(0, 0, s.EffectiveAlign(), 0));
    CHtmlElement* box = Append(
        list, count, CreateBoxElement(0, 0, 0, s.EffectiveAlign(), 0, -1, 0, 1, 1, 15, 0, 0, -1, 0, 0, -1, -1));
    if (box)
        ParseInto(s, box, content, end, s.faceArg, s.a, s.b, s.d, s.e);
    Append(list, count, CreateBreakElement(0, 0, s.EffectiveAlign(), 0));
    s.afterWord = 0;
    if (end >= s.length)
        return s.length;
    return AfterTag(s.text, end, s.length);
}

size_t CHtmlDocument::ParseList(ParseState& s, size_t at, bool numbered)
{
    const char* text = s.text;
    CHtmlElement**& list = *s.list;
    int& count = *s.count;
    Append(list, count, CreateBreakElement(0, 0, s.EffectiveAlign(), 0));
    const size_t content = AfterTag(text, at, s.length);
    const size_t end =
        FindMatching(text, content, s.length, numbered ? "<ol" : "<ul", numbered ? "</ol" : "</ul");

    // The next "<li" of this list from pos, nested lists passed over.
    auto nextItem = [&](size_t pos) {
        int nesting = 0;
        for (size_t i = pos; i < end; ++i) {
            if (text[i] != '<')
                continue;
            if (MatchTag(text, i, "<ul") || MatchTag(text, i, "<ol"))
                ++nesting;
            else if (MatchTag(text, i, "</ul") || MatchTag(text, i, "</ol")) {
                if (nesting > 0)
                    --nesting;
            } else if (nesting == 0 && MatchTag(text, i, "<li")) {
                return i;
            }
        }
        return end;
    };

    // What stands before the first item (text, a list nested directly in
    // this one) is shown on lines of its own.
    const size_t firstItem = nextItem(content);
    if (SkipBlanks(text, content, firstItem) < firstItem) {
        ParseInto(s, nullptr, content, firstItem, s.faceArg, s.a, s.b, s.d, s.e);
        Append(list, count, CreateBreakElement(0, 0, s.EffectiveAlign(), 0));
        s.afterWord = 0;
    }

    int item = 0;
    for (size_t li = firstItem; li < end; ++item) {
        const size_t itemStart = AfterTag(text, li, end);
        const size_t itemEnd = nextItem(itemStart);
        std::string marker;
        const char* markerFace = s.faceArg;
        if (!numbered) {
            marker = m_listLevel % 2 == 0 ? " l " : " m ";
            markerFace = "Wingdings";
        } else if (m_listLevel % 2 == 0) {
            marker = "   " + std::to_string(item + 1) + ".    ";
        } else {
            marker = std::string("   ") + (char)('a' + item % 26) + ".    ";
        }
        CHtmlElement* markerBox =
            Append(list, count, CreateBoxElement(item, 0, 0, 0, 0, -1, 0, 1, 1, 2, 0, 0, -1, 0, 0, 0, -1));
        if (markerBox)
            BuildElements(marker.data(), markerBox->m_children, markerBox->m_childCount, markerFace, s.a, s.b, s.url,
                          s.depth + 1, 0, 1);
        ++m_listLevel;
        CHtmlElement* body =
            Append(list, count, CreateBoxElement(item, 1, 0, 0, 0, -1, 0, 1, 1, 2, 0, 0, -1, 0, 0, 0, -1));
        if (body)
            ParseInto(s, body, itemStart, itemEnd, s.faceArg, s.a, s.b, s.d, s.e);
        Append(list, count, CreateBreakElement(0, 0, s.EffectiveAlign(), 0));
        --m_listLevel;
        s.afterWord = 0;
        li = itemEnd;
        if (item == INT_MAX - 1)
            break;
    }
    if (end >= s.length)
        return s.length;
    return AfterTag(text, end, s.length);
}

void CHtmlDocument::BeginForm(ParseState& s, size_t at)
{
    if (!m_host)
        return;
    CHtmlStringTable attributes;
    ParseAttributes(s.text + at, &attributes);
    std::string action = JoinUrl(AttributeValue(attributes, "action"), s.url);
    const char* method = AttributeValue(attributes, "method", "get");
    m_currentForm = m_host->BeginForm(action.c_str(), method);
}

size_t CHtmlDocument::ParseTable(ParseState& s, size_t at)
{
    const char* text = s.text;
    CHtmlElement**& list = *s.list;
    int& count = *s.count;
    CHtmlStringTable attributes;
    ParseAttributes(text + at, &attributes);

    const int tableBack = HasAttribute(attributes, "bgcolor") ? (int)ParseColor(AttributeValue(attributes, "bgcolor")) : -1;
    const int frameColor =
        HasAttribute(attributes, "bordercolor") ? (int)ParseColor(AttributeValue(attributes, "bordercolor")) : -1;
    int tableWidth = 0;
    if (HasAttribute(attributes, "width")) {
        const char* v = AttributeValue(attributes, "width");
        tableWidth = ClampSize(LeadingNumber(v));
        if (IsPercent(v))
            tableWidth = -tableWidth;
    }
    int tableHeight = 0;
    if (HasAttribute(attributes, "height") && !IsPercent(AttributeValue(attributes, "height")))
        tableHeight = ClampSize(LeadingNumber(AttributeValue(attributes, "height")));
    const int border = ClampSize(LeadingNumber(AttributeValue(attributes, "border", "0")));
    const int padding = ClampSize(LeadingNumber(AttributeValue(attributes, "cellpadding", "4")));
    const int spacing = ClampSize(LeadingNumber(AttributeValue(attributes, "cellspacing", "4")));
    int tableImage = -1;
    const char* background = AttributeValue(attributes, "background");
    if (*background) {
        std::string url = JoinUrl(background, s.url);
        CHtmlElement* e = CreateImageElement(url.c_str(), 0, &m_imageCache, -1, 0, 1, 0);
        tableImage = e->m_image;
        delete e;
    }
    const int savedCentred = s.centred;
    const int savedD = s.d;
    int floatSide = -1;
    if (HasAttribute(attributes, "align")) {
        const char* v = AttributeValue(attributes, "align");
        if (EqualsNoCase(v, "center") || EqualsNoCase(v, "middle")) {
            s.centred = 1;
        } else if (EqualsNoCase(v, "right")) {
            s.d = 1;
            floatSide = 1;
        } else if (EqualsNoCase(v, "left")) {
            s.d = 0;
            floatSide = 0;
        }
    }

    const int frameIndex = count;
    CHtmlElement* frame = Append(list, count, CreateBreakElement(0, 0, s.EffectiveAlign(), 0));
    if (frame) {
        frame->m_backColor = tableBack;
        if (tableImage >= 0)
            frame->MutableTable().m_backImage = tableImage;
    }
    ReportProgress(s.depth, (int)at, (int)s.length);

    const size_t content = AfterTag(text, at, s.length);
    const size_t end = FindMatching(text, content, s.length, "<table", "</table");

    // Words outside every cell, gathered on the way and shown before the table.
    std::string loose;
    auto keepLoose = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (text[i] == '<') {
                i = AfterTag(text, i, to) - 1;
                if (!loose.empty() && loose.back() != ' ')
                    loose += ' ';
            } else {
                loose += text[i];
            }
        }
    };
    // The next of the given tags from pos (before the table end); forms
    // begun and ended on the way.
    auto moveToTag = [&](size_t pos, const char* const* tags, int n, int* which) {
        for (size_t i = pos; i < end; ++i) {
            if (text[i] != '<')
                continue;
            for (int k = 0; k < n; ++k)
                if (MatchTag(text, i, tags[k])) {
                    *which = k;
                    return i;
                }
            if (MatchTag(text, i, "<form"))
                BeginForm(s, i);
            else if (MatchTag(text, i, "</form"))
                m_currentForm = -1;
        }
        *which = -1;
        return end;
    };
    auto moveTo = [&](size_t pos, const char* const* tags, int n, int* which) {
        const size_t found = moveToTag(pos, tags, n, which);
        keepLoose(pos, found);
        return found;
    };
    // The end of a cell's content: the next cell or row tag outside nested tables.
    auto contentEnd = [&](size_t pos) {
        int nesting = 0;
        for (size_t i = pos; i < end; ++i) {
            if (text[i] != '<')
                continue;
            if (MatchTag(text, i, "<table"))
                ++nesting;
            else if (MatchTag(text, i, "</table")) {
                if (nesting > 0)
                    --nesting;
            } else if (nesting == 0 &&
                       (MatchTag(text, i, "<td") || MatchTag(text, i, "</td") || MatchTag(text, i, "<th") ||
                        MatchTag(text, i, "</th") || MatchTag(text, i, "</tr") || MatchTag(text, i, "<tr"))) {
                return i;
            }
        }
        return end;
    };

    static const char* const kRowStart[] = {"<tr", "<td", "<th"};
    static const char* const kCellStart[] = {"<td", "<th", "<tr", "</tr"};
    int row = 0;
    int rowAlign = 0;
    size_t pos = content;
    while (pos < end) {
        int which = -1;
        pos = moveTo(pos, kRowStart, 3, &which);
        if (which < 0)
            break;
        int column = 0;
        int rowBack = -1;
        int cellBack = -1;
        int cells = 0;
        if (which == 0) {
            CHtmlStringTable tr;
            ParseAttributes(text + pos, &tr);
            if (HasAttribute(tr, "bgcolor"))
                rowBack = cellBack = (int)ParseColor(AttributeValue(tr, "bgcolor"));
            if (HasAttribute(tr, "align")) {
                const char* v = AttributeValue(tr, "align");
                if (!EqualsNoCase(v, "left"))
                    rowAlign = AlignValue(v, rowAlign);
            }
            pos = AfterTag(text, pos, end);
        }
        while (pos < end) {
            pos = moveTo(pos, kCellStart, 4, &which);
            if (which < 0 || which >= 2)
                break;
            const bool header = which == 1;
            CHtmlStringTable cell;
            ParseAttributes(text + pos, &cell);
            int cellAlign = header ? 2 : rowAlign;
            int cellWidth = 0, cellHeight = 0, colSpan = 1, rowSpan = 1, cellImage = -1;
            bool noWrap = false;
            if (HasAttribute(cell, "width")) {
                const char* v = AttributeValue(cell, "width");
                if (!IsPercent(v))
                    cellWidth = ClampSize(LeadingNumber(v));
                else if (tableWidth > 0)
                    cellWidth = ClampSize((int)((long long)LeadingNumber(v) * tableWidth / 100));
            }
            if (HasAttribute(cell, "height") && !IsPercent(AttributeValue(cell, "height")))
                cellHeight = ClampSize(LeadingNumber(AttributeValue(cell, "height")));
            if (HasAttribute(cell, "bgcolor"))
                cellBack = (int)ParseColor(AttributeValue(cell, "bgcolor"));
            if (HasAttribute(cell, "colspan"))
                colSpan = LeadingNumber(AttributeValue(cell, "colspan"));
            if (HasAttribute(cell, "rowspan"))
                rowSpan = LeadingNumber(AttributeValue(cell, "rowspan"));
            if (HasAttribute(cell, "align")) {
                const char* v = AttributeValue(cell, "align");
                if (!EqualsNoCase(v, "left"))
                    cellAlign = AlignValue(v, cellAlign);
            }
            int valign = 0;
            if (HasAttribute(cell, "valign")) {
                const char* v = AttributeValue(cell, "valign");
                valign = EqualsNoCase(v, "bottom") ? 1 : (EqualsNoCase(v, "center") || EqualsNoCase(v, "middle")) ? 2 : 0;
            }
            const char* cellBackground = AttributeValue(cell, "background");
            if (*cellBackground) {
                std::string url = JoinUrl(cellBackground, s.url);
                CHtmlElement* e = CreateImageElement(url.c_str(), 0, &m_imageCache, -1, 0, 1, 0);
                cellImage = e->m_image;
                delete e;
            }
            if ((HasAttribute(cell, "nobreak") || HasAttribute(cell, "nowrap")) && cellWidth == 0)
                noWrap = true;

            const size_t cellContent = AfterTag(text, pos, end);
            if (cellContent >= end) {
                pos = end;
                break;
            }
            const size_t cellEnd = contentEnd(cellContent);
            CHtmlElement* box = Append(list, count,
                                       CreateBoxElement(row, column, cellWidth, s.EffectiveAlign(), valign, cellBack,
                                                        border, colSpan, rowSpan, padding, spacing, tableWidth,
                                                        cellImage, cellHeight, tableHeight, frameColor, floatSide));
            if (box)
                ParseInto(s, box, SkipBlanks(text, cellContent, cellEnd), cellEnd, s.faceArg, header ? s.a + 4 : s.a,
                          s.b, cellAlign, noWrap ? 1 : 0);
            ReportProgress(s.depth, (int)cellEnd, (int)s.length);
            const int span = colSpan <= 0 ? 1 : colSpan > 1000 ? 1000 : colSpan;
            column = column > INT_MAX - 1000 ? column : column + span;
            cellBack = rowBack;
            ++cells;
            pos = cellEnd;
        }
        if (cells > 0) {
            Append(list, count, CreateBreakElement(0, 0, s.EffectiveAlign(), 0));
            ReportProgress(s.depth, (int)pos, (int)s.length);
            if (row < INT_MAX)
                ++row;
        }
        if (which == 3)
            pos = AfterTag(text, pos, end);
    }
    s.centred = savedCentred;
    s.d = savedD;
    Append(list, count, CreateBreakElement(0, 0, s.EffectiveAlign(), 0));
    if (loose.find_first_not_of(' ') != std::string::npos) {
        const int tableEnd = count;
        BuildElements(loose.data(), list, count, s.faceArg, s.a, s.b, s.url, s.depth + 1, s.d, s.e);
        if (frameIndex <= tableEnd && tableEnd <= count)
            std::rotate(list + frameIndex, list + tableEnd, list + count);
    }
    ReportProgress(s.depth, (int)end, (int)s.length);
    if (end >= s.length)
        return s.length;
    return SkipBlanks(text, AfterTag(text, end, s.length), s.length);
}

void CHtmlDocument::ParseImage(ParseState& s, size_t at)
{
    CHtmlStringTable attributes;
    ParseAttributes(s.text + at, &attributes);
    const char* src = AttributeValue(attributes, "src");
    if (!*src)
        return;
    int width = 0, height = 0;
    if (HasAttribute(attributes, "width") && !IsPercent(AttributeValue(attributes, "width"))) {
        width = ClampSize(LeadingNumber(AttributeValue(attributes, "width")));
        if (width == 0)
            return;
    }
    if (HasAttribute(attributes, "height") && !IsPercent(AttributeValue(attributes, "height"))) {
        height = ClampSize(LeadingNumber(AttributeValue(attributes, "height")));
        if (height == 0)
            return;
    }
    const char* align = AttributeValue(attributes, "align");
    const int side = EqualsNoCase(align, "left") ? 0 : EqualsNoCase(align, "right") ? 1 : -1;
    const int border = ClampSize(LeadingNumber(AttributeValue(attributes, "border")));
    CHtmlElement**& list = *s.list;
    int& count = *s.count;

    if (side >= 0 && s.depth + 1 <= kHtmlMaxDepth) {
        const size_t tagEnd = AfterTag(s.text, at, s.length);
        Append(list, count, CreateBreakElement(0, 0, side, 0));
        CHtmlElement* box =
            Append(list, count, CreateBoxElement(0, 0, 0, side, 0, -1, 0, 1, 1, 4, 0, 0, -1, 0, 0, -1, side));
        for (size_t i = FindNoCase(s.text, at, tagEnd, "align"); i < tagEnd; i = FindNoCase(s.text, i + 1, tagEnd, "align"))
            s.text[i] = '_';
        if (box)
            ParseInto(s, box, at, tagEnd, s.faceArg, s.a, s.b, side, s.e);
        Append(list, count, CreateBreakElement(0, 0, s.EffectiveAlign(), 0));
        Append(list, count, CreateBreakElement(0, 0, s.EffectiveAlign(), 0));
        return;
    }
    std::string url = JoinUrl(src, s.url);
    CHtmlElement* e = CreateImageElement(url.c_str(), s.EffectiveAlign(), &m_imageCache, s.link, s.e, 0, border);
    e->m_width = width;
    e->m_height = height;
    Append(list, count, e);
}

void CHtmlDocument::ParseInput(ParseState& s, size_t at)
{
    CHtmlStringTable attributes;
    ParseAttributes(s.text + at, &attributes);
    const char* type = AttributeValue(attributes, "type", "text");
    const int size = ClampSize(LeadingNumber(AttributeValue(attributes, "size", "10")));
    const int maxLength = ClampSize(LeadingNumber(AttributeValue(attributes, "maxlength", "0")));
    const char* value = AttributeValue(attributes, "value");
    const char* name = AttributeValue(attributes, "name");
    const int form = m_currentForm;
    CHtmlElement**& list = *s.list;
    int& count = *s.count;
    const int align = s.EffectiveAlign();
    CHtmlElement* e = nullptr;
    HWND control = nullptr;

    if (EqualsNoCase(type, "text") || EqualsNoCase(type, "password")) {
        std::string zeros((size_t)size, '0');
        e = CreateTextElement(zeros.c_str(), HTML_FRAME_FULL, 2, HTML_FRAME_SUNKEN, kControlFace, 15, 0, 0, 0, kWhite,
                              align, 0, -1, s.e);
        e->m_width += 8;
        e->m_height += 4;
        std::string text = Decoded(value, strlen(value));
        e->SetText(text.c_str());
        if (m_host)
            control = m_host->CreateEditControl(size, maxLength, e->m_width, e->m_height, text.c_str(), FALSE, name,
                                                form, EqualsNoCase(type, "password"));
    } else if (EqualsNoCase(type, "button") || EqualsNoCase(type, "submit")) {
        e = CreateTextElement(value, HTML_FRAME_FULL, 2, HTML_FRAME_RAISED, kControlFace, 15, 0, 0, 0, kButtonFace,
                              align, 0, -1, s.e);
        e->m_width += 8;
        e->m_height += 4;
        if (m_host)
            control = m_host->CreateSubmitButton(e->m_width, e->m_height, value, name, form);
    } else if (EqualsNoCase(type, "radio") || EqualsNoCase(type, "checkbox")) {
        e = CreateTextElement("    ", HTML_FRAME_FULL, 2, HTML_FRAME_SUNKEN, s.face, s.size, 0, 0, s.color, kWhite,
                              align, 0, -1, s.e);
        e->m_width = 13;
        e->m_height = 13;
        if (m_host)
            control = EqualsNoCase(type, "radio") ? m_host->CreateRadioButton(13, 13, value, name, form)
                                                  : m_host->CreateCheckBox(13, 13, value, name, form);
    } else if (EqualsNoCase(type, "hidden")) {
        e = CreateTextElement(value, HTML_FRAME_FULL, 2, HTML_FRAME_SUNKEN, s.face, s.size, 0, 0, s.color, -1, align,
                              0, -1, s.e);
        e->m_width = 0;
        e->m_height = 0;
        if (m_host)
            control = m_host->CreateEditControl(size, 0, 0, 0, value, FALSE, name, form, FALSE);
    } else if (EqualsNoCase(type, "image")) {
        const char* src = AttributeValue(attributes, "src");
        std::string url = JoinUrl(src, s.url);
        e = CreateImageElement(url.c_str(), align, &m_imageCache, -1, s.e, 0, 0);
        if (HasAttribute(attributes, "width"))
            e->m_width = ClampSize(LeadingNumber(AttributeValue(attributes, "width")));
        if (HasAttribute(attributes, "height"))
            e->m_height = ClampSize(LeadingNumber(AttributeValue(attributes, "height")));
        e->m_link = AddLink("Submit(" + std::to_string(form) + ")");
        Append(list, count, e);
        return;
    } else {
        return;
    }
    e->m_control = control;
    e->m_controlId = control ? GetDlgCtrlID(control) : -1;
    if (e->m_controlId == 0 && control)
        e->m_controlId = -1;
    Append(list, count, e);
}

size_t CHtmlDocument::ParseSelect(ParseState& s, size_t at)
{
    const char* text = s.text;
    CHtmlStringTable attributes;
    ParseAttributes(text + at, &attributes);
    const std::string name = AttributeValue(attributes, "name");
    const size_t content = AfterTag(text, at, s.length);
    const size_t end = FindTag(text, content, s.length, "</select");
    CHtmlStringTable options;
    int selected = 0;
    int widest = 0;
    for (size_t o = FindTag(text, content, end, "<option"); o < end;) {
        CHtmlStringTable option;
        ParseAttributes(text + o, &option);
        const size_t start = AfterTag(text, o, end);
        const size_t next = FindTag(text, start, end, "<option");
        std::string label = Decoded(text + start, next - start);
        if (HasAttribute(option, "selected"))
            selected = options.GetRowCount();
        const char* cells[2] = {label.c_str(), AttributeValue(option, "value")};
        options.AddRow(cells, 2);
        SIZE extent = MeasureText(kControlFace, 15, 0, 0, label.c_str(), -1);
        if (extent.cx > widest)
            widest = (int)extent.cx;
        o = next;
    }
    CHtmlElement* e = CreateTextElement("", HTML_FRAME_FULL, 2, HTML_FRAME_SUNKEN, kControlFace, 15, 0, 0, 0, kWhite,
                                        s.EffectiveAlign(), 0, -1, s.e);
    e->SetText(options.GetCell(0, 0));
    SIZE first = MeasureText(kControlFace, 15, 0, 0, e->m_text, -1);
    if (first.cy == 0)
        first = MeasureText(kControlFace, 15, 0, 0, " ", 1);
    e->m_width = widest + GetSystemMetrics(SM_CXHSCROLL) + 8;
    e->m_height = (int)first.cy + 4;
    if (m_host)
        e->m_control = m_host->CreateSelectList(e->m_width, e->m_height, &options, selected, name.c_str(), m_currentForm);
    e->m_controlId = e->m_control ? GetDlgCtrlID(e->m_control) : -1;
    if (e->m_controlId == 0)
        e->m_controlId = -1;
    Append(*s.list, *s.count, e);
    return end;
}

size_t CHtmlDocument::ParseTextarea(ParseState& s, size_t at)
{
    const char* text = s.text;
    CHtmlStringTable attributes;
    ParseAttributes(text + at, &attributes);
    const int cols = ClampSize(LeadingNumber(AttributeValue(attributes, "cols", "15")));
    const int rows = ClampSize(LeadingNumber(AttributeValue(attributes, "rows", "3")));
    const std::string name = AttributeValue(attributes, "name");
    const size_t content = AfterTag(text, at, s.length);
    const size_t end = FindTag(text, content, s.length, "</textarea");
    CHtmlElement* e = CreateTextElement(" ", HTML_FRAME_FULL, 2, HTML_FRAME_SUNKEN, "Courier New", 15, 0, 0, 0, kWhite,
                                        s.EffectiveAlign(), 0, -1, s.e);
    const std::string body = Decoded(text + content, end - content);
    e->SetText(body.c_str());
    e->m_width = cols * e->m_width + 4;
    e->m_height = rows * e->m_height + 4;
    if (m_host)
        e->m_control = m_host->CreateEditControl(-1, 0, e->m_width, e->m_height, body.c_str(), TRUE, name.c_str(),
                                                 m_currentForm, FALSE);
    e->m_controlId = e->m_control ? GetDlgCtrlID(e->m_control) : -1;
    if (e->m_controlId == 0)
        e->m_controlId = -1;
    Append(*s.list, *s.count, e);
    if (end >= s.length)
        return s.length;
    return AfterTag(text, end, s.length);
}
