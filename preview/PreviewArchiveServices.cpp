#include "preview/PreviewArchiveServices.h"

#include <atomic>

namespace {
std::atomic<IPreviewArchiveServices*> theServices{nullptr};
}

IPreviewArchiveServices* RegisterPreviewArchiveServices(IPreviewArchiveServices* services)
{
    return theServices.exchange(services);
}

IPreviewArchiveServices* GetPreviewArchiveServices()
{
    return theServices.load();
}
