/*
 * Fills one array in stages past several growths, then checks that count, capacity, names and
 * locations agree at each position, that positions outside the capacity give null, and that an
 * emptied array can be filled again.
 */
#include "engine/FileRecordArray.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileRecordArray, RecordsFromPositionOneGrowingByThirty)
{
    CFileRecordArray a;
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 30);
    // Capacity 30 holds positions 1 to 29: the growth comes when the count
    // has reached capacity - 1.
    struct Step {
        int adds;
        int capacity;
    };
    // Totals, not increments, since added carries over from step to step. The 30th add finds a
    // count of 29 and grows to 60, the 60th finds 59 and grows to 90, and the 90th grows to 120,
    // which still holds at 100.
    const Step steps[] = {{1, 30}, {29, 30}, {30, 60}, {59, 60}, {60, 90}, {100, 120}};
    int added = 0;
    for (const Step& s : steps) {
        for (; added < s.adds; ++added) {
            CFileRecord r;
            std::string name = "r" + std::to_string(added + 1);
            ASSERT_TRUE(r.SetName(name.c_str()));
            r.m_location = (ULONGLONG)added + 1;
            ASSERT_EQ(a.Add(r), added + 1);
        }
        EXPECT_EQ(a.GetCount(), s.adds);
        EXPECT_EQ(a.GetCapacity(), s.capacity) << "after " << s.adds;
    }
    // Every record survived the moves at its position; position 0 stays empty.
    EXPECT_EQ(a.GetAt(0)->GetName(), nullptr);
    for (int i = 1; i <= a.GetCount(); ++i) {
        ASSERT_NE(a.GetAt(i)->GetName(), nullptr);
        EXPECT_EQ(std::string(a.GetAt(i)->GetName()), "r" + std::to_string(i));
        EXPECT_EQ(a.GetAt(i)->m_location, (ULONGLONG)i);
    }
    EXPECT_EQ(a.GetAt(a.GetCapacity()), nullptr);
    EXPECT_EQ(a.GetAt(-1), nullptr);

    a.RemoveAll();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetAt(0), nullptr);
    // Emptied, it starts again from 30.
    CFileRecord r;
    ASSERT_TRUE(r.SetName("again"));
    EXPECT_EQ(a.Add(r), 1);
    EXPECT_EQ(a.GetCapacity(), 30);
    EXPECT_STREQ(a.GetAt(1)->GetName(), "again");
}

} // namespace
