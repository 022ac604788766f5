/*
 * Passes a nonzero sector size to the one registered receiver, whose atomic pointer is read once
 * per call.
 */
#include "core/DbSectorSize.h"

#include <atomic>

namespace {
std::atomic<DbSectorSizeReceiver> g_receiver{nullptr};
}

void RegisterDbSectorSizeReceiver(DbSectorSizeReceiver receiver)
{
    g_receiver = receiver;
}

void SetDbSectorSize(WORD sectorSize)
{
    if (sectorSize == 0)
        return;
    if (DbSectorSizeReceiver receiver = g_receiver)
        receiver(sectorSize);
}
