// The page of a CHtmlView seen as a browser document: title, character set,
// body inner HTML and attributes, and a scripts collection that is always
// empty (no script runs). Every change shows the page anew through the
// view's renderer. Texts come as system strings (UTF-16) and are kept in
// the renderer's code page.
#pragma once

#include "platform/win32/Variant.h"

#include <string>
#include <utility>
#include <vector>

class CHtmlRenderer;

class CHtmlDocumentFacade {
public:
    explicit CHtmlDocumentFacade(CHtmlRenderer* renderer) : m_renderer(renderer) {}

    HRESULT put_title(BSTR text);
    HRESULT put_charset(BSTR text);
    HRESULT put_bodyInnerHTML(BSTR html);
    // A string or integer value; an empty one removes the attribute.
    HRESULT setBodyAttribute(BSTR name, const VARIANT& value);
    // The scripts collection's item: there is none (S_FALSE).
    HRESULT scriptItem(int index);

    const std::string& GetTitle() const { return m_title; }
    const std::string& GetCharset() const { return m_charset; }
    const std::string& GetBodyHtml() const { return m_body; }
    const std::vector<std::pair<std::string, std::string>>& GetBodyAttributes() const { return m_attributes; }
    // The page shown: the parts written as one HTML text.
    std::string Compose() const;

private:
    void Show();

    CHtmlRenderer* m_renderer;
    std::string m_title;
    std::string m_charset;
    std::string m_body;
    std::vector<std::pair<std::string, std::string>> m_attributes;
};
