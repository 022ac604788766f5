// Menus: handles, resource templates, item changes and pop-ups shown as a QMenu.
#include "platform/winui/Menu.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Resources.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WindowImpl.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#ifndef ERROR_INVALID_MENU_HANDLE
#define ERROR_INVALID_MENU_HANDLE 1401
#endif
#ifndef ERROR_MENU_ITEM_NOT_FOUND
#define ERROR_MENU_ITEM_NOT_FOUND 1456
#endif

namespace {

// One entry of a menu. A non-null sub makes it a pop-up item, and its id then stays 0. Copying an
// item copies the handle, not the sub-menu, and dropping an item frees nothing: sub-menus are
// freed through Destroy.
struct MenuItem {
    UINT flags = 0; // MF_* without the position/command bits
    UINT_PTR id = 0;
    HMENU sub = nullptr;
    // ANSI bytes; FromAnsi converts them when the Qt menu is built.
    std::string text;
};

} // namespace

// What an HMENU points to. The index in items is the item's position for MF_BYPOSITION, separators
// included.
struct HMENU__ {
    bool popup = true;
    std::vector<MenuItem> items;
};

namespace {

// Caps the items of a menu in AppendMenu and InsertMenu, the items of a whole template over all
// its levels, and the ids walked by CheckMenuRadioItem.
constexpr size_t kMaxItems = 4096;
// Depth counts from 0 at the top menu, so 17 levels are reached. The cap also ends the recursion
// when a menu has been attached somewhere below itself, which MakeItem does not check for.
constexpr int kMaxDepth = 16;
// MF_HILITE has the same value as MF_END (0x80), so the template readers must mask that bit out
// before they keep state bits.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;

// The set of live menus. A handle is looked up here by its pointer value before it is
// dereferenced, so a destroyed or foreign handle can be tested without touching its memory.
std::unordered_set<HMENU>& Menus()
{
    static std::unordered_set<HMENU> menus;
    return menus;
}

// Holds the scripted answer to TrackPopupMenu. While it is empty, TrackPopupMenu goes through
// ShowQMenu.
winui::PopupMenuChooser& Chooser()
{
    static winui::PopupMenuChooser chooser;
    return chooser;
}

// Null counts as invalid too. A failed check sets the last error, even where the caller uses it as
// a plain question, as GetMenu does for a window without a menu.
bool Valid(HMENU menu)
{
    if (menu && Menus().count(menu))
        return true;
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return false;
}

// Registers the new menu at once, since the other functions refuse a handle that is not in
// Menus(). It lives until Destroy deletes it.
HMENU NewMenu(bool popup)
{
    auto m = new HMENU__;
    m->popup = popup;
    Menus().insert(m);
    return m;
}

// Frees the menu and everything below it with a work list instead of recursion, so the nesting
// depth does not matter.
void Destroy(HMENU menu, int)
{
    std::vector<HMENU> work{menu};
    while (!work.empty()) {
        HMENU m = work.back();
        work.pop_back();
        // A sub-menu may have been destroyed on its own earlier, or be reachable by two paths.
        // Taking a handle out of the set before its children are queued means it is deleted once,
        // even in a cycle.
        if (!Menus().count(m))
            continue;
        Menus().erase(m);
        for (MenuItem& item : m->items)
            if (item.sub)
                work.push_back(item.sub);
        delete m;
    }
}

// The item by command (searching sub-menus) or by position.
MenuItem* Find(HMENU menu, UINT id, UINT flags, HMENU* owner = nullptr, int depth = 0)
{
    // The returned pointer points into the owner's items vector and is good until that vector
    // changes. A position refers to this menu's own items; sub-menus are not searched.
    if (flags & MF_BYPOSITION) {
        if (id >= menu->items.size())
            return nullptr;
        if (owner)
            *owner = menu;
        return &menu->items[id];
    }
    // The whole level is checked before any sub-menu is entered, so with duplicate ids an item
    // directly in this menu wins over one in an earlier pop-up. Pop-ups and separators do not
    // match by command.
    for (MenuItem& item : menu->items) {
        if (!item.sub && !(item.flags & MF_SEPARATOR) && (UINT)item.id == id) {
            if (owner)
                *owner = menu;
            return &item;
        }
    }
    if (depth >= kMaxDepth)
        return nullptr;
    for (MenuItem& item : menu->items)
        if (item.sub && Menus().count(item.sub))
            if (MenuItem* found = Find(item.sub, id, flags, owner, depth + 1))
                return found;
    return nullptr;
}

// Builds an item from the arguments of AppendMenu, InsertMenu or ModifyMenu. On FALSE, out is
// partly filled and the callers drop it without touching the menu.
bool MakeItem(UINT flags, UINT_PTR idNewItem, LPCSTR text, MenuItem* out)
{
    // Some of these command bits share values with item flags: MF_CHANGE with MF_HILITE, MF_REMOVE
    // with MF_DEFAULT, MF_APPEND with MF_OWNERDRAW. Those flags are therefore dropped here too;
    // the default item is set through SetMenuDefaultItem.
    out->flags = flags & ~(MF_BYPOSITION | MF_APPEND | MF_CHANGE | MF_DELETE | MF_REMOVE);
    out->sub = nullptr;
    out->id = 0;
    if (flags & MF_POPUP) {
        // With MF_POPUP the id argument carries the sub-menu handle. It is attached, not copied,
        // so destroying the parent destroys it as well.
        HMENU sub = (HMENU)idNewItem;
        if (!Valid(sub))
            return false;
        out->sub = sub;
    } else {
        out->id = idNewItem;
    }
    // At most 4096 bytes of the text are kept.
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text)
        out->text.assign(text, strnlen(text, 4096));
    else
        out->text.clear();
    return true;
}

// --- Templates -------------------------------------------------------------

struct Reader {
    const BYTE* data;
    size_t size;
    size_t pos = 0;
    bool ok = true;

    WORD Word()
    {
        if (pos + 2 > size) {
            ok = false;
            return 0;
        }
        // Put together byte by byte in little-endian order, so odd addresses are fine: bytes 34 12
        // give 0x1234.
        WORD v = (WORD)(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return v;
    }
    DWORD Dword()
    {
        // Two statements fix the order of the reads; inside one expression the compiler could
        // fetch the high word first.
        DWORD lo = Word();
        DWORD hi = Word();
        return lo | (hi << 16);
    }
    // Reads UTF-16 units up to a zero and converts them to ANSI. Running out of data ends the loop
    // as well, with ok cleared.
    std::string Text()
    {
        std::u16string wide;
        for (;;) {
            WORD c = Word();
            if (!ok || c == 0)
                break;
            wide.push_back((char16_t)c);
        }
        return WideToAnsiString(wide);
    }
    void AlignDword(size_t base)
    {
        // Rounds the distance from base up to a multiple of 4: 6 becomes 8, and 8 stays 8. Landing
        // exactly on size is allowed here; the next read then fails.
        size_t rel = pos - base;
        pos = base + ((rel + 3) & ~(size_t)3);
        if (pos > size)
            ok = false;
    }
};

// Items read so far from the current template, shared by the levels of the recursion.
// LoadMenuFromTemplate resets it before it starts reading.
size_t g_loadItems = 0;

// Reads one level of the MENU layout into menu, recursing for pop-ups. On false the items read so
// far stay attached, and the caller destroys the tree from its root.
bool ReadMenu(Reader& r, HMENU menu, int depth)
{
    if (depth > kMaxDepth)
        return false;
    for (;;) {
        if (++g_loadItems > kMaxItems)
            return false;
        WORD flags = r.Word();
        MenuItem item;
        // A pop-up entry has no id word: its text follows the flags directly, and then come the
        // items of its own level.
        if (flags & MF_POPUP) {
            item.text = r.Text();
            if (!r.ok)
                return false;
            item.sub = NewMenu(true);
            // Bit 0x80 ends the level in this layout, so it is masked out and not stored as
            // MF_HILITE.
            item.flags = (flags & ((kStateBits & ~MF_END) | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP)) | MF_POPUP;
            // Attached before the recursion, so that a failure deeper down still leaves the new
            // sub-menu reachable for Destroy.
            menu->items.push_back(item);
            if (!ReadMenu(r, item.sub, depth + 1))
                return false;
        } else {
            item.id = r.Word();
            item.text = r.Text();
            if (!r.ok)
                return false;
            item.flags = flags & ((kStateBits & ~MF_END) | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP | MF_SEPARATOR);
            // An entry with id 0 and no text is a separator even without the flag.
            if (item.id == 0 && item.text.empty())
                item.flags |= MF_SEPARATOR;
            menu->items.push_back(item);
        }
        // Tests the raw flags word, because the end bit was masked out of item.flags. For a pop-up
        // this is reached after its whole sub-level has been read.
        if (flags & MF_END)
            return true;
    }
}

// Reads one level of the MENUEX layout, with the same limits and the same clean-up on failure as
// ReadMenu.
bool ReadMenuEx(Reader& r, HMENU menu, int depth)
{
    if (depth > kMaxDepth)
        return false;
    for (;;) {
        if (++g_loadItems > kMaxItems)
            return false;
        // Items start on a 4-byte boundary counted from the start of the template, while the text
        // before them can end on any even offset.
        r.AlignDword(0);
        DWORD type = r.Dword();
        DWORD state = r.Dword();
        DWORD id = r.Dword();
        WORD resInfo = r.Word();
        MenuItem item;
        item.text = r.Text();
        if (!r.ok)
            return false;
        item.flags = (type & (MFT_SEPARATOR | MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_RIGHTJUSTIFY)) |
                     (state & (MFS_GRAYED | MFS_CHECKED | MFS_DEFAULT));
        // Bit 0x01 marks a pop-up, whose help id and child items follow after another alignment.
        // The id read above is not kept for a pop-up.
        if (resInfo & 0x01) {
            r.AlignDword(0);
            r.Dword(); // help id
            if (!r.ok)
                return false;
            item.flags |= MF_POPUP;
            item.sub = NewMenu(true);
            menu->items.push_back(item);
            if (!ReadMenuEx(r, item.sub, depth + 1))
                return false;
        } else {
            item.id = id;
            menu->items.push_back(item);
        }
        // Bit 0x80 marks the last item of this level.
        if (resInfo & 0x80)
            return true;
    }
}

// --- Pop-ups ---------------------------------------------------------------

void SendInitPopup(HWND owner, HMENU menu, int index)
{
    if (owner && IsWindow(owner))
        SendMessage(owner, WM_INITMENUPOPUP, (WPARAM)menu, MAKELPARAM(index, FALSE));
}

// The pointer rests on an item (or on a pop-up's item) of menu.
void SendMenuSelect(HWND owner, HMENU menu, UINT idOrIndex, UINT itemFlags)
{
    if (owner && IsWindow(owner))
        SendMessage(owner, WM_MENUSELECT,
                    MAKEWPARAM(idOrIndex, (itemFlags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP)) | MF_HILITE |
                                              MF_MOUSESELECT),
                    (LPARAM)menu);
}

// The menu closed: WM_MENUSELECT with 0xFFFF and no menu.
void SendMenuClosed(HWND owner)
{
    if (owner && IsWindow(owner))
        SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
}

// Takes the result of Find directly, so a null item counts as not choosable.
bool Choosable(const MenuItem* item)
{
    return item && !item->sub && !(item->flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
}

// The sub-menu chain leading to the item with command id (depth-first).
bool PathTo(HMENU menu, UINT id, std::vector<std::pair<HMENU, int>>* path, int depth)
{
    for (size_t i = 0; i < menu->items.size(); i++) {
        const MenuItem& item = menu->items[i];
        if (!item.sub && !(item.flags & MF_SEPARATOR) && (UINT)item.id == id)
            return true;
    }
    if (depth >= kMaxDepth)
        return false;
    for (size_t i = 0; i < menu->items.size(); i++) {
        const MenuItem& item = menu->items[i];
        if (item.sub && Menus().count(item.sub)) {
            path->push_back({item.sub, (int)i});
            if (PathTo(item.sub, id, path, depth + 1))
                return true;
            // Nothing was found below this pop-up, so it is taken off the path before the next one
            // is tried.
            path->pop_back();
        }
    }
    return false;
}

// Stands in for ShowQMenu when a chooser is set: asks it for an id, notifies the pop-ups on the
// way, then decides whether the item can be chosen. Returns 0 when nothing is chosen.
UINT ScriptedChoice(HMENU menu, UINT flags, int x, int y, HWND owner)
{
    UINT id = Chooser()(menu, owner, x, y);
    if (id == 0 || !Valid(menu))
        return 0;
    std::vector<std::pair<HMENU, int>> path;
    if (!PathTo(menu, id, &path, 0))
        return 0;
    if (!(flags & TPM_NONOTIFY))
        for (auto& [sub, index] : path)
            if (Valid(sub))
                SendInitPopup(owner, sub, index);
    if (!Valid(menu))
        return 0;
    // Looked up after the messages, because a WM_INITMENUPOPUP handler may have greyed, replaced
    // or removed the item.
    MenuItem* item = Find(menu, id, MF_BYCOMMAND);
    return Choosable(item) ? id : 0;
}

// Rebuilds q from the menu's present items. It runs once when the Qt menu is made and again
// whenever a pop-up is about to show. A dead handle or too deep a level leaves q empty.
void FillQMenu(QMenu* q, HMENU menu, HWND owner, UINT flags, int depth)
{
    q->clear();
    if (!Valid(menu) || depth > kMaxDepth)
        return;
    for (size_t i = 0; i < menu->items.size(); i++) {
        const MenuItem& item = menu->items[i];
        if (item.flags & MF_SEPARATOR) {
            q->addSeparator();
            continue;
        }
        QString text = winui::FromAnsi(item.text);
        if (item.sub) {
            QMenu* sub = q->addMenu(text);
            sub->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            // The lambdas below outlive this loop, so they capture copies of the handle, position
            // and flags, not the item reference, which a change to the menu would invalidate.
            HMENU subMenu = item.sub;
            int index = (int)i;
            const UINT subFlags = item.flags | MF_POPUP;
            QObject::connect(sub->menuAction(), &QAction::hovered, sub,
                             [=]() { SendMenuSelect(owner, menu, (UINT)index, subFlags); });
            // The owner is told first and the pop-up filled afterwards, so that items it greys or
            // adds in its handler appear in this showing.
            QObject::connect(sub, &QMenu::aboutToShow, sub, [=]() {
                if (!(flags & TPM_NONOTIFY) && IsMenu(subMenu))
                    SendInitPopup(owner, subMenu, index);
                FillQMenu(sub, subMenu, owner, flags, depth + 1);
            });
            FillQMenu(sub, subMenu, owner, flags, depth + 1);
            continue;
        }
        QAction* a = q->addAction(text);
        // ShowQMenu and PostChosenCommand read the command id back from the action's data.
        a->setData(QVariant::fromValue((qulonglong)item.id));
        a->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        const UINT itemId = (UINT)item.id, itemFlags = item.flags;
        QObject::connect(a, &QAction::hovered, q, [=]() { SendMenuSelect(owner, menu, itemId, itemFlags); });
        if (item.flags & MF_CHECKED) {
            // Qt may toggle a checkable action on a click; the MenuItem behind it keeps its
            // MF_CHECKED state.
            a->setCheckable(true);
            a->setChecked(true);
        }
        if (item.flags & MF_DEFAULT) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
        }
    }
}

// Shows the menu with Qt and blocks until it closes. Returns the chosen id, or 0 if nothing was
// chosen or the item can no longer be chosen.
UINT ShowQMenu(HMENU menu, UINT flags, int x, int y, HWND owner)
{
    QMenu q(owner ? winui::WidgetOf(owner) : nullptr);
    FillQMenu(&q, menu, owner, flags, 0);
    QObject::connect(&q, &QMenu::aboutToHide, &q, [owner]() { SendMenuClosed(owner); });
    QPoint at(x, y);
    // Measured after filling, as the alignment needs the real size. With x = 500 and a width of
    // 120, right alignment puts the left edge at 380 and centring at 440.
    QSize size = q.sizeHint();
    if (flags & TPM_RIGHTALIGN)
        at.rx() -= size.width();
    else if (flags & TPM_CENTERALIGN)
        at.rx() -= size.width() / 2;
    if (flags & TPM_BOTTOMALIGN)
        at.ry() -= size.height();
    else if (flags & TPM_VCENTERALIGN)
        at.ry() -= size.height() / 2;
    QAction* chosen = q.exec(at);
    // Handlers run while exec waits, so the menu may be gone by now.
    if (!chosen || !Valid(menu))
        return 0;
    UINT id = (UINT)chosen->data().toULongLong();
    // The id is looked up again in the menu itself. If two items share an id, the one Find reaches
    // first decides.
    return Choosable(Find(menu, id, MF_BYCOMMAND)) ? id : 0;
}

} // namespace

namespace winui {

void SetPopupMenuChooser(PopupMenuChooser chooser)
{
    Chooser() = std::move(chooser);
}

} // namespace winui

HMENU CreateMenu()
{
    return NewMenu(false);
}

HMENU CreatePopupMenu()
{
    return NewMenu(true);
}

BOOL DestroyMenu(HMENU menu)
{
    if (!Valid(menu))
        return FALSE;
    Destroy(menu, 0);
    return TRUE;
}

BOOL IsMenu(HMENU menu)
{
    return menu && Menus().count(menu) ? TRUE : FALSE;
}

// Reads the version and offset words, then hands the items to the reader for that layout. Either a
// complete menu comes back, or the partial one is destroyed and the last error is
// ERROR_INVALID_DATA.
HMENU LoadMenuFromTemplate(const void* menuTemplate, size_t size)
{
    if (!menuTemplate || size < 4) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    Reader r{(const BYTE*)menuTemplate, size};
    WORD version = r.Word();
    WORD offset = r.Word();
    HMENU menu = NewMenu(false);
    g_loadItems = 0;
    bool ok;
    if (version == 0) {
        // In version 0 the offset counts from the end of the 4-byte header, where pos already
        // stands.
        r.pos += offset;
        ok = r.pos < size && ReadMenu(r, menu, 0);
    } else if (version == 1) {
        // In version 1 it counts from byte 4 too, where the offset word ends: an offset of 4 puts
        // the first item at byte 8.
        r.pos = 4 + (size_t)offset;
        ok = r.pos < size && ReadMenuEx(r, menu, 0);
    } else {
        ok = false;
    }
    if (!ok || !r.ok) {
        Destroy(menu, 0);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return menu;
}

HMENU LoadMenuIndirect(const void* menuTemplate)
{
    // No size is known: trust up to 64 KB, the most a menu resource holds.
    return LoadMenuFromTemplate(menuTemplate, 65536);
}

HMENU LoadMenu(HINSTANCE, LPCSTR name)
{
    DWORD size = 0;
    const BYTE* data = FindResourceData(RT_MENU, name, &size);
    if (!data)
        return nullptr;
    return LoadMenuFromTemplate(data, size);
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text)
{
    if (!Valid(menu) || menu->items.size() >= kMaxItems)
        return FALSE;
    MenuItem item;
    if (!MakeItem(flags, idNewItem, text, &item))
        return FALSE;
    menu->items.push_back(item);
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text)
{
    if (!Valid(menu) || menu->items.size() >= kMaxItems)
        return FALSE;
    MenuItem item;
    if (!MakeItem(flags, idNewItem, text, &item))
        return FALSE;
    if (flags & MF_BYPOSITION) {
        // A position past the end is clamped: 10 in a menu of 3 items inserts at 3, the same as
        // 0xFFFFFFFF.
        size_t at = position == 0xFFFFFFFFu ? menu->items.size() : std::min((size_t)position, menu->items.size());
        menu->items.insert(menu->items.begin() + (ptrdiff_t)at, item);
        return TRUE;
    }
    HMENU owner = nullptr;
    // The item with this id may sit in a sub-menu, and the new one then goes in front of it there.
    // With no such item, the new one is appended to menu.
    MenuItem* before = Find(menu, position, MF_BYCOMMAND, &owner);
    if (!before) {
        menu->items.push_back(item);
        return TRUE;
    }
    // The index is taken before the insertion, which may move the vector's storage and leave the
    // pointer dangling.
    size_t at = (size_t)(before - owner->items.data());
    owner->items.insert(owner->items.begin() + (ptrdiff_t)at, item);
    return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text)
{
    if (!Valid(menu))
        return FALSE;
    MenuItem* item = Find(menu, position, flags);
    if (!item) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    MenuItem changed;
    // Built in full before anything is changed, so a bad sub-menu handle leaves the old item as it
    // was. The new flags replace the old ones, including a check mark or greying not passed again.
    if (!MakeItem(flags, idNewItem, text, &changed))
        return FALSE;
    // The replaced sub-menu is destroyed unless the call passes the same handle again.
    if (item->sub && item->sub != changed.sub)
        Destroy(item->sub, 0);
    *item = changed;
    return TRUE;
}

// Shared by DeleteMenu and RemoveMenu. When the sub-menu is kept, the caller has to destroy it or
// attach it elsewhere.
static BOOL RemoveItem(HMENU menu, UINT position, UINT flags, bool destroySub)
{
    if (!Valid(menu))
        return FALSE;
    HMENU owner = nullptr;
    MenuItem* item = Find(menu, position, flags, &owner);
    if (!item) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // Read before the erase, which invalidates item.
    HMENU sub = item->sub;
    owner->items.erase(owner->items.begin() + (item - owner->items.data()));
    if (destroySub && sub)
        Destroy(sub, 0);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    return RemoveItem(menu, position, flags, true);
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    return RemoveItem(menu, position, flags, false);
}

HMENU GetSubMenu(HMENU menu, int position)
{
    if (!Valid(menu) || position < 0 || (size_t)position >= menu->items.size())
        return nullptr;
    return menu->items[(size_t)position].sub;
}

int GetMenuItemCount(HMENU menu)
{
    return Valid(menu) ? (int)menu->items.size() : -1;
}

UINT GetMenuItemID(HMENU menu, int position)
{
    if (!Valid(menu) || position < 0 || (size_t)position >= menu->items.size())
        return 0xFFFFFFFFu;
    const MenuItem& item = menu->items[(size_t)position];
    if (item.sub)
        return 0xFFFFFFFFu;
    return (item.flags & MF_SEPARATOR) ? 0 : (UINT)item.id;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags)
{
    if (!Valid(menu))
        return 0xFFFFFFFFu;
    MenuItem* item = Find(menu, id, flags);
    if (!item)
        return 0xFFFFFFFFu;
    UINT state = item->flags & (kStateBits | MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK | MF_POPUP);
    // The count goes into bits 8 to 15, capped at 255: a pop-up with 3 items gives 0x310. These
    // bits overlap MF_SEPARATOR and MF_DEFAULT, so test MF_POPUP before reading them.
    if (item->sub && Menus().count(item->sub))
        state |= (UINT)std::min<size_t>(item->sub->items.size(), 255) << 8;
    return state;
}

int GetMenuString(HMENU menu, UINT id, LPSTR text, int maxCount, UINT flags)
{
    if (!Valid(menu))
        return 0;
    MenuItem* item = Find(menu, id, flags);
    if (!item)
        return 0;
    // Without a buffer the full length is returned, not counting the terminator.
    if (!text || maxCount <= 0)
        return (int)item->text.size();
    // One byte is kept for the terminator: with maxCount 5, a 7-byte text is cut to 4 bytes and 4
    // is returned.
    size_t n = std::min(item->text.size(), (size_t)maxCount - 1);
    std::memcpy(text, item->text.data(), n);
    text[n] = 0;
    return (int)n;
}

// The enable argument carries both the new state and MF_BYPOSITION for the lookup. MF_ENABLED is
// 0, so passing neither state bit clears both.
UINT EnableMenuItem(HMENU menu, UINT id, UINT enable)
{
    if (!Valid(menu))
        return 0xFFFFFFFFu;
    MenuItem* item = Find(menu, id, enable);
    if (!item)
        return 0xFFFFFFFFu;
    UINT old = item->flags & (MF_GRAYED | MF_DISABLED);
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT check)
{
    if (!Valid(menu))
        return 0xFFFFFFFFu;
    MenuItem* item = Find(menu, id, check);
    if (!item)
        return 0xFFFFFFFFu;
    DWORD old = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

// Checks one item of the range and unchecks the others. Positions or ids without an item are
// skipped; the result is TRUE if the item to check was met.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags)
{
    if (!Valid(menu))
        return FALSE;
    bool found = false;
    if (flags & MF_BYPOSITION) {
        for (UINT i = first; i <= last && i < menu->items.size(); i++) {
            MenuItem& item = menu->items[i];
            item.flags = (item.flags & ~MF_CHECKED) | (i == check ? MF_CHECKED : 0);
            found = found || i == check;
        }
        return found;
    }
    for (UINT id = first; id <= last && id - first < kMaxItems; id++) {
        if (MenuItem* item = Find(menu, id, MF_BYCOMMAND)) {
            item->flags = (item->flags & ~MF_CHECKED) | (id == check ? MF_CHECKED : 0);
            found = found || id == check;
        }
        // Without this stop, id++ would wrap to 0 and the loop would go on when last is
        // 0xFFFFFFFF.
        if (id == 0xFFFFFFFFu)
            break;
    }
    return found;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition)
{
    if (!Valid(menu))
        return FALSE;
    // The old default is cleared before the lookup, so an unknown item returns FALSE and still
    // leaves this menu's own items without a default.
    for (MenuItem& i : menu->items)
        i.flags &= ~MF_DEFAULT;
    if (item == 0xFFFFFFFFu)
        return TRUE;
    MenuItem* found = Find(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!found)
        return FALSE;
    found->flags |= MF_DEFAULT;
    return TRUE;
}

// Notifies the owner, lets the chooser or Qt pick an item, then returns or posts the id. Without
// TPM_RETURNCMD the result is TRUE even when nothing was chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    if (!Valid(menu))
        return FALSE;
    if (owner && !IsWindow(owner))
        return FALSE;
    if (!(flags & TPM_NONOTIFY))
        SendInitPopup(owner, menu, 0);
    // The owner's handler may have destroyed the menu.
    if (!Valid(menu))
        return FALSE;
    UINT id = Chooser() ? ScriptedChoice(menu, flags, x, y, owner) : ShowQMenu(menu, flags, x, y, owner);
    if (flags & TPM_RETURNCMD)
        return (BOOL)id;
    // The owner may have gone while the menu was open. The command is posted, so it is handled
    // after this call has returned to the message loop.
    if (id && owner && IsWindow(owner) && !(flags & TPM_NONOTIFY))
        PostMessage(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return TRUE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void*)
{
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

// --- The window menu bar ---------------------------------------------------

namespace {

void PlaceBar(QWidget* host, QMenuBar* bar)
{
    bar->setGeometry(0, 0, host->width(), bar->sizeHint().height());
}

// Keeps the bar as wide as the window's client area.
class MenuBarSizer : public QObject {
public:
    // Made a child of the bar, so deleting the bar also deletes the sizer, and Qt then drops its
    // event filter from the host.
    MenuBarSizer(QWidget* host, QMenuBar* bar) : QObject(bar), m_host(host), m_bar(bar) { host->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize)
            PlaceBar(m_host, m_bar);
        // The event is passed on, so the host still handles its own resize.
        return false;
    }

private:
    QWidget* m_host;
    QMenuBar* m_bar;
};

// Direct children only, so that a menu bar inside a nested child widget is not taken for this
// window's.
QMenuBar* BarOf(winui::Window* w)
{
    return w && w->widget ? w->widget->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Looks up the window and its current menu at the time of the click, since either may have changed
// after the bar was built.
void PostChosenCommand(HWND hwnd, QAction* action)
{
    winui::Window* w = winui::Live(hwnd);
    if (!w || !action || !Valid(w->menu))
        return;
    const UINT id = (UINT)action->data().toULongLong();
    if (Choosable(Find(w->menu, id, MF_BYCOMMAND)))
        PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// Makes the bar match w->menu, reusing an existing bar. Top-level texts and states are copied
// here, so later changes to them show after DrawMenuBar; pop-ups are refilled on opening.
void BuildBar(HWND hwnd, winui::Window* w)
{
    QMenuBar* bar = BarOf(w);
    if (!Valid(w->menu)) {
        // With no bar this deletes null, which does nothing.
        delete bar;
        return;
    }
    if (!bar) {
        bar = new QMenuBar(w->widget);
        new MenuBarSizer(w->widget, bar);
    }
    bar->clear();
    HMENU menu = w->menu;
    for (size_t i = 0; i < menu->items.size(); i++) {
        const MenuItem& item = menu->items[i];
        if (item.flags & MF_SEPARATOR)
            continue;
        const QString text = winui::FromAnsi(item.text);
        const bool enabled = !(item.flags & (MF_GRAYED | MF_DISABLED));
        if (!item.sub) {
            QAction* a = bar->addAction(text);
            a->setData(QVariant::fromValue((qulonglong)item.id));
            a->setEnabled(enabled);
            QObject::connect(a, &QAction::triggered, bar, [hwnd, a]() { PostChosenCommand(hwnd, a); });
            continue;
        }
        QMenu* popup = bar->addMenu(text);
        popup->setEnabled(enabled);
        HMENU sub = item.sub;
        // The position in the HMENU, which can differ from the place in the bar because separators
        // are skipped there.
        const int index = (int)i;
        QObject::connect(popup, &QMenu::aboutToShow, popup, [=]() {
            if (IsMenu(sub))
                SendInitPopup(hwnd, sub, index);
            // Depth 1, as the bar itself is level 0; flags 0 leaves the notifications on.
            FillQMenu(popup, sub, hwnd, 0, 1);
        });
        // Qt passes triggered up through the parent menus, so this one connection also covers
        // items in nested pop-ups.
        QObject::connect(popup, &QMenu::triggered, bar, [hwnd](QAction* a) { PostChosenCommand(hwnd, a); });
        QObject::connect(popup, &QMenu::aboutToHide, bar, [hwnd]() { SendMenuClosed(hwnd); });
        FillQMenu(popup, sub, hwnd, 0, 1);
    }
    PlaceBar(w->widget, bar);
    bar->show();
}

} // namespace

BOOL SetMenu(HWND hwnd, HMENU menu)
{
    winui::Window* w = winui::Live(hwnd);
    if (!w || (w->style & WS_CHILD) || (menu && !Valid(menu))) {
        SetLastError(menu && !Valid(menu) ? ERROR_INVALID_MENU_HANDLE : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The menu set before is not destroyed here. A null menu makes BuildBar remove the bar.
    w->menu = menu;
    BuildBar(hwnd, w);
    return TRUE;
}

// Returns null also when the window's menu has been destroyed since SetMenu.
HMENU GetMenu(HWND hwnd)
{
    winui::Window* w = winui::Live(hwnd);
    return w && Valid(w->menu) ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd)
{
    winui::Window* w = winui::Live(hwnd);
    if (!w)
        return FALSE;
    BuildBar(hwnd, w);
    return TRUE;
}

namespace winui {

int MenuBarHeight(HWND hwnd)
{
    Window* w = Live(hwnd);
    QMenuBar* bar = Valid(w ? w->menu : nullptr) ? BarOf(w) : nullptr;
    return bar ? bar->height() : 0;
}

BOOL ChooseMenuBarCommand(HWND hwnd, UINT id)
{
    Window* w = Live(hwnd);
    if (!w || !Valid(w->menu))
        return FALSE;
    // Copied because the handlers called below may destroy the window, after which w must not be
    // used.
    HMENU menu = w->menu;
    std::vector<std::pair<HMENU, int>> path;
    if (!PathTo(menu, id, &path, 0))
        return FALSE;
    for (auto& [sub, index] : path)
        if (Valid(sub))
            SendInitPopup(hwnd, sub, index);
    if (!Live(hwnd) || !Valid(menu) || !Choosable(Find(menu, id, MF_BYCOMMAND)))
        return FALSE;
    // A greyed pop-up on the way cannot be opened.
    HMENU parent = menu;
    for (auto& [sub, index] : path) {
        // The index is the pop-up's position in its parent, so the walk goes down one level at a
        // time, starting at the bar's menu.
        if (!Valid(sub) || (GetMenuState(parent, index, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)))
            return FALSE;
        parent = sub;
    }
    return PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

BOOL SelectMenuItem(HWND owner, HMENU menu, UINT id)
{
    if (!owner || !IsWindow(owner))
        return FALSE;
    if (id == 0) {
        SendMenuClosed(owner);
        return TRUE;
    }
    if (!Valid(menu))
        return FALSE;
    HMENU holder = nullptr;
    MenuItem* item = Find(menu, id, MF_BYCOMMAND, &holder);
    if (!item)
        return FALSE;
    // Reports the menu that directly holds the item, which may be a sub-menu of the one passed in.
    SendMenuSelect(owner, holder, id, item->flags);
    return TRUE;
}

} // namespace winui
