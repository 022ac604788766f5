// The map control's layout, keys, mouse, in-place editor and range fill,
// driven through synthetic input on the volume map over a FAT12 image.
#include "sectortools/ui/DiskFatMapCtrl.h"

#include "core/ui/ModalScriptForTest.h"
#include "sectortools/ui/FatMapForTest.h"
#include "sectortools/ui/FatRangeFillDlg.h"
#include "sectortools/ui/OffsetRangeDlg.h"
#include "sectortools/ui/SectorImageForTest.h"

#include <functional>

namespace {

// A map over a list of clusters, as a file's cluster list is shown: cell i
// is list entry i, 0 past the end.
class CListFatMap : public CFatMapCtrl {
public:
    // The tests fill m_list directly, so there is nothing to read in here.
    void LoadEntries() override {}
    CString GetCellText(ULONGLONG i) override
    {
        CString t;
        t.Format("%u", (unsigned)GetValue(i));
        return t;
    }
    void SetValue(ULONGLONG i, DWORD v) override { SetOrInsert(i, v, FALSE); }
    // The insert flag is ignored: a write replaces the entry, and one past the end first grows the
    // list with zeros. With four entries, a write at 7 makes the size 8 and leaves entries 4 to 6
    // at 0.
    void SetOrInsert(ULONGLONG i, DWORD v, BOOL) override
    {
        if (i >= m_list.size())
            m_list.resize((size_t)i + 1);
        m_list[(size_t)i] = v;
    }
    ULONGLONG GetEntryCount() override { return m_list.size(); }
    ULONGLONG GetUsedCount() override { return m_list.size(); }
    void OnEntriesChanged() override { ++changes; }
    // An empty list answers 0, because size() - 1 would wrap to a huge unsigned index.
    ULONGLONG GetLastIndex() override { return m_list.empty() ? 0 : m_list.size() - 1; }
    // A read past the end answers 0 and leaves the list's size alone; growing is left to
    // SetOrInsert.
    DWORD GetValue(ULONGLONG i) override { return i < m_list.size() ? m_list[(size_t)i] : 0; }
    // The record is taken before the store, while the cell still holds the value that an undo has
    // to bring back.
    void SetValueRecorded(ULONGLONG i, DWORD v) override
    {
        RecordCell(i);
        SetValue(i, v);
    }
    // atoi gives 0 for text that does not begin with a number, so such text stores 0.
    void SetValueFromText(ULONGLONG i, const CString& t) override { SetValueRecorded(i, (DWORD)atoi(t)); }
    void RemoveRange(ULONGLONG first, ULONGLONG count) override
    {
        // A start past the end removes nothing, and the end is clamped to the list: with four
        // entries, first 2 and count 10 erase entries 2 and 3.
        if (first < m_list.size())
            m_list.erase(m_list.begin() + (long)first, m_list.begin() + (long)std::min<ULONGLONG>(first + count, m_list.size()));
    }
    void OnRightButton(UINT, int, int) override {}
    void OnDoubleClick(UINT, int, int) override {}
    // Counts the notifications, so that a test can tell one call per fill from one call per cell.
    int changes = 0;
};

class FatMapControl : public SectorImageTest {
protected:
    void SetUp() override
    {
        SectorImageTest::SetUp();
        // With the index at -1 every entry would read 0, so copy 0 is chosen before a test reads
        // the table. It is set ahead of the skip below.
        g_currentFatCopy = 0;
        if (!HaveFatTools())
            GTEST_SKIP() << "mkfs.fat or mtools missing";
        // Files A and C with the hole of the deleted B between them.
        ASSERT_EQ(InImageFolder("mkfs.fat -C -F 12 f.img 1024 >/dev/null && seq 1 3000 > a && seq 1 9000 > b"
                                " && seq 1 20000 > c && mcopy -i f.img a ::A.TXT && mcopy -i f.img b ::B.TXT"
                                " && mcopy -i f.img c ::C.TXT && mdel -i f.img ::B.TXT"),
                  0);
        ASSERT_TRUE(Open());
        // Cells are numbered like clusters, so this is also the highest cell that the volume map
        // shows with a value.
        last = doc.m_volume->GetLastClusterNumber();
        map.m_doc = &doc;
        map.m_view = &view;
        map.SetOwner(&owner);
    }
    void TearDown() override
    {
        // The window goes first, while the map, the owner and the document that it was set up with
        // still exist.
        frame.reset();
        // The index is shared by the whole process, so it goes back to "none chosen" for whichever
        // test runs next.
        g_currentFatCopy = -1;
        SectorImageTest::TearDown();
    }
    void Show(int width = 400, int height = 300)
    {
        frame = std::make_unique<CMapFrame>();
        ASSERT_TRUE(frame->Create(map, width, height));
        owner.window = &frame->frame;
        // The paint comes before the caller reads the layout: m_cols, m_rows and the cell
        // rectangles depend on the font's text extent as well as on the client size.
        PaintCells(map);
    }
    // The key goes to the frame's key window, not to the map, so it takes the forwarding path to
    // OnKey. The queue is emptied before returning so that the caller sees the finished result.
    void Key(int vk, bool control = false)
    {
        winui::test::Key(frame->keys.m_hWnd, vk, false, control);
        winui::test::PumpAll();
    }
    // The cell must be on the visible page, so a test scrolls with GoTo first when needed. Three
    // pixels in from the corner is still inside, as a cell is its text plus four pixels in each
    // direction. The point is stale after any scroll or resize.
    CPoint PointOf(ULONGLONG cell)
    {
        CRect rect;
        EXPECT_TRUE(map.GetCellRect(cell, rect)) << cell;
        return CPoint(rect.left + 3, rect.top + 3);
    }
    // Sent, not pumped: while the button is held the drag timer would keep
    // replaying the move.
    void Mouse(UINT message, UINT flags, CPoint p)
    {
        ::SendMessage(map.m_hWnd, message, flags, MAKELPARAM((WORD)(short)p.x, (WORD)(short)p.y));
    }
    // A drag from one cell to another: press, move, release.
    void Drag(ULONGLONG from, ULONGLONG to, UINT extra = 0)
    {
        // Both points are taken before the press, so they belong to the same scroll position. The
        // release carries no MK_LBUTTON, as Windows reports a button that is already up.
        const CPoint a = PointOf(from);
        const CPoint b = PointOf(to);
        Mouse(WM_LBUTTONDOWN, MK_LBUTTON | extra, a);
        Mouse(WM_MOUSEMOVE, MK_LBUTTON | extra, b);
        Mouse(WM_LBUTTONUP, extra, b);
    }
    // The rows are filled from left to right, so top row 3 with 14 columns starts at cell 42.
    ULONGLONG FirstVisible() const { return map.m_topRow * (ULONGLONG)map.m_cols; }

    CDiskFatMapCtrl map;
    CRecordingFatOwner owner;
    CRecordingFatView view;
    // Declared after the map, so that member destruction, which runs in reverse order, also
    // removes the window before the control.
    std::unique_ptr<CMapFrame> frame;
    ScriptedPrompt prompt;
    ULONGLONG last = 0;
};

TEST_F(FatMapControl, LayoutFollowsTheDigitsOfTheLastClusterAndTheClientSize)
{
    Show(400, 300);
    const int digits = (int)std::to_string(last).size();
    EXPECT_EQ(map.m_digits, digits);
    EXPECT_EQ(map.m_cellWidth, digits * map.m_charWidth + 4);
    EXPECT_EQ(map.m_cellHeight, map.m_charHeight + 4);
    // The labels take one number's width and 24 pixels more, and a partial column is dropped. With
    // 3 digits of 7 pixels a cell is 25 wide, and (400 - 21 - 24) / 25 gives 14 columns.
    EXPECT_EQ(map.m_cols, (400 - digits * map.m_charWidth - 24) / map.m_cellWidth);
    EXPECT_EQ(map.m_rows, (300 - 16) / map.m_cellHeight);
    // Row labels: the first cell of each row, zero-padded.
    const auto labels = PaintRowLabels(map);
    ASSERT_EQ((int)labels.size(), map.m_rows);
    char second[32];
    // Row 1 starts at the cell whose number equals the column count: 14 columns and 3 digits give
    // "014".
    std::snprintf(second, sizeof second, "%0*d", digits, map.m_cols);
    EXPECT_EQ(labels[1], second);
    // Cells above the last cluster number are empty and cannot be hit.
    map.GoTo(last);
    winui::test::PumpAll();
    const auto cells = PaintCells(map);
    EXPECT_TRUE(cells.count(last));
    EXPECT_FALSE(cells.count(last + 1));
    CRect rect;
    EXPECT_FALSE(map.GetCellRect(last + 1, rect));
    // The cell after the last cluster can fall outside the visible page, and then there is no
    // position to probe. Where it is visible, the position has a rectangle although GetCellRect
    // refuses the cell, and the hit test must refuse it too.
    if (map.GetPositionRect(last + 1, rect)) {
        EXPECT_EQ(map.HitTest(rect.left + 2, rect.top + 2), FAT_MAP_NONE);
    }
    // The cursor cell is painted on yellow, the others on white.
    EXPECT_EQ(cells.at(last).background, RGB(255, 255, 0));
    EXPECT_EQ(cells.at(last - 1).background, RGB(255, 255, 255));
}

TEST_F(FatMapControl, NoColumnsMeansNoKeysNoMovesAndNoCells)
{
    // Without any layout (the window never painted), then a window too
    // narrow for one column: row labels, no cells, no hits.
    map.OnKey(nullptr, VK_NEXT, 1, 0);
    // A cell's row is its index divided by m_cols, which is still 0 here, so GoTo has to leave
    // before that division and change neither the cell nor the top row.
    map.GoTo(40);
    EXPECT_EQ(map.m_cursor, 0u);
    EXPECT_EQ(map.m_topRow, 0u);

    Show(400, 300);
    // One pixel less than the first column needs. With 3 digits of 7 pixels this is 21 + 24 + 25 -
    // 1 = 69, and (69 - 45) / 25 is 0 columns. The height is kept, so there are still rows to
    // label.
    const int narrow = map.m_digits * map.m_charWidth + 24 + map.m_cellWidth - 1;
    frame->Resize(map, narrow, 300);
    EXPECT_EQ(map.m_cols, 0);
    EXPECT_FALSE(PaintRowLabels(map).empty());
    EXPECT_TRUE(PaintCells(map).empty());
    for (int x = 0; x < narrow; x += 3)
        EXPECT_EQ(map.HitTest(x, 20), FAT_MAP_NONE);
    // These keys would move away from cell 0 if there were columns. Left and Up would stay there
    // anyway and prove nothing.
    for (int key : {VK_NEXT, VK_DOWN, VK_END, VK_RIGHT}) {
        Key(key);
        EXPECT_EQ(map.m_cursor, 0u);
    }
    map.GoTo(40);
    EXPECT_EQ(map.m_cursor, 0u);
}

TEST_F(FatMapControl, KeysMoveTheCurrentCellAndKeepItInView)
{
    Show(400, 300);
    const ULONGLONG cols = (ULONGLONG)map.m_cols;
    const ULONGLONG page = cols * (ULONGLONG)map.m_rows;
    struct Case {
        const char* name;
        ULONGLONG from;
        int key;
        ULONGLONG cursor;
    };
    // A key whose target lies outside the table leaves the cell where it is; it is not clamped to
    // the nearest valid cell. Down from last - 1 therefore stays at last - 1 and does not go to
    // last, and Page Up from 5 stays at 5, not 0.
    const Case cases[] = {
        {"right", 5, VK_RIGHT, 6},
        {"left", 5, VK_LEFT, 4},
        {"left at 0", 0, VK_LEFT, 0},
        {"down", 5, VK_DOWN, 5 + cols},
        {"up in the first row", 5, VK_UP, 5},
        {"page down", 5, VK_NEXT, 5 + page},
        {"page up near the top", 5, VK_PRIOR, 5},
        {"end", 5, VK_END, last},
        {"home", 40, VK_HOME, 0},
        {"right at the last cluster", last, VK_RIGHT, last},
        {"down past the last cluster", last - 1, VK_DOWN, last - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map.GoTo(c.from);
        Key(c.key);
        EXPECT_EQ(map.m_cursor, c.cursor);
        // The visible rows run from m_topRow up to, but not including, m_topRow + m_rows.
        const ULONGLONG row = map.m_cursor / cols;
        EXPECT_GE(row, map.m_topRow);
        EXPECT_LT(row, map.m_topRow + (ULONGLONG)map.m_rows);
    }
    // Page Down near the end scrolls without moving the cell past the last
    // cluster number.
    map.GoTo(last - 3);
    // Read after GoTo, so the comparison below measures the scroll made by Page Down and not the
    // one made by GoTo.
    const ULONGLONG top = map.m_topRow;
    Key(VK_NEXT);
    EXPECT_EQ(map.m_cursor, last - 3);
    EXPECT_GT(map.m_topRow, top);
}

TEST_F(FatMapControl, CtrlGGoesBelowTheLastClusterNumberOnly)
{
    Show(400, 300);
    struct Case {
        std::string text;
        int hex;
        ULONGLONG cursor;
    };
    // The cases build on each other: the second expects last - 1 because the first left the cell
    // there and the last cluster number itself is refused. The hex box is set in each case, so
    // "20" after "1F" is read as decimal.
    const Case cases[] = {{std::to_string(last - 1), 0, last - 1},
                          {std::to_string(last), 0, last - 1}, // ignored
                          {"1F", 1, 31},
                          {"20", 0, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ModalScript script;
        // The script must be in place before the key is sent, because the key opens a modal dialog
        // and does not return until that dialog is closed.
        script.Then([&](CDialog& d) {
            ::SetDlgItemText(d.m_hWnd, IDC_OFFSET_TEXT, c.text.c_str());
            ::CheckDlgButton(d.m_hWnd, IDC_OFFSET_HEX, c.hex ? BST_CHECKED : BST_UNCHECKED);
            ClickControl(d, IDOK);
        });
        Key('G', true);
        // Shows that the dialog really opened. In the ignored case the unchanged cell alone would
        // also fit a key that did nothing.
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(map.m_cursor, c.cursor);
    }
}

TEST_F(FatMapControl, ClicksMoveTheCellAndDragsLeaveItWhereItWas)
{
    Show(400, 300);
    map.GoTo(3);
    // Press and release on one cell.
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, PointOf(12));
    // The owner hears of the click at the press, before any release. The drag timer runs from the
    // press to the release.
    EXPECT_EQ(owner.clicks, 1);
    EXPECT_NE(map.m_timerId, 0u);
    Mouse(WM_LBUTTONUP, 0, PointOf(12));
    EXPECT_EQ(map.m_cursor, 12u);
    EXPECT_EQ(map.m_timerId, 0u);
    EXPECT_EQ(map.m_selStart, FAT_MAP_NONE);
    // A drag elsewhere: the range fill opens (cancelled), the cell stays.
    int opened = 0;
    {
        ModalScript script;
        script.Then([&](CDialog& d) {
            ++opened;
            ClickControl(d, IDCANCEL);
        });
        Drag(20, 24);
    }
    EXPECT_EQ(opened, 1);
    // A drag selects without moving the current cell, so it is still the clicked cell 12 and not
    // 20 or 24. The Ctrl+click below relies on this for its anchor.
    EXPECT_EQ(map.m_cursor, 12u);
    EXPECT_EQ(map.m_selStart, FAT_MAP_NONE);
    EXPECT_EQ(map.m_selEnd, FAT_MAP_NONE);
    // Ctrl+click without an anchor anchors at the current cell.
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, PointOf(30));
    // The cancelled fill cleared the selection, so the current cell 12 serves as the anchor.
    EXPECT_EQ(map.m_selStart, 12u);
    EXPECT_EQ(map.m_selEnd, 30u);
    std::string start, end;
    {
        ModalScript script;
        script.Then([&](CDialog& d) {
            char text[32] = {};
            ::GetDlgItemText(d.m_hWnd, IDC_FAT_FILL_START, text, sizeof text);
            start = text;
            ::GetDlgItemText(d.m_hWnd, IDC_FAT_FILL_END, text, sizeof text);
            end = text;
            ClickControl(d, IDCANCEL);
        });
        Mouse(WM_LBUTTONUP, MK_CONTROL, PointOf(30));
    }
    // Proposed: the first selected cell's value, the end 18 cells on.
    const DWORD v = doc.m_volume->GetFatEntry(0, 12);
    EXPECT_EQ(start, std::to_string(v));
    // The distance is 30 - 12 = 18, so a first value of 100 proposes 118, and the end is capped at
    // the cluster count less one.
    EXPECT_EQ(end, std::to_string(std::min<ULONGLONG>(v + 18, doc.m_volume->m_clusterCount - 1)));
    // Hover texts are the padded cell numbers.
    Mouse(WM_MOUSEMOVE, 0, PointOf(7));
    char hover[32];
    std::snprintf(hover, sizeof hover, "%0*d", map.m_digits, 7);
    EXPECT_EQ(owner.hover.back(), hover);
    Mouse(WM_MOUSEMOVE, 0, CPoint(1, 1));
    // The point lies in the margin outside the grid, where an empty text replaces the last cell
    // number.
    EXPECT_EQ(owner.hover.back(), "");
}

TEST_F(FatMapControl, HoldingTheButtonBelowTheGridScrollsAndExtendsTheSelection)
{
    Show(400, 300);
    const CPoint a = PointOf(5);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, a);
    CRect client;
    map.GetClientRect(&client);
    // The row count leaves out 16 pixels of the client height, so a point two pixels above the
    // bottom edge lies under the last row. The x of cell 5 keeps it within a column.
    const CPoint below(a.x, client.bottom - 2);
    Mouse(WM_MOUSEMOVE, MK_LBUTTON, below);
    const ULONGLONG top = map.m_topRow;
    EXPECT_GE(top, 1u);
    // The timer replays the move: more rows scroll in.
    for (int i = 0; i < 3; ++i)
        ::SendMessage(map.m_hWnd, WM_TIMER, FAT_MAP_DRAG_TIMER, 0);
    // Each timer message scrolls exactly one row. The messages are sent by hand and the queue is
    // not pumped, so the count does not depend on the real timer.
    EXPECT_EQ(map.m_topRow, top + 3);
    EXPECT_GT(map.m_selEnd, 5u);
    // The selection follows the scroll but ends at the last cluster at the latest, even when the
    // pointer is below the table's end.
    EXPECT_LE(map.m_selEnd, last);
    // The release ends a drag over several cells and opens the range fill, so the script has to be
    // ready before it.
    ModalScript script;
    script.Then([&](CDialog& d) { ClickControl(d, IDCANCEL); });
    Mouse(WM_LBUTTONUP, 0, below);
    EXPECT_EQ(map.m_timerId, 0u);
}

TEST_F(FatMapControl, AResizeKeepsTheFirstVisibleCellInTheFirstRow)
{
    Show(600, 300);
    map.GoTo(300);
    winui::test::PumpAll();
    const ULONGLONG first = FirstVisible();
    ASSERT_GT(first, 0u);
    for (int width : {300, 450, 700}) {
        SCOPED_TRACE(width);
        const ULONGLONG before = FirstVisible();
        frame->Resize(map, width, 300);
        const ULONGLONG cols = (ULONGLONG)map.m_cols;
        ASSERT_GT(cols, 0u);
        // The old first cell need not start a row under the new column count, but it must lie in
        // the first one. If cell 140 was first and there are now 16 columns, the top row starts at
        // 128 and 128 <= 140 < 144 holds.
        EXPECT_LE(FirstVisible(), before);
        EXPECT_LT(before, FirstVisible() + cols);
    }
}

TEST_F(FatMapControl, AResizeAtTheBottomShowsNoRowsPastTheTable)
{
    Show(600, 200);
    map.OnScroll(SB_BOTTOM);
    winui::test::PumpAll();
    // Narrower and taller from the bottom: the rows end with the table's last.
    for (auto [width, height] : {std::pair{300, 300}, std::pair{350, 500}, std::pair{700, 600}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        frame->Resize(map, width, height);
        const ULONGLONG cols = (ULONGLONG)map.m_cols;
        ASSERT_GT(cols, 0u);
        // The table has the cells 0 to last, so a last cluster of 500 in 10 columns needs 500 / 10
        // + 1 = 51 rows.
        const ULONGLONG tableRows = last / cols + 1;
        // Top row 0 is accepted as it stands, because a table shorter than the window cannot fill
        // it.
        EXPECT_TRUE(map.m_topRow == 0 || map.m_topRow + (ULONGLONG)map.m_rows <= tableRows) << map.m_topRow;
        // The lowest row shown begins with a cluster of the table, with its value.
        ASSERT_GE(tableRows, (ULONGLONG)map.m_rows);
        const ULONGLONG bottom = (map.m_topRow + (ULONGLONG)map.m_rows - 1) * cols;
        const auto cells = PaintCells(map);
        ASSERT_TRUE(cells.count(bottom)) << map.m_topRow;
        EXPECT_FALSE(cells.at(bottom).text.empty());
    }
    winui::test::Grab(frame->frame.m_hWnd, winui::test::GrabPath("FatMap_ResizedAtTheBottom"));
}

TEST_F(FatMapControl, RangeFillModes)
{
    Show(400, 300);
    CDiskVolume* v = doc.m_volume;
    // The free clusters after cluster 2 as fatcat reads them.
    std::vector<DWORD> freeAfter2;
    // The expected values come from a separate reader of the image and not from the volume code
    // under test. Five are enough, since the first of the six cells keeps its value.
    for (DWORD c = 3; c <= last && freeAfter2.size() < 5; ++c)
        if (FatcatEntry(Image(), c) == 0)
            freeAfter2.push_back(c);
    ASSERT_EQ(freeAfter2.size(), 5u);
    const ULONGLONG from = last - 20;
    struct Case {
        const char* name;
        std::string start;
        int mode; // radio id offset, -1 none
        std::vector<DWORD> expected; // cells from..from+5
    };
    // This only holds the first place in the free-clusters case. The loop puts the preset value
    // there, because the cells are overwritten before each fill.
    const DWORD keep = v->GetFatEntry(0, (DWORD)from);
    // The free fill writes the free clusters found after the start into the second cell and
    // onwards. The consecutive fill begins with the start itself and continues at 2, the first
    // data cluster of a FAT volume, once it has passed the last one. The removing fill writes 0
    // and needs no valid start.
    const Case cases[] = {
        {"free clusters", "2", 0, {keep, freeAfter2[0], freeAfter2[1], freeAfter2[2], freeAfter2[3], freeAfter2[4]}},
        {"consecutive, wrapping to the first cluster", std::to_string(last - 2), 1,
         {(DWORD)last - 2, (DWORD)last - 1, (DWORD)last, 2, 3, 4}},
        {"removed", "0", 2, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from a recognisable table.
        for (DWORD k = 0; k < 6; ++k)
            v->SetFatEntryAllCopies((DWORD)from + k, 1000 + k);
        const DWORD first = v->GetFatEntry(0, (DWORD)from);
        ModalScript script;
        script.Then([&](CDialog& d) {
            ::SetDlgItemText(d.m_hWnd, IDC_FAT_FILL_START, c.start.c_str());
            // The mode is added to the first radio button's id, so the three ids must follow one
            // another in the order of the modes.
            ClickControl(d, IDC_FAT_FILL_FREE + c.mode);
            ClickControl(d, IDOK);
        });
        // Drag needs both ends on the visible page, and the cells lie near the end of the table.
        map.GoTo(from);
        Drag(from, from + 5);
        EXPECT_TRUE(script.Done());
        std::vector<DWORD> cells;
        // Copy 1 is read although copy 0 is the chosen one, which shows that the fill reaches the
        // other copy too.
        for (DWORD k = 0; k < 6; ++k)
            cells.push_back(v->GetFatEntry(1, (DWORD)from + k));
        std::vector<DWORD> expected = c.expected;
        if (c.mode == 0)
            expected[0] = first;
        EXPECT_EQ(cells, expected);
        ASSERT_FALSE(map.m_undo.empty());
        EXPECT_EQ(map.m_undo.back().kind, c.mode == 2 ? FatMapChange::REMOVED : FatMapChange::VALUES);
        // The record holds the old values of the whole range, including the first cell that the
        // free fill leaves unchanged.
        EXPECT_EQ(map.m_undo.back().oldValues, (std::vector<DWORD>{1000, 1001, 1002, 1003, 1004, 1005}));
    }
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(FatMapControl, RangeFillRefusalsChangeNothing)
{
    Show(400, 300);
    CDiskVolume* v = doc.m_volume;
    const ULONGLONG from = 100;
    for (DWORD k = 0; k < 4; ++k)
        v->SetFatEntryAllCopies((DWORD)from + k, 500 + k);
    // A start below the first cluster number, one above the last, Cancel.
    struct Case {
        std::string start;
        int button;
        bool message;
    };
    // Cluster numbers start at 2, so 1 is just below the range and last + 1 just above it. The
    // start 7 is valid, so that case shows the effect of Cancel alone.
    const Case cases[] = {{"1", IDOK, true}, {std::to_string(last + 1), IDOK, true}, {"7", IDCANCEL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // Emptied for each case, so that the count below covers this case's messages and not those
        // of an earlier one.
        prompt.Clear();
        if (c.message)
            prompt.Answer(IDOK);
        ModalScript script;
        script.Then([&](CDialog& d) {
            ::SetDlgItemText(d.m_hWnd, IDC_FAT_FILL_START, c.start.c_str());
            ClickControl(d, IDC_FAT_FILL_CONSECUTIVE);
            ClickControl(d, c.button);
        });
        Drag(from, from + 3);
        ASSERT_EQ(prompt.Shown().size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(prompt.Shown()[0].stringId, 51325u);
        }
        for (DWORD k = 0; k < 4; ++k)
            EXPECT_EQ(v->GetFatEntry(0, (DWORD)from + k), 500 + k);
        // The array is never cleared in the loop, so it also shows that no earlier case left a
        // record.
        EXPECT_TRUE(map.m_undo.empty());
        EXPECT_EQ(map.m_selStart, FAT_MAP_NONE);
    }
    // A drag that begins at the volume's cluster count opens no dialog.
    map.GoTo(last);
    // GoTo has brought the end of the table into view, so the start cell has a rectangle to press
    // on. The array that is still empty shows that no fill ran.
    Drag(v->m_clusterCount, last);
    EXPECT_TRUE(map.m_undo.empty());
}

TEST_F(FatMapControl, ModeZeroWithoutFreeClustersWritesNothingAfterTheFirstCell)
{
    Show(400, 300);
    CDiskVolume* v = doc.m_volume;
    // Each entry points to the next cluster and the last one ends the chain, so no entry is 0 and
    // none counts as free. Cell 50, for instance, holds 51.
    for (DWORD c = 2; c <= last; ++c)
        v->SetFatEntryAllCopies(c, c == last ? v->GetEndOfChainMark() : c + 1);
    // 0 is the search's answer for "no free cluster"; it can never be a real result, as data
    // clusters start at 2.
    ASSERT_EQ(v->FindNextFreeFatCluster(0, 2), 0u);
    const std::vector<DWORD> before{v->GetFatEntry(0, 50), v->GetFatEntry(0, 51), v->GetFatEntry(0, 52)};
    ModalScript script;
    script.Then([&](CDialog& d) {
        ::SetDlgItemText(d.m_hWnd, IDC_FAT_FILL_START, "7");
        ClickControl(d, IDC_FAT_FILL_FREE);
        ClickControl(d, IDOK);
    });
    Drag(50, 52);
    EXPECT_TRUE(script.Done());
    // The cells look the same after a fill that found nothing and after a refused one. The record
    // tells the two apart.
    EXPECT_EQ(map.m_undo.size(), 1u) << "the fill ran";
    EXPECT_EQ((std::vector<DWORD>{v->GetFatEntry(0, 50), v->GetFatEntry(0, 51), v->GetFatEntry(0, 52)}), before);
}

TEST_F(FatMapControl, ASelectionPastTheListProposesTheFirstFreeClusterAfterItsLastCluster)
{
    CListFatMap list;
    list.m_doc = &doc;
    list.SetOwner(&owner);
    const DWORD tail = 20;
    // The list covers the cells 0 to 3, so the selection from 6 to 8 begins past its end and has
    // no value of its own to propose.
    list.m_list = {5, 6, 7, tail};
    // The frame (and the map's window) goes before the map.
    struct FrameGuard {
        std::unique_ptr<CMapFrame>& frame;
        ~FrameGuard() { frame.reset(); }
    } guard{frame};
    frame = std::make_unique<CMapFrame>();
    ASSERT_TRUE(frame->Create(list, 400, 300));
    owner.window = &frame->frame;
    PaintCells(list);
    std::string start, end;
    ModalScript script;
    script.Then([&](CDialog& d) {
        char text[32] = {};
        ::GetDlgItemText(d.m_hWnd, IDC_FAT_FILL_START, text, sizeof text);
        start = text;
        ::GetDlgItemText(d.m_hWnd, IDC_FAT_FILL_END, text, sizeof text);
        end = text;
        ClickControl(d, IDC_FAT_FILL_FREE);
        ClickControl(d, IDOK);
    });
    CRect a, b;
    // Cells 6 and 8 have rectangles although the list is shorter, because the grid shows cells up
    // to the last cluster number.
    ASSERT_TRUE(list.GetCellRect(6, a));
    ASSERT_TRUE(list.GetCellRect(8, b));
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.left + 3, a.top + 3));
    list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(b.left + 3, b.top + 3));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(b.left + 3, b.top + 3));
    // Searching after the fill gives the same answer as before it: this map stores into m_list and
    // leaves the volume's FAT as it was.
    const DWORD first = doc.m_volume->FindNextFreeFatCluster(0, tail);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(start, std::to_string(first));
    EXPECT_EQ(end, std::to_string(first + 2));
    // Mode 0 from there: cell 6 keeps the proposal's place empty (it had no
    // value), cells 7 and 8 the next free clusters.
    ASSERT_EQ(list.m_list.size(), 9u);
    // Each search starts from the cluster found before it. The proposal itself is not stored, so
    // cell 7 gets the free cluster after it.
    EXPECT_EQ(list.m_list[7], doc.m_volume->FindNextFreeFatCluster(0, first));
    EXPECT_EQ(list.m_list[8], doc.m_volume->FindNextFreeFatCluster(0, list.m_list[7]));
    // The subclass is told once for the whole fill and not once per cell.
    EXPECT_EQ(list.changes, 1);
}

TEST_F(FatMapControl, TheEditorOpensOverAVisibleCellAndEnterStoresEscDrops)
{
    Show(400, 300);
    CDiskVolume* v = doc.m_volume;
    map.GoTo(40);
    winui::test::PumpAll();
    // Scrolled out of view: Enter opens nothing.
    for (int i = 0; i < map.m_rows + 2; ++i)
        map.OnScroll(SB_LINEDOWN);
    // The loop scrolled two rows more than a page, so the row of cell 40 is above the view while
    // the cell is still current.
    map.OnEnter(nullptr);
    EXPECT_FALSE(map.m_edit.IsWindowVisible());
    map.GoTo(40);
    map.OnEnter(nullptr);
    ASSERT_TRUE(map.m_edit.IsWindowVisible());
    CString text;
    map.m_edit.GetWindowText(text);
    EXPECT_EQ(std::string(text.GetString()), std::string(map.GetCellText(40).GetString()));
    // Esc with the editor focused hides it without storing.
    map.m_edit.SetWindowText("77");
    const DWORD before = v->GetFatEntry(0, 40);
    EXPECT_EQ(map.OnEscape(&map.m_edit), 0);
    EXPECT_FALSE(map.m_edit.IsWindowVisible());
    EXPECT_EQ(v->GetFatEntry(0, 40), before);
    // With the editor already hidden there is nothing to close, and 1 lets the host close instead.
    EXPECT_EQ(map.OnEscape(nullptr), 1);
    // Enter in the editor stores into every copy, with a record.
    map.OnEnter(nullptr);
    map.m_edit.SetWindowText("77");
    // The editor is open now, so the same call that opened it stores the text and hides it.
    map.OnEnter(&map.m_edit);
    EXPECT_FALSE(map.m_edit.IsWindowVisible());
    EXPECT_EQ(v->GetFatEntry(0, 40), 77u);
    EXPECT_EQ(v->GetFatEntry(1, 40), 77u);
    ASSERT_EQ(map.m_undo.size(), 1u);
    EXPECT_EQ(map.m_undo[0].oldValue, before);
    // A press on the map commits an open editor too.
    map.OnEnter(nullptr);
    map.m_edit.SetWindowText("78");
    // The text must be stored before the click makes 41 current, or it would land in the wrong
    // cell. The check on cell 40 below relies on that order.
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, PointOf(41));
    Mouse(WM_LBUTTONUP, 0, PointOf(41));
    EXPECT_EQ(v->GetFatEntry(0, 40), 78u);
}

TEST_F(FatMapControl, ScrollBarRangeAndExtraRows)
{
    Show(400, 300);
    const ULONGLONG cols = (ULONGLONG)map.m_cols;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(::GetScrollInfo(map.m_hWnd, SB_VERT, &info));
    // Rounded up: with last at 500 and 14 columns, (500 + 13) / 14 gives 36 rows. The scroll range
    // is inclusive, so its maximum is 35.
    const ULONGLONG rows = (last + cols - 1) / cols;
    EXPECT_EQ((ULONGLONG)info.nMax, rows - 1);
    EXPECT_EQ((int)info.nPage, map.m_rows);
    map.OnScroll(SB_BOTTOM);
    // The lowest top row leaves a full page below it. This matches the thumb's own limit in
    // Windows, nMax - nPage + 1.
    EXPECT_EQ(map.m_topRow, rows - (ULONGLONG)map.m_rows);
    map.OnScroll(SB_TOP);
    EXPECT_EQ(map.m_topRow, 0u);
    map.OnScroll(SB_LINEUP);
    EXPECT_EQ(map.m_topRow, 0u);
    map.OnScroll(SB_PAGEDOWN);
    EXPECT_EQ(map.m_topRow, (ULONGLONG)map.m_rows);
    // Reset returns to the start values.
    map.GoTo(77);
    map.Reset();
    EXPECT_EQ(map.m_topRow, 0u);
    EXPECT_EQ(map.m_cursor, 0u);
    EXPECT_EQ(owner.resets, 1);
}

} // namespace

// The window's paint, on the kept buffer from the frames drawn once and the
// rows that changed, shows the pixels of a whole paint after every step.
TEST_F(FatMapControl, KeptPaintShowsThePixelsOfAWholePaint)
{
    CListFatMap list;
    list.m_doc = &doc;
    list.SetOwner(&owner);
    struct FrameGuard {
        std::unique_ptr<CMapFrame>& frame;
        ~FrameGuard() { frame.reset(); }
    } guard{frame};
    // The window is made to paint at once through its kept buffer, and its pixels are then
    // compared with a whole paint of the same state. A row wrongly taken as unchanged would show
    // up as a difference.
    auto check = [](CFatMapCtrl& m, const char* step) {
        m.Invalidate();
        ::UpdateWindow(m.m_hWnd);
        const std::vector<BYTE> shown = ShownPixels(m);
        ASSERT_FALSE(shown.empty()) << step;
        EXPECT_TRUE(shown == WholePaintPixels(m)) << step;
    };
    const std::vector<DWORD> c = MshowfatClusters(Image(), "C.TXT");
    ASSERT_GT(c.size(), 4u);
    Show(400, 300);
    const struct {
        const char* name;
        std::function<void()> apply;
    } steps[] = {
        {"first paint", [] {}},
        {"chain marked", [&] { map.MarkChainOf(c[c.size() / 2]); }},
        {"selection", [&] {
             // The ends are set directly, since a drag with the mouse would open the range fill on
             // release. The next step puts the end before the start, so the paint has to order the
             // two.
             map.m_selStart = c[0] + 3;
             map.m_selEnd = c[0] + 40;
         }},
        {"selection grown backwards", [&] { map.m_selEnd = c[0] - 7; }},
        {"cursor moved", [&] { Key(VK_RIGHT); }},
        {"scrolled a line", [&] { map.OnScroll(SB_LINEDOWN); }},
        {"scrolled a page", [&] { map.OnScroll(SB_PAGEDOWN); }},
        {"selection cleared", [&] { map.ClearSelection(); }},
        {"resized", [&] { frame->Resize(map, 333, 251); }},
        {"new page", [&] { map.GoTo(last - 3); }},
        {"back to the chain", [&] { map.GoTo(c[1]); }},
        {"value changed", [&] { map.SetValue(c[1], 0); }},
    };
    // The steps build on each other without a reset, so each paint starts from the rows that the
    // step before left on the buffer.
    for (const auto& step : steps) {
        step.apply();
        winui::test::PumpAll();
        check(map, step.name);
    }
    // The volume map's window is closed before the frame is made again for the list map. The guard
    // above then removes that second window before the list, which was declared earlier, is
    // destroyed.
    frame.reset();

    // Values wider than their cells in the first, middle and last columns,
    // under the current cell and the selection.
    list.m_list.assign(400, 0);
    // These values have at most three digits; entry 30, for example, is 1110 % 1000 = 110.
    // Different numbers in neighbouring cells make a row left at its old place visible.
    for (size_t i = 0; i < list.m_list.size(); ++i)
        list.m_list[i] = (DWORD)(i * 37 % 1000);
    frame = std::make_unique<CMapFrame>();
    ASSERT_TRUE(frame->Create(list, 400, 300));
    const size_t cols = (size_t)list.m_cols;
    ASSERT_GT(cols, 2u);
    // These values have ten digits and reach past their cells. With 14 columns they are at 0, 1,
    // 7, 13, 14 and 27: both edges of the first two rows, two neighbours, and the middle.
    for (size_t at : {(size_t)0, (size_t)1, cols / 2, cols - 1, cols, 2 * cols - 1})
        list.m_list[at] = 4000000000u - (DWORD)at;
    const struct {
        const char* name;
        std::function<void()> apply;
    } wide[] = {
        {"wide values", [] {}},
        {"wide current cell", [&] { list.GoTo(cols / 2); }},
        {"wide selection", [&] {
             // The range runs from the second cell to the first cell of the second row, so the
             // inversion meets overlong text at both row edges.
             list.m_selStart = 1;
             list.m_selEnd = cols;
         }},
        {"wide value narrowed", [&] { list.m_list[cols - 1] = 5; }},
        {"wide values scrolled", [&] { list.OnScroll(SB_LINEDOWN); }},
    };
    for (const auto& step : wide) {
        step.apply();
        winui::test::PumpAll();
        check(list, step.name);
    }
}
