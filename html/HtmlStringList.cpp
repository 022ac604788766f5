/*
 * Stores byte strings in three parallel arrays, so slot i of the texts, lengths and hashes
 * describes the same entry. Adding or replacing copies the caller's bytes into a fresh block first
 * and changes the entry only once that copy exists, so a failed allocation leaves the existing
 * entries as they were. Removing and swapping move all three arrays together, and out-of-range
 * indexes are refused or answered with defaults.
 */
#include "html/HtmlStringList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const char kEmpty[1] = {0};

// The extra byte holds a terminator, so a text with n = 0 still gets its own one-byte block that
// can be freed like the others.
char* CopyText(const char* text, int n)
{
    auto* s = static_cast<char*>(malloc((size_t)n + 1));
    if (!s)
        return nullptr;
    if (n > 0)
        memcpy(s, text, (size_t)n);
    s[n] = 0;
    return s;
}

int LengthOf(const char* text, int n)
{
    // A negative n means zero-terminated text; the scan stops at INT32_MAX so the result fits an
    // int.
    return n < 0 ? (int)strnlen(text, INT32_MAX) : n;
}

} // namespace

CHtmlStringList::~CHtmlStringList()
{
    RemoveAll();
}

void CHtmlStringList::RemoveAll()
{
    for (int i = 0; i < m_count; ++i)
        free(m_texts[i]);
    free(m_texts);
    free(m_lengths);
    free(m_hashes);
    m_texts = nullptr;
    m_lengths = nullptr;
    m_hashes = nullptr;
    m_count = 0;
}

int CHtmlStringList::HashText(const char* text, int n)
{
    // Unsigned arithmetic makes overflow wrap instead of being undefined, and bytes from 0x80 up
    // count as negative. For "abc": 97, then 97 * 255 + 98 = 24833, then 24833 * 255 + 99 =
    // 6332514.
    uint32_t hash = 0;
    for (int i = 0; i < n; ++i)
        hash = hash * 255u + (uint32_t)(int32_t)(int8_t)text[i];
    return (int)hash;
}

bool CHtmlStringList::Grow(int n)
{
    auto* texts = static_cast<char**>(realloc(m_texts, sizeof(char*) * (size_t)n));
    if (!texts)
        return false;
    // Stored at once because realloc has already released the old block; if a later array fails,
    // this one is merely longer than m_count needs.
    m_texts = texts;
    auto* lengths = static_cast<int*>(realloc(m_lengths, sizeof(int) * (size_t)n));
    if (!lengths)
        return false;
    m_lengths = lengths;
    auto* hashes = static_cast<int*>(realloc(m_hashes, sizeof(int) * (size_t)n));
    if (!hashes)
        return false;
    m_hashes = hashes;
    return true;
}

int CHtmlStringList::Add(const char* text, int n)
{
    if (!text || m_count == INT32_MAX)
        return 0;
    n = LengthOf(text, n);
    char* copy = CopyText(text, n);
    if (!copy || !Grow(m_count + 1)) {
        free(copy);
        return 0;
    }
    m_texts[m_count] = copy;
    m_lengths[m_count] = n;
    m_hashes[m_count] = n == 0 ? 0 : HashText(copy, n);
    ++m_count;
    return 1;
}

int CHtmlStringList::SetAt(int index, const char* text, int n)
{
    if (index < 0 || index >= m_count || !text)
        return 0;
    n = LengthOf(text, n);
    char* copy = CopyText(text, n);
    if (!copy)
        return 0;
    // Freed only after the copy, so text may point into the entry being replaced.
    free(m_texts[index]);
    m_texts[index] = copy;
    m_lengths[index] = n;
    m_hashes[index] = HashText(copy, n);
    return 1;
}

const char* CHtmlStringList::GetAt(int index, int* length) const
{
    if (index < 0 || index >= m_count || !m_texts[index]) {
        if (length)
            *length = 0;
        return kEmpty;
    }
    if (length)
        *length = m_lengths[index];
    return m_texts[index];
}

int CHtmlStringList::GetHash(int index) const
{
    if (index < 0 || index >= m_count)
        return -1;
    return m_hashes[index];
}

int CHtmlStringList::SetSize(int n)
{
    if (n < 0)
        n = 0;
    if (n < m_count) {
        for (int i = n; i < m_count; ++i)
            free(m_texts[i]);
        m_count = n;
        return n;
    }
    if (n > m_count) {
        if (!Grow(n))
            return m_count;
        // New slots get an empty text and hash -1, unlike an empty text stored by Add, whose hash
        // is 0.
        for (int i = m_count; i < n; ++i) {
            m_texts[i] = CopyText("", 0);
            m_lengths[i] = 0;
            m_hashes[i] = -1;
        }
        m_count = n;
    }
    return n;
}

void CHtmlStringList::Assign(const CHtmlStringList& other)
{
    if (&other == this)
        return;
    RemoveAll();
    for (int i = 0; i < other.m_count; ++i) {
        int length = 0;
        const char* text = other.GetAt(i, &length);
        // Add hashes again, so a slot SetSize left at -1 arrives as 0.
        Add(text, length);
    }
}

void CHtmlStringList::RemoveAt(int index)
{
    if (index < 0 || index >= m_count)
        return;
    free(m_texts[index]);
    // With 3 entries and index 0, the last 2 move down.
    int later = m_count - index - 1;
    memmove(m_texts + index, m_texts + index + 1, sizeof(char*) * (size_t)later);
    memmove(m_lengths + index, m_lengths + index + 1, sizeof(int) * (size_t)later);
    memmove(m_hashes + index, m_hashes + index + 1, sizeof(int) * (size_t)later);
    --m_count;
}

int CHtmlStringList::Swap(int i, int j)
{
    if (i < 0 || i >= m_count || j < 0 || j >= m_count)
        return 0;
    char* t = m_texts[i];
    m_texts[i] = m_texts[j];
    m_texts[j] = t;
    int l = m_lengths[i];
    m_lengths[i] = m_lengths[j];
    m_lengths[j] = l;
    int h = m_hashes[i];
    m_hashes[i] = m_hashes[j];
    m_hashes[j] = h;
    return 1;
}
