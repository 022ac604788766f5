// One placed piece of an HTML page: a word or blank, a picture, a line
// break or rule, or a box (table cell) that owns the elements inside it.
#pragma once

#include "platform/win32/Win32Types.h"
#include "platform/winui/WinUser.h"

class CHtmlImageCache;

enum : int {
    HTML_ELEMENT_UNSET = -1,
    HTML_ELEMENT_TEXT = 0,
    HTML_ELEMENT_IMAGE = 1,
    HTML_ELEMENT_BREAK = 2,
    HTML_ELEMENT_BOX = 3,
};

// Frame side bits.
enum : int {
    HTML_FRAME_LEFT = 1,
    HTML_FRAME_TOP = 2,
    HTML_FRAME_RIGHT = 4,
    HTML_FRAME_BOTTOM = 8,
    HTML_FRAME_STRIKE = 16,
    HTML_FRAME_FULL = 15,
};

// Frame colours that are not COLORREFs.
enum : int {
    HTML_FRAME_SUNKEN = -1,
    HTML_FRAME_RAISED = -2,
};

constexpr int kHtmlFaceNameSize = 100;

// What only table cells and table frames carry; an element without it
// reads the defaults.
struct CHtmlElementTable {
    int m_backImage = -1;
    int m_requestedHeight = 0;
    int m_tableHeight = 0;
    int m_spacing = 0;
    // Layout's column widths of a cell, for the box width in m_cacheKey.
    int m_columnWidthCache = -1;
    int m_minWidthCache = -1;
    int m_preferredWidthCache = -1;
    int m_cacheKey = -1;
};

// A page holds millions of these: fields are as narrow as their values
// allow (sizes are clamped to kHtmlMaxAttributeSize, spans to 1000, the
// small ones are flags and alignments), and what few elements use lives in
// m_table.
class CHtmlElement {
public:
    CHtmlElement();
    ~CHtmlElement();
    CHtmlElement(const CHtmlElement&) = delete;
    CHtmlElement& operator=(const CHtmlElement&) = delete;

    void OffsetChildren(int dx, int dy);
    void LoadImage(CHtmlImageCache* cache, int waitFlag);
    // Takes ownership of a copy of text (null: none).
    void SetText(const char* text);
    // Points at text the caller keeps for the element's life.
    void SetSharedText(char* text);

    const CHtmlElementTable& Table() const;
    // The element's own table fields, made on first use.
    CHtmlElementTable& MutableTable();
    int BackImage() const { return Table().m_backImage; }

    // The face, held by the document that made the element ("" for none).
    const char* m_faceName;
    char* m_text;
    CHtmlElement** m_children;
    // The window the host made for a form element (none: null).
    HWND m_control;
    CHtmlElementTable* m_table;
    int m_width;
    int m_height;
    int m_x;
    int m_y;
    int m_frameColor;
    int m_fontHeight;
    int m_textColor;
    int m_backColor;
    int m_image;
    int m_row;
    int m_column;
    int m_link;
    int m_controlId;
    int m_childCount;
    short m_frameLines;
    short m_colSpan;
    short m_rowSpan;
    short m_requestedWidth;
    short m_tableWidth;
    short m_border;
    unsigned short m_padding;
    signed char m_kind;
    signed char m_frameSides;
    signed char m_bold;
    signed char m_italic;
    signed char m_align;
    signed char m_valign;
    signed char m_keepTogether;
    signed char m_float;
    unsigned char m_selected : 1;
    unsigned char m_clear : 1;
    // m_text is the element's own copy.
    unsigned char m_ownsText : 1;
};
