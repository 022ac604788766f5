/*
 * Runs a tabbed dialog modally: PropertySheet collects the pages, builds the frame's template in
 * memory and hands it to DialogBoxIndirectParam with SheetProc. The Sheet on its stack is the
 * shared state; it reaches SheetProc through t_creating and from then on through the dialog's
 * DWLP_USER. Page windows are made late, by Select through EnsurePage, so code that walks the
 * pages has to expect null windows. Pages answer PSN_ notifications through DWLP_MSGRESULT, and a
 * refusal there stops a page switch or an OK.
 */
#include "platform/winui/PropertySheet.h"

#include "platform/winui/CommCtrl.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// The window gets the address of page as its creation parameter, so this object has to outlive
// hwnd, which stays null until the page is first selected.
struct PropSheetPageImpl {
    PROPSHEETPAGE page{};
    std::string title;
    std::vector<BYTE> templ; // the page template, made a control-parent child
    HWND hwnd = nullptr;
};

namespace {

// Pages one sheet may hold.
constexpr UINT kMaxPages = 64;

// State of one running sheet. A position in pages is also the tab index; current is -1 while no
// page is active, and applied remembers a successful Apply so that a later Cancel still returns 1.
struct Sheet {
    std::vector<PropSheetPageImpl*> pages;
    std::string caption;
    DWORD flags = 0;
    UINT start = 0;
    int current = -1;
    HWND hwnd = nullptr;
    bool applied = false;
};

// Hands the Sheet to WM_INITDIALOG, which comes before DWLP_USER is set.
thread_local Sheet* t_creating = nullptr;

Sheet* SheetOf(HWND sheet)
{
    return reinterpret_cast<Sheet*>(GetWindowLongPtr(sheet, DWLP_USER));
}

// Sends a PSN_ notification to a page and answers its DWLP_MSGRESULT.
LRESULT Notify(Sheet* s, PropSheetPageImpl* p, UINT code)
{
    if (!p || !IsWindow(p->hwnd))
        return 0;
    PSHNOTIFY n{};
    n.hdr.hwndFrom = s->hwnd;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    // Cleared first, so a page that sets no result counts as agreeing and an older answer can't be
    // read again.
    SetWindowLongPtr(p->hwnd, DWLP_MSGRESULT, 0);
    SendMessage(p->hwnd, WM_NOTIFY, 0, (LPARAM)&n);
    if (!IsWindow(p->hwnd))
        return 0;
    return GetWindowLongPtr(p->hwnd, DWLP_MSGRESULT);
}

// The area inside the tab control that a page may fill, in the sheet's client coordinates: pages
// are children of the sheet, not of the tab control.
RECT PageRect(Sheet* s)
{
    RECT r{};
    HWND tab = GetDlgItem(s->hwnd, IDC_PROPSHEET_TAB);
    GetClientRect(tab, &r);
    SendMessage(tab, TCM_ADJUSTRECT, FALSE, (LPARAM)&r);
    MapWindowPoints(tab, s->hwnd, (POINT*)&r, 2);
    return r;
}

// Makes the page's window on first use, or again if it has been destroyed. It stays hidden, as its
// template has no WS_VISIBLE, until Select shows it. index must be valid.
bool EnsurePage(Sheet* s, int index)
{
    PropSheetPageImpl* p = s->pages[(size_t)index];
    if (p->hwnd && IsWindow(p->hwnd))
        return true;
    p->hwnd = CreateDialogIndirectParam(p->page.hInstance, p->templ.data(), p->templ.size(), s->hwnd,
                                        p->page.pfnDlgProc, (LPARAM)&p->page);
    if (!p->hwnd)
        return false;
    RECT r = PageRect(s);
    SetWindowPos(p->hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
    return true;
}

// Leaves the current page (it may refuse) and shows the page at index.
bool Select(Sheet* s, int index)
{
    if (index < 0 || (size_t)index >= s->pages.size())
        return false;
    if (s->current == index)
        return true;
    // Asked before anything changes, so a refusal leaves page and tab as they were.
    if (s->current >= 0 && Notify(s, s->pages[(size_t)s->current], PSN_KILLACTIVE))
        return false;
    if (!EnsurePage(s, index))
        return false;
    int old = s->current;
    s->current = index;
    HWND tab = GetDlgItem(s->hwnd, IDC_PROPSHEET_TAB);
    SendMessage(tab, TCM_SETCURSEL, (WPARAM)index, 0);
    Notify(s, s->pages[(size_t)index], PSN_SETACTIVE);
    if (old >= 0 && IsWindow(s->pages[(size_t)old]->hwnd))
        ShowWindow(s->pages[(size_t)old]->hwnd, SW_HIDE);
    ShowWindow(s->pages[(size_t)index]->hwnd, SW_SHOW);
    return true;
}

// Applies every created page; false when one refuses (it becomes current).
bool Apply(Sheet* s)
{
    // The current page can refuse before any page is told to apply.
    if (s->current >= 0 && Notify(s, s->pages[(size_t)s->current], PSN_KILLACTIVE))
        return false;
    for (size_t i = 0; i < s->pages.size(); ++i) {
        PropSheetPageImpl* p = s->pages[i];
        if (!p->hwnd)
            continue;
        LRESULT r = Notify(s, p, PSN_APPLY);
        if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
            // Pages earlier in the order have applied by now and aren't undone. PSNRET_INVALID
            // brings the refusing page to the front; the other code leaves the selection alone.
            if (r == PSNRET_INVALID)
                Select(s, (int)i);
            return false;
        }
    }
    s->applied = true;
    if (HWND apply = GetDlgItem(s->hwnd, ID_APPLY_NOW))
        EnableWindow(apply, FALSE);
    return true;
}

// Turns message arguments into a page index, or -1, which Select refuses. A nonzero handle wins
// over the index and is only compared, not dereferenced, so an unknown value just gives -1.
int IndexOf(Sheet* s, WPARAM index, LPARAM page)
{
    if (page) {
        for (size_t i = 0; i < s->pages.size(); ++i)
            if (s->pages[i] == reinterpret_cast<PropSheetPageImpl*>(page))
                return (int)i;
        return -1;
    }
    return index < s->pages.size() ? (int)index : -1;
}

// Answers travel in two ways: the return value says whether the message was handled, and
// DWLP_MSGRESULT holds the result for the sender.
INT_PTR CALLBACK SheetProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    Sheet* s = message == WM_INITDIALOG ? t_creating : SheetOf(dialog);
    if (!s)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtr(dialog, DWLP_USER, (LONG_PTR)s);
        s->hwnd = dialog;
        HWND tab = GetDlgItem(dialog, IDC_PROPSHEET_TAB);
        // Tabs are inserted in page order, which keeps tab index and page index equal for the code
        // below.
        for (size_t i = 0; i < s->pages.size(); ++i) {
            TCITEM item{};
            item.mask = TCIF_TEXT;
            item.pszText = s->pages[i]->title.data();
            SendMessage(tab, TCM_INSERTITEM, i, (LPARAM)&item);
        }
        // A start page out of range falls back to page 0; if the page can't be made, the sheet
        // ends with -1.
        if (!Select(s, s->start < s->pages.size() ? (int)s->start : 0))
            EndDialog(dialog, -1);
        return FALSE;
    }
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (!hdr || hdr->idFrom != IDC_PROPSHEET_TAB)
            return FALSE;
        if (hdr->code == TCN_SELCHANGING) {
            bool refuse = s->current >= 0 && Notify(s, s->pages[(size_t)s->current], PSN_KILLACTIVE);
            SetWindowLongPtr(dialog, DWLP_MSGRESULT, refuse ? TRUE : FALSE);
            return TRUE;
        }
        if (hdr->code == TCN_SELCHANGE) {
            int index = (int)SendMessage(hdr->hwndFrom, TCM_GETCURSEL, 0, 0);
            int old = s->current;
            s->current = -1; // already left through TCN_SELCHANGING
            // With current at -1, Select neither repeats PSN_KILLACTIVE nor hides the old page, so
            // the hiding is done below. On failure both current and the tab go back.
            if (!Select(s, index)) {
                s->current = old;
                SendMessage(hdr->hwndFrom, TCM_SETCURSEL, (WPARAM)old, 0);
            } else if (old >= 0 && old != index && IsWindow(s->pages[(size_t)old]->hwnd)) {
                ShowWindow(s->pages[(size_t)old]->hwnd, SW_HIDE);
            }
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (Apply(s))
                EndDialog(dialog, 1);
            return TRUE;
        case ID_APPLY_NOW:
            Apply(s);
            return TRUE;
        case IDCANCEL:
            for (PropSheetPageImpl* p : s->pages)
                if (p->hwnd)
                    Notify(s, p, PSN_RESET);
            EndDialog(dialog, s->applied ? 1 : 0);
            return TRUE;
        }
        return FALSE;
    case PSM_SETCURSEL:
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, Select(s, IndexOf(s, wParam, lParam)) ? TRUE : FALSE);
        return TRUE;
    case PSM_CHANGED:
    case PSM_UNCHANGED:
        if (HWND apply = GetDlgItem(dialog, ID_APPLY_NOW))
            EnableWindow(apply, message == PSM_CHANGED);
        return TRUE;
    case PSM_GETTABCONTROL:
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, (LONG_PTR)GetDlgItem(dialog, IDC_PROPSHEET_TAB));
        return TRUE;
    case PSM_GETCURRENTPAGEHWND:
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, s->current >= 0 ? (LONG_PTR)s->pages[(size_t)s->current]->hwnd : 0);
        return TRUE;
    case PSM_INDEXTOHWND: {
        int i = IndexOf(s, wParam, 0);
        // Zero stands for a bad index as well as for a page whose window isn't made yet.
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, i >= 0 ? (LONG_PTR)s->pages[(size_t)i]->hwnd : 0);
        return TRUE;
    }
    case WM_DESTROY:
        // The Sheet lives in PropertySheet's frame, so later messages must not reach it.
        SetWindowLongPtr(dialog, DWLP_USER, 0);
        return FALSE;
    }
    return FALSE;
}

} // namespace

// Parses the template and builds it anew with the styles a page needs. The title is copied, but
// the PROPSHEETPAGE copy is shallow: pointers in it still refer to the caller's memory.
HPROPSHEETPAGE CreatePropertySheetPage(LPCPROPSHEETPAGE page)
{
    if (!page)
        return nullptr;
    const void* data = page->pResource;
    size_t size = page->resourceSize;
    if (!(page->dwFlags & PSP_DLGINDIRECT) && !winui::FindDialogTemplate(page->hInstance, page->pszTemplate, &data, &size))
        return nullptr;
    DialogTemplate t;
    if (!data || !ParseDialogTemplate(data, size, t))
        return nullptr;
    auto p = std::make_unique<PropSheetPageImpl>();
    p->page = *page;
    p->title = (page->dwFlags & PSP_USETITLE) && page->pszTitle ? page->pszTitle : t.title;
    // The page as a control-parent child of the sheet, whatever its own frame.
    DWORD style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE | DS_MODALFRAME)) |
                  WS_CHILD | DS_CONTROL;
    DialogTemplateBuilder b(style, t.exStyle | WS_EX_CONTROLPARENT, 0, 0, t.cx, t.cy, t.title,
                            t.hasFont ? t.faceName : "MS UI Gothic", t.hasFont ? t.pointSize : 9);
    for (const DialogItemTemplate& item : t.items)
        b.Item(item.className, item.text, item.id, item.style, item.x, item.y, item.cx, item.cy, item.exStyle);
    p->templ = b.Bytes();
    return p.release();
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page)
{
    if (!page)
        return FALSE;
    if (page->hwnd && IsWindow(page->hwnd))
        DestroyWindow(page->hwnd);
    delete page;
    return TRUE;
}

INT_PTR PropertySheet(LPCPROPSHEETHEADER header)
{
    if (!header || header->nPages == 0 || header->nPages > kMaxPages)
        return -1;
    Sheet s;
    s.flags = header->dwFlags;
    s.start = header->nStartPage;
    s.caption = header->pszCaption ? header->pszCaption : "";
    // Destroys the collected pages on the early returns below as well as after the dialog has
    // ended.
    struct Owned {
        Sheet& s;
        ~Owned()
        {
            for (PropSheetPageImpl* p : s.pages)
                DestroyPropertySheetPage(p);
        }
    } owned{s};
    for (UINT i = 0; i < header->nPages; ++i) {
        HPROPSHEETPAGE p = nullptr;
        if (header->dwFlags & PSH_PROPSHEETPAGE)
            p = header->ppsp ? CreatePropertySheetPage(&header->ppsp[i]) : nullptr;
        else if (header->phpage)
            p = header->phpage[i];
        if (!p) {
            // The sheet owns every handle given to it, also on failure.
            if (!(header->dwFlags & PSH_PROPSHEETPAGE) && header->phpage)
                for (UINT k = i + 1; k < header->nPages; ++k)
                    DestroyPropertySheetPage(header->phpage[k]);
            return -1;
        }
        s.pages.push_back(p);
    }
    short cx = 100, cy = 60;
    for (PropSheetPageImpl* p : s.pages) {
        DialogTemplate t;
        if (ParseDialogTemplate(p->templ.data(), p->templ.size(), t)) {
            cx = std::max(cx, t.cx);
            cy = std::max(cy, t.cy);
        }
    }
    // Tab control with room for the tabs, then the buttons along the bottom.
    const short tabX = 4, tabY = 4, tabCx = (short)(cx + 8), tabCy = (short)(cy + 20);
    // For pages of 160 by 80 and 160 by 100, the tab control is 168 by 120, the sheet 176 wide,
    // buttonY 4 + 120 + 6 = 130 and the sheet 150 high.
    const short sheetCx = (short)(tabCx + 8), buttonY = (short)(tabY + tabCy + 6), sheetCy = (short)(buttonY + 20);
    std::string caption = s.caption;
    if (header->dwFlags & PSH_PROPTITLE)
        caption += " \x82\xcc\x83\x76\x83\x8d\x83\x70\x83\x65\x83\x42";
    DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, WS_EX_CONTROLPARENT, 0, 0,
                            sheetCx, sheetCy, caption);
    // Pages are siblings of the tab control, and WS_CLIPSIBLINGS keeps it from painting over them.
    b.Item(WC_TABCONTROL, "", IDC_PROPSHEET_TAB, WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, tabX, tabY, tabCx, tabCy);
    const bool apply = !(header->dwFlags & PSH_NOAPPLYNOW);
    // Buttons are 50 wide at steps of 54. A sheet 176 wide with Apply gives x = 176 - 4 - 162 =
    // 10, so they start at 10, 64 and 118; without Apply x is 64.
    short x = (short)(sheetCx - 4 - (apply ? 3 : 2) * 54);
    b.Item("Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, x, buttonY, 50, 14);
    b.Item("Button", "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, (short)(x + 54), buttonY, 50, 14);
    if (apply)
        b.Item("Button", "\x93\x4b\x97\x70(&A)", ID_APPLY_NOW, WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON,
               (short)(x + 108), buttonY, 50, 14);
    const std::vector<BYTE>& bytes = b.Bytes();
    // Saved and restored because a page may open another sheet while this one runs.
    Sheet* saved = t_creating;
    t_creating = &s;
    INT_PTR r = DialogBoxIndirectParam(header->hInstance, bytes.data(), bytes.size(), header->hwndParent, SheetProc, 0);
    t_creating = saved;
    return r;
}
