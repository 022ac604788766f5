#include "filetypes/RecogniserServices.h"

#include <atomic>

namespace {
const int kKinds = 18;
std::atomic<IRecogniserService*> g_services[kKinds];

bool IsKnown(RecogniserServiceKind kind)
{
    return kind >= 0 && kind < kKinds;
}
}

IRecogniserService* RegisterRecogniserService(RecogniserServiceKind kind, IRecogniserService* service)
{
    return IsKnown(kind) ? g_services[kind].exchange(service) : nullptr;
}

IRecogniserService* FindRecogniserService(RecogniserServiceKind kind)
{
    return IsKnown(kind) ? g_services[kind].load() : nullptr;
}
