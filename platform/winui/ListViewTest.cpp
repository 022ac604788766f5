/*
 * Drives the list view window class through its messages and through simulated mouse and keyboard
 * input, then checks its answers, notifications and pixels. The parent window passes WM_NOTIFY to
 * one handler, which records what arrives in the global g_log and answers from the settings a test
 * has put there. The fixture resets that log and makes a new parent for each test, so settings
 * last for one test. Simulated input is followed by PumpAll before its results are read, while
 * SendMessage takes effect at once. Image checks go through a grab, which also makes the list
 * paint and so ask for its rows.
 */
#include "platform/winui/ListViewDefs.h"

#include "platform/win32/Mbcs.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// OnNotify looks this id up under the sender's parent to accept custom draw from the list under
// test alone.
constexpr int kListId = 1200;

// One recorded notification. The item and state fields stay 0 for codes that OnNotify does not
// decode, so item 0 means row 0 just for the decoded ones.
struct Note {
    UINT code;
    HWND from;
    int item;
    int subItem;
    UINT newState;
    UINT oldState;
    UINT changed;
};

// What the parent sees and how it answers.
struct ParentLog {
    // In order of arrival, without the paint-time traffic, which goes to asked and drawStages.
    std::vector<Note> notes;
    std::vector<std::pair<int, int>> asked; // LVN_GETDISPINFO item, subitem
    // Runs parallel to asked: entry k is the mask of request k.
    std::vector<UINT> askedMasks;
    std::set<int> checked; // owner data: rows the parent draws checked
    // Its size is also the row count that the LVN_ODFINDITEM search wraps over, so it must match
    // the item count a test sets.
    std::vector<std::string> names; // owner data texts (else "Row n")
    std::vector<std::string> finds; // LVN_ODFINDITEM strings
    // Runs parallel to finds: the row where each search was told to begin.
    std::vector<int> findStarts;
    // Filled while customDraw is set.
    std::vector<DWORD> drawStages;
    bool customDraw = false;
    int image = -1; // the image owner-data rows show
    std::vector<std::string> edited; // LVN_ENDLABELEDIT texts ("<null>" when cancelled)

    // Forgets recorded traffic but keeps checked, names, customDraw and image, so a test can clear
    // midway without changing what the rows show. The edited texts stay too; a test that counts
    // them clears them itself.
    void Clear()
    {
        notes.clear();
        asked.clear();
        askedMasks.clear();
        finds.clear();
        findStarts.clear();
        drawStages.clear();
    }
    // Returns copies in order of arrival, so a result stays valid after a later Clear. An empty
    // result means the code has not arrived since the last one.
    std::vector<Note> Of(UINT code) const
    {
        std::vector<Note> out;
        for (auto& n : notes)
            if (n.code == code)
                out.push_back(n);
        return out;
    }
};

// Global because the window procedure is a plain function with no way to reach the running test.
ParentLog g_log;

std::string NameOf(int i)
{
    // The sign is tested before the cast, as -1 would turn into a huge index. With five names, row
    // 5 falls through to "Row 5".
    if (i >= 0 && (size_t)i < g_log.names.size())
        return g_log.names[(size_t)i];
    char buf[32];
    snprintf(buf, sizeof buf, "Row %d", i);
    return buf;
}

// The return value is the parent's answer and its meaning depends on the code: a row index for a
// find, accept or reject for a label edit, CDRF flags for custom draw, otherwise 0.
LRESULT OnNotify(NMHDR* hdr)
{
    Note n{hdr->code, hdr->hwndFrom, 0, 0, 0, 0, 0};
    UINT code = hdr->code;
    // The cast holds just for codes that carry these fields; reading them from a bare NMHDR would
    // run past its end.
    if (code == LVN_ITEMCHANGED || code == LVN_COLUMNCLICK || code == NM_CLICK || code == NM_DBLCLK ||
        code == NM_RCLICK) {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
        n.item = nm->iItem;
        n.subItem = nm->iSubItem;
        n.newState = nm->uNewState;
        n.oldState = nm->uOldState;
        n.changed = nm->uChanged;
    }
    if (code == HDN_ITEMCLICK || code == HDN_ITEMCHANGED)
        n.item = reinterpret_cast<NMHEADER*>(hdr)->iItem;
    // These two codes come with painting and would swamp the notes that tests count.
    if (code != NM_CUSTOMDRAW && code != LVN_GETDISPINFO)
        g_log.notes.push_back(n);
    if (code == LVN_GETDISPINFO) {
        auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
        g_log.asked.push_back({di->item.iItem, di->item.iSubItem});
        // Recorded before LVIF_STATE is added below, so the log shows what the list itself asked
        // for.
        g_log.askedMasks.push_back(di->item.mask);
        // Column 0 takes the row name; row 7 in column 2 reads "c2-7".
        std::string text = di->item.iSubItem == 0 ? NameOf(di->item.iItem)
                                                  : "c" + std::to_string(di->item.iSubItem) + "-" +
                                                        std::to_string(di->item.iItem);
        // The text goes into the list's own buffer; lstrcpyn cuts it to cchTextMax, terminator
        // included.
        if ((di->item.mask & LVIF_TEXT) && di->item.pszText && di->item.cchTextMax > 0)
            lstrcpyn(di->item.pszText, text.c_str(), di->item.cchTextMax);
        if (di->item.iSubItem == 0) {
            di->item.iImage = g_log.image;
            // The parent volunteers the check state by adding the flag to the mask. State image 2
            // is the ticked box and 1 the empty one; the macro shifts them to 0x2000 and 0x1000,
            // the bits under LVIS_STATEIMAGEMASK.
            di->item.mask |= LVIF_STATE;
            di->item.stateMask = LVIS_STATEIMAGEMASK;
            di->item.state = INDEXTOSTATEIMAGEMASK(g_log.checked.count(di->item.iItem) ? 2 : 1);
        }
        return 0;
    }
    if (code == LVN_ENDLABELEDIT) {
        auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
        // A null text means the edit was cancelled; it is logged as a marker because std::string
        // cannot be built from null.
        g_log.edited.push_back(di->item.pszText ? di->item.pszText : "<null>");
        // Nonzero accepts the new label. Both a cancelled edit and the text "refused" answer 0,
        // which makes the list keep the old one.
        return di->item.pszText && strcmp(di->item.pszText, "refused") != 0;
    }
    if (code == LVN_ODFINDITEM) {
        auto* f = reinterpret_cast<NMLVFINDITEM*>(hdr);
        std::string key = f->lvfi.psz ? f->lvfi.psz : "";
        g_log.finds.push_back(key);
        g_log.findStarts.push_back(f->iStart);
        int n = (int)g_log.names.size();
        // Tries each row once from iStart and wraps: with five names and start 3 the order is 3,
        // 4, 0, 1, 2. With no names the loop is skipped, so the remainder is never taken by zero.
        for (int k = 0; k < n; ++k) {
            int i = (f->iStart + k) % n;
            // Compares the key's length in bytes and ignores case, so "bl" passes over "banana"
            // and matches "Blueberry".
            if (_mbsnbicmp(g_log.names[(size_t)i].c_str(), key.c_str(), key.size()) == 0)
                return i;
        }
        return -1;
    }
    if (code == NM_CUSTOMDRAW && g_log.customDraw) {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
        // A header's parent is the list, not the test window, so the lookup fails for it and its
        // drawing stays out of drawStages.
        if (hdr->hwndFrom != GetDlgItem(GetParent(hdr->hwndFrom), kListId))
            return CDRF_DODEFAULT;
        g_log.drawStages.push_back(cd->nmcd.dwDrawStage);
        // Without this answer the list would not report the single items, and the
        // CDDS_ITEMPREPAINT stage below would not arrive.
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT)
            return CDRF_NOTIFYITEMDRAW;
        // At the item stage dwItemSpec is the row index. The list reads the colour back from the
        // struct, so the default answer still lets it draw the text itself, in red.
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->nmcd.dwItemSpec == 1)
            cd->clrText = RGB(255, 0, 0);
        return CDRF_DODEFAULT;
    }
    return 0;
}

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A WM_NOTIFY with no struct behind it goes to the default procedure, as OnNotify reads
    // through the pointer at once.
    if (message == WM_NOTIFY && lParam)
        return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Registers the window classes once for the suite and gives each test its own parent window; the
// static helpers build, fill and query lists.
class ListViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        ASSERT_TRUE(winui::RegisterListViewClasses());
        WNDCLASS wc{};
        wc.lpfnWndProc = ParentProc;
        // Win32 takes a system colour index plus one here, so that index 0 does not look like a
        // null brush.
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "ListViewTestParent";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        // Settings such as names or customDraw would otherwise carry over into the next test.
        g_log = ParentLog{};
        // A popup without a frame has its client area at its own corner, so a child at (10, 10) is
        // also at (10, 10) in a grab of the parent.
        m_parent = CreateWindowEx(0, "ListViewTestParent", "parent", WS_POPUP | WS_VISIBLE, 0, 0, 420, 320, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(m_parent, nullptr);
    }
    void TearDown() override
    {
        // Takes the child lists down as well. Messages still queued are pumped before the
        // destroyed windows are freed.
        DestroyWindow(m_parent);
        winui::test::PumpAll();
        winui::FreeDestroyedWindows();
    }
    // Makes a 400 by 300 report list. Column 0 is 160 wide and the others 100, so column 1 covers
    // x 160 to 259 and column 2 covers 260 to 359; the hit tests and header clicks rely on these
    // numbers.
    HWND MakeList(DWORD style, DWORD exStyle, int columns = 3)
    {
        HWND list = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | style, 10, 10, 400, 300,
                                   m_parent, (HMENU)(INT_PTR)kListId, nullptr, nullptr);
        EXPECT_NE(list, nullptr);
        // A zero mask in wParam replaces the whole set of extended styles.
        SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, (LPARAM)exStyle);
        const char* heads[] = {"Name", "Size", "Type", "Date"};
        for (int c = 0; c < columns; ++c) {
            LVCOLUMN col{};
            col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            col.fmt = c == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
            col.cx = c == 0 ? 160 : 100;
            col.pszText = const_cast<LPSTR>(heads[c % 4]);
            EXPECT_EQ(SendMessage(list, LVM_INSERTCOLUMN, (WPARAM)c, (LPARAM)&col), c);
        }
        return list;
    }
    // Expects an empty list, since each insert must return its own index. Row i gets item data 100
    // + i, which the sorting test depends on.
    static void AddItems(HWND list, int n)
    {
        for (int i = 0; i < n; ++i) {
            std::string text = NameOf(i);
            LVITEM it{};
            it.mask = LVIF_TEXT | LVIF_PARAM;
            it.iItem = i;
            it.pszText = text.data();
            it.lParam = 100 + i;
            ASSERT_EQ(SendMessage(list, LVM_INSERTITEM, 0, (LPARAM)&it), i);
        }
    }
    static RECT ItemRect(HWND list, int i, int code = LVIR_BOUNDS)
    {
        // LVM_GETITEMRECT reads the wanted part from the left field and then overwrites the struct
        // with the result.
        RECT r{code, 0, 0, 0};
        EXPECT_TRUE(SendMessage(list, LVM_GETITEMRECT, (WPARAM)i, (LPARAM)&r));
        return r;
    }
    // Gives a y in list coordinates, header height included, ready to use for a click.
    static int RowCenter(HWND list, int i)
    {
        RECT r = ItemRect(list, i);
        return (r.top + r.bottom) / 2;
    }
    // Changes just the bits set in mask; a mask bit with a zero state bit clears it. Row -1
    // addresses all rows.
    static void SetState(HWND list, int i, UINT state, UINT mask)
    {
        LVITEM it{};
        it.state = state;
        it.stateMask = mask;
        SendMessage(list, LVM_SETITEMSTATE, (WPARAM)i, (LPARAM)&it);
    }
    // The grab makes the window paint, which is why tests clear the log just before it and read
    // asked just after. The file is read back so that pixels can be checked.
    static QImage GrabImage(HWND hwnd, const std::string& name)
    {
        std::string path = winui::test::GrabPath(name);
        EXPECT_TRUE(winui::test::Grab(hwnd, path));
        return QImage(QString::fromStdString(path));
    }
    // Dark pixels inside the check box of row i (the tick).
    static int TickPixels(const QImage& img, HWND list, int i)
    {
        RECT r = ItemRect(list, i);
        int n = 0;
        // The area is inset to leave the frame of the box out of the count: tests expect exactly 0
        // here for an empty box.
        for (int y = r.top + 3; y < r.bottom - 3; ++y)
            for (int x = 6; x < 15; ++x)
                if (qGray(img.pixel(x, y)) < 64)
                    ++n;
        return n;
    }
    HWND m_parent = nullptr;
};

// Walks a million-row list by page, wheel, end and jump, and checks at each stop that just the
// rows in view were requested.
TEST_F(ListViewTest, MillionRowOwnerDataListAsksOnlyForVisibleRows)
{
    HWND list = MakeList(LVS_OWNERDATA, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES);
    ASSERT_TRUE(SendMessage(list, LVM_SETITEMCOUNT, 1000000, 0));
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 1000000);
    int page = (int)SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0);
    ASSERT_GT(page, 5);
    g_log.checked = {1, 3};

    // Paints once and checks the requests. One row beyond the whole page may show in part, hence
    // rows top to top + page and three columns each: a page of 20 allows 63 requests.
    auto check = [&](int top, const char* name) {
        g_log.Clear();
        GrabImage(list, name);
        EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), top);
        ASSERT_FALSE(g_log.asked.empty());
        EXPECT_LE(g_log.asked.size(), (size_t)(page + 1) * 3);
        for (size_t k = 0; k < g_log.asked.size(); ++k) {
            auto [item, sub] = g_log.asked[k];
            EXPECT_GE(item, top);
            EXPECT_LE(item, top + page);
            // Column 0 also asks for image and indent. State is not requested, though the parent
            // fills it in.
            EXPECT_EQ(g_log.askedMasks[k], sub == 0 ? (LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT) : LVIF_TEXT);
        }
    };
    check(0, "ListView_Million_Top");
    SendMessage(list, WM_VSCROLL, SB_PAGEDOWN, 0);
    check(page, "ListView_Million_PageDown");
    // The delta sits in the high word and a negative one scrolls down; one notch moves three rows,
    // from page to page + 3.
    SendMessage(list, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    check(page + 3, "ListView_Million_Wheel");
    // The last top row leaves a full page in view: a page of 20 gives 999980.
    SendMessage(list, WM_VSCROLL, SB_BOTTOM, 0);
    check(1000000 - page, "ListView_Million_Bottom");
    EXPECT_TRUE(SendMessage(list, LVM_ENSUREVISIBLE, 500000, FALSE));
    int top = (int)SendMessage(list, LVM_GETTOPINDEX, 0, 0);
    // The exact position is left open; the row just has to lie within the whole rows of the page.
    EXPECT_TRUE(top <= 500000 && 500000 < top + page);
    check(top, "ListView_Million_Middle");
}

// With owner data the parent holds the check state, so a click on the box must change nothing in
// the list and tell the parent instead.
TEST_F(ListViewTest, OwnerDataStateIconClickOnlyNotifiesAndShowsParentsState)
{
    HWND list = MakeList(LVS_OWNERDATA, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    SendMessage(list, LVM_SETITEMCOUNT, 10, 0);
    g_log.checked = {1};
    QImage before = GrabImage(list, "ListView_OwnerCheck_Before");
    EXPECT_EQ(TickPixels(before, list, 0), 0);
    EXPECT_GT(TickPixels(before, list, 1), 4);

    LVHITTESTINFO ht{};
    // x = 10 falls inside the check box at the left of column 0.
    ht.pt = {10, RowCenter(list, 0)};
    EXPECT_EQ(SendMessage(list, LVM_SUBITEMHITTEST, 0, (LPARAM)&ht), 0);
    EXPECT_EQ(ht.flags, LVHT_ONITEMSTATEICON);

    g_log.Clear();
    winui::test::Click(list, 10, RowCenter(list, 0));
    winui::test::PumpAll();
    ASSERT_EQ(g_log.Of(NM_CLICK).size(), 1u);
    EXPECT_EQ(g_log.Of(NM_CLICK)[0].item, 0);
    // No stored state changed, so a change notification here would be wrong; the click must not
    // select the row either.
    EXPECT_TRUE(g_log.Of(LVN_ITEMCHANGED).empty());
    EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);

    // The parent answers the click by checking row 0 and redrawing it.
    g_log.checked.insert(0);
    // The parameters are the first and last row, both included, so this covers row 0 alone.
    SendMessage(list, LVM_REDRAWITEMS, 0, 0);
    QImage after = GrabImage(list, "ListView_OwnerCheck_After");
    EXPECT_GT(TickPixels(after, list, 0), 4);
}

// Without owner data the list keeps the check state itself: new rows start at state image 1, and a
// click or the space key moves them to 2.
TEST_F(ListViewTest, KeptListStateIconClickTogglesAndNotifies)
{
    HWND list = MakeList(0, LVS_EX_CHECKBOXES);
    AddItems(list, 3);
    EXPECT_EQ(SendMessage(list, LVM_GETITEMSTATE, 2, LVIS_STATEIMAGEMASK), (LRESULT)INDEXTOSTATEIMAGEMASK(1));
    g_log.Clear();
    winui::test::Click(list, 10, RowCenter(list, 2));
    winui::test::PumpAll();
    auto changed = g_log.Of(LVN_ITEMCHANGED);
    // One click gives one notification that carries both the old and the new state image.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].item, 2);
    EXPECT_EQ(changed[0].changed, LVIF_STATE);
    EXPECT_EQ(changed[0].oldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ(changed[0].newState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
    EXPECT_EQ(SendMessage(list, LVM_GETITEMSTATE, 2, LVIS_STATEIMAGEMASK), (LRESULT)INDEXTOSTATEIMAGEMASK(2));
    EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
    QImage img = GrabImage(list, "ListView_KeptCheck");
    EXPECT_GT(TickPixels(img, list, 2), 4);
    EXPECT_EQ(TickPixels(img, list, 1), 0);

    // The space key toggles the focused item.
    SetState(list, 0, LVIS_FOCUSED, LVIS_FOCUSED);
    SetFocus(list);
    winui::test::Key(list, VK_SPACE);
    winui::test::PumpAll();
    EXPECT_EQ(SendMessage(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), (LRESULT)INDEXTOSTATEIMAGEMASK(2));
}

TEST_F(ListViewTest, SelectionFocusAndAllItemsChange)
{
    HWND list = MakeList(0, 0);
    AddItems(list, 5);
    g_log.Clear();
    // Two bits set by one message must arrive as one notification, not two.
    SetState(list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ASSERT_EQ(g_log.Of(LVN_ITEMCHANGED).size(), 1u);
    EXPECT_EQ(g_log.Of(LVN_ITEMCHANGED)[0].newState, LVIS_SELECTED | LVIS_FOCUSED);
    // The search begins after the given row, so -1 includes row 0. The same rule explains the
    // results for rows 3 and 1 below.
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 1);
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED), 1);

    // A plain click selects one item; control adds; shift selects a range.
    winui::test::Click(list, 40, RowCenter(list, 3));
    winui::test::PumpAll();
    EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 3);
    EXPECT_EQ(SendMessage(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED), 0);
    EXPECT_EQ(g_log.Of(NM_CLICK).back().item, 3);
    // The range runs from row 3, the last plain click, up to row 1: rows 1, 2 and 3 make three.
    SendMessage(list, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(40, RowCenter(list, 1)));
    EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, 3, LVNI_SELECTED), -1);
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, 1, LVNI_SELECTED), 2);

    // A double click on an item reaches the parent with the item.
    g_log.Clear();
    SendMessage(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(40, RowCenter(list, 4)));
    ASSERT_EQ(g_log.Of(NM_DBLCLK).size(), 1u);
    EXPECT_EQ(g_log.Of(NM_DBLCLK)[0].item, 4);

    // A click below the items clears the selection.
    winui::test::Click(list, 40, 280);
    winui::test::PumpAll();
    EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
    EXPECT_EQ(g_log.Of(NM_CLICK).back().item, -1);

    // Owner data: item -1 selects everything at once with one notification.
    HWND owner = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0, 200, 200,
                                m_parent, (HMENU)77, nullptr, nullptr);
    SendMessage(owner, LVM_SETITEMCOUNT, 1000000, 0);
    g_log.Clear();
    SetState(owner, -1, LVIS_SELECTED, LVIS_SELECTED);
    auto all = g_log.Of(LVN_ITEMCHANGED);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].item, -1);
    EXPECT_EQ(all[0].newState, LVIS_SELECTED);
    EXPECT_EQ(SendMessage(owner, LVM_GETSELECTEDCOUNT, 0, 0), 1000000);
    // Taking one row out of a full selection must leave the rest: the next selected row after 4 is
    // 6, and 999999 remain.
    SetState(owner, 5, 0, LVIS_SELECTED);
    EXPECT_EQ(SendMessage(owner, LVM_GETNEXTITEM, 4, LVNI_SELECTED), 6);
    EXPECT_EQ(SendMessage(owner, LVM_GETSELECTEDCOUNT, 0, 0), 999999);
    g_log.Clear();
    SetState(owner, -1, 0, LVIS_SELECTED);
    ASSERT_EQ(g_log.Of(LVN_ITEMCHANGED).size(), 1u);
    EXPECT_EQ(g_log.Of(LVN_ITEMCHANGED)[0].item, -1);
    EXPECT_EQ(g_log.Of(LVN_ITEMCHANGED)[0].oldState, LVIS_SELECTED);
    EXPECT_EQ(SendMessage(owner, LVM_GETSELECTEDCOUNT, 0, 0), 0);
    // Shrinking the list must not bring back any selected row.
    SendMessage(owner, LVM_SETITEMCOUNT, 10, 0);
    EXPECT_EQ(SendMessage(owner, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), -1);
}

// The list holds no texts here, so each typed letter turns into an LVN_ODFINDITEM search that
// OnNotify answers from names.
TEST_F(ListViewTest, TypeAheadFindsThroughOdFindItem)
{
    g_log.names = {"apple", "banana", "cherry", "Blueberry", "avocado"};
    HWND list = MakeList(LVS_OWNERDATA | LVS_SINGLESEL, LVS_EX_FULLROWSELECT);
    SendMessage(list, LVM_SETITEMCOUNT, g_log.names.size(), 0);
    SetFocus(list);
    SYSTEMTIME start{2026, 12, 6, 26, 9, 0, 0, 0};
    // Replaces the running time, so the pauses between letters are exact and need no waiting.
    winui::test::TestClock clock(start);

    winui::test::Type(list, "b");
    winui::test::PumpAll();
    ASSERT_EQ(g_log.finds.size(), 1u);
    EXPECT_EQ(g_log.finds[0], "b");
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 1);
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED), 1);

    // A quick second letter extends the key to "bl". The search starts on row 1, passes "banana"
    // and "cherry" and stops at row 3.
    winui::test::Type(list, "l");
    winui::test::PumpAll();
    ASSERT_EQ(g_log.finds.size(), 2u);
    EXPECT_EQ(g_log.finds[1], "bl");
    EXPECT_EQ(g_log.findStarts[1], 1); // a longer prefix may stay on the focused item
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 3);
    EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);

    // After a pause the search starts again, after the focused item, wrapping.
    clock.Advance(1500);
    winui::test::Type(list, "a");
    winui::test::PumpAll();
    EXPECT_EQ(g_log.finds.back(), "a");
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 4);
    clock.Advance(1500);
    // Starting after row 4 wraps to the top, where "apple" at row 0 matches.
    winui::test::Type(list, "a");
    winui::test::PumpAll();
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 0);
    GrabImage(list, "ListView_TypeAhead");
}

TEST_F(ListViewTest, ColumnClicksAndWidthChangesReachTheParent)
{
    HWND list = MakeList(0, 0);
    AddItems(list, 3);
    HWND header = (HWND)SendMessage(list, LVM_GETHEADER, 0, 0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(header, HDM_ORDERTOINDEX, 2, 0), 2);
    RECT hr{};
    GetClientRect(header, &hr);
    EXPECT_GT(hr.bottom, 10);
    // The rows begin right below the header, so item coordinates include its height.
    EXPECT_EQ(ItemRect(list, 0).top, hr.bottom);

    g_log.Clear();
    // Column 0 ends at 160, so this lands 30 pixels inside column 1.
    winui::test::Click(header, 160 + 30, 5);
    winui::test::PumpAll();
    auto clicks = g_log.Of(LVN_COLUMNCLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].subItem, 1);
    // One click reaches the parent twice: as a column click sent by the list and as a header
    // notification that still names the header as its sender.
    EXPECT_EQ(clicks[0].from, list);
    ASSERT_EQ(g_log.Of(HDN_ITEMCLICK).size(), 1u);
    EXPECT_EQ(g_log.Of(HDN_ITEMCLICK)[0].from, header);

    // Dragging the first divider widens the first column.
    g_log.Clear();
    // x = 160 is the divider between columns 0 and 1. Moving it by 40 pixels makes the first
    // column 160 + 40 = 200 wide, and the release must not count as a column click.
    winui::test::MouseDown(header, 160, 5);
    winui::test::PumpAll();
    winui::test::MouseMove(header, 200, 5);
    winui::test::PumpAll();
    winui::test::MouseUp(header, 200, 5);
    winui::test::PumpAll();
    EXPECT_EQ(SendMessage(list, LVM_GETCOLUMNWIDTH, 0, 0), 200);
    EXPECT_FALSE(g_log.Of(HDN_ITEMCHANGED).empty());
    EXPECT_TRUE(g_log.Of(LVN_COLUMNCLICK).empty());
    EXPECT_TRUE(SendMessage(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(50, 0)));
    EXPECT_EQ(SendMessage(list, LVM_GETCOLUMNWIDTH, 1, 0), 50);
    GrabImage(list, "ListView_Columns");
}

// The procedure that was in place before the subclass; MarkingHeaderProc hands its messages on to
// it.
WNDPROC g_headerProc = nullptr;

// A header subclass that lets the header paint into its DC, then marks it.
LRESULT CALLBACK MarkingHeaderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A WM_PAINT that already carries a DC is passed straight on, so BeginPaint is not called for
    // it here.
    if (message == WM_PAINT && !wParam) {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(hwnd, &ps);
        // Must run before the mark is filled, or the header's own painting would cover it.
        CallWindowProc(g_headerProc, hwnd, WM_PAINT, (WPARAM)dc, 0);
        // Right and bottom are exclusive: the mark covers x 2 to 11 and y 2 to 7.
        RECT mark{2, 2, 12, 8};
        HBRUSH b = CreateSolidBrush(RGB(255, 0, 255));
        FillRect(dc, &mark, b);
        DeleteObject(b);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return CallWindowProc(g_headerProc, hwnd, message, wParam, lParam);
}

// Checks that the header paints into a DC handed over in wParam, then its image list and layout
// messages.
TEST_F(ListViewTest, HeaderSubclassPaintsOverDefaultPainting)
{
    HWND list = MakeList(0, 0);
    HWND header = (HWND)SendMessage(list, LVM_GETHEADER, 0, 0);
    g_headerProc = (WNDPROC)SetWindowLongPtr(header, GWLP_WNDPROC, (LONG_PTR)MarkingHeaderProc);
    InvalidateRect(header, nullptr, TRUE);
    QImage img = GrabImage(m_parent, "ListView_HeaderSubclass");
    // The list sits at (10, 10) in the parent.
    EXPECT_EQ(img.pixel(10 + 5, 10 + 4) & 0xFFFFFF, 0xFF00FFu);
    // The default painting is still there: the face colour next to the mark.
    EXPECT_EQ(img.pixel(10 + 40, 10 + 3) & 0xFFFFFF, (QRgb)qRgb(GetRValue(GetSysColor(COLOR_BTNFACE)),
                                                                GetGValue(GetSysColor(COLOR_BTNFACE)),
                                                                GetBValue(GetSysColor(COLOR_BTNFACE))) & 0xFFFFFF);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1);
    // The message returns the previous image list, and none was set.
    EXPECT_EQ(SendMessage(header, HDM_SETIMAGELIST, 0, (LPARAM)images), 0);
    EXPECT_EQ((HIMAGELIST)SendMessage(header, HDM_GETIMAGELIST, 0, 0), images);
    RECT area{0, 0, 300, 200};
    WINDOWPOS wp{};
    HDLAYOUT layout{&area, &wp};
    // The header fills wp with its own place and moves the top of the area down by its height,
    // leaving the rest for the rows.
    EXPECT_TRUE(SendMessage(header, HDM_LAYOUT, 0, (LPARAM)&layout));
    EXPECT_EQ(wp.cx, 300);
    EXPECT_EQ(area.top, wp.cy);
    // Detached first, so the header does not keep a handle to a destroyed image list.
    SendMessage(header, HDM_SETIMAGELIST, 0, 0);
    ImageList_Destroy(images);
}

TEST_F(ListViewTest, HitTests)
{
    HWND list = MakeList(0, LVS_EX_CHECKBOXES);
    AddItems(list, 3);
    int y = RowCenter(list, 1);
    RECT hr{};
    GetClientRect((HWND)SendMessage(list, LVM_GETHEADER, 0, 0), &hr);
    // sub picks the message to send, and subItem is compared just for those cases. At x = 200, in
    // column 1, the plain test finds nothing while the subitem test finds row 1, column 1.
    struct Case {
        POINT pt;
        bool sub;
        int item;
        int subItem;
        UINT flags;
    } cases[] = {
        {{10, y}, false, 1, 0, LVHT_ONITEMSTATEICON},
        {{40, y}, false, 1, 0, LVHT_ONITEMLABEL},
        {{200, y}, false, -1, 0, LVHT_NOWHERE},
        {{200, y}, true, 1, 1, LVHT_ONITEMLABEL},
        {{300, y}, true, 1, 2, LVHT_ONITEMLABEL},
        {{40, 280}, false, -1, 0, LVHT_NOWHERE},
        {{40, hr.bottom / 2}, false, -1, 0, LVHT_ABOVE},
    };
    for (const Case& c : cases) {
        LVHITTESTINFO ht{};
        ht.pt = c.pt;
        int r = (int)SendMessage(list, c.sub ? LVM_SUBITEMHITTEST : LVM_HITTEST, 0, (LPARAM)&ht);
        SCOPED_TRACE(testing::Message() << c.pt.x << "," << c.pt.y << " sub " << c.sub);
        EXPECT_EQ(r, c.item);
        EXPECT_EQ(ht.iItem, c.item);
        EXPECT_EQ(ht.flags, c.flags);
        if (c.sub) {
            EXPECT_EQ(ht.iSubItem, c.subItem);
        }
    }
    // Full-row select makes the whole row an item.
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    LVHITTESTINFO ht{};
    ht.pt = {200, y};
    EXPECT_EQ(SendMessage(list, LVM_HITTEST, 0, (LPARAM)&ht), 1);
}

TEST_F(ListViewTest, KeptItemsTextsDataDeleteAndSort)
{
    HWND list = MakeList(0, 0);
    AddItems(list, 4);
    LVITEM sub{};
    sub.iSubItem = 2;
    sub.pszText = const_cast<LPSTR>("\x83\x65\x83\x4C\x83\x58\x83\x67"); // CP932
    // For the text messages the row goes in wParam and the column in iSubItem.
    EXPECT_TRUE(SendMessage(list, LVM_SETITEMTEXT, 1, (LPARAM)&sub));
    char buf[16] = {0};
    LVITEM get{};
    get.iSubItem = 2;
    get.pszText = buf;
    get.cchTextMax = sizeof buf;
    // The result counts bytes: four double-byte characters give 8.
    EXPECT_EQ(SendMessage(list, LVM_GETITEMTEXT, 1, (LPARAM)&get), 8);
    EXPECT_STREQ(buf, "\x83\x65\x83\x4C\x83\x58\x83\x67");
    get.iSubItem = 0;
    // The size includes the terminator, so "Row 2" is cut to three characters and 3 is returned.
    get.cchTextMax = 4; // truncated
    EXPECT_EQ(SendMessage(list, LVM_GETITEMTEXT, 2, (LPARAM)&get), 3);
    EXPECT_STREQ(buf, "Row");

    LVITEM data{};
    data.mask = LVIF_PARAM;
    data.iItem = 3;
    data.lParam = 7;
    EXPECT_TRUE(SendMessage(list, LVM_SETITEM, 0, (LPARAM)&data));
    // Cleared so that the 7 checked below must come from the list and not from the earlier value.
    data.lParam = 0;
    EXPECT_TRUE(SendMessage(list, LVM_GETITEM, 0, (LPARAM)&data));
    EXPECT_EQ(data.lParam, 7);

    // Sorting by item data, descending; the focus stays with its item.
    SetState(list, 0, LVIS_FOCUSED, LVIS_FOCUSED);
    EXPECT_TRUE(SendMessage(list, LVM_SORTITEMS, 0,
                            (LPARAM)(PFNLVCOMPARE)[](LPARAM a, LPARAM b, LPARAM) -> int {
                                // The callback gets the item data of two rows, not their indexes.
                                // Putting the larger first turns 100, 101, 102, 7 into 102, 101,
                                // 100, 7, and the focused item moves from row 0 to row 2.
                                return a > b ? -1 : a < b ? 1 : 0;
                            }));
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED), 2); // 102, 101, 100, 7
    get.iSubItem = 0;
    get.cchTextMax = sizeof buf;
    SendMessage(list, LVM_GETITEMTEXT, 3, (LPARAM)&get);
    EXPECT_STREQ(buf, "Row 3"); // data 7 sorts last

    g_log.Clear();
    EXPECT_TRUE(SendMessage(list, LVM_DELETEITEM, 0, 0));
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(g_log.Of(LVN_DELETEITEM).size(), 1u);
    // Three rows are left, so index 3 is just past the end and must be refused.
    EXPECT_FALSE(SendMessage(list, LVM_DELETEITEM, 3, 0));
    EXPECT_TRUE(SendMessage(list, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(g_log.Of(LVN_DELETEALLITEMS).size(), 1u);
    // One from the single delete and three from deleting all: the parent answers 0 to
    // LVN_DELETEALLITEMS, so the rows are still reported one by one.
    EXPECT_EQ(g_log.Of(LVN_DELETEITEM).size(), 4u);
    LVITEM none{};
    none.mask = LVIF_TEXT;
    none.iItem = 5;
    EXPECT_FALSE(SendMessage(list, LVM_GETITEM, 0, (LPARAM)&none));
}

// The switch is set before the list exists so that the first paint is covered. OnNotify colours
// row 1 red.
TEST_F(ListViewTest, CustomDrawColoursAnItem)
{
    g_log.customDraw = true;
    HWND list = MakeList(0, LVS_EX_FULLROWSELECT);
    AddItems(list, 3);
    QImage img = GrabImage(list, "ListView_CustomDraw");
    ASSERT_FALSE(g_log.drawStages.empty());
    EXPECT_EQ(g_log.drawStages[0], CDDS_PREPAINT);
    // One stage for each of the three rows. The log is not cleared before the grab, so this also
    // requires that no earlier paint took place.
    EXPECT_EQ(std::count(g_log.drawStages.begin(), g_log.drawStages.end(), CDDS_ITEMPREPAINT), 3);
    // Counts clearly red pixels, with loose limits so that smoothed text edges count as well.
    // Stopping at x = 150 stays within column 0.
    auto redIn = [&](int i) {
        RECT r = ItemRect(list, i);
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = 0; x < 150; ++x) {
                QRgb p = img.pixel(x, y);
                n += qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100;
            }
        return n;
    };
    EXPECT_GT(redIn(1), 5);
    EXPECT_EQ(redIn(0), 0);
}

TEST_F(ListViewTest, KeysMoveFocusAndScroll)
{
    HWND list = MakeList(LVS_OWNERDATA, 0);
    SendMessage(list, LVM_SETITEMCOUNT, 1000, 0);
    int page = (int)SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0);
    SetFocus(list);
    winui::test::Key(list, VK_END);
    winui::test::PumpAll();
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED), 999);
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 1000 - page);
    // Home focuses row 0, Down moves to row 1, and Down with shift goes to row 2 and keeps row 1
    // selected, which gives two selected rows.
    for (auto [vk, shift] : {std::pair{VK_HOME, false}, {VK_DOWN, false}, {VK_DOWN, true}}) {
        winui::test::Key(list, vk, shift);
        winui::test::PumpAll();
    }
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED), 2);
    EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 0);
    SendMessage(list, WM_KEYDOWN, VK_NEXT, 0); // the test keys have no Page Down

    // With row 0 on top, the focus goes to the last whole row in view, not a full page on from row
    // 2.
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED), page - 1);
    // The thumb position travels in the high word of wParam.
    SendMessage(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 500), 0);
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 500);
}

// The bar is hit through client coordinates, 8 pixels in from the right edge, with an arrow at
// each end.
TEST_F(ListViewTest, ScrollBarArrowsTrackAndThumb)
{
    HWND list = MakeList(LVS_OWNERDATA, 0);
    SendMessage(list, LVM_SETITEMCOUNT, 1000000, 0);
    int page = (int)SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0);
    RECT c{};
    GetClientRect(list, &c);
    int x = c.right - 8;
    winui::test::Click(list, x, c.bottom - 8); // down arrow
    winui::test::PumpAll();
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 1);
    // With a million rows and row 1 on top the thumb sits near the upper end, so the middle of the
    // bar is track below it and scrolls by one page.
    winui::test::Click(list, x, c.bottom / 2); // the track below the thumb
    winui::test::PumpAll();
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 1 + page);
    winui::test::Click(list, x, 8); // up arrow
    winui::test::PumpAll();
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), page);
    // The thumb dragged to the end shows the last page.
    SendMessage(list, WM_VSCROLL, SB_TOP, 0);
    // Just past the upper arrow, where the thumb rests after SB_TOP.
    winui::test::MouseDown(list, x, 16 + 4);
    winui::test::PumpAll();
    // Dragged beyond the lower end on purpose: the position must stop at the last full page.
    winui::test::MouseMove(list, x, c.bottom + 50);
    winui::test::PumpAll();
    winui::test::MouseUp(list, x, c.bottom + 50);
    winui::test::PumpAll();
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 1000000 - page);
    // The log has not been cleared in this test, so this covers all of its clicks: none may reach
    // the parent as an item click.
    EXPECT_TRUE(g_log.Of(NM_CLICK).empty());
    GrabImage(list, "ListView_ScrollBar");
}

TEST_F(ListViewTest, LabelEditingEndsWithTheParentsAnswer)
{
    HWND list = MakeList(LVS_EDITLABELS, 0);
    AddItems(list, 3);
    auto textOf = [&](int i) {
        char buf[64] = {0};
        LVITEM it{};
        it.pszText = buf;
        it.cchTextMax = sizeof buf;
        SendMessage(list, LVM_GETITEMTEXT, (WPARAM)i, (LPARAM)&it);
        return std::string(buf);
    };
    // The cases share row 1 and run in order. The first renames it, so "renamed" is also the text
    // that the cancelled and the refused edit must leave in place.
    struct Case {
        const char* typed;
        int key;
        const char* notified;
        const char* after;
    } cases[] = {
        {"renamed", VK_RETURN, "renamed", "renamed"},
        {"dropped", VK_ESCAPE, "<null>", "renamed"},
        {"refused", VK_RETURN, "refused", "renamed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // ParentLog::Clear leaves these texts alone, and the count below must cover this case by
        // itself.
        g_log.edited.clear();
        HWND edit = (HWND)SendMessage(list, LVM_EDITLABEL, 1, 0);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(GetFocus(), edit);
        SetWindowText(edit, c.typed);
        winui::test::Key(edit, c.key);
        winui::test::PumpAll();
        ASSERT_EQ(g_log.edited.size(), 1u);
        EXPECT_EQ(g_log.edited[0], c.notified);
        EXPECT_EQ(textOf(1), c.after);
        // Each way of ending the edit must destroy the edit window and return the focus to the
        // list.
        EXPECT_FALSE(IsWindow(edit));
        EXPECT_EQ(GetFocus(), list);
    }
}

TEST_F(ListViewTest, IconViewLaysOutCellsAsksVisibleItemsAndHitTests)
{
    // Created directly because MakeList adds LVS_REPORT.
    HWND list = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                               10, 10, 400, 300, m_parent, (HMENU)(INT_PTR)kListId, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    HIMAGELIST icons = ImageList_Create(32, 32, ILC_COLOR24, 1, 1);
    HDC screen = GetDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(screen, 32, 32);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, bm);
    RECT all{0, 0, 32, 32};
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    FillRect(mem, &all, green);
    DeleteObject(green);
    // The bitmap has to leave the DC before it can be added to the image list.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(ImageList_Add(icons, bm, nullptr), 0);
    // ImageList_Add copies the pixels, so the bitmap can go now.
    DeleteObject(bm);
    SendMessage(list, LVM_SETIMAGELIST, LVSIL_NORMAL, (LPARAM)icons);
    // Sets cells of 80 by 60 and returns the spacing in force before, 75 by 75.
    EXPECT_EQ(SendMessage(list, LVM_SETICONSPACING, 0, MAKELPARAM(80, 60)), MAKELONG(75, 75));
    SendMessage(list, LVM_SETITEMCOUNT, 10000, 0);
    EXPECT_FALSE(IsWindowVisible((HWND)SendMessage(list, LVM_GETHEADER, 0, 0)));

    // 400 wide less the bar: 4 cells a line; 300 high: 5 whole lines.
    EXPECT_EQ(SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0), 20);
    g_log.Clear();
    // From here OnNotify gives image 0, the green square, to the rows it is asked about.
    g_log.image = 0;
    QImage img = GrabImage(list, "ListView_Icons");
    for (auto [item, sub] : g_log.asked) {
        // Five whole lines and at most one more, with four cells each, end at item 23.
        EXPECT_LT(item, 24);
        EXPECT_EQ(sub, 0);
    }
    // Item 5 is the second cell of the second line, so its cell starts at (80, 60). The colour is
    // RGB(0, 160, 0).
    EXPECT_EQ(img.pixel(80 + 40, 60 + 10) & 0xFFFFFF, 0x00A000u); // the icon of item 5

    RECT r{LVIR_ICON, 0, 0, 0};
    ASSERT_TRUE(SendMessage(list, LVM_GETITEMRECT, 5, (LPARAM)&r));
    // The 32-pixel icon is centred in the 80-pixel cell: (80 - 32) / 2 = 24.
    EXPECT_EQ(r.left, 80 + 24);
    EXPECT_EQ(r.top, 60 + 2);
    // The first two points hit the icon and the label of item 5. The third lies past the fourth
    // cell, which ends at x = 320.
    struct Case {
        POINT pt;
        int item;
        UINT flags;
    } cases[] = {{{120, 70}, 5, LVHT_ONITEMICON}, {{120, 60 + 45}, 5, LVHT_ONITEMLABEL}, {{390, 70}, -1, LVHT_TORIGHT}};
    for (const Case& c : cases) {
        LVHITTESTINFO ht{};
        ht.pt = c.pt;
        EXPECT_EQ(SendMessage(list, LVM_HITTEST, 0, (LPARAM)&ht), c.item);
        EXPECT_EQ(ht.flags, c.flags);
    }
    winui::test::Click(list, 120, 70);
    winui::test::PumpAll();
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 5);
    // Down moves by one line of four cells, from item 5 to item 9.
    winui::test::Key(list, VK_DOWN);
    winui::test::PumpAll();
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED), 9);
    EXPECT_TRUE(SendMessage(list, LVM_ENSUREVISIBLE, 401, FALSE));
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 100 - 4); // lines of cells
    GrabImage(list, "ListView_IconsScrolled");
    // Detached before it is destroyed, as the list lives on until TearDown.
    SendMessage(list, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    ImageList_Destroy(icons);
}

} // namespace
