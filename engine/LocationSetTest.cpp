#include "engine/LocationSet.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

// Inserts and erases against std::set: runs of consecutive values, values
// that share their low bits (long probe runs) and the all-ones value the
// table uses for free places.
TEST(LocationSet, AgreesWithAnOrderedSet)
{
    CLocationSet set;
    std::set<ULONGLONG> model;
    std::mt19937_64 random(7);
    auto pick = [&]() -> ULONGLONG {
        switch (random() % 4) {
        case 0:
            return random() % 5000;              // a run of small numbers
        case 1:
            return (random() % 64) << 40;        // same low bits
        case 2:
            return ~0ULL - random() % 3;         // the free-place value and its neighbours
        default:
            return random();
        }
    };
    for (int step = 0; step < 60000; ++step) {
        const ULONGLONG v = pick();
        if (random() % 3 == 0) {
            set.Erase(v);
            model.erase(v);
        } else {
            set.Insert(v);
            model.insert(v);
        }
        if (step % 997 == 0) {
            ASSERT_EQ(set.Size(), model.size()) << step;
            for (ULONGLONG m : model)
                ASSERT_TRUE(set.Contains(m)) << m;
        }
    }
    for (int i = 0; i < 20000; ++i) {
        const ULONGLONG v = pick();
        ASSERT_EQ(set.Contains(v), model.count(v) != 0) << v;
    }
    set.Clear();
    EXPECT_EQ(set.Size(), 0u);
    EXPECT_FALSE(set.Contains(0));
    EXPECT_FALSE(set.Contains(~0ULL));
}
