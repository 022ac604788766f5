#include "html/HtmlElement.h"

#include "html/HtmlImage.h"
#include "html/HtmlImageCache.h"

#include <cstdlib>
#include <cstring>

CHtmlElement::CHtmlElement()
    : m_faceName(""), m_text(nullptr), m_children(nullptr), m_control(nullptr), m_table(nullptr), m_width(0),
      m_height(0), m_x(0), m_y(0), m_frameColor(0), m_fontHeight(0), m_textColor(0), m_backColor(-1), m_image(-1),
      m_row(0), m_column(0), m_link(-1), m_controlId(-1), m_childCount(0), m_frameLines(0), m_colSpan(0),
      m_rowSpan(0), m_requestedWidth(0), m_tableWidth(0), m_border(0), m_padding(0), m_kind(HTML_ELEMENT_UNSET),
      m_frameSides(0), m_bold(0), m_italic(0), m_align(0), m_valign(0), m_keepTogether(0), m_float(-1),
      m_selected(0), m_clear(0), m_ownsText(0)
{
}

CHtmlElement::~CHtmlElement()
{
    for (int i = 0; i < m_childCount; ++i)
        delete m_children[i];
    free(m_children);
    if (m_ownsText)
        free(m_text);
    delete m_table;
}

void CHtmlElement::SetText(const char* text)
{
    if (m_ownsText)
        free(m_text);
    m_text = text ? strdup(text) : nullptr;
    m_ownsText = 1;
}

void CHtmlElement::SetSharedText(char* text)
{
    if (m_ownsText)
        free(m_text);
    m_text = text;
    m_ownsText = 0;
}

const CHtmlElementTable& CHtmlElement::Table() const
{
    static const CHtmlElementTable kNone;
    return m_table ? *m_table : kNone;
}

CHtmlElementTable& CHtmlElement::MutableTable()
{
    if (!m_table)
        m_table = new CHtmlElementTable;
    return *m_table;
}

void CHtmlElement::OffsetChildren(int dx, int dy)
{
    for (int i = 0; i < m_childCount; ++i) {
        CHtmlElement* child = m_children[i];
        child->m_x += dx;
        child->m_y += dy;
        child->OffsetChildren(dx, dy);
    }
}

void CHtmlElement::LoadImage(CHtmlImageCache* cache, int waitFlag)
{
    if (!cache || m_image < 0)
        return;
    CHtmlImage* image = cache->GetImage(m_image);
    if (!image || !image->Decode(waitFlag))
        return;
    image->FitSize(&m_width, &m_height);
}
