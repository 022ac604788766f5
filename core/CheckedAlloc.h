// Heap allocation that raises the framework's memory exception instead of
// returning null.
#pragma once

#include <cstddef>

// n == 0 allocates one byte, so a null result always means failure.
void* CheckedMalloc(size_t n);
// On failure the old block stays valid and still belongs to the caller.
void* CheckedRealloc(void* block, size_t n);
void MemFree(void* block);

// Test hook: when set, asked before every checked allocation (and by other
// allocators through AllocationShouldFail); true makes that one fail as if
// memory ran out. Null removes it.
using AllocFailureHook = bool (*)(size_t n);
void SetAllocFailureHook(AllocFailureHook hook);
bool AllocationShouldFail(size_t n);
