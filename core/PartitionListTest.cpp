#include "core/PartitionList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

CPartitionEntry Entry(ULONGLONG start, const char* label = "")
{
    CPartitionEntry e;
    e.m_startSector = start;
    e.m_sectorCount = 10;
    e.SetLabel(label);
    return e;
}

std::vector<ULONGLONG> Starts(const CPartitionList& list)
{
    std::vector<ULONGLONG> starts;
    for (int i = 0; i < list.GetCount(); ++i)
        starts.push_back(list.GetAt(i).m_startSector);
    return starts;
}

TEST(PartitionList, SortedUniqueStartsGrowingByFour)
{
    CPartitionList list;
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_TRUE(list.InsertSorted(Entry(100, "a")));
    EXPECT_EQ(list.GetCapacity(), 4);
    EXPECT_TRUE(list.InsertSorted(Entry(50, "b")));
    EXPECT_TRUE(list.InsertSorted(Entry(200, "c")));
    EXPECT_TRUE(list.InsertSorted(Entry(50, "other")));
    EXPECT_EQ(Starts(list), (std::vector<ULONGLONG>{50, 100, 200}));
    EXPECT_STREQ(list.GetAt(0).m_label, "b");
    EXPECT_TRUE(list.InsertSorted(Entry(75)));
    EXPECT_EQ(list.GetCapacity(), 4);
    EXPECT_TRUE(list.InsertSorted(Entry(1)));
    EXPECT_EQ(list.GetCapacity(), 8);
    EXPECT_EQ(Starts(list), (std::vector<ULONGLONG>{1, 50, 75, 100, 200}));
    EXPECT_STREQ(list.GetAt(4).m_label, "c");
}

TEST(PartitionList, HighHalfOfTheStartOrdersFirst)
{
    CPartitionList list;
    list.InsertSorted(Entry(0x200000001ULL));
    list.InsertSorted(Entry(0x100000005ULL));
    list.InsertSorted(Entry(0xFFFFFFFFULL));
    EXPECT_EQ(Starts(list), (std::vector<ULONGLONG>{0xFFFFFFFFULL, 0x100000005ULL, 0x200000001ULL}));
    EXPECT_TRUE(list.ContainsStart(0x100000005ULL));
    EXPECT_FALSE(list.ContainsStart(5));
}

TEST(PartitionList, ResetAndClearedEntries)
{
    CPartitionList list;
    list.Reset();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 4);
    CPartitionEntry e = Entry(7, "a label that is much longer than thirty bytes");
    EXPECT_EQ(strlen(e.m_label), 29u);
    e.SetFsName("FAT32");
    e.m_fsCode = 2;
    CPartitionEntry copy;
    copy.CopyFrom(e);
    EXPECT_EQ(copy.m_startSector, 7u);
    EXPECT_STREQ(copy.m_fsName, "FAT32");
    copy.Clear();
    EXPECT_EQ(copy.m_startSector, 0u);
    EXPECT_EQ(copy.m_fsCode, 0);
    EXPECT_STREQ(copy.m_label, "");
    list.Free();
    EXPECT_EQ(list.GetCapacity(), 0);
}

} // namespace
