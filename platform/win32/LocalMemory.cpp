/*
 * Serves local memory blocks from the C heap.
 */
#include "platform/win32/LocalMemory.h"

#include "platform/win32/LastError.h"

#include <cstdlib>
#include <cstring>

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    // Zero bytes are requested as one, so a null result means only failure.
    void* block = (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!block)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}
