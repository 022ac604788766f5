// Local memory blocks (FormatMessage's FORMAT_MESSAGE_ALLOCATE_BUFFER hands
// out one; the caller frees it with LocalFree).
#pragma once

#include "platform/win32/Win32Types.h"

typedef void* HLOCAL;

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// nullptr on success, the block itself on failure (as Windows answers).
HLOCAL LocalFree(HLOCAL memory);
