// Global memory blocks (clipboard data) and task memory (shell item lists).
// A handle is the block's first byte for fixed and moveable blocks alike;
// every call checks that the handle is a live block.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

typedef void* HGLOBAL;

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_DDESHARE 0x2000
#define GMEM_SHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// Null with ERROR_NOT_ENOUGH_MEMORY over 1 GiB or when allocation fails.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Null on success, the handle on failure (ERROR_INVALID_HANDLE).
HGLOBAL GlobalFree(HGLOBAL memory);
void* GlobalLock(HGLOBAL memory);
// FALSE once the lock count is 0 (with NO_ERROR when it was 1).
BOOL GlobalUnlock(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);
HGLOBAL GlobalHandle(const void* memory);
// True for a live block (tests and the clipboard check handles they are given).
bool IsGlobalBlock(HGLOBAL memory);
// Live blocks (tests check that failure paths free theirs).
size_t CountGlobalBlocks();

void* CoTaskMemAlloc(SIZE_T bytes);
void CoTaskMemFree(void* memory);
