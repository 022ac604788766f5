#include "filetypes/RecogniserServices.h"

#include <atomic>

namespace {
const int kKinds = 18;
std::atomic<IRecogniserService*> g_services[kKinds];
// Starts at 1: a kept cast of generation 0 is never taken.
std::atomic<unsigned long> g_generation{1};

bool IsKnown(RecogniserServiceKind kind)
{
    return kind >= 0 && kind < kKinds;
}
}

IRecogniserService* RegisterRecogniserService(RecogniserServiceKind kind, IRecogniserService* service)
{
    if (!IsKnown(kind))
        return nullptr;
    // Counted before the exchange: whoever sees the new service also sees
    // the new count (read after the service).
    g_generation.fetch_add(1);
    return g_services[kind].exchange(service);
}

IRecogniserService* FindRecogniserService(RecogniserServiceKind kind)
{
    return IsKnown(kind) ? g_services[kind].load() : nullptr;
}

unsigned long RecogniserServiceGeneration()
{
    return g_generation.load();
}
