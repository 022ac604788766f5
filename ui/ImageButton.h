// The owner-drawn push button of the ordinary dialogs: its own background,
// border, caption and focus rectangle, an optional icon or transparent
// bitmap, check-box mode, a tooltip, its own cursor, a popup menu or a link
// opened on click. CThemedImageButton draws background and border with the
// visual-styles library when the application is themed.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"

class CThemeApi;

class CImageButton : public CButton {
public:
    CImageButton();
    ~CImageButton() override;

    // Result codes of the setters.
    enum {
        kDone = 0,
        kLoadFailed = 1,
        kMaskFailed = 2,
        kBadColorIndex = 3,
        kBadAlign = 4,
    };
    // Indexes of m_stateColors.
    enum {
        // Even indexes hold backgrounds and odd ones text colours, in pairs for one state: in
        // (hovered or pressed), out and focus.
        kBkIn = 0,
        kTextIn = 1,
        kBkOut = 2,
        kTextOut = 3,
        kBkFocus = 4,
        kTextFocus = 5,
        // The array size, and the first index that SetStateColor and GetStateColor refuse with
        // kBadColorIndex, so it must stay one above the last colour.
        kColorCount = 6,
    };
    // The notification code (and wParam) of WM_NOTIFY sent to the parent on release.
    static constexpr UINT kReleaseNotify = 100;
    // Counts the terminating zero, so a link keeps at most 259 bytes.
    static constexpr int kUrlSize = 260;

    // Creates the button and makes it owner-drawn, as subclassing does.
    BOOL Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Images.
    DWORD SetIconIds(int idIn, int idOut = 0, int width = 0, int height = 0);
    // A null first icon clears both slots and still returns kDone; a handle of another kind
    // returns kLoadFailed and leaves no icon behind. Icons and bitmaps exclude each other, so
    // setting icons drops the bitmaps.
    DWORD SetIcons(HICON iconIn, HICON iconOut = nullptr);
    DWORD SetBitmapIds(int idIn, COLORREF transparentIn, int idOut = 0, COLORREF transparentOut = 0);
    DWORD SetBitmapHandles(HBITMAP bitmapIn, COLORREF transparentIn, HBITMAP bitmapOut = nullptr,
                           COLORREF transparentOut = 0);
    void FreeImages(BOOL destroy = TRUE);

    // Looks and behaviour.
    DWORD SetFlat(BOOL flat = TRUE, BOOL redraw = TRUE);
    DWORD SetFlatBorder(BOOL on = TRUE, BOOL redraw = TRUE);
    DWORD SetFocusWhenFlat(BOOL on = TRUE, BOOL redraw = TRUE);
    DWORD SetTrackInactive(BOOL on = TRUE);
    DWORD SetImageAlign(BYTE align, BOOL redraw = TRUE);
    // Does nothing on a button whose m_checkBox is FALSE, and stores a non-zero value such as 5 as
    // TRUE.
    DWORD SetChecked(BOOL checked, BOOL redraw = TRUE);
    BOOL IsChecked() const { return m_checked; }
    BOOL IsDefault() const { return m_default; }
    DWORD ResetColors(BOOL redraw = TRUE);
    DWORD SetStateColor(BYTE index, COLORREF color, BOOL redraw = TRUE);
    DWORD GetStateColor(BYTE index, COLORREF* color) const;
    DWORD SetBkColor(COLORREF color, BOOL redraw = TRUE);
    DWORD SetSingleLineText();
    DWORD SetTransparent(BOOL redraw = TRUE);
    DWORD SetCursorId(int id, BOOL redraw = TRUE);
    // A longer text is cut before a double-byte character that would not fit whole; null empties
    // the link.
    DWORD SetUrl(LPCSTR text);
    DWORD SetPopupMenu(int menuId, HWND ownerWindow, BOOL redraw = TRUE);

    // Tooltip.
    void CreateTip();
    void SetTipText(LPCSTR text, BOOL activate = TRUE);
    void SetTipTextById(int stringId, BOOL activate = TRUE);
    // Needs a tool, which SetTipText adds; without one the call changes nothing.
    void EnableTip(BOOL on = TRUE);

    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    virtual DWORD DrawBackground(CDC* dc, CRect* rect);
    virtual DWORD DrawBorder(CDC* dc, CRect* rect);

    struct IconSlot {
        HICON icon;
        DWORD width;
        DWORD height;
    };
    struct BitmapSlot {
        HBITMAP bitmap;
        DWORD width;
        DWORD height;
        // Holds 1 where the picture had the transparent colour; in bitmap those same pixels are
        // black.
        HBITMAP mask;
        COLORREF transparent;
    };

    UINT m_textFormat = DT_CENTER | DT_WORDBREAK;
    BOOL m_singleLine = FALSE;
    BOOL m_flat = TRUE;
    // Stays FALSE on a button that is not flat, and with no active window in the thread unless
    // m_trackInactive is set.
    BOOL m_hover = FALSE;
    BOOL m_transparent = FALSE;
    BOOL m_pressed = FALSE;
    BOOL m_focused = FALSE;
    BOOL m_disabled = FALSE;
    // This and m_checkBox keep the button's original type: the type bits of the window style are
    // replaced by BS_OWNERDRAW, so they can no longer tell.
    BOOL m_default = FALSE;
    BOOL m_checkBox = FALSE;
    BYTE m_imageAlign = 0;
    BOOL m_flatBorder = TRUE;
    BOOL m_focusWhenFlat = FALSE;
    COLORREF m_stateColors[kColorCount]{};
    HMENU m_popupMenu = nullptr;
    HWND m_menuOwner = nullptr;
    // TRUE while the popup menu is up, so that the button draws pressed; cleared once the menu
    // closes.
    BOOL m_menuShown = FALSE;
    HCURSOR m_cursor = nullptr;
    CToolTipCtrl m_tip;
    // Cached pixels of the parent for transparent drawing; SetTransparent(FALSE) drops them.
    CDC m_parentBkDC;
    CBitmap m_parentBkBitmap;
    HGDIOBJ m_oldBitmap = nullptr;
    BOOL m_trackInactive = FALSE;
    BOOL m_checked = FALSE;
    char m_url[kUrlSize]{};
    // Slot 0 is the in picture and slot 1 the out picture, here and in m_bitmaps.
    IconSlot m_icons[2]{};
    BitmapSlot m_bitmaps[2]{};

protected:
    afx_msg LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnCancelMode();
    afx_msg LRESULT OnSysColorChange(WPARAM wParam, LPARAM lParam);
    afx_msg void OnEnable(BOOL enable);
    afx_msg BOOL OnClicked();
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

    void EndHover();
    void PaintParentBackground(CDC* dc);
    void DropParentBackground();
    void DrawIconImage(CDC* dc, const CRect& item, BOOL hasText, CRect* text);
    void DrawBitmapImage(CDC* dc, const CRect& item, BOOL hasText, CRect* text);
    void DrawCaption(CDC* dc, const CString& caption, CRect* text);
    int ImageIndex(BOOL haveOut) const;
    void PlaceImage(const CRect& item, BOOL hasText, DWORD width, DWORD height, CRect* text, CRect* image) const;
    void RedrawIf(BOOL redraw);
};

class CThemedImageButton : public CImageButton {
public:
    // Keeps only the pointer, so api has to outlive its use here or be replaced by null first.
    // Returning the button lets a caller chain the next call.
    CThemedImageButton* SetThemeApi(CThemeApi* api)
    {
        m_themeApi = api;
        return this;
    }
    DWORD DrawBackground(CDC* dc, CRect* rect) override;
    DWORD DrawBorder(CDC* dc, CRect* rect) override;

    CThemeApi* m_themeApi = nullptr;

private:
    BOOL Themed() const;
};
