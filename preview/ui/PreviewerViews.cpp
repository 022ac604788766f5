#include "preview/ui/PreviewerViews.h"

#include <atomic>

namespace {
std::atomic<IPreviewHtmlView*> theHtmlView{nullptr};
}

IPreviewHtmlView* RegisterPreviewHtmlView(IPreviewHtmlView* loader)
{
    return theHtmlView.exchange(loader);
}

IPreviewHtmlView* GetPreviewHtmlView()
{
    return theHtmlView.load();
}
