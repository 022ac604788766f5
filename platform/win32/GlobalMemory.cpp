#include "platform/win32/GlobalMemory.h"

#include "platform/win32/LastError.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

const SIZE_T kMaxBlock = (SIZE_T)1 << 30;

struct Block {
    SIZE_T size;
    UINT flags;
    int locks;
};

std::mutex g_mutex;
std::unordered_map<void*, Block>& Blocks()
{
    static auto* blocks = new std::unordered_map<void*, Block>();
    return *blocks;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    if (bytes > kMaxBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A zero-size block still gets its own address.
    void* p = (flags & GMEM_ZEROINIT) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    Blocks()[p] = Block{bytes, flags, 0};
    return p;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    if (!memory)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Blocks().erase(memory)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return memory;
        }
    }
    free(memory);
    return nullptr;
}

void* GlobalLock(HGLOBAL memory)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Blocks().find(memory);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (it->second.flags & GMEM_MOVEABLE)
        ++it->second.locks;
    return memory;
}

BOOL GlobalUnlock(HGLOBAL memory)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Blocks().find(memory);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (it->second.locks > 0 && --it->second.locks > 0)
        return TRUE;
    SetLastError(0);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Blocks().find(memory);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return it->second.size;
}

HGLOBAL GlobalHandle(const void* memory)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Blocks().find(const_cast<void*>(memory));
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->first;
}

bool IsGlobalBlock(HGLOBAL memory)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return Blocks().count(memory) != 0;
}

size_t CountGlobalBlocks()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return Blocks().size();
}

void* CoTaskMemAlloc(SIZE_T bytes)
{
    if (bytes > kMaxBlock)
        return nullptr;
    return malloc(bytes ? bytes : 1);
}

void CoTaskMemFree(void* memory)
{
    free(memory);
}
