// NUL-terminated texts kept in large blocks, all freed at once: the words
// and blanks of one page, without a heap block each.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class CHtmlTextArena {
public:
    // A copy of length bytes of text followed by a NUL, kept until Clear.
    char* Keep(const char* text, size_t length);
    void Clear();

private:
    static constexpr size_t kBlockBytes = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_next = nullptr;
    size_t m_left = 0;
};
