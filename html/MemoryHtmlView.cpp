#include "html/MemoryHtmlView.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Launcher.h"

#include <cstdio>
#include <cstring>

IMPLEMENT_DYNCREATE(CMemoryHtmlView, CHtmlView)

namespace {

constexpr int kBlankPageResource = 414;

// A system string of an ANSI text, freed when it goes.
class CTempBstr {
public:
    explicit CTempBstr(const char* text)
    {
        const std::u16string wide = AnsiToWide(text ? text : "");
        m_text = SysAllocStringLen(wide.data(), (UINT)wide.size());
    }
    ~CTempBstr() { SysFreeString(m_text); }
    CTempBstr(const CTempBstr&) = delete;
    CTempBstr& operator=(const CTempBstr&) = delete;
    operator BSTR() const { return m_text; }

private:
    BSTR m_text;
};

int Answer(HRESULT hr)
{
    return hr == S_FALSE ? 0 : 1;
}

} // namespace

CMemoryHtmlView::CMemoryHtmlView()
    : m_charset(nullptr), m_title(nullptr), m_pageLoaded(0), m_document(nullptr), m_script(nullptr),
      m_bodyHtml(nullptr)
{
}

CMemoryHtmlView::~CMemoryHtmlView()
{
    for (CHtmlAttributePair* pair : m_pairs) {
        VariantClear(&pair->m_value);
        delete pair;
    }
    m_pairs.clear();
}

void CMemoryHtmlView::LoadBlankPage()
{
    char path[4096] = {};
    std::string name = "corvessa";
    if (GetModuleFileName(nullptr, path, sizeof path) > 0) {
        const char* base = strrchr(path, '/');
        name = base ? base + 1 : path;
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
    }
    char url[4200];
    snprintf(url, sizeof url, "res://%s.exe/%d", name.c_str(), kBlankPageResource);
    Navigate2(url, 0, nullptr, nullptr, nullptr, 0);
    m_pageLoaded = 1;
}

void CMemoryHtmlView::OnDocumentComplete(const char* url)
{
    if (m_pageLoaded && GetHtmlDocument()) {
        m_document = GetHtmlDocument();
        WriteDocument();
    }
    CHtmlView::OnDocumentComplete(url);
}

void CMemoryHtmlView::OnDownloadComplete()
{
    if (m_pageLoaded && m_document)
        WriteDocument();
    CHtmlView::OnDownloadComplete();
}

int CMemoryHtmlView::SetTitle(const char* text)
{
    if (text)
        m_title = text;
    if (!m_document)
        return 0;
    return Answer(m_document->put_title(CTempBstr(m_title)));
}

int CMemoryHtmlView::SetCharset(const char* text)
{
    if (text)
        m_charset = text;
    if (!m_document)
        return 0;
    return Answer(m_document->put_charset(CTempBstr(m_charset)));
}

int CMemoryHtmlView::SetScript(const char* text)
{
    if (text)
        m_script = text;
    if (!m_document)
        return 0;
    // The kept script is never given to the page (no script runs).
    return Answer(m_document->scriptItem(0));
}

int CMemoryHtmlView::SetBodyHtml(const char* text)
{
    if (text)
        m_bodyHtml = text;
    if (!m_document)
        return 0;
    return Answer(m_document->put_bodyInnerHTML(CTempBstr(m_bodyHtml)));
}

int CMemoryHtmlView::SetBodyAttribute(const char* name, const VARIANT& value)
{
    if (name && *name) {
        auto* pair = new CHtmlAttributePair{name, {}};
        VariantInit(&pair->m_value);
        VariantCopy(&pair->m_value, &value);
        m_pairs.insert(m_pairs.begin(), pair);
    }
    if (!m_document)
        return 0;
    HRESULT last = S_OK;
    for (const CHtmlAttributePair* pair : m_pairs)
        last = m_document->setBodyAttribute(CTempBstr(pair->m_name.c_str()), pair->m_value);
    return Answer(last);
}

int CMemoryHtmlView::WriteDocument()
{
    SetTitle(nullptr);
    SetScript(nullptr);
    SetCharset(nullptr);
    SetBodyHtml(nullptr);
    VARIANT empty;
    VariantInit(&empty);
    return SetBodyAttribute("", empty);
}

void CMemoryHtmlView::OnDraw(CDC*) {}

void CMemoryHtmlView::PostNcDestroy() {}
