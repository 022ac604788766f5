#include "preview/PreviewDocumentServices.h"

#include <atomic>

namespace {
std::atomic<IPreviewDocumentServices*> theServices{nullptr};
}

IPreviewDocumentServices* RegisterPreviewDocumentServices(IPreviewDocumentServices* services)
{
    return theServices.exchange(services);
}

IPreviewDocumentServices* GetPreviewDocumentServices()
{
    return theServices.load();
}
