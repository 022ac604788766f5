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

    int m_kind;
    int m_width;
    int m_height;
    int m_x;
    int m_y;
    int m_frameSides;
    int m_frameLines;
    int m_frameColor;
    // The face, held by the document that made the element ("" for none).
    const char* m_faceName;
    int m_fontHeight;
    int m_bold;
    int m_italic;
    int m_textColor;
    int m_backColor;
    int m_align;
    int m_valign;
    char* m_text;
    int m_image;
    int m_backImage;
    int m_row;
    int m_column;
    int m_colSpan;
    int m_rowSpan;
    int m_requestedWidth;
    int m_tableWidth;
    int m_border;
    int m_requestedHeight;
    int m_tableHeight;
    int m_padding;
    int m_spacing;
    int m_link;
    int m_columnWidthCache;
    int m_minWidthCache;
    int m_preferredWidthCache;
    int m_cacheKey;
    int m_selected;
    int m_keepTogether;
    int m_controlId;
    int m_float;
    int m_clear;
    CHtmlElement** m_children;
    int m_childCount;
    // The window the host made for a form element (none: null).
    HWND m_control;
};
