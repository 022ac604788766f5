#include "preview/ui/views/PreviewerViewClasses.h"

#include "html/ExHtmlView.h"
#include "html/HtmlViewClasses.h"
#include "preview/ui/PreviewerViews.h"

namespace {

class CExHtmlViewLoader : public IPreviewHtmlView {
public:
    void LoadHtmlText(CWnd* view, const char* text, const char* baseUrl) override
    {
        auto* html = dynamic_cast<CExHtmlView*>(view);
        if (html)
            html->LoadHtmlText(text, baseUrl);
    }
};

} // namespace

void RegisterPreviewerViews()
{
    static CExHtmlViewLoader loader;
    RegisterHtmlViewClasses();
    RegisterPreviewHtmlView(&loader);
}
