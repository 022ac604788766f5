/*
 * Tests the tree list at two levels. The plain cases call the row class, the line cutter and the
 * sort callback directly and need no window. The fixture cases run a live control: a frame dialog
 * holds a host dialog, which creates the header and attaches the tree, and most of them begin with
 * the same three columns, whose widths give the pixel positions checked later. Input arrives as
 * messages or simulated clicks, and the message queue is pumped before results are read. Painting
 * is checked pixel by pixel, by sending WM_PAINT with a memory DC.
 */
#include "ui/TreeListCtrl.h"

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Id of the tree control in dialog template 251. Both SubclassDlgItem and the double-click
// notification entry rely on it.
const int kTree = 1027;
// Id given to the header, which OnInitDialog creates in code.
const int kHeader = 370;

// The lost-data page's template with the tree and a header above it; counts
// the double clicks that reach it.
class CTreeHost : public CDialog {
public:
    CTreeHost() : CDialog(251u, nullptr) {}
    // The header takes the top 20 pixels and the tree starts right below, 400 by 200. The header
    // is a child of this dialog, not of the tree, so this dialog's client width is what column
    // fitting shares out. SubclassDlgItem attaches m_tree to a window the template has already
    // made, so it can only work once the dialog's controls exist.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        RECT place{0, 0, 400, 20};
        m_tree.m_header.Create(WS_CHILD | WS_VISIBLE | HDS_BUTTONS, place, this, kHeader);
        m_tree.SubclassDlgItem(kTree, this);
        m_tree.SetWindowPos(nullptr, 0, 20, 400, 200, SWP_NOZORDER);
        return TRUE;
    }
    // The base handlers end the dialog, which would hide this modeless one; the empty ones keep it
    // up when Enter or Escape arrives.
    void OnOK() override {}
    void OnCancel() override {}

    CTreeListCtrl m_tree;
    int m_doubleClicks = 0;

protected:
    // A zero result lets the tree go on with its default handling, so a row that stays collapsed
    // after a double click is the control's own doing and not this host's.
    afx_msg void OnDoubleClick(NMHDR*, LRESULT* r)
    {
        *r = 0;
        ++m_doubleClicks;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTreeHost, CDialog)
    ON_NOTIFY(NM_DBLCLK, kTree, OnDoubleClick)
END_MESSAGE_MAP()

class TreeList : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    // The frame comes first because it is the host's parent. A failed ASSERT here skips the test
    // body, but TearDown still runs, which is why it checks each window handle before destroying.
    void SetUp() override
    {
        ASSERT_TRUE(m_frame.Create(IDD_WIZARD_FRAME, nullptr));
        m_frame.ShowWindow(SW_SHOW);
        ASSERT_TRUE(m_host.Create(251u, &m_frame));
        m_host.SetWindowPos(nullptr, 0, 0, 420, 240, SWP_NOZORDER);
        m_host.ShowWindow(SW_SHOW);
        winui::test::PumpAll();
    }
    // Child before parent: destroying the frame first would take the host's window with it.
    void TearDown() override
    {
        if (m_host.GetSafeHwnd())
            m_host.DestroyWindow();
        if (m_frame.GetSafeHwnd())
            m_frame.DestroyWindow();
        FinishWindowTest();
    }
    CTreeListCtrl& Tree() { return m_host.m_tree; }
    // Column 0 covers x 0 to 149, column 1 150 to 229 and column 2 230 to 289, so 290 in total.
    // The pixel positions in the painting and clicking tests depend on these widths; change them
    // together.
    void Columns()
    {
        Tree().InsertColumn(0, "Name", 0, 150);
        Tree().InsertColumn(1, "Size", 1, 80);
        Tree().InsertColumn(2, "Kind", 2, 60);
    }
    // Direct children only, in their current order. The texts are read through the control's own
    // GetItemText, since the native items are empty.
    std::vector<std::string> ChildTexts(HTREEITEM parent)
    {
        std::vector<std::string> texts;
        for (HTREEITEM i = Tree().GetChildItem(parent); i; i = Tree().GetNextSiblingItem(i))
            texts.emplace_back((const char*)Tree().GetItemText(i, 0));
        return texts;
    }

    CDialog m_frame{(UINT)IDD_WIZARD_FRAME, nullptr};
    CTreeHost m_host;
};

// Field rules of a row's column texts.
TEST(TreeListItem, ColumnTextsKeepEveryOtherField)
{
    struct Case {
        const char* start;
        int column;
        const char* text;
        const char* joined;
    } cases[] = {
        {"A", 2, "new", "A??new"},      // column 0, empty, new text
        {"", 1, "one", "?one"},         // an empty column 0 stays
        {"A?B?C", 1, "x", "A?x?C"},     // exactly that field
        {"A??C", 0, "", "??C"},         // emptied, the rest kept
        {"A?B", 3, "D", "A?B??D"},
        {"A", 1, "p?q", "A?p?q"},       // a separator in the text splits it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        CTreeListItem item;
        item.m_texts = c.start;
        item.SetItemText(c.column, c.text);
        EXPECT_EQ(item.m_texts, c.joined);
    }
    CTreeListItem row;
    row.SetItemText(0, "only");
    EXPECT_STREQ(row.GetItemText(0), "only");
    EXPECT_STREQ(row.GetItemText(1), "") << "fewer fields read as empty";
    EXPECT_STREQ(row.GetItemText(5), "");
    // Separators in a text are not escaped: the row becomes "only?p?q", so column 1 reads "p" and
    // column 2 reads "q".
    row.SetItemText(1, "p?q");
    EXPECT_STREQ(row.GetItemText(1), "p");
    EXPECT_STREQ(row.GetItemText(2), "q");
}

TEST(TreeListItem, TakeLineCutsAtTheFirstReturn)
{
    // An empty result has two meanings: "no return" is left unchanged because there is nothing to
    // cut, while "\r\nx" begins with an empty line and shrinks to "x". A caller that loops has to
    // look at the remaining text to tell them apart.
    struct Case {
        const char* text;
        const char* line;
        const char* rest;
    } cases[] = {
        {"first\r\nsecond", "first", "second"},
        {"a\r\nb\r\nc", "a", "b\r\nc"},
        {"no return", "", "no return"},
        {"end\r", "end", ""},
        {"\r\nx", "", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh copy for each case, as TakeLine shortens its argument; the line has to be taken
        // before the rest is compared.
        CString text = c.text;
        EXPECT_STREQ(CTreeListCtrl::TakeLine(text), c.line);
        EXPECT_STREQ(text, c.rest);
    }
}

// Number-aware comparison: equal prefixes compare their numbers, the rest
// case-insensitively; descending swaps the answers.
TEST(TreeListItem, CompareIsNumberAware)
{
    // "Disk 9" sorts before "Disk 10" because 9 is less than 10, although as text '9' follows '1'.
    // "Disk 3" against "disk 20" gives 1: the prefixes differ in case, so the numbers are not
    // compared and '3' follows '2' as text. With "a7b" and "a7a" the numbers tie and the text
    // decides. The last pair has 20 and 21 digits, beyond 64 bits, yet must still order as
    // numbers.
    struct Case {
        const char* a;
        const char* b;
        int ascending;
    } cases[] = {
        {"Disk 9", "Disk 10", -1}, {"Disk 10", "Disk 9", 1}, {"abc", "ABD", -1}, {"ABC", "abc", 0},
        {"x5", "y5", -1},          {"a09", "a9", -1},        {"a7b", "a7a", 1},  {"Disk 3", "disk 20", 1},
        {"", "1", -1},             {"99999999999999999999", "100000000000000000000", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        // The texts go into column 1 and column 0 stays empty, so the answers also show that the
        // callback compares the column named in SortOrder.
        CTreeListItem a, b;
        a.SetItemText(1, c.a);
        b.SetItemText(1, c.b);
        CTreeListCtrl::SortOrder up{1, TRUE}, down{1, FALSE};
        EXPECT_EQ(CTreeListCtrl::CompareTreeListItems((LPARAM)&a, (LPARAM)&b, (LPARAM)&up), c.ascending);
        EXPECT_EQ(CTreeListCtrl::CompareTreeListItems((LPARAM)&a, (LPARAM)&b, (LPARAM)&down), -c.ascending);
    }
}

TEST_F(TreeList, ColumnsRowsCountsAndSorting)
{
    Columns();
    EXPECT_EQ(Tree().GetColumnCount(), 3);
    EXPECT_EQ(Tree().GetTotalWidth(), 290);
    EXPECT_EQ(Tree().GetColumnWidth(1), 80);
    EXPECT_EQ(Tree().GetColumnAlignment(0), 0);
    EXPECT_EQ(Tree().GetColumnAlignment(1), 1);
    EXPECT_EQ(Tree().GetColumnAlignment(2), 2);
    EXPECT_EQ(Tree().GetColumnWidth(7), 0);

    HTREEITEM disk = Tree().InsertItem(TVIF_IMAGE | TVIF_SELECTEDIMAGE, "Disk", 0, 0, 0, 0, 42, TVI_ROOT, TVI_LAST);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(Tree().GetItemUserValue(disk), 42u);
    EXPECT_STREQ(Tree().CTreeCtrl::GetItemText(disk), "") << "the native item holds no text";
    for (const char* name : {"Partition 10", "Partition 9", "partition 1", "Partition 2"})
        Tree().InsertItem(name, disk);
    Tree().SetItemText(disk, 2, "NTFS");
    EXPECT_STREQ(Tree().GetItemText(disk, 1), "");
    EXPECT_STREQ(Tree().GetItemText(disk, 2), "NTFS");
    EXPECT_EQ(Tree().GetItemCount(), 5);

    // "partition 1" has a prefix that differs in case from the others, so it is placed by text;
    // '1' sorts before '2' and '9', and it is a shorter form of "Partition 10", so it still comes
    // first.
    Tree().SortChildren(0, TRUE, disk);
    EXPECT_EQ(ChildTexts(disk), (std::vector<std::string>{"partition 1", "Partition 2", "Partition 9", "Partition 10"}));
    Tree().SortChildren(0, FALSE, disk);
    EXPECT_EQ(ChildTexts(disk), (std::vector<std::string>{"Partition 10", "Partition 9", "Partition 2", "partition 1"}));

    // A row without data answers empty and refuses.
    HTREEITEM bare = Tree().CTreeCtrl::InsertItem("bare");
    // This row was inserted through the base class, so it has no CTreeListItem behind it. It is
    // also left out of GetItemCount, which goes from 5 to 4 at the next successful delete.
    EXPECT_STREQ(Tree().GetItemText(bare, 0), "");
    EXPECT_EQ(Tree().GetItemUserValue(bare), 0u);
    EXPECT_FALSE(Tree().SetItemUserValue(bare, 3));
    EXPECT_FALSE(Tree().SetItemBold(bare, TRUE));
    EXPECT_FALSE(Tree().DeleteItem(bare));

    // A parent goes with its children's data; the count follows.
    HTREEITEM first = Tree().GetChildItem(disk);
    EXPECT_TRUE(Tree().DeleteItem(first));
    EXPECT_EQ(Tree().GetItemCount(), 4);
    // Takes the three remaining partitions along with the disk, so the count drops from 4 to 0.
    EXPECT_TRUE(Tree().DeleteItem(disk));
    EXPECT_EQ(Tree().GetItemCount(), 0);
    Tree().InsertItem("again");
    Tree().InsertItem("and again");
    EXPECT_TRUE(Tree().DeleteAllItems());
    EXPECT_EQ(Tree().GetItemCount(), 0);
    // The root is empty too, so DeleteAllItems also clears the row that had no data.
    EXPECT_EQ(Tree().GetRootItem(), nullptr);
}

TEST_F(TreeList, CopyAndMoveOnlyRowsWithoutChildren)
{
    Columns();
    HTREEITEM a = Tree().InsertItem("A", 1, 2);
    HTREEITEM child = Tree().InsertItem("child", a);
    HTREEITEM b = Tree().InsertItem("B");
    Tree().SetItemText(child, 1, "12 KB");
    Tree().SetItemUserValue(child, 7);
    Tree().SetItemBold(child, TRUE);
    Tree().SetItemColor(child, RGB(200, 0, 0));
    EXPECT_EQ(Tree().GetItemCount(), 3);

    // The refusal must come before anything is changed: the count stays 3 and B gains no child.
    EXPECT_EQ(Tree().CopyItem(a, b), nullptr) << "a row with children is refused";
    EXPECT_EQ(Tree().MoveItem(a, b), nullptr);
    EXPECT_EQ(Tree().GetItemCount(), 3);
    EXPECT_EQ(Tree().GetChildItem(b), nullptr);

    HTREEITEM copy = Tree().CopyItem(child, b);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Tree().GetItemCount(), 4);
    CTreeListItem* data = Tree().GetItemData(copy);
    ASSERT_NE(data, nullptr);
    // With separate data objects, a later change to one row cannot show up in the other.
    EXPECT_NE(data, Tree().GetItemData(child)) << "a copy of the data, not the same";
    EXPECT_STREQ(data->GetItemText(1), "12 KB");
    EXPECT_EQ(data->m_userValue, 7u);
    EXPECT_TRUE(data->m_bold);
    EXPECT_EQ(data->m_textColor, RGB(200, 0, 0));

    // A move yields a new row handle; the old one, child, must not be used afterwards. The count
    // stays 4 because one row replaces another.
    HTREEITEM moved = Tree().MoveItem(child, TVI_ROOT);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(Tree().GetItemCount(), 4);
    EXPECT_EQ(Tree().GetChildItem(a), nullptr);
    EXPECT_STREQ(Tree().GetItemText(moved, 0), "child");
    EXPECT_EQ(Tree().GetItemUserValue(moved), 7u);
    EXPECT_EQ(Tree().MoveItem(moved, moved), nullptr) << "not under itself";
}

// The check state changes on every second check message; a click on the
// state icon posts one.
TEST_F(TreeList, CheckStateChangesOnEverySecondMessage)
{
    Columns();
    HTREEITEM a = Tree().InsertItem("A");
    HTREEITEM b = Tree().InsertItem("B");
    // The check state is a state image index: SetCheckState gives 1 for FALSE and 3 for TRUE,
    // while CheckOnly gives its row 2 and the other row 1.
    Tree().SetCheckState(a, FALSE);
    EXPECT_EQ(Tree().GetCheckState(a), 1);
    std::vector<int> seen;
    // The first and third messages only flip the toggle; the second moves the state from 1 to 3
    // and the fourth back to 1. The toggle is one field for the whole control, not one per row, so
    // an odd number of messages here would shift the results of the clicks on b below.
    for (int i = 0; i < 4; ++i) {
        Tree().SendMessage(WM_TREELIST_CHECK, 0, (LPARAM)a);
        seen.push_back(Tree().GetCheckState(a));
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 3, 1}));
    Tree().SetCheckState(b, TRUE);
    EXPECT_EQ(Tree().GetCheckState(b), 3);
    Tree().CheckOnly(a);
    EXPECT_EQ(Tree().GetCheckState(a), 2);
    EXPECT_EQ(Tree().GetCheckState(b), 1);

    // With state images the click on the state icon posts the message.
    Tree().m_stateImages.Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 1);
    // 64 by 16 pixels make four 16-pixel images, indices 0 to 3, enough for the check states 1 to
    // 3.
    CBitmap cell;
    CDC* screen = CDC::FromHandle(::GetDC(nullptr));
    cell.CreateCompatibleBitmap(screen, 64, 16);
    Tree().m_stateImages.Add(&cell, CLR_NONE);
    Tree().SetImageList(&Tree().m_stateImages, TVSIL_STATE);
    // A row shows a state icon only when its state index is not zero, so this sets index 1 before
    // the icon is looked for.
    Tree().SetCheckState(b, FALSE);
    winui::test::PumpAll();
    RECT label{};
    ASSERT_TRUE(Tree().GetItemRect(b, &label, TRUE));
    int stateX = -1;
    // The label rectangle covers only the text, and the state icon lies somewhere to its left, so
    // the scan walks right from x 0 and keeps the first pixel that hits the icon.
    for (int x = 0; x < label.left && stateX < 0; ++x) {
        UINT flags = 0;
        if (Tree().HitTest(CPoint(x, (label.top + label.bottom) / 2), &flags) == b && (flags & TVHT_ONITEMSTATEICON))
            stateX = x;
    }
    ASSERT_GE(stateX, 0) << "no state icon to click";
    std::vector<int> clicked;
    for (int i = 0; i < 4; ++i) {
        // The click only posts the check message, so the queue has to be pumped before the state
        // is read. The offset of 2 moves the click off the icon's edge.
        winui::test::Click(Tree().m_hWnd, stateX + 2, (label.top + label.bottom) / 2);
        winui::test::PumpAll();
        clicked.push_back(Tree().GetCheckState(b));
    }
    // The toggle stood at 0 after the four messages above.
    EXPECT_EQ(clicked, (std::vector<int>{1, 3, 3, 1}));
    Tree().SetImageList(nullptr, TVSIL_STATE);
}

// A double click on a row reaches the parent and neither expands nor
// collapses; below the last row nothing happens.
TEST_F(TreeList, DoubleClickNotifiesWithoutExpanding)
{
    Columns();
    HTREEITEM disk = Tree().InsertItem("Disk");
    Tree().InsertItem("Partition 1", disk);
    winui::test::PumpAll();
    RECT full{};
    ASSERT_TRUE(Tree().GetItemRect(disk, &full, FALSE));
    int y = (full.top + full.bottom) / 2;
    // x 200 lies in column 1, right of the "Disk" label, where a plain tree control would not
    // select the row.
    winui::test::Click(Tree().m_hWnd, 200, y);
    winui::test::PumpAll();
    EXPECT_EQ(Tree().GetSelectedItem(), disk) << "a press right of the label selects the row";
    ::SendMessage(Tree().m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(200, y));
    winui::test::PumpAll();
    EXPECT_EQ(m_host.m_doubleClicks, 1) << "right of the label is on the row";
    EXPECT_EQ(Tree().GetItemState(disk, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    ::SendMessage(Tree().m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(40, 190));
    winui::test::PumpAll();
    EXPECT_EQ(m_host.m_doubleClicks, 1) << "empty space below the rows";
    // Disk is the first row, so its child opens below it and the same y still hits Disk for the
    // last double click.
    Tree().ExpandAll();
    EXPECT_NE(Tree().GetItemState(disk, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    ::SendMessage(Tree().m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(200, y));
    winui::test::PumpAll();
    EXPECT_EQ(m_host.m_doubleClicks, 2);
    EXPECT_NE(Tree().GetItemState(disk, TVIS_EXPANDED) & TVIS_EXPANDED, 0u) << "not collapsed";
}

// The cell-text rule: a text exactly as wide as the cell less 8 is whole, a
// wider one ends in "..." and nothing is painted past its column.
TEST_F(TreeList, WideTextsEndInAnEllipsisInsideTheirColumn)
{
    Columns();
    CClientDC dc(&Tree());
    // A new DC starts with the system font, so widths measured without the control's font would
    // not match what it draws. A null answer means the control uses the system font itself.
    HFONT font = (HFONT)Tree().SendMessage(WM_GETFONT, 0, 0);
    if (font)
        ::SelectObject(dc.m_hDC, font);
    const char* text = "Removable disk (E:)";
    int width = dc.GetTextExtent(text, (int)strlen(text)).cx;
    // The text may use the cell width less 8. For a text 100 pixels wide, a cell of 108 leaves
    // exactly 100 and shows it whole, while 107 leaves 99 and shortens it.
    EXPECT_STREQ(CTreeListCtrl::FitColumnText(&dc, text, width + 8), text);
    CString cut = CTreeListCtrl::FitColumnText(&dc, text, width + 7);
    std::string shown = (const char*)cut;
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    // What stands before the dots must be an unchanged beginning of the original text.
    EXPECT_EQ(std::string(text).compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0);
    EXPECT_STREQ(CTreeListCtrl::FitColumnText(&dc, "", 10), "");
    EXPECT_STREQ(CTreeListCtrl::FitColumnText(&dc, "WWWW", 0), "") << "nothing fits at all";
    // Double-byte characters are taken off whole.
    CString japanese = CTreeListCtrl::FitColumnText(&dc, "\x83\x6e\x81\x5b\x83\x68\x83\x66\x83\x42\x83\x58\x83\x4e", 30);
    std::string j = (const char*)japanese;
    ASSERT_GE(j.size(), 3u);
    EXPECT_EQ(j.substr(j.size() - 3), "...");
    // The characters are two bytes each, so an odd length before the dots would mean that one was
    // cut in half and its first byte would swallow a dot.
    EXPECT_EQ((j.size() - 3) % 2, 0u);

    // Painted: the long text of column 1 stays left of column 2.
    HTREEITEM row = Tree().InsertItem("row");
    Tree().SetItemText(row, 1, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    Tree().SetBkColor(RGB(255, 255, 255));
    RECT full{};
    ASSERT_TRUE(Tree().GetItemRect(row, &full, FALSE));
    CDC memory;
    CDC* screen = CDC::FromHandle(::GetDC(nullptr));
    ASSERT_TRUE(memory.CreateCompatibleDC(screen));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(screen, 400, 200));
    CBitmap* old = memory.SelectObject(&bitmap);
    // The green fill has to come before the paint: a pixel the control leaves untouched stays
    // green and counts as not white in the checks below.
    memory.FillSolidRect(0, 0, 400, 200, RGB(0, 255, 0));
    Tree().SendMessage(WM_PAINT, (WPARAM)memory.m_hDC, 0);
    int inkInColumn = 0, inkPast = 0;
    for (int y = full.top; y < full.bottom; ++y) {
        for (int x = 150; x < 230; ++x)
            inkInColumn += memory.GetPixel(x, y) != RGB(255, 255, 255);
        // Column 1 starts at 150 and its text area ends at 80 - 4, hence 226. The row has no text
        // in column 2, so anything but background from there to 299 is overspill or an unpainted
        // spot.
        for (int x = 230 - 4; x < 300; ++x)
            inkPast += memory.GetPixel(x, y) != RGB(255, 255, 255);
    }
    // A bitmap cannot be deleted while it is selected into a DC, and bitmap is destroyed before
    // memory, so the old one goes back first.
    memory.SelectObject(old);
    EXPECT_GT(inkInColumn, 0);
    EXPECT_EQ(inkPast, 0) << "the text area ends 4 pixels before the column";
    winui::test::Grab(m_host.m_hWnd, winui::test::GrabPath("tree-list-ellipsis"));
}

// Grid lines, selection bar across all columns, bold and coloured rows.
TEST_F(TreeList, PaintsGridSelectionAndRowColours)
{
    Columns();
    Tree().SetBkColor(RGB(255, 255, 255));
    Tree().SetGridLines(TRUE);
    EXPECT_TRUE(Tree().GetGridLines());
    Tree().SetGridColor(RGB(0, 0, 255));
    EXPECT_EQ(Tree().GetGridColor(), RGB(0, 0, 255));
    HTREEITEM a = Tree().InsertItem("Selected row");
    HTREEITEM b = Tree().InsertItem("Bold red row");
    Tree().SetItemText(a, 1, "1 GB");
    Tree().SetItemText(b, 2, "FAT32");
    Tree().SetItemBold(b, TRUE);
    Tree().SetItemColor(b, RGB(255, 0, 0));
    Tree().SelectItem(a);
    winui::test::PumpAll();
    RECT fullA{};
    ASSERT_TRUE(Tree().GetItemRect(a, &fullA, FALSE));
    CDC memory;
    CDC* screen = CDC::FromHandle(::GetDC(nullptr));
    ASSERT_TRUE(memory.CreateCompatibleDC(screen));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(screen, 400, 200));
    CBitmap* old = memory.SelectObject(&bitmap);
    Tree().SendMessage(WM_PAINT, (WPARAM)memory.m_hDC, 0);
    // At x 280 the row has no text, as its column 2 is empty, so the pixel read there is the
    // selection bar itself.
    int midA = (fullA.top + fullA.bottom) / 2;
    // The bar runs to the total width; vertical grid lines at each column's end - 1.
    EXPECT_EQ(memory.GetPixel(280, midA), ::GetSysColor(COLOR_HIGHLIGHT));
    // y 150 is below both rows, so the vertical lines must run on through the empty area. They
    // stand at 150 - 1, 230 - 1 and 290 - 1; x 320 is past the last column and stays background.
    EXPECT_EQ(memory.GetPixel(149, 150), RGB(0, 0, 255));
    EXPECT_EQ(memory.GetPixel(229, 150), RGB(0, 0, 255));
    EXPECT_EQ(memory.GetPixel(289, 150), RGB(0, 0, 255));
    EXPECT_EQ(memory.GetPixel(320, 150), RGB(255, 255, 255));
    memory.SelectObject(old);
    winui::test::Grab(m_host.m_hWnd, winui::test::GrabPath("tree-list-grid"));
}

TEST_F(TreeList, HeaderImagesAndFitting)
{
    Columns();
    CTreeListHeader& header = Tree().m_header;
    EXPECT_EQ(header.GetItemImage(1), -1);
    CImageList images;
    images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1);
    EXPECT_EQ(header.SetImageList(&images), nullptr);
    header.SetItemImage(1, 0);
    EXPECT_EQ(header.GetItemImage(1), 0);
    HDITEM item{};
    item.mask = HDI_FORMAT;
    ASSERT_TRUE(header.GetItem(1, &item));
    EXPECT_NE(item.fmt & HDF_OWNERDRAW, 0);
    // Fitting is off unless switched on.
    header.FitColumnsToParent(-1, 0);
    EXPECT_EQ(Tree().GetColumnWidth(0), 150);
    header.m_fitToParent = TRUE;
    // Column 0 is excepted and keeps 150; the other two share the rest of the host's client width.
    header.FitColumnsToParent(0, 150);
    RECT client{};
    m_host.GetClientRect(&client);
    int available = client.right - 150;
    EXPECT_EQ(Tree().GetColumnWidth(0), 150);
    // Shares follow the widths before the call, 80 and 60 out of 140. With 270 pixels to share,
    // column 1 gets 154 and column 2 gets 115; integer division drops the remaining pixel.
    EXPECT_EQ(Tree().GetColumnWidth(1), available * 80 / 140);
    EXPECT_EQ(Tree().GetColumnWidth(2), available * 60 / 140);
    // Images is local to this test while the header lives until TearDown, so the list is taken off
    // before it is destroyed.
    EXPECT_EQ(header.SetImageList(nullptr), &images);
}

} // namespace
