/*
 * Wraps malloc, realloc and free so that a failed request leaves through AfxThrowMemoryException
 * and a returned pointer is not null. Both allocators check the size limit and the shared hook
 * first, so a refused request does not reach the C library.
 */
#include "core/CheckedAlloc.h"

#include "platform/afx/AfxException.h"

#include <cstdint>
#include <cstdlib>

namespace {
// The C library refuses anything larger; refusing it here keeps the
// sanitizers' allocators from aborting on it.
constexpr size_t kLargestBlock = PTRDIFF_MAX;
AllocFailureHook g_failureHook = nullptr;
}

void SetAllocFailureHook(AllocFailureHook hook)
{
    g_failureHook = hook;
}

bool AllocationShouldFail(size_t n)
{
    return g_failureHook && g_failureHook(n);
}

void* CheckedMalloc(size_t n)
{
    if (n > kLargestBlock || AllocationShouldFail(n))
        AfxThrowMemoryException();
    void* p = std::malloc(n ? n : 1);
    if (!p)
        AfxThrowMemoryException();
    return p;
}

void* CheckedRealloc(void* block, size_t n)
{
    if (n > kLargestBlock || AllocationShouldFail(n))
        AfxThrowMemoryException();
    // A failed realloc leaves the old block untouched, so throwing afterwards loses nothing of the
    // caller's. Size 0 is raised to 1 because realloc may free the block when asked for 0.
    void* p = std::realloc(block, n ? n : 1);
    if (!p)
        AfxThrowMemoryException();
    return p;
}

void MemFree(void* block)
{
    std::free(block);
}
