#include "preview/ui/PreviewerViews.h"

#include "platform/afx/ui/Object.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex& ClassLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<const CRuntimeClass*>& Classes()
{
    static std::vector<const CRuntimeClass*> classes;
    return classes;
}

std::atomic<IPreviewHtmlView*> theHtmlView{nullptr};

} // namespace

void RegisterPreviewerViewClass(const CRuntimeClass* viewClass)
{
    if (!viewClass || !viewClass->m_lpszClassName)
        return;
    std::lock_guard<std::mutex> guard(ClassLock());
    for (const CRuntimeClass*& known : Classes())
        if (strcmp(known->m_lpszClassName, viewClass->m_lpszClassName) == 0) {
            known = viewClass;
            return;
        }
    Classes().push_back(viewClass);
}

void UnregisterPreviewerViewClass(const char* name)
{
    std::lock_guard<std::mutex> guard(ClassLock());
    auto& classes = Classes();
    for (auto it = classes.begin(); it != classes.end(); ++it)
        if (name && strcmp((*it)->m_lpszClassName, name) == 0) {
            classes.erase(it);
            return;
        }
}

const CRuntimeClass* FindPreviewerViewClass(const char* name)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> guard(ClassLock());
    for (const CRuntimeClass* known : Classes())
        if (strcmp(known->m_lpszClassName, name) == 0)
            return known;
    return nullptr;
}

IPreviewHtmlView* RegisterPreviewHtmlView(IPreviewHtmlView* loader)
{
    return theHtmlView.exchange(loader);
}

IPreviewHtmlView* GetPreviewHtmlView()
{
    return theHtmlView.load();
}
