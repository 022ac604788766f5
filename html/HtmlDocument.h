// The parsed form of one HTML page: a tree of elements (words, blanks,
// pictures, breaks, boxes) with everything layout and painting need, the
// picture registry and the link table.
#pragma once

#include "html/HtmlElement.h"
#include "html/HtmlImageCache.h"
#include "html/HtmlStringTable.h"
#include "html/HtmlTextArena.h"

#include <set>
#include <string>
#include <unordered_map>

class CHtmlRendererBase;

// Nested blocks, preformatted texts, quotations, list items, cells and
// floating pictures; deeper markup is read as text of the innermost box.
constexpr int kHtmlMaxDepth = 64;
// Width and height attributes are clamped to this.
constexpr int kHtmlMaxAttributeSize = 32767;
// Longest URL JoinUrl builds.
constexpr size_t kHtmlMaxUrlLength = 2048;
// Most elements one element list takes.
constexpr int kHtmlMaxListElements = 1 << 22;

class CHtmlDocument {
public:
    CHtmlDocument(CHtmlRendererBase* host, int imageWaitFlag);
    ~CHtmlDocument();
    CHtmlDocument(const CHtmlDocument&) = delete;
    CHtmlDocument& operator=(const CHtmlDocument&) = delete;

    void LoadHtml(const char* text, const char* face, int fontHeight, int textColor, const char* documentUrl);
    void GetStatistics(int* items, int* images, int* links, int* level) const;
    int IsLoading() const { return m_loading; }

    // The relative URL joined to the document URL; empty when the result
    // would be longer than kHtmlMaxUrlLength.
    static std::string JoinUrl(const char* relative, const char* documentUrl);
    static COLORREF ParseColor(const char* value);
    static SIZE MeasureText(const char* face, int height, int bold, int italic, const char* text, int length);
    static void ParseAttributes(const char* tag, CHtmlStringTable* table);

    CHtmlElement* CreateTextElement(const char* text, int frameSides, int frameLines, int frameColor,
                                    const char* face, int fontHeight, int bold, int italic, int textColor,
                                    int backColor, int align, int valign, int link, int keepTogether);
    CHtmlElement* CreateImageElement(const char* url, int align, CHtmlImageCache* cache, int link, int keepTogether,
                                     int background, int border);
    CHtmlElement* CreateBreakElement(int height, int width, int align, int clear);
    CHtmlElement* CreateBoxElement(int row, int column, int requestedWidth, int align, int valign, int backColor,
                                   int border, int colSpan, int rowSpan, int padding, int spacing, int tableWidth,
                                   int backImage, int requestedHeight, int tableHeight, int frameColor,
                                   int floatSide);

    // One more slot at the end of an element list, filled by the caller at
    // once; null (with a beep) when the list cannot grow.
    CHtmlElement** AppendSlot(CHtmlElement**& list, int& count);
    void BuildElements(char* text, CHtmlElement**& list, int& count, const char* face, int size, int color,
                       const char* documentUrl, int depth, int align, int keepTogether);

    // Layout: the rectangle is the client area; afterwards right and bottom
    // hold the content width and height.
    void Layout(RECT* rect);
    void FlowLayout(RECT box, CHtmlElement** list, int count);
    void ResetLayout();
    // FlowLayout calls made for the children of boxes since the last reset
    // of the counter (for measuring).
    long long m_cellLayouts = 0;

    // Painting and the mouse, in document coordinates (HtmlPaint.cpp).
    void Paint(HDC dc, const RECT* rect, int scrollX, int scrollY);
    // Frame lines drawn since the counter was last reset (for measuring).
    long long m_frameLinesPainted = 0;
    void PaintElements(HDC dc, const RECT* rect, CHtmlElement* const* list, int count, int scrollX, int scrollY);
    int HitTestLink(CHtmlElement* const* list, int count, int x, int y, int click);
    void TrackLink(int x, int y);
    void ClickLink(int x, int y);
    void MarkRect(const RECT* rect);
    void MarkElements(const RECT* rect, CHtmlElement* const* list, int count);
    void CopySelection();
    void CollectSelectedText(CHtmlElement* const* list, int count, std::string& text);
    void RepaintImage(int image);
    void RepaintLink(const char* target);

    CHtmlElement* const* GetElements() const { return m_elements; }
    int GetElementCount() const { return m_elementCount; }
    CHtmlImageCache* GetImageCache() { return &m_imageCache; }
    const CHtmlStringTable& GetLinkTable() const { return m_links; }
    int GetPageBackColor() const { return m_pageBackColor; }
    int GetPageBackImage() const { return m_pageBackImage; }
    CHtmlRendererBase* GetHost() const { return m_host; }

    int m_items;
    int m_level;
    CHtmlElement** m_elements;
    int m_elementCount;
    CHtmlRendererBase* m_host;
    CHtmlImageCache m_imageCache;
    CHtmlStringTable m_links;
    int m_pageBackColor;
    int m_pageBackImage;
    int m_hoveredLink;
    int m_listLevel;
    int m_currentForm;
    int m_loading;
    int m_imageWait;

private:
    struct ParseState;
    // Lower-cased link targets to their column of row 0.
    std::unordered_map<std::string, int> m_linkIndex;
    // One copy of each face the elements name: a page has few, and each
    // element points at its own.
    std::set<std::string> m_faceNames;
    // The texts of the elements the document made.
    CHtmlTextArena m_texts;
    const char* FaceName(const char* face);
    // While a page loads, runs are measured on one DC with the font of the
    // last style kept selected.
    struct Measuring {
        HDC dc = nullptr;
        HFONT font = nullptr;
        HGDIOBJ old = nullptr;
        const char* face = nullptr;
        int height = 0;
        int bold = 0;
        int italic = 0;
    };
    Measuring m_measuring;
    SIZE MeasureRun(const char* face, int height, int bold, int italic, const char* text);
    void EndMeasuring();
    void DeleteElements();
    // The element, or null when the list could not take it (it is deleted).
    CHtmlElement* Append(CHtmlElement**& list, int& count, CHtmlElement* element);
    int AddLink(const std::string& target);
    void ReportProgress(int depth, int position, int total);

    // Constructs that consume more than their own tag; each answers the
    // position where parsing goes on.
    size_t ParseAlignedBlock(ParseState& s, size_t at, bool paragraph, bool* handled);
    size_t ParsePre(ParseState& s, size_t at);
    size_t ParseBlockquote(ParseState& s, size_t at);
    size_t ParseList(ParseState& s, size_t at, bool numbered);
    size_t ParseTable(ParseState& s, size_t at);
    void ParseImage(ParseState& s, size_t at);
    void ParseInput(ParseState& s, size_t at);
    size_t ParseSelect(ParseState& s, size_t at);
    size_t ParseTextarea(ParseState& s, size_t at);
    void BeginForm(ParseState& s, size_t at);
    void ParseInto(ParseState& s, CHtmlElement* box, size_t from, size_t to, const char* face, int size, int color,
                   int align, int keep);
};
