/*
 * Makes and stores the pieces of a parsed page. The Create functions turn words, pictures, breaks
 * and boxes into elements, AppendSlot and Append put them into growing lists, and static helpers
 * turn attribute text into rows, colours and joined URLs. Elements do not own their face names or
 * texts: both live in stores of the document, so the stores must outlive the elements. Text is
 * measured as it is created, on a device context that stays open during loading until EndMeasuring
 * gives it back.
 */
#include "html/HtmlDocument.h"

#include "html/HtmlImage.h"
#include "html/HtmlParseText.h"
#include "html/HtmlRendererBase.h"
#include "html/HtmlText.h"

#include "platform/winui/Gdi.h"
#include "platform/winui/WinUser.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <strings.h>

using namespace htmlparse;

namespace {

// The rgb value has red in the high byte, the reverse of a COLORREF, so ParseColor swaps the outer
// bytes.
struct ColorName {
    const char* name;
    unsigned rgb;
};

const ColorName kColorNames[] = {
#include "html/HtmlColorNames.inc"
};
static_assert(sizeof kColorNames / sizeof kColorNames[0] == 140, "140 colour keywords");

// The first face of a list, cut to what a face name may hold.
std::string FirstFace(const char* face)
{
    // Stays 0 for a null face, which makes the result an empty string. "Arial, Helvetica" gives
    // "Arial".
    size_t n = 0;
    if (face)
        while (face[n] && face[n] != ',' && n < (size_t)kHtmlFaceNameSize - 1)
            ++n;
    return std::string(face ? face : "", n);
}

// Keeps spans in 1 to 1000: 0 or a negative value becomes 1, and 5000 becomes 1000.
int ClampSpan(int span)
{
    return span <= 0 ? 1 : span > 1000 ? 1000 : span;
}

} // namespace

CHtmlDocument::CHtmlDocument(CHtmlRendererBase* host, int imageWaitFlag)
    : m_items(0), m_level(0), m_elements(nullptr), m_elementCount(0), m_host(host), m_imageCache(host),
      m_pageBackColor(-1), m_pageBackImage(-1), m_hoveredLink(-1), m_listLevel(0), m_currentForm(-1), m_loading(0),
      m_imageWait(imageWaitFlag)
{
    m_imageCache.SetDocument(this);
}

CHtmlDocument::~CHtmlDocument()
{
    // The ticker and the loads stop first, while the elements still exist; the cache itself, being
    // a member, is destroyed only after this body.
    m_imageCache.StopTicker();
    m_imageCache.CancelLoads();
    EndMeasuring();
    DeleteElements();
}

// Elements go before the two stores because their face and text pointers lead into them. Measuring
// must be ended before the names are cleared: MeasureRun compares faces by address, and a new name
// could land at an old one's address.
void CHtmlDocument::DeleteElements()
{
    for (int i = 0; i < m_elementCount; ++i)
        delete m_elements[i];
    // The array comes from realloc in AppendSlot, so it is released with free, while the elements
    // come from new.
    free(m_elements);
    m_elements = nullptr;
    m_elementCount = 0;
    m_faceNames.clear();
    m_texts.Clear();
}

const char* CHtmlDocument::FaceName(const char* face)
{
    // Set nodes do not move, so the pointer stays valid until the set is cleared. Equal names give
    // the same pointer, which MeasureRun relies on.
    return m_faceNames.insert(FirstFace(face)).first->c_str();
}

// Each output pointer may be null and is then skipped.
void CHtmlDocument::GetStatistics(int* items, int* images, int* links, int* level) const
{
    if (items)
        *items = m_items;
    if (images)
        *images = m_imageCache.GetCount();
    // Row 0 is created by the first AddLink, so a page without links may have no row at all.
    if (links)
        *links = m_links.GetRowCount() > 0 ? m_links.GetRow(0)->GetCount() : 0;
    if (level)
        *level = m_level;
}

CHtmlElement** CHtmlDocument::AppendSlot(CHtmlElement**& list, int& count)
{
    if (count >= kHtmlMaxListElements) {
        MessageBeep(0);
        return nullptr;
    }
    // The capacity is the next power of two from count.
    if (count == 0 || (count & (count - 1)) == 0) {
        // Capacity runs 1, 2, 4, 8, so a list is full exactly when its count is 0 or a power of
        // two. No capacity is stored; a list grown in any other way would break this rule.
        size_t capacity = count == 0 ? 1 : (size_t)count * 2;
        auto* grown = static_cast<CHtmlElement**>(realloc(list, sizeof(CHtmlElement*) * capacity));
        // On failure realloc leaves the old block alone, and list still points to it, so the
        // elements so far are kept.
        if (!grown) {
            MessageBeep(0);
            return nullptr;
        }
        list = grown;
    }
    // Counts slots of whichever list is passed, so the total can exceed m_elementCount.
    ++m_items;
    return &list[count++];
}

// Takes ownership of the element either way, so after a null answer the caller must not touch the
// pointer it passed in.
CHtmlElement* CHtmlDocument::Append(CHtmlElement**& list, int& count, CHtmlElement* element)
{
    CHtmlElement** slot = AppendSlot(list, count);
    if (slot) {
        *slot = element;
        return element;
    }
    delete element;
    return nullptr;
}

// Returns the target's column in row 0, or -1 when it cannot be stored. The first spelling is
// kept: "Page.htm" followed by "PAGE.HTM" gives one entry, stored as "Page.htm".
int CHtmlDocument::AddLink(const std::string& target)
{
    if (m_links.GetRowCount() == 0)
        m_links.AppendRow();
    CHtmlStringList* row = m_links.GetRow(0);
    // Row 0 is looked up without case.
    std::string key = target;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    auto it = m_linkIndex.find(key);
    if (it != m_linkIndex.end())
        return it->second;
    // The index entry is made only after the row took the target, so both stay in step and a
    // failed target can be tried again.
    if (!row->Add(target.c_str(), (int)target.size()))
        return -1;
    int index = row->GetCount() - 1;
    m_linkIndex.emplace(std::move(key), index);
    return index;
}

namespace {

HFONT CreateRunFont(const char* face, int height, int bold, int italic)
{
    // Wingdings holds symbols rather than letters; asking for it with the ANSI character set could
    // make GDI pick another font.
    const bool symbol = face && strcasecmp(face, "Wingdings") == 0;
    return CreateFont(height, 0, 0, 0, bold ? 700 : 400, italic ? 1 : 0, 0, 0, symbol ? SYMBOL_CHARSET : ANSI_CHARSET,
                      0, 0, 0, 0, face ? face : "");
}

} // namespace

// A negative length means the text ends at its null character. Null text or a missing device
// context gives a size of 0 by 0.
SIZE CHtmlDocument::MeasureText(const char* face, int height, int bold, int italic, const char* text, int length)
{
    SIZE size{0, 0};
    if (!text)
        return size;
    if (length < 0)
        length = (int)strlen(text);
    HDC dc = GetDC(nullptr);
    if (!dc)
        return size;
    HFONT font = CreateRunFont(face, height, bold, italic);
    HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32(dc, text, length, &size);
    // The old font goes back first, since a font must not be deleted while it is selected into a
    // device context.
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    return size;
}

// While loading, neighbouring runs of the same style share one selected font instead of creating
// one each. The face must come from FaceName, because a style match compares its address and not
// its letters. Outside loading it falls back to MeasureText and keeps nothing open.
SIZE CHtmlDocument::MeasureRun(const char* face, int height, int bold, int italic, const char* text)
{
    Measuring& m = m_measuring;
    if (!m_loading || !text)
        return MeasureText(face, height, bold, italic, text, -1);
    if (!m.dc) {
        m.dc = GetDC(nullptr);
        if (!m.dc)
            return SIZE{0, 0};
    }
    // The faces are the document's own copies, one per name.
    if (!m.font || m.face != face || m.height != height || m.bold != bold || m.italic != italic) {
        HFONT font = CreateRunFont(face, height, bold, italic);
        HGDIOBJ old = SelectObject(m.dc, font);
        // The new font is already selected here, so the previous one is free to be deleted. Only
        // the first selection yields the context's original font, which EndMeasuring needs later.
        if (m.font)
            DeleteObject(m.font);
        else
            m.old = old;
        m.font = font;
        m.face = face;
        m.height = height;
        m.bold = bold;
        m.italic = italic;
    }
    SIZE size{0, 0};
    GetTextExtentPoint32(m.dc, text, (int)strlen(text), &size);
    return size;
}

void CHtmlDocument::EndMeasuring()
{
    Measuring& m = m_measuring;
    if (m.dc) {
        if (m.font) {
            SelectObject(m.dc, m.old);
            DeleteObject(m.font);
        }
        ReleaseDC(nullptr, m.dc);
    }
    // Clearing the state makes a repeated call do nothing and lets the next MeasureRun open a
    // fresh context.
    m = Measuring();
}

CHtmlElement* CHtmlDocument::CreateTextElement(const char* text, int frameSides, int frameLines, int frameColor,
                                               const char* face, int fontHeight, int bold, int italic,
                                               int textColor, int backColor, int align, int valign, int link,
                                               int keepTogether)
{
    auto* e = new CHtmlElement;
    e->m_kind = HTML_ELEMENT_TEXT;
    e->m_frameSides = frameSides;
    e->m_frameLines = frameLines;
    e->m_frameColor = frameColor;
    e->m_faceName = FaceName(face);
    e->m_fontHeight = fontHeight;
    e->m_bold = bold;
    e->m_italic = italic;
    e->m_textColor = textColor;
    e->m_backColor = backColor;
    e->m_align = align;
    e->m_valign = valign;
    e->m_link = link;
    e->m_keepTogether = keepTogether;
    const char* from = text ? text : "";
    e->SetSharedText(m_texts.Keep(from, strlen(from)));
    // Entities are decoded before measuring, so the width belongs to the characters shown and not
    // to their source spelling.
    DecodeHtmlEntities(e->m_text);
    SIZE size = MeasureRun(e->m_faceName, fontHeight, bold, italic, e->m_text);
    e->m_width = (int)size.cx;
    e->m_height = (int)size.cy;
    return e;
}

CHtmlElement* CHtmlDocument::CreateImageElement(const char* url, int align, CHtmlImageCache* cache, int link,
                                                int keepTogether, int background, int border)
{
    auto* e = new CHtmlElement;
    e->m_kind = HTML_ELEMENT_IMAGE;
    e->m_align = align;
    e->m_link = link;
    e->m_keepTogether = keepTogether;
    if (cache && url) {
        for (int i = 0; i < cache->GetCount(); ++i) {
            CHtmlImage* image = cache->GetImage(i);
            // A picture is shared only if both URL and background use match, so one URL used
            // inline and as a background takes two cache entries.
            if (image && strcmp(image->GetUrl(), url) == 0 && image->IsBackground() == (background != 0)) {
                e->m_image = i;
                break;
            }
        }
        if (e->m_image < 0)
            e->m_image = cache->AddImage(url, background);
    }
    if (border) {
        e->m_frameSides = HTML_FRAME_FULL;
        e->m_frameLines = border;
    }
    return e;
}

CHtmlElement* CHtmlDocument::CreateBreakElement(int height, int width, int align, int clear)
{
    auto* e = new CHtmlElement;
    e->m_kind = HTML_ELEMENT_BREAK;
    e->m_height = height;
    e->m_width = width;
    e->m_align = align;
    e->m_clear = clear;
    // A break with a width is drawn as a sunken line; with width 0 it has no frame.
    if (width) {
        e->m_frameSides = HTML_FRAME_FULL;
        e->m_frameLines = 1;
        e->m_frameColor = HTML_FRAME_SUNKEN;
    }
    return e;
}

CHtmlElement* CHtmlDocument::CreateBoxElement(int row, int column, int requestedWidth, int align, int valign,
                                              int backColor, int border, int colSpan, int rowSpan, int padding,
                                              int spacing, int tableWidth, int backImage, int requestedHeight,
                                              int tableHeight, int frameColor, int floatSide)
{
    auto* e = new CHtmlElement;
    e->m_kind = HTML_ELEMENT_BOX;
    e->m_row = row;
    e->m_column = column;
    e->m_requestedWidth = requestedWidth;
    e->m_align = align;
    e->m_valign = valign;
    e->m_backColor = backColor;
    e->m_border = border;
    e->m_colSpan = ClampSpan(colSpan);
    e->m_rowSpan = ClampSpan(rowSpan);
    // The extra unit leaves room for the frame line, which is a single line whatever the border
    // value: padding 2 with border 5 gives 3.
    e->m_padding = border ? padding + 1 : padding;
    // The narrowing loses nothing for values up to kHtmlMaxAttributeSize, the largest a short
    // holds.
    e->m_tableWidth = (short)tableWidth;
    CHtmlElementTable& table = e->MutableTable();
    table.m_spacing = spacing;
    table.m_backImage = backImage;
    table.m_requestedHeight = requestedHeight;
    table.m_tableHeight = tableHeight;
    e->m_frameColor = frameColor;
    e->m_float = floatSide;
    if (border) {
        e->m_frameSides = HTML_FRAME_FULL;
        e->m_frameLines = 1;
    }
    return e;
}

std::string CHtmlDocument::JoinUrl(const char* relative, const char* documentUrl)
{
    std::string rel = relative ? relative : "";
    // Absolute: "://" before the first "/".
    size_t firstSlash = rel.find('/');
    if (firstSlash != std::string::npos && firstSlash >= 1 && rel[firstSlash - 1] == ':' &&
        firstSlash + 1 < rel.size() && rel[firstSlash + 1] == '/')
        return rel.size() > kHtmlMaxUrlLength ? std::string() : rel;

    // The base is reduced to its folder: the query is cut off, backslashes become slashes, a bare
    // host gets a closing slash, and whatever follows the last slash is dropped.
    std::string r = documentUrl ? documentUrl : "";
    size_t query = r.rfind('?');
    if (query != std::string::npos)
        r.resize(query);
    size_t scheme = r.find("://");
    const size_t p = scheme == std::string::npos ? 0 : scheme;
    for (char& c : r)
        if (c == '\\')
            c = '/';
    if (r.size() <= p + 3 || r.find('/', p + 3) == std::string::npos)
        r += '/';
    size_t last = r.rfind('/');
    if (!(last >= 3 && r.compare(last - 3, 3, "://") == 0))
        r.resize(last + 1);
    else if (r.back() != '/')
        r += '/';
    // "../" goes one folder up, never into the host.
    const size_t hostEnd = scheme == std::string::npos ? 8 : p + 2;
    size_t at = 0;
    while (rel.compare(at, 3, "../") == 0) {
        if (!r.empty() && r.back() == '/')
            r.pop_back();
        // With the closing slash gone, this finds the one before the last folder. From folder
        // /a/b/ on a host, "../c.htm" gives /a/c.htm, while "../../../c.htm" stops at /c.htm.
        size_t slash = r.rfind('/');
        if (slash != std::string::npos && slash > hostEnd)
            r.resize(slash + 1);
        at += 3;
    }
    // A path starting with a slash replaces the whole folder, so the base is cut back to the host
    // and the path brings its own slash.
    const bool rooted = at < rel.size() && rel[at] == '/';
    if (rooted && r.size() > p + 4 && r.find('/', p + 4) != std::string::npos)
        r.resize(r.find('/', p + 3));
    if (!rooted && (r.empty() || r.back() != '/'))
        r += '/';
    // Checked before appending; the "../" steps already used up do not count.
    if (r.size() + (rel.size() - at) > kHtmlMaxUrlLength)
        return std::string();
    r.append(rel, at, std::string::npos);
    // File URLs get backslashes after the scheme, as Windows paths use them.
    if (strncmp(r.c_str(), "file://", p + 3) == 0)
        for (size_t i = p + 3; i < r.size(); ++i)
            if (r[i] == '/')
                r[i] = '\\';
    return r;
}

COLORREF CHtmlDocument::ParseColor(const char* value)
{
    if (!value)
        return 0;
    // Names are tried before hex digits. An entry of 0xFF8000 comes back as 0x0080FF, the byte
    // order of COLORREF.
    for (const ColorName& c : kColorNames)
        if (strcasecmp(value, c.name) == 0)
            return (COLORREF)(((c.rgb >> 16) & 0xFF) | (c.rgb & 0xFF00) | ((c.rgb & 0xFF) << 16));
    if (*value == '#')
        ++value;
    // At most six characters are read, in pairs for red, green and blue. Missing digits leave
    // their part at 0, so "#FF80" gives red 255, green 128, blue 0.
    size_t n = strnlen(value, 6);
    unsigned parts[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        for (size_t i = (size_t)k * 2; i < (size_t)k * 2 + 2 && i < n; ++i) {
            char c = value[i];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            // A character that is no hex digit ends only its own pair; the next pair is still
            // read.
            if (d < 0)
                break;
            parts[k] = parts[k] * 16 + (unsigned)d;
        }
    }
    return (COLORREF)((parts[0] & 0xFF) | ((parts[1] & 0xFF) << 8) | ((parts[2] & 0xFF) << 16));
}

// Fills one row per attribute, with the name in column 0 and the value, if there is an equals
// sign, in column 1. A td tag with width="10" nowrap gives the rows (width, 10) and (nowrap). Old
// rows are removed even when the tag is null.
void CHtmlDocument::ParseAttributes(const char* tag, CHtmlStringTable* table)
{
    if (!table)
        return;
    table->RemoveAll();
    if (!tag)
        return;
    size_t end = 0;
    while (tag[end] && tag[end] != '>')
        ++end;
    size_t i = 0;
    // Skips the tag name, which gets no row.
    while (i < end && tag[i] != ' ')
        ++i;
    while (i < end) {
        while (i < end && tag[i] == ' ')
            ++i;
        if (i >= end)
            break;
        size_t nameStart = i;
        while (i < end && tag[i] != '=' && tag[i] != ' ')
            ++i;
        int row = table->AppendRow() - 1;
        table->AddToRow(row, tag + nameStart, (int)(i - nameStart));
        if (i < end && tag[i] == '=') {
            ++i;
            while (i < end && tag[i] == ' ')
                ++i;
            size_t valueStart = i;
            if (i < end && (tag[i] == '"' || tag[i] == '\'')) {
                char quote = tag[i++];
                valueStart = i;
                // Spaces inside quotes belong to the value. Without a closing quote the value runs
                // to the end of the tag.
                while (i < end && tag[i] != quote)
                    ++i;
                table->AddToRow(row, tag + valueStart, (int)(i - valueStart));
                if (i < end)
                    ++i;
            } else {
                while (i < end && tag[i] != ' ')
                    ++i;
                table->AddToRow(row, tag + valueStart, (int)(i - valueStart));
            }
        }
    }
}
