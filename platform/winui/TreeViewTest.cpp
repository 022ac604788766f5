/*
 * Tests the tree view control by sending it window messages, clicks and keys and checking its
 * return values, its notifications and the pixels it paints. Every test gets a new parent window
 * and tree from the fixture. The parent's window procedure logs the tree's expansion, selection
 * and click notifications in g_notes and chooses its answers from global flags, so a test sets a
 * flag, triggers the tree, then reads the log. Clicks and keys are followed by PumpAll before any
 * result is checked. The paint tests save an image of the parent and search it inside rectangles
 * that the tree reports.
 */
#include "platform/winui/TreeViewDefs.h"

#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One logged notification. Only selection notifications fill old; a click is logged with action 0
// and both handles null.
struct Note {
    UINT code;
    UINT action;
    HTREEITEM item;
    HTREEITEM old;
};
// Kept in order of arrival, so tests may check by index. A test clears it just before the step it
// wants to observe, otherwise notes from earlier steps shift the indexes.
std::vector<Note> g_notes;
// The helpers below send to this handle, so a test that replaces the tree must store the new
// handle here.
HWND g_tree = nullptr;
bool g_lazy = true;
bool g_vetoExpand = false;
bool g_vetoSelect = false;
bool g_customDraw = false;
bool g_destroyOnSelChanged = false;
// Hit-test flags that ParentProc computed for the latest NM_CLICK; meaningful only after a click
// has been pumped.
UINT g_lastHit = 0;

// Callers read the text through pszText of the returned item, so buffer must outlive the result.
// size counts the terminating zero.
TVITEM ItemText(HTREEITEM item, char* buffer, int size)
{
    TVITEM it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = buffer;
    it.cchTextMax = size;
    SendMessage(g_tree, TVM_GETITEM, 0, (LPARAM)&it);
    return it;
}

// Returns the new item, or null when the tree refuses the insertion. The default -2 for children
// means "leave cChildren out of the mask"; -1 can't serve for that because it is
// I_CHILDRENCALLBACK, which a test passes on purpose. State is likewise sent only with a non-zero
// stateMask.
HTREEITEM Insert(HWND tree, HTREEITEM parent, HTREEITEM after, const char* text, int children = -2,
                 UINT state = 0, UINT stateMask = 0, LPARAM data = 0)
{
    TVINSERTSTRUCT is{};
    is.hParent = parent;
    is.hInsertAfter = after;
    is.item.mask = TVIF_TEXT | TVIF_PARAM | (children != -2 ? TVIF_CHILDREN : 0) | (stateMask ? TVIF_STATE : 0);
    // The cast is needed because TVITEM uses one non-const pointer for both reading and writing
    // text. The pointer goes through unchanged, so LPSTR_TEXTCALLBACK works here too.
    is.item.pszText = const_cast<char*>(text);
    is.item.cChildren = children;
    is.item.state = state;
    is.item.stateMask = stateMask;
    is.item.lParam = data;
    return (HTREEITEM)SendMessage(tree, TVM_INSERTITEM, 0, (LPARAM)&is);
}

// The parent: fills folders on their first expansion and toggles state
// images (1 unchecked, 2 checked) on a click on the state icon.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        // Each notification struct used below begins with an NMHDR, so the code can be read first
        // and lParam then cast to the matching type.
        auto* hdr = (NMHDR*)lParam;
        auto* nm = (NMTREEVIEW*)lParam;
        switch (hdr->code) {
        case TVN_ITEMEXPANDING:
            // Logged before the veto is looked at, so a refused expansion still leaves exactly
            // this one note.
            g_notes.push_back({hdr->code, nm->action, nm->itemNew.hItem, nullptr});
            if (g_vetoExpand)
                return TRUE;
            // The check for an existing child keeps a later expansion from adding the same two
            // children again.
            if (g_lazy && nm->action == TVE_EXPAND &&
                !SendMessage(hdr->hwndFrom, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)nm->itemNew.hItem)) {
                // b-child goes in before a-child, so finding a-child first proves that TVI_SORT
                // placed it. INDEXTOSTATEIMAGEMASK(1) is 1 << 12, and the children value 0 marks
                // the item as a leaf.
                Insert(hdr->hwndFrom, nm->itemNew.hItem, TVI_SORT, "b-child", 0, INDEXTOSTATEIMAGEMASK(1),
                       TVIS_STATEIMAGEMASK);
                Insert(hdr->hwndFrom, nm->itemNew.hItem, TVI_SORT, "a-child", 0, INDEXTOSTATEIMAGEMASK(1),
                       TVIS_STATEIMAGEMASK);
            }
            return FALSE;
        case TVN_ITEMEXPANDED:
            g_notes.push_back({hdr->code, nm->action, nm->itemNew.hItem, nullptr});
            return 0;
        case TVN_SELCHANGING:
        case TVN_SELCHANGED:
            g_notes.push_back({hdr->code, nm->action, nm->itemNew.hItem, nm->itemOld.hItem});
            // The tree is destroyed while it is still inside its own SendMessage to this
            // procedure, so its code has to cope with a dead window once this returns.
            if (hdr->code == TVN_SELCHANGED && g_destroyOnSelChanged)
                DestroyWindow(hdr->hwndFrom);
            // TRUE refuses a selection only for TVN_SELCHANGING; for TVN_SELCHANGED the expression
            // is 0.
            return hdr->code == TVN_SELCHANGING && g_vetoSelect;
        case NM_CUSTOMDRAW: {
            auto* cd = (NMTVCUSTOMDRAW*)lParam;
            if (!g_customDraw)
                return CDRF_DODEFAULT;
            // Item stages are sent only if the prepaint stage asks for them. Without this answer
            // the colour change below would never be reached.
            if (cd->nmcd.dwDrawStage == CDDS_PREPAINT)
                return CDRF_NOTIFYITEMDRAW;
            // Only the item inserted with lParam 5 turns green, which leaves other items as a
            // control.
            if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->nmcd.lItemlParam == 5)
                cd->clrText = RGB(0, 160, 0);
            return CDRF_DODEFAULT;
        }
        case NM_CLICK: {
            g_notes.push_back({hdr->code, 0, nullptr, nullptr});
            // NM_CLICK carries no position, so it is taken from the message being handled. It is
            // in screen coordinates and has to be converted before the hit test. The GET_X_LPARAM
            // and GET_Y_LPARAM macros keep the sign, which matters on monitors left of or above
            // the primary one.
            DWORD pos = GetMessagePos();
            TVHITTESTINFO ht{};
            ht.pt = {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
            ScreenToClient(hdr->hwndFrom, &ht.pt);
            HTREEITEM item = (HTREEITEM)SendMessage(hdr->hwndFrom, TVM_HITTEST, 0, (LPARAM)&ht);
            g_lastHit = ht.flags;
            // A tree with TVS_CHECKBOXES toggles its boxes itself. Toggling here as well would
            // turn 1 into 2 and straight back into 1.
            bool ownBoxes = (GetWindowLongPtr(hdr->hwndFrom, GWL_STYLE) & TVS_CHECKBOXES) != 0;
            if (item && (ht.flags & TVHT_ONITEMSTATEICON) && !ownBoxes) {
                // The state image index sits in bits 12 to 15. For an unchecked item s is 0x1000,
                // s >> 12 is 1, so index 2 is written as 0x2000; the next click finds 2 and writes
                // 1.
                UINT s = (UINT)SendMessage(hdr->hwndFrom, TVM_GETITEMSTATE, (WPARAM)item, TVIS_STATEIMAGEMASK);
                TVITEM it{};
                it.mask = TVIF_STATE | TVIF_HANDLE;
                it.hItem = item;
                // Limits the change to the state image bits, so bold, selected and expanded stay
                // as they are.
                it.stateMask = TVIS_STATEIMAGEMASK;
                it.state = INDEXTOSTATEIMAGEMASK((s >> 12) == 2 ? 1 : 2);
                SendMessage(hdr->hwndFrom, TVM_SETITEM, 0, (LPARAM)&it);
            }
            return 0;
        }
        case TVN_GETDISPINFO: {
            auto* di = (NMTVDISPINFO*)lParam;
            // Sent for items inserted with a callback value. The text goes into the buffer the
            // tree supplies and is cut to cchTextMax; lParam 99 gives "cb-99".
            if (di->item.mask & TVIF_TEXT)
                snprintf(di->item.pszText, (size_t)di->item.cchTextMax, "cb-%ld", (long)di->item.lParam);
            // Only lParam 99 claims to have children, so one callback item can be expanded and
            // another can't.
            if (di->item.mask & TVIF_CHILDREN)
                di->item.cChildren = di->item.lParam == 99 ? 1 : 0;
            return 0;
        }
        default:
            return 0;
        }
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A state image list of 3 16x16 images: 0 unused, 1 blue, 2 red.
HIMAGELIST StateImages()
{
    // One strip, 48 pixels wide, that ImageList_Add cuts into three 16-pixel images. A 32-bit
    // bitmap pixel reads 0xRRGGBB, so 0x0000FF is blue here, whereas the same number as a COLORREF
    // would be red.
    std::vector<DWORD> px(48 * 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 48; x++)
            px[(size_t)(y * 48 + x)] = x < 16 ? 0xFFFFFF : x < 32 ? 0x0000FF : 0xFF0000;
    HBITMAP bm = CreateBitmap(48, 16, 1, 32, px.data());
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 3, 1);
    ImageList_Add(list, bm, nullptr);
    // The image list keeps its own copy of the pixels, so the bitmap can go. The list itself
    // belongs to the caller.
    DeleteObject(bm);
    return list;
}

// Goes through an image file, which also leaves a picture to look at. A failed grab is reported
// without stopping the test; the image is then not the expected one and later colour checks may
// fail too.
QImage GrabImage(HWND hwnd, const char* name)
{
    std::string path = winui::test::GrabPath(name);
    EXPECT_TRUE(winui::test::Grab(hwnd, path));
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

// Looks for one exact match, ignoring alpha. Right and bottom are exclusive, and the rectangle is
// clipped to the image, so a partly outside or empty one is allowed. The tree sits at 0,0 in the
// parent, so its rectangles are used on images of the parent without an offset.
bool HasColour(const QImage& img, const RECT& r, QRgb c)
{
    for (int y = std::max(0, (int)r.top); y < std::min(img.height(), (int)r.bottom); y++)
        for (int x = std::max(0, (int)r.left); x < std::min(img.width(), (int)r.right); x++)
            if ((img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF))
                return true;
    return false;
}

// TVM_GETITEMRECT takes the item handle in the first bytes of the same RECT it fills. With
// textOnly the result covers just the label, otherwise the whole row. The message's result isn't
// checked, so the item must not be hidden under a collapsed parent; a row scrolled out of view is
// fine and gives, for example, a negative top.
RECT ItemRect(HTREEITEM item, bool textOnly)
{
    RECT r{};
    *(HTREEITEM*)&r = item;
    SendMessage(g_tree, TVM_GETITEMRECT, textOnly, (LPARAM)&r);
    return r;
}

class TreeViewTest : public ::testing::Test {
protected:
    // Window classes are registered once for the suite, since they outlast the windows of a single
    // test.
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        ASSERT_TRUE(RegisterTreeViewClass());
        WNDCLASS wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "TreeParent";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        // The log and flags are globals and would carry over from the previous test. They are
        // reset before the windows exist, because creating a window already runs ParentProc.
        g_notes.clear();
        g_lazy = true;
        g_vetoExpand = false;
        g_vetoSelect = false;
        g_customDraw = false;
        g_destroyOnSelChanged = false;
        m_parent = CreateWindowEx(0, "TreeParent", "p", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 260, 200, nullptr,
                                  nullptr, nullptr, nullptr);
        // The tests rely on this 240 by 180 size at 0,0 for their fixed points, such as x 235 for
        // the scroll bar and y 170 for the empty area under the rows.
        g_tree = CreateWindowEx(0, WC_TREEVIEW, "",
                                WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                    TVS_SHOWSELALWAYS,
                                0, 0, 240, 180, m_parent, (HMENU)(UINT_PTR)1200, nullptr, nullptr);
        ASSERT_TRUE(g_tree);
    }
    void TearDown() override
    {
        // Destroys the tree along with its parent. Only after that is the image list freed, so the
        // tree never holds a dead list.
        DestroyWindow(m_parent);
        winui::test::PumpAll();
        if (m_states)
            ImageList_Destroy(m_states);
    }
    HWND m_parent = nullptr;
    // Set by tests that need images and owned by the fixture; the tree only borrows it.
    HIMAGELIST m_states = nullptr;
};

TEST_F(TreeViewTest, InsertOrderNavigationAndItemFields)
{
    // Inserted out of order so that each kind of position is tested: alpha goes in front of
    // Charlie, Bravo is sorted between them, and after-alpha follows a given item.
    HTREEITEM c = Insert(g_tree, TVI_ROOT, TVI_LAST, "Charlie");
    HTREEITEM a = Insert(g_tree, TVI_ROOT, TVI_FIRST, "alpha");
    HTREEITEM b = Insert(g_tree, TVI_ROOT, TVI_SORT, "Bravo");
    HTREEITEM d = Insert(g_tree, TVI_ROOT, a, "after-alpha");
    HTREEITEM child = Insert(g_tree, c, TVI_LAST, "kid", 0, TVIS_BOLD, TVIS_BOLD, 42);
    ASSERT_TRUE(a && b && c && d && child);
    // alpha, after-alpha, Bravo, Charlie (TVI_SORT ignores case).
    std::vector<std::string> order;
    char buf[32];
    for (auto i = (HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_ROOT, 0); i;
         i = (HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)i))
        order.push_back(ItemText(i, buf, sizeof buf).pszText);
    EXPECT_EQ(order, (std::vector<std::string>{"alpha", "after-alpha", "Bravo", "Charlie"}));
    EXPECT_EQ((HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)c), child);
    EXPECT_EQ((HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)child), c);
    EXPECT_EQ((HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)c), nullptr);
    EXPECT_EQ((HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0), a);
    // Counts the child too, although its parent is collapsed: four top items and one child.
    EXPECT_EQ(SendMessage(g_tree, TVM_GETCOUNT, 0, 0), 5);

    // Truncated text, state, lParam, bold.
    char small[4];
    // Four bytes hold three characters and the terminating zero.
    EXPECT_STREQ(ItemText(c, small, sizeof small).pszText, "Cha");
    TVITEM it{};
    it.mask = TVIF_STATE | TVIF_PARAM | TVIF_CHILDREN;
    it.hItem = child;
    it.stateMask = 0xFFFF;
    ASSERT_TRUE(SendMessage(g_tree, TVM_GETITEM, 0, (LPARAM)&it));
    EXPECT_EQ(it.state & TVIS_BOLD, TVIS_BOLD);
    EXPECT_EQ(it.lParam, 42);
    EXPECT_EQ(it.cChildren, 0);

    // Inserting after an item of another parent fails; a deleted handle is refused.
    EXPECT_EQ(Insert(g_tree, TVI_ROOT, child, "x"), nullptr);
    EXPECT_TRUE(SendMessage(g_tree, TVM_DELETEITEM, 0, (LPARAM)c));
    // Charlie takes its child along, so 5 items become 3.
    EXPECT_EQ(SendMessage(g_tree, TVM_GETCOUNT, 0, 0), 3);
    EXPECT_FALSE(SendMessage(g_tree, TVM_DELETEITEM, 0, (LPARAM)child));
    // it.hItem still names the child that went with its parent, so this checks that reading a dead
    // handle is refused.
    EXPECT_FALSE(SendMessage(g_tree, TVM_GETITEM, 0, (LPARAM)&it));
    EXPECT_TRUE(SendMessage(g_tree, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT));
    EXPECT_EQ(SendMessage(g_tree, TVM_GETCOUNT, 0, 0), 0);
}

TEST_F(TreeViewTest, LazyFillOnExpandingWithStateImagesAndHitTests)
{
    m_states = StateImages();
    SendMessage(g_tree, TVM_SETIMAGELIST, TVSIL_STATE, (LPARAM)m_states);
    // The children value 1 gives the item a button although nothing is below it yet, which is what
    // allows a lazy fill.
    HTREEITEM disk = Insert(g_tree, TVI_ROOT, TVI_LAST, "Disk 0", 1, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
    HTREEITEM other = Insert(g_tree, TVI_ROOT, TVI_LAST, "Disk 1", 1);
    ASSERT_TRUE(disk && other);
    EXPECT_EQ(SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)disk), 0);

    // A click on the button expands by the user: the parent fills the item lazily.
    RECT label = ItemRect(disk, true);
    RECT row = ItemRect(disk, false);
    int midY = (row.top + row.bottom) / 2;
    TVHITTESTINFO ht{};
    // The 16 pixels next to the label belong to the state image; 9 more to the left lands in the
    // button.
    ht.pt = {label.left - 16 - 9, midY};
    EXPECT_EQ((HTREEITEM)SendMessage(g_tree, TVM_HITTEST, 0, (LPARAM)&ht), disk);
    EXPECT_EQ(ht.flags, TVHT_ONITEMBUTTON);
    winui::test::Click(g_tree, ht.pt.x, ht.pt.y);
    winui::test::PumpAll();
    // Only the first two notes are fixed. The click may add others after them.
    ASSERT_GE(g_notes.size(), 2u);
    EXPECT_EQ(g_notes[0].code, TVN_ITEMEXPANDING);
    EXPECT_EQ(g_notes[0].action, TVE_EXPAND);
    EXPECT_EQ(g_notes[0].item, disk);
    EXPECT_EQ(g_notes[1].code, TVN_ITEMEXPANDED);
    EXPECT_TRUE(SendMessage(g_tree, TVM_GETITEMSTATE, (WPARAM)disk, TVIS_EXPANDED));
    auto first = (HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)disk);
    char buf[32];
    ASSERT_TRUE(first);
    EXPECT_STREQ(ItemText(first, buf, sizeof buf).pszText, "a-child");
    EXPECT_EQ((HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, (LPARAM)disk), first);

    // Hit test parts of the child row: state icon, label, indent, right, nowhere.
    RECT cl = ItemRect(first, true);
    int cy = (cl.top + cl.bottom) / 2;
    // All points but the last two are on the child's row. With four rows shown, y 170 is below
    // them but still inside the 180-pixel tree, hence NOWHERE, while y 500 is outside the window,
    // hence BELOW.
    struct Case {
        int x, y;
        HTREEITEM item;
        UINT flags;
    } cases[] = {
        {cl.left - 8, cy, first, TVHT_ONITEMSTATEICON},
        {cl.left + 2, cy, first, TVHT_ONITEMLABEL},
        {2, cy, first, TVHT_ONITEMINDENT},
        {cl.right + 5, cy, first, TVHT_ONITEMRIGHT},
        {20, 170, nullptr, TVHT_NOWHERE},
        {20, 500, nullptr, TVHT_BELOW},
    };
    for (const Case& c : cases) {
        TVHITTESTINFO h{};
        h.pt = {c.x, c.y};
        EXPECT_EQ((HTREEITEM)SendMessage(g_tree, TVM_HITTEST, 0, (LPARAM)&h), c.item) << c.x << "," << c.y;
        EXPECT_EQ(h.flags, c.flags) << c.x << "," << c.y;
    }

    // A click on the state icon: NM_CLICK, the parent hit-tests and toggles the state image.
    g_notes.clear();
    winui::test::Click(g_tree, cl.left - 8, cy);
    winui::test::PumpAll();
    EXPECT_EQ(g_lastHit, TVHT_ONITEMSTATEICON);
    // The child was filled in with image 1, so this 2 comes from the toggle in ParentProc.
    EXPECT_EQ(SendMessage(g_tree, TVM_GETITEMSTATE, (WPARAM)first, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    // No selection change for a state-icon click.
    for (const Note& n : g_notes)
        EXPECT_NE(n.code, TVN_SELCHANGED);

    QImage img = GrabImage(m_parent, "TreeViewTest_LazyStateImages");
    RECT stateRect{cl.left - 16, cl.top, cl.left, cl.bottom};
    EXPECT_TRUE(HasColour(img, stateRect, qRgb(0xFF, 0, 0))); // checked: image 2 is red (0x0000FF in BGR)
    EXPECT_TRUE(HasColour(img, ItemRect(disk, false), qRgb(0, 0, 0xFF)) ||
                HasColour(img, ItemRect(disk, false), qRgb(0xFF, 0, 0)));

    // TVM_EXPAND after the first expansion sends nothing; collapse-reset drops the children.
    g_notes.clear();
    EXPECT_TRUE(SendMessage(g_tree, TVM_EXPAND, TVE_COLLAPSE, (LPARAM)disk));
    EXPECT_TRUE(g_notes.empty());
    // TVE_COLLAPSERESET works only together with TVE_COLLAPSE. It removes the children, so the
    // item would have to be filled again.
    EXPECT_TRUE(SendMessage(g_tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, (LPARAM)disk));
    EXPECT_EQ(SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)disk), 0);
    g_notes.clear();
    g_vetoExpand = true;
    // This uses the second disk because it has never been expanded and so still asks the parent.
    // The veto leaves one note, with no TVN_ITEMEXPANDED after it.
    EXPECT_FALSE(SendMessage(g_tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)other));
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_FALSE(SendMessage(g_tree, TVM_GETITEMSTATE, (WPARAM)other, TVIS_EXPANDED));
}

TEST_F(TreeViewTest, SelectionNotifiesAndCanBeRefused)
{
    HTREEITEM a = Insert(g_tree, TVI_ROOT, TVI_LAST, "a");
    HTREEITEM b = Insert(g_tree, TVI_ROOT, TVI_LAST, "b");
    HTREEITEM inner = Insert(g_tree, b, TVI_LAST, "inner");
    EXPECT_TRUE(SendMessage(g_tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)a));
    // A selection made by message sends the changing and changed pair and nothing else.
    ASSERT_EQ(g_notes.size(), 2u);
    EXPECT_EQ(g_notes[0].code, TVN_SELCHANGING);
    EXPECT_EQ(g_notes[1].code, TVN_SELCHANGED);
    EXPECT_EQ(g_notes[1].item, a);
    EXPECT_EQ(g_notes[1].old, nullptr);
    // Selecting an inner item expands its parent; the old one loses TVIS_SELECTED.
    EXPECT_TRUE(SendMessage(g_tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)inner));
    EXPECT_EQ((HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_CARET, 0), inner);
    EXPECT_TRUE(SendMessage(g_tree, TVM_GETITEMSTATE, (WPARAM)b, TVIS_EXPANDED));
    EXPECT_FALSE(SendMessage(g_tree, TVM_GETITEMSTATE, (WPARAM)a, TVIS_SELECTED));
    EXPECT_TRUE(SendMessage(g_tree, TVM_GETITEMSTATE, (WPARAM)inner, TVIS_SELECTED));
    // A click on a label selects by mouse and sends NM_CLICK.
    g_notes.clear();
    RECT la = ItemRect(a, true);
    winui::test::Click(g_tree, la.left + 2, (la.top + la.bottom) / 2);
    winui::test::PumpAll();
    // The selection pair comes before the click, so the changed note is at index 1 and NM_CLICK is
    // last.
    ASSERT_GE(g_notes.size(), 3u);
    EXPECT_EQ(g_notes[1].code, TVN_SELCHANGED);
    EXPECT_EQ(g_notes[1].action, TVC_BYMOUSE);
    EXPECT_EQ(g_notes.back().code, NM_CLICK);
    EXPECT_EQ(g_lastHit, TVHT_ONITEMLABEL);
    // A parent answering TRUE to TVN_SELCHANGING keeps the old selection.
    g_vetoSelect = true;
    g_notes.clear();
    EXPECT_FALSE(SendMessage(g_tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)b));
    EXPECT_EQ((HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_CARET, 0), a);
    // A refusal ends after TVN_SELCHANGING; TVN_SELCHANGED is not sent.
    ASSERT_EQ(g_notes.size(), 1u);
    // Lifted so that the remaining selection steps aren't refused.
    g_vetoSelect = false;
    // Deleting the selected item clears the caret; NULL selects nothing.
    SendMessage(g_tree, TVM_DELETEITEM, 0, (LPARAM)a);
    EXPECT_EQ(SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_CARET, 0), 0);
    EXPECT_TRUE(SendMessage(g_tree, TVM_SELECTITEM, TVGN_CARET, 0));
}

TEST_F(TreeViewTest, CallbacksScrollingAndItemRects)
{
    // The lParam values 99 and 7 decide what ParentProc answers for text and children.
    HTREEITEM cb = Insert(g_tree, TVI_ROOT, TVI_LAST, LPSTR_TEXTCALLBACK, I_CHILDRENCALLBACK, 0, 0, 99);
    HTREEITEM leaf = Insert(g_tree, TVI_ROOT, TVI_LAST, LPSTR_TEXTCALLBACK, I_CHILDRENCALLBACK, 0, 0, 7);
    char buf[32];
    EXPECT_STREQ(ItemText(cb, buf, sizeof buf).pszText, "cb-99");
    // The callback answers children for 99 only: it expands (lazy fill), 7 does not.
    EXPECT_TRUE(SendMessage(g_tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)cb));
    EXPECT_FALSE(SendMessage(g_tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)leaf));
    // With cb, its two lazily added children and leaf this makes 44 rows, enough to need the
    // scroll bar.
    for (int i = 0; i < 40; i++)
        Insert(g_tree, TVI_ROOT, TVI_LAST, ("row " + std::to_string(i)).c_str());
    int height = (int)SendMessage(g_tree, TVM_GETITEMHEIGHT, 0, 0);
    ASSERT_GT(height, 0);
    RECT r0 = ItemRect(cb, false);
    EXPECT_EQ(r0.top, 0);
    EXPECT_EQ(r0.bottom, height);
    SendMessage(g_tree, WM_VSCROLL, 1 /* SB_LINEDOWN */, 0);
    SendMessage(g_tree, WM_VSCROLL, 1, 0);
    auto firstVisible = (HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0);
    EXPECT_EQ(ItemRect(firstVisible, false).top, 0);
    // Two line steps move the content up by two rows, so the first item's rectangle starts above
    // the window.
    EXPECT_EQ(ItemRect(cb, false).top, -2 * height);
    // EnsureVisible of the last row scrolls it into the page.
    auto last = (HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_LASTVISIBLE, 0);
    SendMessage(g_tree, TVM_ENSUREVISIBLE, 0, (LPARAM)last);
    RECT rl = ItemRect(last, false);
    EXPECT_GE(rl.top, 0);
    EXPECT_LE(rl.bottom, 180);
    // The scroll bar at the right edge: outside the rows for hit tests, its arrows scroll.
    TVHITTESTINFO bar{};
    bar.pt = {235, 5};
    EXPECT_EQ((HTREEITEM)SendMessage(g_tree, TVM_HITTEST, 0, (LPARAM)&bar), nullptr);
    EXPECT_EQ(bar.flags, TVHT_TORIGHT);
    // With TVGN_FIRSTVISIBLE this scrolls the item to the top and doesn't select it. It undoes the
    // scrolling above so that the arrow clicks start from row 0.
    SendMessage(g_tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, (LPARAM)cb);
    EXPECT_EQ((HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0), cb);
    // The point lies 5 pixels from the right and bottom edges of the 240 by 180 tree. One click
    // moves one row.
    winui::test::Click(g_tree, 235, 175); // down arrow
    winui::test::PumpAll();
    EXPECT_EQ(ItemRect(cb, false).top, -height);
    winui::test::Click(g_tree, 235, 5); // up arrow
    winui::test::PumpAll();
    EXPECT_EQ(ItemRect(cb, false).top, 0);
    // Keys move the caret and keep it in view.
    SendMessage(g_tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)cb);
    winui::test::Key(g_tree, VK_END);
    winui::test::PumpAll();
    EXPECT_EQ((HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_CARET, 0), last);
    EXPECT_LE(ItemRect(last, false).bottom, 180);
    winui::test::Key(g_tree, VK_HOME);
    // Home returns to cb, which is expanded, so Down enters its first child and not the next top
    // item.
    winui::test::Key(g_tree, VK_DOWN);
    winui::test::PumpAll();
    EXPECT_EQ((HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_CARET, 0),
              (HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)cb));
    GrabImage(m_parent, "TreeViewTest_Scrolled");
}

// A negative result puts a first, so larger values lead: for 3 and 2 it returns -1. Comparing
// avoids the overflow and the cut to int that subtracting two LPARAMs could cause. The third
// argument, the lParam from TVSORTCB, isn't needed.
int CALLBACK ByDataDescending(LPARAM a, LPARAM b, LPARAM)
{
    return a < b ? 1 : a > b ? -1 : 0;
}

TEST_F(TreeViewTest, SortChildrenByTextAndByCallback)
{
    HTREEITEM parent = Insert(g_tree, TVI_ROOT, TVI_LAST, "p");
    // Insertion order, text order and descending lParam order all differ, so neither sort can pass
    // by doing nothing or by using the wrong key.
    Insert(g_tree, parent, TVI_LAST, "delta", -2, 0, 0, 2);
    Insert(g_tree, parent, TVI_LAST, "Alpha", -2, 0, 0, 3);
    Insert(g_tree, parent, TVI_LAST, "charlie", -2, 0, 0, 1);
    auto texts = [&]() {
        std::vector<std::string> out;
        char buf[16];
        for (auto i = (HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)parent); i;
             i = (HTREEITEM)SendMessage(g_tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)i))
            out.push_back(ItemText(i, buf, sizeof buf).pszText);
        return out;
    };
    EXPECT_TRUE(SendMessage(g_tree, TVM_SORTCHILDREN, 0, (LPARAM)parent));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Alpha", "charlie", "delta"}));
    TVSORTCB sort{parent, ByDataDescending, 0};
    EXPECT_TRUE(SendMessage(g_tree, TVM_SORTCHILDRENCB, 0, (LPARAM)&sort));
    // Descending data: 3, 2, 1.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Alpha", "delta", "charlie"}));
    // A handle the tree never gave out must be refused, not followed.
    TVSORTCB bad{(HTREEITEM)0x1234, ByDataDescending, 0};
    EXPECT_FALSE(SendMessage(g_tree, TVM_SORTCHILDRENCB, 0, (LPARAM)&bad));
}

TEST_F(TreeViewTest, ParentMayDestroyTheTreeInsideANotification)
{
    HTREEITEM a = Insert(g_tree, TVI_ROOT, TVI_LAST, "a");
    Insert(g_tree, a, TVI_LAST, "inner");
    g_destroyOnSelChanged = true;
    RECT la = ItemRect(a, true);
    // The label click selects the item, and ParentProc destroys the tree during TVN_SELCHANGED,
    // while the click is still being handled.
    winui::test::Click(g_tree, la.left + 2, (la.top + la.bottom) / 2);
    winui::test::PumpAll();
    EXPECT_FALSE(IsWindow(g_tree));
    // A message to a destroyed window returns 0.
    EXPECT_EQ(SendMessage(g_tree, TVM_GETCOUNT, 0, 0), 0);
}

TEST_F(TreeViewTest, IconsAndSelectedIconsDrawAndHitTest)
{
    m_states = StateImages(); // as the normal list here: 1 blue, 2 red
    // The message returns the previous list, which is null on a new tree.
    EXPECT_EQ(SendMessage(g_tree, TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)m_states), 0);
    EXPECT_EQ((HIMAGELIST)SendMessage(g_tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0), m_states);
    TVINSERTSTRUCT is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    is.item.pszText = const_cast<char*>("folder");
    is.item.iImage = 1;
    is.item.iSelectedImage = 2;
    auto item = (HTREEITEM)SendMessage(g_tree, TVM_INSERTITEM, 0, (LPARAM)&is);
    RECT label = ItemRect(item, true);
    TVHITTESTINFO ht{};
    // No state image list is set, so the 16-pixel icon touches the label and 8 pixels left of it
    // is the icon's middle.
    ht.pt = {label.left - 8, (label.top + label.bottom) / 2};
    EXPECT_EQ((HTREEITEM)SendMessage(g_tree, TVM_HITTEST, 0, (LPARAM)&ht), item);
    EXPECT_EQ(ht.flags, TVHT_ONITEMICON);
    RECT icon{label.left - 16, label.top, label.left, label.bottom};
    QImage before = GrabImage(m_parent, "TreeViewTest_Icon");
    EXPECT_TRUE(HasColour(before, icon, qRgb(0, 0, 0xFF)));
    SendMessage(g_tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)item);
    QImage after = GrabImage(m_parent, "TreeViewTest_SelectedIcon");
    // Same area, now red: the selected item draws iSelectedImage in place of iImage.
    EXPECT_TRUE(HasColour(after, icon, qRgb(0xFF, 0, 0)));
    // Detaches the list from the tree; the fixture still frees it.
    SendMessage(g_tree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
}

TEST_F(TreeViewTest, CheckBoxStyleTogglesByClickAndSpace)
{
    // The fixture's tree has no check boxes, so it is replaced by one created with the style. The
    // new one has the same parent and is cleaned up with it.
    DestroyWindow(g_tree);
    g_tree = CreateWindowEx(0, WC_TREEVIEW, "", WS_CHILD | WS_VISIBLE | TVS_CHECKBOXES | TVS_HASLINES, 0, 0, 240, 180,
                            m_parent, (HMENU)(UINT_PTR)1201, nullptr, nullptr);
    HTREEITEM item = Insert(g_tree, TVI_ROOT, TVI_LAST, "boxed");
    // Insert passed no state, so the control itself starts the item unchecked.
    EXPECT_EQ(SendMessage(g_tree, TVM_GETITEMSTATE, (WPARAM)item, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    RECT label = ItemRect(item, true);
    TVHITTESTINFO ht{};
    ht.pt = {label.left - 8, (label.top + label.bottom) / 2};
    SendMessage(g_tree, TVM_HITTEST, 0, (LPARAM)&ht);
    EXPECT_EQ(ht.flags, TVHT_ONITEMSTATEICON);
    winui::test::Click(g_tree, ht.pt.x, ht.pt.y);
    winui::test::PumpAll();
    EXPECT_EQ(SendMessage(g_tree, TVM_GETITEMSTATE, (WPARAM)item, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    GrabImage(m_parent, "TreeViewTest_CheckBoxes");
    // Space acts on the caret item, so the item has to be selected first. Its box then goes from 2
    // back to 1.
    SendMessage(g_tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)item);
    winui::test::Key(g_tree, VK_SPACE);
    winui::test::PumpAll();
    EXPECT_EQ(SendMessage(g_tree, TVM_GETITEMSTATE, (WPARAM)item, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
}

TEST_F(TreeViewTest, CustomDrawChangesItemColours)
{
    HTREEITEM plain = Insert(g_tree, TVI_ROOT, TVI_LAST, "plain text", -2, 0, 0, 1);
    HTREEITEM green = Insert(g_tree, TVI_ROOT, TVI_LAST, "green text", -2, 0, 0, 5);
    g_customDraw = true;
    // Forces a repaint now that the flag is set, so the whole tree is drawn through the custom
    // draw answers.
    InvalidateRect(g_tree, nullptr, TRUE);
    QImage img = GrabImage(m_parent, "TreeViewTest_CustomDraw");
    // The margin of 60 lets blended edge pixels of the text count: RGB(0, 160, 0) passes easily,
    // while black, white and grey have equal channels and fail.
    auto greenish = [&](const RECT& r) {
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++) {
                QRgb p = img.pixel(x, y);
                if (qGreen(p) > qRed(p) + 60 && qGreen(p) > qBlue(p) + 60)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(greenish(ItemRect(green, true)));
    EXPECT_FALSE(greenish(ItemRect(plain, true)));
}

// A subclass that lets the tree paint into its DC with invisible labels and
// then writes the labels itself in red.
WNDPROC g_treeProc = nullptr;
LRESULT CALLBACK OverPaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint may be called only once per WM_PAINT, so it is done here and the DC is handed
        // to the tree's own procedure in wParam. The labels written afterwards then lie on top of
        // the tree's painting.
        HDC dc = BeginPaint(hwnd, &ps);
        CallWindowProc(g_treeProc, hwnd, WM_PAINT, (WPARAM)dc, 0);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 0, 0));
        // The queries go straight to the original procedure, past this one. The walk continues
        // through the rows below the window's edge, where drawing is simply clipped.
        for (auto i = (HTREEITEM)CallWindowProc(g_treeProc, hwnd, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0); i;
             i = (HTREEITEM)CallWindowProc(g_treeProc, hwnd, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, (LPARAM)i)) {
            RECT r{};
            *(HTREEITEM*)&r = i;
            CallWindowProc(g_treeProc, hwnd, TVM_GETITEMRECT, TRUE, (LPARAM)&r);
            DrawText(dc, "OVER", 4, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    return CallWindowProc(g_treeProc, hwnd, message, wParam, lParam);
}

TEST_F(TreeViewTest, SubclassPaintsTextsOverTheDefaultPainting)
{
    HTREEITEM a = Insert(g_tree, TVI_ROOT, TVI_LAST, "hidden label", 0, TVIS_BOLD, TVIS_BOLD);
    Insert(g_tree, a, TVI_LAST, "inner");
    SendMessage(g_tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)a);
    // Label text in the background colour: only the subclass's texts show.
    SendMessage(g_tree, TVM_SETTEXTCOLOR, 0, (LPARAM)GetSysColor(COLOR_WINDOW));
    // Saves the original procedure, which OverPaintProc needs for every message. No message is
    // pumped between the swap and the assignment.
    g_treeProc = (WNDPROC)SetWindowLongPtr(g_tree, GWLP_WNDPROC, (LONG_PTR)OverPaintProc);
    InvalidateRect(g_tree, nullptr, TRUE);
    QImage img = GrabImage(m_parent, "TreeViewTest_SubclassOverPaint");
    RECT label = ItemRect(a, true);
    EXPECT_TRUE(HasColour(img, label, qRgb(255, 0, 0)));
    // Black here would mean the tree's own label still shows.
    EXPECT_FALSE(HasColour(img, label, qRgb(0, 0, 0)));
    // The default painting still drew the button box and lines left of the label.
    RECT left{0, label.top, label.left, label.bottom};
    // The lines may be drawn in the system shadow colour, so the expected colour depends on that
    // setting. 0x808080 reads the same in COLORREF and QRgb order.
    EXPECT_TRUE(HasColour(img, left, GetSysColor(COLOR_BTNSHADOW) == 0x808080 ? qRgb(0x80, 0x80, 0x80)
                                                                                : qRgb(0, 0, 0)));
    // Put back before TearDown, so the tree is destroyed under its own procedure.
    SetWindowLongPtr(g_tree, GWLP_WNDPROC, (LONG_PTR)g_treeProc);
}

} // namespace
