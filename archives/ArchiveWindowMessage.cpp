/*
 * Passes progress messages on to one process-wide registered function.
 */
#include "archives/ArchiveWindowMessage.h"

#include <atomic>

namespace {
std::atomic<ArchiveWindowSender> g_sender{nullptr};
}

void SetArchiveWindowSender(ArchiveWindowSender sender) { g_sender = sender; }

LRESULT SendArchiveWindowMessage(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Loaded once, so the pointer tested is the one called even if another thread replaces it.
    ArchiveWindowSender sender = g_sender;
    return window && sender ? sender(window, message, wParam, lParam) : 0;
}
