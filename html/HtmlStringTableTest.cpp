/*
 * Checks the string list on its own and then the table built on it. The list tests fix exact hash
 * values, the defaults given for bad indexes and how entries move with their hashes. The table
 * tests run Split over a set of separator cases and then walk one table through a sequence of row
 * edits. Such sequences build on their earlier steps, so adding or dropping a step changes the
 * values expected after it.
 */
#include "html/HtmlStringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Flattens a table into plain vectors so whole contents compare with one ==; reading without
// lengths cuts a cell at an embedded zero byte.
std::vector<std::vector<std::string>> Rows(const CHtmlStringTable& t)
{
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < t.GetRowCount(); ++r) {
        rows.emplace_back();
        for (int c = 0; c < t.GetRow(r)->GetCount(); ++c)
            rows.back().push_back(t.GetCell(r, c));
    }
    return rows;
}

} // namespace

TEST(HtmlStringListTest, HashesWrapAndCountHighBytesAsNegative)
{
    EXPECT_EQ(CHtmlStringList::HashText("abc", 3), 6332514);
    // 0x80 is -128 as a signed byte.
    EXPECT_EQ(CHtmlStringList::HashText("\x80", 1), -128);
    // 0xff counts as -1, so the result is 24735 - 1 = 24734.
    EXPECT_EQ(CHtmlStringList::HashText("a\xff", 2), 97 * 255 - 1);
    // Wrapping at 32 bits: a long text still hashes without overflow traps.
    std::string longText(1000, 'z');
    // The same recurrence is worked out here in unsigned steps to give the expected value.
    int32_t expected = 0;
    for (char c : longText)
        expected = (int32_t)((uint32_t)expected * 255u + (uint32_t)(int8_t)c);
    EXPECT_EQ(CHtmlStringList::HashText(longText.data(), 1000), expected);

    CHtmlStringList list;
    EXPECT_EQ(list.Add("abc", -1), 1);
    int length = 0;
    EXPECT_STREQ(list.GetAt(0, &length), "abc");
    EXPECT_EQ(length, 3);
    EXPECT_EQ(list.GetHash(0), 6332514);
    EXPECT_EQ(list.Add(nullptr, 3), 0);
    EXPECT_EQ(list.Add("", -1), 1);
    EXPECT_EQ(list.GetHash(1), 0);
    EXPECT_EQ(list.Add("abcdef", 2), 1);
    EXPECT_STREQ(list.GetText(2), "ab");
    EXPECT_EQ(list.GetCount(), 3);
}

TEST(HtmlStringListTest, OutOfRangeIndexesAnswerHarmlessDefaults)
{
    CHtmlStringList list;
    // Starts nonzero so the check below shows that GetAt wrote the 0.
    int length = 7;
    EXPECT_STREQ(list.GetAt(0, &length), "");
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(list.GetText(-1), "");
    EXPECT_EQ(list.GetHash(5), -1);
    EXPECT_EQ(list.SetAt(0, "x"), 0);
    EXPECT_EQ(list.Swap(0, 1), 0);
    list.RemoveAt(3);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(HtmlStringListTest, SetSizeSetAtSwapRemoveAndAssign)
{
    CHtmlStringList list;
    EXPECT_EQ(list.SetSize(2), 2);
    EXPECT_STREQ(list.GetText(0), "");
    // Slots made by SetSize carry -1 until SetAt stores a text.
    EXPECT_EQ(list.GetHash(0), -1);
    EXPECT_EQ(list.GetHash(1), -1);
    EXPECT_EQ(list.SetAt(1, "abc"), 1);
    EXPECT_EQ(list.GetHash(1), 6332514);
    EXPECT_EQ(list.Add("d"), 1);
    // The list goes from "", "abc", "d" to "d", "abc", ""; the -1 hash travels with its empty text
    // to slot 2.
    EXPECT_EQ(list.Swap(0, 2), 1);
    EXPECT_STREQ(list.GetText(0), "d");
    EXPECT_STREQ(list.GetText(2), "");
    EXPECT_EQ(list.GetHash(2), -1);
    list.RemoveAt(0);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list.GetText(0), "abc");

    CHtmlStringList copy;
    // Must be gone after Assign, which replaces rather than appends.
    copy.Add("old");
    copy.Assign(list);
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_STREQ(copy.GetText(0), "abc");
    EXPECT_EQ(copy.SetSize(1), 1);
    EXPECT_EQ(copy.GetCount(), 1);
}

TEST(HtmlStringTableTest, SplitKeepsInnerEmptyCellsAndDropsTrailingSeparators)
{
    struct Case {
        const char* text;
        const char* column;
        const char* row;
        std::vector<std::vector<std::string>> rows;
    };
    const Case cases[] = {
        {"a,b;c,,d;", ",", ";", {{"a", "b"}, {"c", "", "d"}}},
        {"a,b,", ",", ";", {{"a", "b"}}},
        {"", ",", ";", {}},
        {"x;;y", ",", ";", {{"x"}, {""}, {"y"}}},
        // The row separator wins where both match.
        {"a<>b<c", "<", "<>", {{"a"}, {"b", "c"}}},
        {"a,b", "", "", {{"a,b"}}},
        {"k=v&k2=v2", "=", "&", {{"k", "v"}, {"k2", "v2"}}},
    };
    for (const Case& c : cases) {
        // A fresh table per case, since Split appends to existing rows.
        CHtmlStringTable t;
        EXPECT_EQ(t.Split(c.text, c.column, c.row), 1);
        EXPECT_EQ(Rows(t), c.rows) << c.text;
    }
}

TEST(HtmlStringTableTest, RowsInsertRemoveSwapAndReadOutOfRange)
{
    CHtmlStringTable t;
    EXPECT_EQ(t.GetRow(5)->GetCount(), 0);
    EXPECT_STREQ(t.GetRow(5)->GetText(1), "");
    EXPECT_EQ(t.AppendRow(), 1);
    EXPECT_STREQ(t.GetRow(5)->GetText(1), "");
    const char* cells[] = {"name", "value"};
    EXPECT_EQ(t.AddRow(cells, 2), 2);
    EXPECT_STREQ(t.GetCell(1, 1), "value");
    int length = 9;
    EXPECT_STREQ(t.GetCell(7, 0, &length), "");
    EXPECT_EQ(length, 0);

    // Inserting at the row count appends exactly one row.
    EXPECT_EQ(t.InsertRow(t.GetRowCount()), 1);
    EXPECT_EQ(t.GetRowCount(), 3);
    EXPECT_EQ(t.InsertRow(4), 0);
    // Pushes the others down, so the name/value row moves from 1 to 2.
    EXPECT_EQ(t.InsertRow(0), 1);
    EXPECT_EQ(t.GetRowCount(), 4);
    EXPECT_STREQ(t.GetCell(2, 0), "name");

    EXPECT_EQ(t.AddToRow(9, "x"), 0);
    EXPECT_EQ(t.AddToRow(0, "first"), 1);
    EXPECT_EQ(t.SetCell(0, 0, "FIRST"), 1);
    // Row 0 has a single cell, and SetCell replaces cells but does not create them.
    EXPECT_EQ(t.SetCell(0, 3, "none"), 0);
    EXPECT_EQ(t.SetCell(8, 0, "none"), 0);
    EXPECT_EQ(t.SwapRows(0, 2), 1);
    EXPECT_STREQ(t.GetCell(0, 0), "name");
    EXPECT_STREQ(t.GetCell(2, 0), "FIRST");
    EXPECT_EQ(t.SwapRows(0, 9), 0);
    EXPECT_EQ(t.RemoveRow(9), 0);
    // Leaves an empty row, the "FIRST" row and another empty row, so 3 rows are copied below.
    EXPECT_EQ(t.RemoveRow(0), 1);
    EXPECT_STREQ(t.GetCell(1, 0), "FIRST");

    CHtmlStringTable copy;
    copy.AppendRow();
    copy.Assign(t);
    EXPECT_EQ(Rows(copy), Rows(t));
    // Clearing the source shows that the copy holds its own rows.
    EXPECT_EQ(t.RemoveAll(), 0);
    EXPECT_EQ(t.GetRowCount(), 0);
    EXPECT_EQ(copy.GetRowCount(), 3);
}
