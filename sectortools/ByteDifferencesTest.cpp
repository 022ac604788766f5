#include "sectortools/ByteDifferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Ranges = std::vector<std::pair<ULONGLONG, ULONGLONG>>;

// Byte by byte: the runs of differing bytes of the common part, then the tail.
Ranges Reference(const std::string& a, const std::string& b)
{
    Ranges out;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n;) {
        if (a[i] == b[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && a[j] != b[j])
            ++j;
        out.emplace_back(i, j - 1);
        i = j;
    }
    if (a.size() != b.size())
        out.emplace_back(n, std::max(a.size(), b.size()) - 1);
    return out;
}

Ranges Compare(const std::string& a, const std::string& b, size_t chunk)
{
    CByteDifferences d;
    const size_t n = std::min(a.size(), b.size());
    for (size_t at = 0; at < n; at += chunk) {
        const size_t k = std::min(chunk, n - at);
        d.Feed((const BYTE*)a.data() + at, (const BYTE*)b.data() + at, k);
    }
    d.Finish(a.size(), b.size());
    Ranges out;
    for (const ByteDifference& r : d.Ranges())
        out.emplace_back(r.first, r.last);
    return out;
}

TEST(ByteDifferences, RunsAndTails)
{
    std::string base(100, 'a');
    auto with = [&](size_t from, size_t to, size_t size) {
        std::string s = base;
        for (size_t i = from; i <= to; ++i)
            s[i] = 'b';
        s.resize(size, 'z');
        return s;
    };
    struct Case {
        const char* what;
        std::string a, b;
        Ranges want;
    } cases[] = {
        {"equal", base, base, {}},
        {"bytes 10 to 12", base, with(10, 12, 100), {{10, 12}}},
        {"first byte", base, with(0, 0, 100), {{0, 0}}},
        {"last byte", base, with(99, 99, 100), {{99, 99}}},
        {"five bytes appended", base, base + "12345", {{100, 104}}},
        {"100 and 80 differing from 70", base, with(70, 99, 80), {{70, 79}, {80, 99}}},
        {"shorter first", with(70, 99, 80), base, {{70, 79}, {80, 99}}},
        {"both empty", "", "", {}},
        {"one empty", "", "abc", {{0, 2}}},
    };
    for (const Case& c : cases)
        for (size_t chunk : {1, 3, 7, 64, 4096})
            EXPECT_EQ(Compare(c.a, c.b, chunk), c.want) << c.what << ", chunks of " << chunk;
}

TEST(ByteDifferences, AgreesWithByteWiseComparisonAtEveryChunkSize)
{
    std::mt19937 random(83);
    for (int round = 0; round < 40; ++round) {
        std::string a(1 + random() % 3000, '\0');
        for (char& c : a)
            c = (char)(random() % 4 == 0 ? random() : 'q');
        std::string b = a;
        // Runs of differences of every length, some across word and block edges.
        for (int k = 0; k < 12; ++k) {
            const size_t at = random() % b.size();
            const size_t len = 1 + random() % 300;
            for (size_t i = at; i < std::min(b.size(), at + len); ++i)
                b[i] = (char)(b[i] ^ (1 + random() % 255));
        }
        b.resize(b.size() + random() % 3 * (random() % 50));
        const Ranges want = Reference(a, b);
        for (size_t chunk : {1, 5, 8, 255, 256, 257, 1 << 20})
            EXPECT_EQ(Compare(a, b, chunk), want) << "round " << round << ", chunks of " << chunk;
    }
}

TEST(ByteDifferences, OffsetsPastFourGibibytes)
{
    // Offsets stay 64-bit: a run found after 5 GiB of equal data.
    CByteDifferences d;
    std::vector<BYTE> zeros(1 << 20, 0);
    const ULONGLONG skip = 5ull << 30;
    for (ULONGLONG done = 0; done < skip; done += zeros.size())
        d.Feed(zeros.data(), zeros.data(), zeros.size());
    const BYTE a[4] = {1, 2, 3, 4}, b[4] = {1, 9, 9, 4};
    d.Feed(a, b, 4);
    d.Finish(skip + 4, skip + 6);
    ASSERT_EQ(d.Ranges().size(), 2u);
    EXPECT_EQ(d.Ranges()[0].first, skip + 1);
    EXPECT_EQ(d.Ranges()[0].last, skip + 2);
    EXPECT_EQ(d.Ranges()[1].first, skip + 4);
    EXPECT_EQ(d.Ranges()[1].last, skip + 5);
}

} // namespace
