#include "database/DbPageRun.h"

#include "database/DbPageGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Adds pages as a listed scan does: each page at the object's size so far.
void AddAll(CDbPageRunList& list, const std::vector<DWORD>& pages)
{
    ULONGLONG offset = 0;
    for (DWORD p : pages) {
        ASSERT_TRUE(list.AddPage(offset, p));
        offset += g_dbGeometry.pageSize;
    }
}

std::vector<DWORD> Range(DWORD first, DWORD last)
{
    std::vector<DWORD> v;
    for (DWORD p = first; p <= last; ++p)
        v.push_back(p);
    return v;
}

struct RunShape {
    int kind;
    DWORD first, last;
    int count;
    ULONGLONG offsetPages;
};

TEST(DbPageRunTest, RunsStayShort)
{
    SetDbPageSize(8192, 512);
    std::vector<DWORD> scattered135 = {1, 3};
    for (DWORD p : Range(5, 15))
        scattered135.push_back(p);
    std::vector<DWORD> nineThenGap = Range(100, 108);
    nineThenGap.push_back(200);
    std::vector<DWORD> tenThenGap = Range(100, 109);
    tenThenGap.push_back(200);
    struct Case {
        const char* what;
        std::vector<DWORD> pages;
        std::vector<RunShape> runs;
    } cases[] = {
        {"1 to 25", Range(1, 25), {{DB_RUN_RANGE, 1, 25, 25, 0}}},
        {"1, 3, 5 to 15", scattered135, {{DB_RUN_LIST, 1, 3, 2, 0}, {DB_RUN_RANGE, 5, 15, 11, 2}}},
        {"9 then a gap", nineThenGap, {{DB_RUN_LIST, 100, 200, 10, 0}}},
        {"10 then a gap", tenThenGap, {{DB_RUN_RANGE, 100, 109, 10, 0}, {DB_RUN_RANGE, 200, 200, 1, 10}}},
    };
    for (const Case& c : cases) {
        CDbPageRunList list;
        AddAll(list, c.pages);
        ASSERT_EQ(list.GetCount(), (int)c.runs.size()) << c.what;
        for (size_t i = 0; i < c.runs.size(); ++i) {
            const CDbPageRun* run = list.GetAt((int)i);
            EXPECT_EQ(run->kind, c.runs[i].kind) << c.what << " run " << i;
            EXPECT_EQ(run->firstPage, c.runs[i].first) << c.what << " run " << i;
            EXPECT_EQ(run->lastPage, c.runs[i].last) << c.what << " run " << i;
            EXPECT_EQ(run->count, c.runs[i].count) << c.what << " run " << i;
            EXPECT_EQ(run->offset, c.runs[i].offsetPages * 8192) << c.what << " run " << i;
        }
        EXPECT_EQ(list.GetAt((int)c.runs.size()), nullptr);
        // Every page is found at the place it was added.
        for (size_t i = 0; i < c.pages.size(); ++i) {
            ULONGLONG offset = 1;
            EXPECT_TRUE(list.FindPageOffset(c.pages[i], &offset)) << c.what << " page " << c.pages[i];
            EXPECT_EQ(offset, i * 8192) << c.what << " page " << c.pages[i];
        }
    }
}

TEST(DbPageRunTest, PageFourteenStillJoinsTheList)
{
    CDbPageRunList list;
    std::vector<DWORD> pages = {1, 3};
    for (DWORD p : Range(5, 14))
        pages.push_back(p);
    AddAll(list, pages);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0)->kind, DB_RUN_LIST);
    EXPECT_EQ(list.GetAt(0)->count, 12);
}

TEST(DbPageRunTest, ScatteredPagesFillListsOfTheirCapacity)
{
    CDbPageRunList list;
    std::vector<DWORD> pages;
    for (DWORD i = 0; i <= (DWORD)DB_PAGE_LIST_CAPACITY; ++i)
        pages.push_back(i * 2 + 1);
    AddAll(list, pages);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0)->count, DB_PAGE_LIST_CAPACITY);
    EXPECT_EQ(list.GetAt(1)->kind, DB_RUN_LIST);
    EXPECT_EQ(list.GetAt(1)->count, 1);
    EXPECT_EQ(list.GetAt(1)->offset, (ULONGLONG)DB_PAGE_LIST_CAPACITY * 8192);
    ULONGLONG offset = 0;
    EXPECT_TRUE(list.FindPageOffset(pages.back(), &offset));
    EXPECT_EQ(offset, (ULONGLONG)DB_PAGE_LIST_CAPACITY * 8192);
}

TEST(DbPageRunTest, MissingPagesInsideABracketAreNotFound)
{
    CDbPageRunList list;
    // A list bracketing 1 to 9 without 4, then a range holding 4.
    AddAll(list, {1, 3, 9});
    std::vector<DWORD> later = Range(2000, 2010);
    ULONGLONG offset = 3 * 8192;
    for (DWORD p : later) {
        ASSERT_TRUE(list.AddPage(offset, p));
        offset += 8192;
    }
    ULONGLONG found = 77;
    EXPECT_FALSE(list.FindPageOffset(4, &found));
    EXPECT_EQ(found, 0u);
    // The following runs are searched: a later range holding the page answers.
    CDbPageRunList withRange;
    AddAll(withRange, {1, 3, 9});
    ASSERT_TRUE(withRange.AddRangeRun(3 * 8192, 4));
    EXPECT_TRUE(withRange.FindPageOffset(4, &found));
    EXPECT_EQ(found, 3u * 8192);
}

TEST(DbPageRunTest, AppendTakesTheOtherRuns)
{
    CDbPageRunList a, b;
    AddAll(a, Range(1, 20));
    AddAll(b, {50, 52});
    CDbPageRun* current = b.GetCurrent();
    ASSERT_TRUE(a.Append(b));
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a.GetCurrent(), current);
    EXPECT_EQ(b.GetCount(), 0);
    a.RemoveAll();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCurrent(), nullptr);
}

TEST(DbPageRunTest, TheRangeFollowsTheLastEntryOfAList)
{
    // A list whose largest entry is not its last: 200, then 5 to 14; page 15
    // continues 5..14, and page 201 (largest + 1) does not.
    CDbPageRunList list;
    std::vector<DWORD> pages = {200};
    for (DWORD p : Range(5, 14))
        pages.push_back(p);
    AddAll(list, pages);
    ASSERT_TRUE(list.AddPage(11 * 8192, 201));
    ASSERT_EQ(list.GetCount(), 1);
    ULONGLONG offset = 0;
    ASSERT_TRUE(list.FindPageOffset(201, &offset));
    EXPECT_EQ(offset, 11u * 8192);
}

} // namespace
