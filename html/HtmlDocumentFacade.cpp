/*
 * Keeps the parts of one page as separate strings and joins them into a full HTML text when it has
 * to be shown. The setters for title, body and attributes store their part and then run Show,
 * which hands the composed page to the renderer. With a null renderer only the stored parts
 * change.
 */
#include "html/HtmlDocumentFacade.h"

#include "html/HtmlRenderer.h"

#include "platform/win32/CodePage.h"

#include <string_view>

namespace {

// A null string counts as empty. The length comes from the string itself, so a NUL inside does not
// end the text here.
std::string Ansi(BSTR text)
{
    if (!text)
        return std::string();
    return WideToAnsiString(std::u16string_view(text, SysStringLen(text)));
}


} // namespace

std::string CHtmlDocumentFacade::Compose() const
{
    // Title and attribute values are plain text and get escaped; the body is already markup and
    // goes in as it is.
    std::string page = "<html><head><title>" + EscapeHtmlMarkup(m_title.c_str()) + "</title></head><body";
    for (const auto& [name, value] : m_attributes)
        page += " " + name + "=\"" + EscapeHtmlMarkup(value.c_str()) + "\"";
    return page + ">" + m_body + "</body></html>";
}

void CHtmlDocumentFacade::Show()
{
    if (m_renderer)
        m_renderer->LoadHtmlText(Compose().c_str(), "");
}

HRESULT CHtmlDocumentFacade::put_title(BSTR text)
{
    m_title = Ansi(text);
    Show();
    return S_OK;
}

HRESULT CHtmlDocumentFacade::put_charset(BSTR text)
{
    // Compose does not write the character set, so there is nothing to show anew.
    m_charset = Ansi(text);
    return S_OK;
}

HRESULT CHtmlDocumentFacade::put_bodyInnerHTML(BSTR html)
{
    m_body = Ansi(html);
    Show();
    return S_OK;
}

HRESULT CHtmlDocumentFacade::setBodyAttribute(BSTR name, const VARIANT& value)
{
    std::string key = Ansi(name);
    // Only names the parser can read back as one attribute.
    if (key.empty() || key.find_first_of(" \t\r\n\"'<>=/") != std::string::npos)
        return S_FALSE;
    // The search below compares exactly, so BGCOLOR and bgcolor must become one key.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    std::string text;
    if (value.vt == VT_BSTR)
        text = Ansi(value.bstrVal);
    else if (value.vt == VT_I4)
        text = std::to_string(value.lVal);
    // Replacing in place keeps the attribute order. The loop is left right after erase, which
    // makes the iterator invalid.
    for (auto it = m_attributes.begin(); it != m_attributes.end(); ++it) {
        if (it->first == key) {
            if (value.vt == VT_EMPTY)
                m_attributes.erase(it);
            else
                it->second = text;
            Show();
            return S_OK;
        }
    }
    if (value.vt != VT_EMPTY)
        m_attributes.emplace_back(key, text);
    Show();
    return S_OK;
}

HRESULT CHtmlDocumentFacade::scriptItem(int)
{
    return S_FALSE;
}
