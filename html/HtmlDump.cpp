#include "html/HtmlDump.h"

#include "html/HtmlDocument.h"

#include <cstdio>
#include <cstring>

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

void DumpList(const CHtmlDocument& document, CHtmlElement* const* list, int count, int depth, std::string& out)
{
    for (int i = 0; i < count; ++i) {
        const CHtmlElement* e = list[i];
        const char* link = e->m_link >= 0 ? document.GetLinkTable().GetCell(0, e->m_link) : "-";
        char line[256];
        unsigned rgb = ((unsigned)e->m_textColor & 0xFF) << 16 | ((unsigned)e->m_textColor & 0xFF00) |
                       (((unsigned)e->m_textColor >> 16) & 0xFF);
        snprintf(line, sizeof line, "%d %s h=%d w=%d c=%06X a=%d %dx%d l=", depth, KindName(e->m_kind),
                 e->m_fontHeight, e->m_bold ? 700 : 400, rgb, e->m_align, e->m_width, e->m_height);
        out += line;
        out += link;
        if (e->m_text) {
            out += " \"";
            out += e->m_text;
            out += '"';
        }
        out += '\n';
        DumpList(document, e->m_children, e->m_childCount, depth + 1, out);
    }
}

void OutlineList(CHtmlElement* const* list, int count, std::string& out)
{
    for (int i = 0; i < count; ++i) {
        const CHtmlElement* e = list[i];
        if (!out.empty() && out.back() != '{')
            out += ' ';
        switch (e->m_kind) {
        case HTML_ELEMENT_TEXT: {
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
    DumpList(document, document.GetElements(), document.GetElementCount(), 0, out);
    return out;
}

std::string OutlineElements(const CHtmlDocument& document)
{
    std::string out;
    OutlineList(document.GetElements(), document.GetElementCount(), out);
    return out;
}
