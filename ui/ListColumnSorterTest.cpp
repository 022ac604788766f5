/*
 * Checks the sorter on a live list control with five rows: the resulting order, and the return of
 * each row's item data once the sorter is gone. The fixture builds the list; the cases then run on
 * it one after another, so each starts from the row order the one before left behind. Row names
 * are unique, which lets a name identify its row after it has moved.
 */
#include "ui/ListColumnSorter.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/win32/CodePage.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ListColumnSorter : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        ASSERT_TRUE(m_host.Create(IDD_WIZARD_FRAME, nullptr));
        ASSERT_TRUE(m_list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 300, 200}, &m_host, 1060));
        m_list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
        m_list.InsertColumn(1, "Size", LVCFMT_RIGHT, 80);
        // Name, size text, item data.
        const struct {
            const char* name;
            const char* size;
        } rows[] = {
            {"beta", "20"}, {"Alpha", "3"}, {"gamma", "none"}, {"\x83\x41\x83\x43", "-5"}, {"ALPHA2", "100"},
        };
        int i = 0;
        for (const auto& row : rows) {
            m_list.InsertItem(i, row.name);
            m_list.SetItemText(i, 1, row.size);
            // The values 1000 to 1004 are distinct, so data that ends up on the wrong row shows.
            m_list.SetItemData(i, (DWORD_PTR)(1000 + i));
            ++i;
        }
    }
    void TearDown() override
    {
        // Destroying the host also destroys the list, which is its child window.
        m_host.DestroyWindow();
        FinishWindowTest();
    }
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < m_list.GetItemCount(); ++i)
            texts.push_back(m_list.GetItemText(i, column).GetString());
        return texts;
    }
    CDialog m_host;
    CListCtrl m_list;
};

TEST_F(ListColumnSorter, SortsByTextAndByNumberBothWaysAndRestoresItemData)
{
    const std::string katakana = "\x83\x41\x83\x43";
    struct Case {
        int column;
        BOOL byNumber;
        BOOL ascending;
        std::vector<std::string> expected; // of column 0
    };
    // The sizes 20, 3, none, -5 and 100 order as numbers to -5, 0, 3, 20, 100 and as text to -5,
    // 100, 20, 3, none.
    const Case cases[] = {
        // Case-insensitive: "Alpha" before "ALPHA2"; double-byte text last.
        {0, FALSE, TRUE, {"Alpha", "ALPHA2", "beta", "gamma", katakana}},
        {0, FALSE, FALSE, {katakana, "gamma", "beta", "ALPHA2", "Alpha"}},
        // By number: "none" counts as 0; "-5" is negative; 100 after 20 (not as text).
        {1, TRUE, TRUE, {katakana, "gamma", "Alpha", "beta", "ALPHA2"}},
        {1, TRUE, FALSE, {"ALPHA2", "beta", "Alpha", "gamma", katakana}},
        // As text, "100" sorts before "20".
        {1, FALSE, TRUE, {katakana, "ALPHA2", "beta", "Alpha", "gamma"}},
    };
    for (const Case& c : cases) {
        // Item data follows its row whatever order the sorts left.
        std::vector<std::pair<std::string, DWORD_PTR>> before;
        for (int i = 0; i < m_list.GetItemCount(); ++i)
            before.push_back({m_list.GetItemText(i, 0).GetString(), m_list.GetItemData(i)});
        {
            // The order is checked while the sorter lives; the end of this block runs its
            // destructor, which has to happen before the item data is compared.
            CListColumnSorter sorter(&m_list, c.column, c.byNumber);
            EXPECT_TRUE(sorter.Sort(c.ascending));
            EXPECT_EQ(Column(0), c.expected) << "column " << c.column << " number " << c.byNumber;
        }
        for (int i = 0; i < m_list.GetItemCount(); ++i) {
            const std::string name = m_list.GetItemText(i, 0).GetString();
            for (const auto& [n, data] : before)
                if (n == name)
                    EXPECT_EQ(m_list.GetItemData(i), data) << name;
        }
    }
}

} // namespace
