/*
 * Checks that the allocators accept zero sizes and null blocks as ordinary requests and answer
 * impossible sizes with a CMemoryException. The helper runs one allocation and tells whether it
 * threw.
 */
#include "core/CheckedAlloc.h"

#include "platform/afx/AfxException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

bool RaisesMemoryException(void* (*allocate)())
{
    try {
        allocate();
    } catch (CMemoryException* e) {
        // The exception is caught by pointer, so the catcher has to release it.
        e->Delete();
        return true;
    }
    return false;
}

TEST(CheckedAlloc, AllocatesResizesAndFrees)
{
    char* p = static_cast<char*>(CheckedMalloc(0));
    ASSERT_NE(p, nullptr);
    MemFree(p);
    p = static_cast<char*>(CheckedMalloc(16));
    std::memcpy(p, "0123456789abcdef", 16);
    p = static_cast<char*>(CheckedRealloc(p, 1 << 20));
    EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);
    p = static_cast<char*>(CheckedRealloc(p, 0));
    ASSERT_NE(p, nullptr);
    MemFree(p);
    MemFree(nullptr);
    p = static_cast<char*>(CheckedRealloc(nullptr, 8));
    ASSERT_NE(p, nullptr);
    MemFree(p);
}

TEST(CheckedAlloc, ImpossibleSizeRaisesMemoryException)
{
    EXPECT_TRUE(RaisesMemoryException([]() -> void* { return CheckedMalloc(SIZE_MAX); }));
    // PTRDIFF_MAX + 1 is the smallest size the limit check refuses.
    EXPECT_TRUE(RaisesMemoryException([]() -> void* { return CheckedMalloc((size_t)PTRDIFF_MAX + 1); }));
    // A failed resize leaves the old block to the caller.
    static void* block;
    // The block is static because a lambda with captures cannot become the plain function pointer
    // the helper takes.
    block = CheckedMalloc(32);
    EXPECT_TRUE(RaisesMemoryException([]() -> void* { return CheckedRealloc(block, SIZE_MAX); }));
    static_cast<char*>(block)[31] = 1;
    MemFree(block);
}

} // namespace
