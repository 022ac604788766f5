// The pair search of the salvage walk: 32 or 16 positions a step, each
// compared with every signature's first two bytes at once.
#include "office/SalvageScan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace salvagescan {
namespace {

// Turns a compare mask into offsets: bit k stands for position at + k, and the lowest bit is taken
// first, so out stays ascending. Mask 1010 (binary) with at = 32 appends 33, then 35.
void AddBits(unsigned bits, size_t at, std::vector<unsigned>& out)
{
    while (bits) {
        out.push_back((unsigned)(at + (size_t)__builtin_ctz(bits)));
        // Clears the lowest set bit, so the loop runs once per match and never calls the count on
        // zero, where it is undefined.
        bits &= bits - 1;
    }
}

bool PairAt(const BYTE* p, const BYTE* firsts, const BYTE* seconds, size_t n)
{
    for (size_t s = 0; s < n; ++s)
        if (p[0] == firsts[s] && p[1] == seconds[s])
            return true;
    return false;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) size_t FindPairsWide(const BYTE* p, size_t count, const BYTE* firsts,
                                                     const BYTE* seconds, size_t n, std::vector<unsigned>& out)
{
    // Sized by kMaxSignatures; FindPairs turns larger n away beforehand.
    __m256i a[kMaxSignatures], b[kMaxSignatures];
    for (size_t s = 0; s < n; ++s) {
        a[s] = _mm256_set1_epi8((char)firsts[s]);
        b[s] = _mm256_set1_epi8((char)seconds[s]);
    }
    size_t i = 0;
    // The second load reads up to p[i + 32], so 33 bytes must be left.
    for (; i + 33 <= count; i += 32) {
        __m256i x = _mm256_loadu_si256((const __m256i*)(p + i));
        __m256i y = _mm256_loadu_si256((const __m256i*)(p + i + 1));
        // Signature 0 is compared without a test of n, which FindPairs guarantees to be at least
        // 1.
        __m256i m = _mm256_and_si256(_mm256_cmpeq_epi8(x, a[0]), _mm256_cmpeq_epi8(y, b[0]));
        for (size_t s = 1; s < n; ++s)
            m = _mm256_or_si256(m, _mm256_and_si256(_mm256_cmpeq_epi8(x, a[s]), _mm256_cmpeq_epi8(y, b[s])));
        AddBits((unsigned)_mm256_movemask_epi8(m), i, out);
    }
    // The first position not yet tested, where FindPairs goes on.
    return i;
}

// The same search with SSE2, which each x86-64 processor has, so it needs no target attribute.
size_t FindPairsNarrow(const BYTE* p, size_t count, const BYTE* firsts, const BYTE* seconds, size_t n,
                       std::vector<unsigned>& out)
{
    __m128i a[kMaxSignatures], b[kMaxSignatures];
    for (size_t s = 0; s < n; ++s) {
        a[s] = _mm_set1_epi8((char)firsts[s]);
        b[s] = _mm_set1_epi8((char)seconds[s]);
    }
    size_t i = 0;
    for (; i + 17 <= count; i += 16) {
        __m128i x = _mm_loadu_si128((const __m128i*)(p + i));
        __m128i y = _mm_loadu_si128((const __m128i*)(p + i + 1));
        __m128i m = _mm_and_si128(_mm_cmpeq_epi8(x, a[0]), _mm_cmpeq_epi8(y, b[0]));
        for (size_t s = 1; s < n; ++s)
            m = _mm_or_si128(m, _mm_and_si128(_mm_cmpeq_epi8(x, a[s]), _mm_cmpeq_epi8(y, b[s])));
        AddBits((unsigned)_mm_movemask_epi8(m), i, out);
    }
    return i;
}

bool HasWide()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif
}

void FindPairs(const BYTE* p, size_t count, const BYTE* firsts, const BYTE* seconds, size_t n,
               std::vector<unsigned>& out)
{
    if (n == 0 || n > kMaxSignatures || count < 2)
        return;
    size_t i = 0;
#if defined(__x86_64__)
    i = HasWide() ? FindPairsWide(p, count, firsts, seconds, n, out) : FindPairsNarrow(p, count, firsts, seconds, n, out);
#endif
    // Tests what the vector steps left over, or everything on other processors. With count 40, the
    // wide search stops at 32 and this covers 32 to 38.
    for (; i + 1 < count; ++i)
        if (PairAt(p + i, firsts, seconds, n))
            out.push_back((unsigned)i);
}
}
