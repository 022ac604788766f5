#include "html/HtmlTextArena.h"

#include <cstring>

char* CHtmlTextArena::Keep(const char* text, size_t length)
{
    const size_t need = length + 1;
    char* at;
    if (need > kBlockBytes / 4) {
        // Long texts get a block of their own; the current block goes on.
        m_blocks.emplace_back(new char[need]);
        at = m_blocks.back().get();
    } else {
        if (need > m_left) {
            m_blocks.emplace_back(new char[kBlockBytes]);
            m_next = m_blocks.back().get();
            m_left = kBlockBytes;
        }
        at = m_next;
        m_next += need;
        m_left -= need;
    }
    if (length)
        memcpy(at, text, length);
    at[length] = 0;
    return at;
}

void CHtmlTextArena::Clear()
{
    m_blocks.clear();
    m_next = nullptr;
    m_left = 0;
}
