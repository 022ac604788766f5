/*
 * Exercises the untyped element array, the run lists and the sorted sets through their public
 * calls, with expected values worked out by hand. Each test builds its own containers, so the one
 * state that reaches beyond a test is the allocation limit, which LimitGuard confines to a block.
 * The array tests cover growth, shrinking, refused requests and failed allocations. The run list
 * and set tests then add merging, ordering and lookup on top of the same storage calls.
 */
#include "core/RawArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Copies the elements in index order, so one comparison checks the order, the count and the
// absence of duplicates together.
std::vector<DWORD> Values(const CDwordSet& set)
{
    std::vector<DWORD> out;
    for (int i = 0; i < set.GetCount(); ++i)
        out.push_back(set.GetValue(i));
    return out;
}

// Ties the limit to a scope: the destructor puts it back to 0 on every way out, so later
// allocations in the same process do not inherit it.
struct LimitGuard {
    explicit LimitGuard(size_t bytes) { SetRawArrayAllocationLimitForTest(bytes); }
    ~LimitGuard() { SetRawArrayAllocationLimitForTest(0); }
};
}

TEST(RawArray, AutomaticGrowthStepsAreAnEighthClampedTo4And1024)
{
    struct Case {
        int count;
        int growBy;
        int expectedCapacity;
    } cases[] = {
        {16, 0, 20},         // 16 / 8 = 2, raised to 4
        {64, 0, 72},         // 64 / 8 = 8
        {20000, 0, 21024},   // 2,500 capped at 1,024
        {3, 0, 7},           // 0, raised to 4
        {10, 100, 110},      // explicit step
    };
    for (const Case& c : cases) {
        CRawArray a;
        a.Init(4);
        a.SetSize(c.count, c.growBy);
        // The block has to be exactly full here. With room to spare, Add would not grow it and the
        // step would stay unseen.
        ASSERT_EQ(a.GetCapacity(), c.count);
        DWORD v = 0xABCD;
        EXPECT_EQ(a.Add(&v), c.count);
        // In the last case the automatic step would be 10 / 8 = 1, raised to 4, giving 14. The
        // expected 110 shows that a given step replaces the computed one.
        EXPECT_EQ(a.GetCapacity(), c.expectedCapacity) << c.count;
        EXPECT_EQ(a.GetCount(), c.count + 1);
        DWORD back = 0;
        ASSERT_TRUE(a.GetAt(c.count, &back));
        EXPECT_EQ(back, 0xABCDu);
    }
}

TEST(RawArray, SetSizeZeroFreesAndNextAddAllocatesOne)
{
    CRawArray a;
    a.Init(8);
    a.SetSize(10);
    a.SetSize(0, -1);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetCapacity(), 0);
    ULONGLONG v = 7;
    EXPECT_EQ(a.Add(&v), 0);
    // With no block to grow, the array allocates just what is asked for; the minimum step of 4
    // applies only once a block exists.
    EXPECT_EQ(a.GetCapacity(), 1);
}

TEST(RawArray, ShrinkingKeepsTheBlockAndGrowingBackShowsOldContents)
{
    CRawArray a;
    a.Init(4);
    for (DWORD i = 0; i < 5; ++i)
        a.Add(&i);
    // Moves 3 and 4 down to indexes 1 and 2 without touching the tail, so the block now reads 0 3
    // 4 3 4 with a count of 3.
    a.RemoveAt(1, 2); // 0 3 4
    a.SetSize(5);     // within capacity: old bytes reappear
    std::vector<DWORD> got;
    for (int i = 0; i < 5; ++i) {
        DWORD v;
        a.GetAt(i, &v);
        got.push_back(v);
    }
    EXPECT_EQ(got, (std::vector<DWORD>{0, 3, 4, 3, 4}));
}

TEST(RawArray, InsertRemoveAndOutOfRangeRequests)
{
    CRawArray a;
    a.Init(4);
    DWORD first[] = {1, 2, 3};
    a.InsertAt(0, first, 3);
    DWORD mid[] = {8, 9};
    a.InsertAt(1, mid, 2);    // 1 8 9 2 3
    a.InsertAt(-1, mid, 2);   // nothing
    a.InsertAt(0, mid, 0);    // nothing
    // Index 4 is valid, but 4 + 2 = 6 passes the count of 5. The request is refused whole rather
    // than cut down to the one element that exists.
    a.RemoveAt(4, 2);         // beyond the count: nothing
    a.RemoveAt(-1, 1);        // nothing
    DWORD far = 5;
    // Inserting past the end first extends the array: indexes 5 and 6 are zero-filled and the new
    // element lands at 7.
    a.InsertAt(7, &far, 1);   // 1 8 9 2 3 0 0 5
    a.SetAtGrow(-1, &far);    // nothing
    std::vector<DWORD> got;
    for (int i = 0; i < a.GetCount(); ++i) {
        DWORD v;
        a.GetAt(i, &v);
        got.push_back(v);
    }
    EXPECT_EQ(got, (std::vector<DWORD>{1, 8, 9, 2, 3, 0, 0, 5}));
    DWORD v = 0;
    // Valid indexes are 0 to 7, so 8, equal to the count, is the first one refused.
    EXPECT_FALSE(a.GetAt(8, &v));
    EXPECT_FALSE(a.SetAt(-1, &v));

    // Inserting elements of the array's own block before it grows.
    a.InsertAt(0, a.GetData(), a.GetCount());
    EXPECT_EQ(a.GetCount(), 16);
    // The old element 0 has moved up by eight. The source pointer lay in the block being replaced
    // and shifted, so the elements must be read before that happens.
    a.GetAt(8, &v);
    EXPECT_EQ(v, 1u);
}

TEST(RawArray, AppendChecksElementSizes)
{
    CRawArray a, b, c;
    a.Init(4);
    b.Init(8);
    c.Init(4);
    DWORD v = 1;
    a.Add(&v);
    ULONGLONG w = 2;
    b.Add(&w);
    // Elements of 4 and 8 bytes cannot share a block, so the append is refused before anything is
    // copied.
    EXPECT_FALSE(a.Append(b));
    EXPECT_EQ(a.GetCount(), 1);
    EXPECT_TRUE(a.Append(c)); // empty other
    c.Add(&v);
    EXPECT_TRUE(a.Append(c));
    EXPECT_EQ(a.GetCount(), 2);
    // Source and target are the same object. The two elements must be copied exactly once,
    // although the count changes on the way.
    EXPECT_TRUE(a.Append(a));
    EXPECT_EQ(a.GetCount(), 4);
}

TEST(RawArray, AllocationFailureLeavesTheArrayUnchanged)
{
    CRawArray a;
    a.Init(16);
    a.SetSize(4);
    BYTE* block = a.GetData();
    {
        // The present block takes 4 x 16 = 64 bytes and fits in the limit, while 1000 x 16 =
        // 16,000 does not.
        LimitGuard limit(100);
        a.SetSize(1000);
        EXPECT_EQ(a.GetCount(), 4);
        EXPECT_EQ(a.GetCapacity(), 4);
        EXPECT_EQ(a.GetData(), block);
        BYTE e[16] = {};
        // Growing by the minimum step means 8 x 16 = 128 bytes, over the limit, so Add answers -1
        // instead of an index.
        EXPECT_EQ(a.Add(&e), -1);
        EXPECT_EQ(a.GetCount(), 4);
        CRawArray other;
        other.Init(16);
        // These 3 x 16 = 48 bytes fit, so the failure below comes from the target, which needs at
        // least 7 x 16 = 112.
        other.SetSize(3);
        EXPECT_FALSE(a.Append(other));
        EXPECT_EQ(a.GetCount(), 4);
    }
    // Element sizes whose product overflows are a failure, not a small block.
    CRawArray huge;
    // The product of these two sizes has 1 as its low 32 bits, so a multiplication cut to 32 bits
    // would ask for a single byte and appear to succeed.
    huge.Init(0x7FFFFFFF);
    huge.SetSize(0x7FFFFFFF);
    EXPECT_EQ(huge.GetCount(), 0);
    EXPECT_EQ(huge.GetData(), nullptr);
}

// AddRun returns the index of the run that took the data. A run is merged when it starts at
// m_nextStart, as 110 does after 100 + 10. Start 0 marks a hole, and holes merge with a hole just
// before them.
TEST(RunList, MergesContiguousRunsAndHoles)
{
    CRunList list;
    EXPECT_EQ(list.AddRun(100, 10), 0);
    EXPECT_EQ(list.AddRun(110, 5), 0);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetRun(0).length, 15u);
    EXPECT_EQ(list.m_total, 15u);
    EXPECT_EQ(list.AddRun(0, 4), 1);
    EXPECT_EQ(list.m_nextStart, 0u);
    EXPECT_EQ(list.AddRun(0, 4), 1);
    EXPECT_EQ(list.GetRun(1).length, 8u);
    EXPECT_EQ(list.AddRun(115, 1), 2); // not after a hole
    EXPECT_EQ(list.m_total, 24u);
    EXPECT_EQ(list.m_nextStart, 116u);

    CRunList other;
    other.AddRun(116, 2);
    other.AddRun(300, 1);
    EXPECT_TRUE(list.Append(other));
    EXPECT_EQ(list.GetCount(), 5); // first appended run not merged
    EXPECT_EQ(list.m_total, 27u);
    EXPECT_EQ(list.m_nextStart, 301u);

    // An empty list appended keeps the continuation (a later hole must not
    // stretch the last real run).
    CRunList empty;
    EXPECT_TRUE(list.Append(empty));
    EXPECT_EQ(list.m_nextStart, 301u);
    // Had m_nextStart become 0, the hole's start of 0 would have matched it and lengthened run 4.
    // With 301 kept, the hole opens run 5.
    EXPECT_EQ(list.AddRun(0, 3), 5);
}

// A keyed run merges only when both the key and the start continue the last run. The 32-bit list
// follows the same contiguity and hole rules as the wide one.
TEST(RunList, KeyedAndThirtyTwoBitLists)
{
    CKeyedRunList keyed;
    EXPECT_EQ(keyed.AddRun(1, 100, 10), 0);
    EXPECT_EQ(keyed.AddRun(2, 110, 10), 1); // contiguous but another key
    EXPECT_EQ(keyed.AddRun(2, 120, 1), 1);
    EXPECT_EQ(keyed.GetRun(1).length, 11u);
    EXPECT_EQ(keyed.m_lastKey, 2u);
    EXPECT_EQ(keyed.m_total, 21u);

    CRunList32 list;
    EXPECT_EQ(list.AddRun(5, 5), 0);
    EXPECT_EQ(list.AddRun(10, 1), 0);
    EXPECT_EQ(list.AddRun(0, 2), 1);
    EXPECT_EQ(list.AddRun(0, 2), 1);
    EXPECT_EQ(list.GetRun(0).length, 6u);
    EXPECT_EQ(list.GetRun(1).length, 4u);
    EXPECT_EQ(list.m_total, 10u);
}

TEST(Sets, DwordSetBinaryInsertIsUnsignedAndUnique)
{
    CDwordSet set;
    EXPECT_EQ(set.Insert(1), 0);
    EXPECT_EQ(set.Insert(3), 1);
    EXPECT_EQ(set.Insert(7), 2);
    EXPECT_EQ(set.Insert(5), 2);
    EXPECT_EQ(Values(set), (std::vector<DWORD>{1, 3, 5, 7}));
    EXPECT_EQ(set.Insert(9), 4);
    // The answer is the index of the value already there, so the return value alone does not tell
    // an insertion from a duplicate.
    EXPECT_EQ(set.Insert(3), 1); // present: not inserted
    // As a signed number this would be -1 and go to the front; index 5 proves the unsigned order.
    EXPECT_EQ(set.Insert(0xFFFFFFFF), 5);
    EXPECT_EQ(set.Insert(0), 0);
    EXPECT_EQ(Values(set), (std::vector<DWORD>{0, 1, 3, 5, 7, 9, 0xFFFFFFFF}));
    for (DWORD v : {0u, 1u, 3u, 5u, 7u, 9u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(set.Contains(v)) << v;
        EXPECT_TRUE(set.ContainsLinear(v)) << v;
    }
    for (DWORD v : {2u, 8u, 10u, 0x80000000u})
        EXPECT_FALSE(set.Contains(v)) << v;

    // Add appends without looking at the order, so Sort has to run before anything that relies on
    // a sorted set.
    CDwordSet unsorted;
    for (DWORD v : {0xFFFFFFFFu, 1u, 0x80000000u, 5u})
        unsorted.Add(&v);
    unsorted.Sort();
    EXPECT_EQ(Values(unsorted), (std::vector<DWORD>{1, 5, 0x80000000u, 0xFFFFFFFFu}));
}

TEST(Sets, PairMapKeepsTheFirstValue)
{
    CPairMap map;
    int added = -1;
    EXPECT_EQ(map.Insert(2, 1, 100, &added), 0);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(map.Insert(1, 9, 200, &added), 0);
    EXPECT_EQ(map.Insert(2, 0, 300, &added), 1);
    // Both keys match the entry now at index 2, so added becomes 0 and the stored 100 wins over
    // 999.
    EXPECT_EQ(map.Insert(2, 1, 999, &added), 2);
    EXPECT_EQ(added, 0);
    DWORD value = 0;
    EXPECT_TRUE(map.Lookup(2, 1, &value));
    EXPECT_EQ(value, 100u);
    EXPECT_TRUE(map.LookupLinear(1, 9, &value));
    EXPECT_EQ(value, 200u);
    // The first key 1 exists only together with 9; a match on one key is not enough.
    EXPECT_FALSE(map.Lookup(1, 1, &value));
    EXPECT_FALSE(map.Lookup(0xFFFFFFFF, 1, &value));

    CPairMap unsorted;
    // Each initializer gives the value first and then the two keys. Sorted by keys the order is
    // (1, 2), (1, 5), (0xFFFFFFFF, 0), which puts the values at 3, 2, 1.
    PairMapEntry entries[] = {{1, 0xFFFFFFFF, 0}, {2, 1, 5}, {3, 1, 2}};
    unsorted.InsertAt(0, entries, 3);
    unsorted.Sort();
    EXPECT_EQ(unsorted.GetEntry(0).value, 3u);
    EXPECT_EQ(unsorted.GetEntry(2).value, 1u);
    EXPECT_TRUE(unsorted.Lookup(0xFFFFFFFF, 0, &value));
    EXPECT_EQ(value, 1u);
}

TEST(Sets, QwordSetSortsUnsigned)
{
    CQwordSet set;
    // 0x100000000 has a low half of zero, so a comparison of only 32 bits would place it before 1.
    for (ULONGLONG v : {0xFFFFFFFFFFFFFFFFull, 1ull, 0x100000000ull})
        set.Add(&v);
    set.Sort();
    EXPECT_EQ(set.GetValue(0), 1u);
    EXPECT_EQ(set.GetValue(2), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_TRUE(set.Contains(0x100000000ull));
    EXPECT_FALSE(set.Contains(0x100000001ull));
    EXPECT_TRUE(set.ContainsLinear(1));
    EXPECT_EQ(set.Insert(2), 1);
    EXPECT_EQ(set.Insert(2), 1);
    EXPECT_EQ(set.GetCount(), 4);
}
