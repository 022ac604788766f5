// The framework's control classes: thin wrappers that send the controls'
// messages (platform/winui/CommCtrl.h). Owner-draw controls get DrawItem /
// MeasureItem when their parent leaves WM_DRAWITEM / WM_MEASUREITEM to them.
#pragma once

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/winui/CommCtrl.h"

// Message map entries of the controls' notifications.
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
// The handlers: void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT) and
// void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT) in the class.
#define ON_WM_DRAWITEM()                                                                                               \
    AFX_WM(WM_DRAWITEM, self->OnDrawItem((int)wParam, (LPDRAWITEMSTRUCT)lParam); *result = TRUE; return TRUE;)
// As with ON_WM_DRAWITEM, *result is set to TRUE and the entry returns, so once a class has this
// entry the message counts as handled whatever the handler does. The names self, wParam, lParam
// and result have to be in scope where AFX_WM expands the code.
#define ON_WM_MEASUREITEM()                                                                                            \
    AFX_WM(WM_MEASUREITEM, self->OnMeasureItem((int)wParam, (LPMEASUREITEMSTRUCT)lParam); *result = TRUE;            \
           return TRUE;)

// A control of one window class, created without a caption.
template <const char* ClassName>
class CClassControl : public CWnd {
public:
    // ClassName is part of the type, so each window class gets a separate base class. The caption
    // is passed as null; the text of an edit control has to be set after creation.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create(ClassName, nullptr, style, rect, parent, id);
    }
};

// A string literal cannot be a template argument, so each class name needs a named array. The
// inline gives the array one address throughout the program; with plain constexpr each source file
// would have its own copy, and CClassControl<kListBoxClassName> would be a different type in each.
inline constexpr char kListBoxClassName[] = WC_LISTBOX;
inline constexpr char kComboBoxClassName[] = WC_COMBOBOX;
inline constexpr char kEditClassName[] = WC_EDIT;
inline constexpr char kProgressClassName[] = PROGRESS_CLASS;
inline constexpr char kTabClassName[] = WC_TABCONTROL;
inline constexpr char kUpDownClassName[] = UPDOWN_CLASS;
inline constexpr char kDateTimeClassName[] = DATETIMEPICK_CLASS;
inline constexpr char kTrackbarClassName[] = TRACKBAR_CLASS;
inline constexpr char kAnimateClassName[] = ANIMATE_CLASS;

// Message numbers under the names that CItemListControl uses; ComboBoxItemMessages must define the
// same twelve names. The enum is unscoped with UINT as its base, so a value passes to SendMessage
// without a cast.
struct ListBoxItemMessages {
    enum : UINT {
        AddString = LB_ADDSTRING, InsertString = LB_INSERTSTRING, DeleteString = LB_DELETESTRING,
        ResetContent = LB_RESETCONTENT, GetCount = LB_GETCOUNT, GetCurSel = LB_GETCURSEL, SetCurSel = LB_SETCURSEL,
        GetItemData = LB_GETITEMDATA, SetItemData = LB_SETITEMDATA, FindString = LB_FINDSTRING,
        FindStringExact = LB_FINDSTRINGEXACT, SelectString = LB_SELECTSTRING
    };
};

struct ComboBoxItemMessages {
    enum : UINT {
        AddString = CB_ADDSTRING, InsertString = CB_INSERTSTRING, DeleteString = CB_DELETESTRING,
        ResetContent = CB_RESETCONTENT, GetCount = CB_GETCOUNT, GetCurSel = CB_GETCURSEL, SetCurSel = CB_SETCURSEL,
        GetItemData = CB_GETITEMDATA, SetItemData = CB_SETITEMDATA, FindString = CB_FINDSTRING,
        FindStringExact = CB_FINDSTRINGEXACT, SelectString = CB_SELECTSTRING
    };
};

// The item operations that list boxes and combo boxes share, each through its own messages.
template <const char* ClassName, class Msg>
class CItemListControl : public CClassControl<ClassName> {
public:
    // The this-> is required throughout this template: SendMessage comes from a base that depends
    // on ClassName, and an unqualified name would not be looked up there. The result is the new
    // item's index, which in a sorted list need not be the last, or a negative error code.
    int AddString(LPCSTR text) { return (int)this->SendMessage(Msg::AddString, 0, (LPARAM)text); }
    int InsertString(int index, LPCSTR text)
    {
        return (int)this->SendMessage(Msg::InsertString, (WPARAM)index, (LPARAM)text);
    }
    // Returns the number of items left, or a negative error code. Later items move down by one, so
    // a loop that deletes several should run from the highest index to the lowest.
    int DeleteString(UINT index) { return (int)this->SendMessage(Msg::DeleteString, index); }
    void ResetContent() { this->SendMessage(Msg::ResetContent); }
    int GetCount() const { return (int)this->SendMessage(Msg::GetCount); }
    int GetCurSel() const { return (int)this->SendMessage(Msg::GetCurSel); }
    int SetCurSel(int index) { return (int)this->SendMessage(Msg::SetCurSel, (WPARAM)index); }
    // Kept at pointer width so that a stored pointer survives in 64-bit builds. An error comes
    // back as -1, the same value as item data of -1.
    DWORD_PTR GetItemData(int index) const { return (DWORD_PTR)this->SendMessage(Msg::GetItemData, (WPARAM)index); }
    int SetItemData(int index, DWORD_PTR data)
    {
        return (int)this->SendMessage(Msg::SetItemData, (WPARAM)index, (LPARAM)data);
    }
    // Matches by prefix, ignoring case. The search begins after start and wraps round to the top:
    // start = 4 tries item 5 first and item 4 last, and -1 begins with item 0.
    int FindString(int start, LPCSTR text) const
    {
        return (int)this->SendMessage(Msg::FindString, (WPARAM)start, (LPARAM)text);
    }
    int FindStringExact(int start, LPCSTR text) const
    {
        return (int)this->SendMessage(Msg::FindStringExact, (WPARAM)start, (LPARAM)text);
    }
    int SelectString(int start, LPCSTR text)
    {
        return (int)this->SendMessage(Msg::SelectString, (WPARAM)start, (LPARAM)text);
    }
};

// Derives from CWnd directly because a button is created with a caption, which CClassControl does
// not pass on.
class CButton : public CWnd {
public:
    BOOL Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create(WC_BUTTON, caption, style, rect, parent, id);
    }
    int GetCheck() const { return (int)SendMessage(BM_GETCHECK); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, (WPARAM)check); }
    UINT GetState() const { return (UINT)SendMessage(BM_GETSTATE); }
    void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, (WPARAM)highlight); }
    // The low 16 bits of a window style belong to the window class and the high 16 to windows in
    // general, so the mask drops bits such as WS_CHILD and WS_VISIBLE.
    UINT GetButtonStyle() const { return (UINT)GetStyle() & 0xFFFF; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
    HBITMAP SetBitmap(HBITMAP bitmap) { return (HBITMAP)SendMessage(BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bitmap); }
    HBITMAP GetBitmap() const { return (HBITMAP)SendMessage(BM_GETIMAGE, IMAGE_BITMAP); }
    HICON SetIcon(HICON icon) { return (HICON)SendMessage(BM_SETIMAGE, IMAGE_ICON, (LPARAM)icon); }
    // An owner-draw button's painting (its parent did not take WM_DRAWITEM).
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CStatic : public CWnd {
public:
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF)
    {
        return CWnd::Create(WC_STATIC, text, style, rect, parent, id);
    }
    HBITMAP SetBitmap(HBITMAP bitmap) { return (HBITMAP)SendMessage(STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bitmap); }
    HBITMAP GetBitmap() const { return (HBITMAP)SendMessage(STM_GETIMAGE, IMAGE_BITMAP); }
    // STM_SETICON takes the handle in wParam, unlike STM_SETIMAGE, which wants the image type
    // there and the handle in lParam.
    HICON SetIcon(HICON icon) { return (HICON)SendMessage(STM_SETICON, (WPARAM)icon); }
    HICON GetIcon() const { return (HICON)SendMessage(STM_GETICON); }
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CEdit : public CClassControl<kEditClassName> {
public:
    void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, (WPARAM)max); }
    void SetLimitText(UINT max) { SendMessage(EM_SETLIMITTEXT, max); }
    UINT GetLimitText() const { return (UINT)SendMessage(EM_GETLIMITTEXT); }
    // Packs start into the low word and end into the high word, so only positions up to 65535 fit.
    // Use the two-argument GetSel for longer text.
    DWORD GetSel() const { return (DWORD)SendMessage(EM_GETSEL); }
    void GetSel(int& start, int& end) const;
    // The range excludes end: SetSel(2, 5) selects the characters 2, 3 and 4. SetSel(0, -1)
    // selects everything, and a start of -1 removes the selection. Unless noScroll is set, the
    // caret is scrolled into view.
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    // Unpacks what the one-value GetSel returns: 0x00050002 gives start 2 and end 5. The words are
    // unsigned, so 0xFFFF arrives as 65535 and not as -1; use the int overload to select
    // everything.
    void SetSel(DWORD selection, BOOL noScroll = FALSE) { SetSel((int)LOWORD(selection), (int)HIWORD(selection), noScroll); }
    void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE) { SendMessage(EM_REPLACESEL, canUndo, (LPARAM)text); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return (BOOL)SendMessage(EM_SETREADONLY, readOnly); }
    int GetLineCount() const { return (int)SendMessage(EM_GETLINECOUNT); }
    int LineFromChar(int index = -1) const { return (int)SendMessage(EM_LINEFROMCHAR, (WPARAM)index); }
    int LineIndex(int line = -1) const { return (int)SendMessage(EM_LINEINDEX, (WPARAM)line); }
    int LineLength(int index = -1) const { return (int)SendMessage(EM_LINELENGTH, (WPARAM)index); }
    // Copies line into buffer (no terminator is added past max); the byte count.
    int GetLine(int line, LPSTR buffer, int max) const;
    // The message wants the horizontal amount first, so the arguments change places. Both are
    // relative, and negative values scroll back.
    void LineScroll(int lines, int chars = 0) { SendMessage(EM_LINESCROLL, (WPARAM)chars, lines); }
    int GetFirstVisibleLine() const { return (int)SendMessage(EM_GETFIRSTVISIBLELINE); }
    BOOL GetModify() const { return (BOOL)SendMessage(EM_GETMODIFY); }
    void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, modified); }
    void Copy() { SendMessage(WM_COPY); }
    void Cut() { SendMessage(WM_CUT); }
    void Paste() { SendMessage(WM_PASTE); }
    void Clear() { SendMessage(WM_CLEAR); }
};

class CListBox : public CItemListControl<kListBoxClassName, ListBoxItemMessages> {
public:
    int GetSel(int index) const { return (int)SendMessage(LB_GETSEL, (WPARAM)index); }
    // For multiple-selection lists; a single-selection list uses SetCurSel. The message takes the
    // flag before the index, and an index of -1 applies it to the whole list.
    int SetSel(int index, BOOL select = TRUE) { return (int)SendMessage(LB_SETSEL, select, index); }
    int GetSelCount() const { return (int)SendMessage(LB_GETSELCOUNT); }
    int GetSelItems(int max, int* items) const { return (int)SendMessage(LB_GETSELITEMS, (WPARAM)max, (LPARAM)items); }
    // The buffer must hold GetTextLen(index) + 1 bytes, as the message gets no size to stop at.
    // The CString overload sizes its own buffer.
    int GetText(int index, LPSTR buffer) const { return (int)SendMessage(LB_GETTEXT, (WPARAM)index, (LPARAM)buffer); }
    void GetText(int index, CString& text) const;
    int GetTextLen(int index) const { return (int)SendMessage(LB_GETTEXTLEN, (WPARAM)index); }
    // On an error this returns the pointer form of -1, not null, because it casts what GetItemData
    // gives.
    void* GetItemDataPtr(int index) const { return (void*)GetItemData(index); }
    int SetItemDataPtr(int index, void* data) { return SetItemData(index, (DWORD_PTR)data); }
    int GetTopIndex() const { return (int)SendMessage(LB_GETTOPINDEX); }
    int SetTopIndex(int index) { return (int)SendMessage(LB_SETTOPINDEX, (WPARAM)index); }
    int GetItemRect(int index, LPRECT rect) const { return (int)SendMessage(LB_GETITEMRECT, (WPARAM)index, (LPARAM)rect); }
    int GetItemHeight(int index) const { return (int)SendMessage(LB_GETITEMHEIGHT, (WPARAM)index); }
    int SetItemHeight(int index, UINT height) { return (int)SendMessage(LB_SETITEMHEIGHT, (WPARAM)index, MAKELPARAM(height, 0)); }
    int GetCaretIndex() const { return (int)SendMessage(LB_GETCARETINDEX); }
    int SetCaretIndex(int index, BOOL scroll = TRUE) { return (int)SendMessage(LB_SETCARETINDEX, (WPARAM)index, scroll); }
    int GetAnchorIndex() const { return (int)SendMessage(LB_GETANCHORINDEX); }
    // The item at a client point; outside is TRUE when the point lies past the items.
    UINT ItemFromPoint(CPoint point, BOOL& outside) const;
    // The empty body still counts as handling the message, since OwnerDraw returns true after the
    // call; an owner-draw list that does not override this gets no item painting from it.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CComboBox : public CItemListControl<kComboBoxClassName, ComboBoxItemMessages> {
public:
    int GetLBText(int index, LPSTR buffer) const { return (int)SendMessage(CB_GETLBTEXT, (WPARAM)index, (LPARAM)buffer); }
    void GetLBText(int index, CString& text) const;
    int GetLBTextLen(int index) const { return (int)SendMessage(CB_GETLBTEXTLEN, (WPARAM)index); }
    void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
    BOOL GetDroppedState() const { return (BOOL)SendMessage(CB_GETDROPPEDSTATE); }
    void GetDroppedControlRect(LPRECT rect) const { SendMessage(CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)rect); }
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CSliderCtrl : public CClassControl<kTrackbarClassName> {
public:
    // The lower end is set without a repaint and the upper with redraw, so one repaint covers
    // both. Two messages carry full ints, where the packed TBM_SETRANGE would have 16 bits for
    // each end.
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE)
    {
        SendMessage(TBM_SETRANGEMIN, FALSE, minimum);
        SendMessage(TBM_SETRANGEMAX, redraw, maximum);
    }
    void GetRange(int& minimum, int& maximum) const
    {
        minimum = (int)SendMessage(TBM_GETRANGEMIN);
        maximum = (int)SendMessage(TBM_GETRANGEMAX);
    }
    void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
    int GetPos() const { return (int)SendMessage(TBM_GETPOS); }
    void SetTicFreq(int frequency) { SendMessage(TBM_SETTICFREQ, (WPARAM)frequency); }
    int SetPageSize(int size) { return (int)SendMessage(TBM_SETPAGESIZE, 0, size); }
    int SetLineSize(int size) { return (int)SendMessage(TBM_SETLINESIZE, 0, size); }
};

// Plays a frame strip of the resources (a bitmap of square frames).
class CAnimateCtrl : public CClassControl<kAnimateClassName> {
public:
    BOOL Open(UINT id) { return (BOOL)SendMessage(ACM_OPEN, 0, (LPARAM)MAKEINTRESOURCE(id)); }
    // Frames from to to (-1: the last), rep times (-1: without end).
    BOOL Play(UINT from, UINT to, UINT rep)
    {
        // The casts keep -1 usable: as a UINT it is 0xFFFFFFFF and as a WORD 0xFFFF, so Play(0,
        // -1, -1) sends 0xFFFF0000 with an endless repeat count. Frame numbers are thus limited to
        // 16 bits.
        return (BOOL)SendMessage(ACM_PLAY, (WPARAM)rep, MAKELONG((WORD)from, (WORD)to));
    }
    BOOL Stop() { return (BOOL)SendMessage(ACM_STOP); }
    BOOL Close() { return (BOOL)SendMessage(ACM_OPEN); }
    BOOL IsPlaying() const { return (BOOL)SendMessage(ACM_ISPLAYING); }
};

class CProgressCtrl : public CClassControl<kProgressClassName> {
public:
    // Each end gets one word, lower first: (0, 100) is sent as 0x00640000. Ranges beyond a short
    // need SetRange32.
    void SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, (WPARAM)lower, upper); }
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos) { return (int)SendMessage(PBM_SETPOS, (WPARAM)pos); }
    int GetPos() const { return (int)SendMessage(PBM_GETPOS); }
    int OffsetPos(int delta) { return (int)SendMessage(PBM_DELTAPOS, (WPARAM)delta); }
    int SetStep(int step) { return (int)SendMessage(PBM_SETSTEP, (WPARAM)step); }
    // Adds the SetStep amount and starts again at the lower end after passing the upper one,
    // whereas OffsetPos stops at the end.
    int StepIt() { return (int)SendMessage(PBM_STEPIT); }
    COLORREF SetBarColor(COLORREF color) { return (COLORREF)SendMessage(PBM_SETBARCOLOR, 0, (LPARAM)color); }
    COLORREF SetBkColor(COLORREF color) { return (COLORREF)SendMessage(PBM_SETBKCOLOR, 0, (LPARAM)color); }
};

class CTabCtrl : public CClassControl<kTabClassName> {
public:
    LONG InsertItem(int index, TCITEM* item) { return (LONG)SendMessage(TCM_INSERTITEM, (WPARAM)index, (LPARAM)item); }
    LONG InsertItem(int index, LPCSTR text);
    LONG InsertItem(UINT mask, int index, LPCSTR text, int image, LPARAM param);
    int GetItemCount() const { return (int)SendMessage(TCM_GETITEMCOUNT); }
    BOOL GetItem(int index, TCITEM* item) const { return (BOOL)SendMessage(TCM_GETITEM, (WPARAM)index, (LPARAM)item); }
    BOOL SetItem(int index, TCITEM* item) { return (BOOL)SendMessage(TCM_SETITEM, (WPARAM)index, (LPARAM)item); }
    BOOL DeleteItem(int index) { return (BOOL)SendMessage(TCM_DELETEITEM, (WPARAM)index); }
    BOOL DeleteAllItems() { return (BOOL)SendMessage(TCM_DELETEALLITEMS); }
    BOOL GetItemRect(int index, LPRECT rect) const { return (BOOL)SendMessage(TCM_GETITEMRECT, (WPARAM)index, (LPARAM)rect); }
    int GetCurSel() const { return (int)SendMessage(TCM_GETCURSEL); }
    // Returns the tab selected before. The parent gets no selection-change notice, so the caller
    // must itself run whatever shows the page of the new tab.
    int SetCurSel(int index) { return (int)SendMessage(TCM_SETCURSEL, (WPARAM)index); }
    int GetCurFocus() const { return (int)SendMessage(TCM_GETCURFOCUS); }
    void SetCurFocus(int index) { SendMessage(TCM_SETCURFOCUS, (WPARAM)index); }
    int HitTest(TCHITTESTINFO* info) const { return (int)SendMessage(TCM_HITTEST, 0, (LPARAM)info); }
    // TRUE turns a page area into the tab window that surrounds it; FALSE turns the window
    // rectangle into the area left for the page. The rectangle is changed in place.
    void AdjustRect(BOOL larger, LPRECT rect) { SendMessage(TCM_ADJUSTRECT, larger, (LPARAM)rect); }
    CSize SetItemSize(CSize size);
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CSpinButtonCtrl : public CClassControl<kUpDownClassName> {
public:
    // The upper end goes in the low word, the reverse of CProgressCtrl::SetRange: (0, 100) is sent
    // as 0x00000064. A lower greater than upper is allowed and turns round the direction of the
    // arrows.
    void SetRange(short lower, short upper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(upper, lower)); }
    void SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, (WPARAM)lower, upper); }
    void GetRange(int& lower, int& upper) const { SendMessage(UDM_GETRANGE32, (WPARAM)&lower, (LPARAM)&upper); }
    // The reply is 16 bits wide, so the cast through short restores the sign: a previous position
    // of -5 comes back as 0xFFFB and would otherwise read as 65531. The new position is cut to 16
    // bits too; SetPos32 takes a full int.
    int SetPos(int pos) { return (int)(short)LOWORD(SendMessage(UDM_SETPOS, 0, MAKELPARAM(pos, 0))); }
    // The position in the low word; a non-zero high word when the buddy holds no number in range.
    DWORD GetPos() const { return (DWORD)SendMessage(UDM_GETPOS); }
    int SetPos32(int pos) { return (int)SendMessage(UDM_SETPOS32, 0, pos); }
    int GetPos32(LPBOOL error = nullptr) const { return (int)SendMessage(UDM_GETPOS32, 0, (LPARAM)error); }
    CWnd* SetBuddy(CWnd* buddy) { return CWnd::FromHandle((HWND)SendMessage(UDM_SETBUDDY, (WPARAM)buddy->GetSafeHwnd())); }
    CWnd* GetBuddy() const { return CWnd::FromHandle((HWND)SendMessage(UDM_GETBUDDY)); }
    int SetBase(int base) { return (int)SendMessage(UDM_SETBASE, (WPARAM)base); }
    UINT GetBase() const { return (UINT)SendMessage(UDM_GETBASE); }
};

class CDateTimeCtrl : public CClassControl<kDateTimeClassName> {
public:
    // GDT_VALID with the time, or GDT_NONE.
    DWORD GetTime(SYSTEMTIME* time) const { return (DWORD)SendMessage(DTM_GETSYSTEMTIME, 0, (LPARAM)time); }
    // Null clears the time (DTS_SHOWNONE only).
    BOOL SetTime(const SYSTEMTIME* time)
    {
        // The flag in wParam tells the control whether there is a time to read, so a null pointer
        // has to go with GDT_NONE.
        return (BOOL)SendMessage(DTM_SETSYSTEMTIME, time ? GDT_VALID : GDT_NONE, (LPARAM)time);
    }
    BOOL SetFormat(LPCSTR format) { return (BOOL)SendMessage(DTM_SETFORMAT, 0, (LPARAM)format); }
};

class CToolTipCtrl : public CWnd {
public:
    BOOL Create(CWnd* parent, DWORD style = 0);
    // By window (TTF_IDISHWND, watched by the control) when rect and id are
    // none, else by id over rect of window (shown through RelayEvent).
    BOOL AddTool(CWnd* window, LPCSTR text = LPSTR_TEXTCALLBACK, LPCRECT rect = nullptr, UINT_PTR id = 0);
    BOOL AddTool(CWnd* window, UINT textId, LPCRECT rect = nullptr, UINT_PTR id = 0);
    void DelTool(CWnd* window, UINT_PTR id = 0);
    // With LPSTR_TEXTCALLBACK, which is also AddTool's default text, the control asks for the text
    // when it needs it. The request goes to the hwnd from FillInfo: the window's parent, if it has
    // one, for id 0, and the window itself for another id.
    void UpdateTipText(LPCSTR text, CWnd* window, UINT_PTR id = 0);
    // A null rect sends an empty rectangle, as FillInfo clears the structure.
    void SetToolRect(CWnd* window, UINT_PTR id, LPCRECT rect);
    void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, activate); }
    // TTDT_AUTOMATIC derives the tooltip's several delay times from this one value; the other
    // overload sets a single one. The milliseconds travel in the low word.
    void SetDelayTime(UINT delay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, MAKELPARAM(delay, 0)); }
    void SetDelayTime(DWORD which, int delay) { SendMessage(TTM_SETDELAYTIME, which, MAKELPARAM(delay, 0)); }
    int GetDelayTime(DWORD which) const { return (int)SendMessage(TTM_GETDELAYTIME, which); }
    int SetMaxTipWidth(int width) { return (int)SendMessage(TTM_SETMAXTIPWIDTH, 0, width); }
    int GetToolCount() const { return (int)SendMessage(TTM_GETTOOLCOUNT); }
    // Pass mouse messages here before they are dispatched, for instance from PreTranslateMessage;
    // tools that AddTool did not mark with TTF_SUBCLASS show their tips only this way.
    void RelayEvent(LPMSG msg) { SendMessage(TTM_RELAYEVENT, 0, (LPARAM)msg); }
    void Pop() { SendMessage(TTM_POP); }

private:
    static void FillInfo(TOOLINFO& ti, CWnd* window, UINT_PTR id);
};
