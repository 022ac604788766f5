// CMemoryHtmlView: a page built from texts held in memory (title, character
// set, script, body HTML and body attributes), written into the page when it
// completes and again after every completed download. The texts are the
// caller's: they must stay valid while the view may write its page.
#pragma once

#include "html/HtmlView.h"

#include "platform/win32/Variant.h"

#include <string>
#include <vector>

struct CHtmlAttributePair {
    std::string m_name;
    VARIANT m_value;
};

class CMemoryHtmlView : public CHtmlView {
    DECLARE_DYNCREATE(CMemoryHtmlView)
public:
    CMemoryHtmlView();
    ~CMemoryHtmlView() override;

    // The executable's HTML resource 414: the page whose completion writes
    // the parts.
    void LoadBlankPage();
    // Each keeps a non-null text; 0 while no page is held, else whether the
    // document took it.
    int SetTitle(const char* text);
    int SetCharset(const char* text);
    int SetScript(const char* text);
    int SetBodyHtml(const char* text);
    // A non-empty name adds a pair at the head of the list; every pair is
    // then set from the head on, so the oldest of one name wins.
    int SetBodyAttribute(const char* name, const VARIANT& value);
    int WriteDocument();

    void OnDownloadComplete() override;
    void OnDocumentComplete(const char* url) override;
    void OnDraw(CDC* dc) override;
    void PostNcDestroy() override;

    int GetAttributePairCount() const { return (int)m_pairs.size(); }

private:
    const char* m_charset;
    const char* m_title;
    int m_pageLoaded;
    CHtmlDocumentFacade* m_document;
    std::vector<CHtmlAttributePair*> m_pairs;
    const char* m_script;
    const char* m_bodyHtml;
};
