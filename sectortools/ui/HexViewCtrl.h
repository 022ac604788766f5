// CHexViewCtrl: an edit that draws itself as a small hex editor of a short
// byte string (offset, hexadecimal and text columns), with a caret on one
// digit or one character, a selection, typing, insertion and deletion, the
// edit commands with the "BinaryData" clipboard format, and saving of the
// selection as text. Its owner is told of every edit. The window text
// mirrors the bytes as hexadecimal pairs; text set from outside is read back
// as such pairs.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/win32/Win32Types.h"
#include "sectortools/ui/KeptBackBuffer.h"

class CDC;

// The text file of a selection could not be created (it exists, or the
// folder cannot be written).
#define IDS_HEXVIEW_CANNOT_CREATE 51959

class CHexViewCtrl : public CEdit {
public:
    // SetData and text set from outside keep at most this many bytes.
    static constexpr int kMaxBytes = 512;
    enum CaretColumn { kNoColumn = 0, kTextColumn = 1, kHighDigit = 2, kLowDigit = 3 };
    enum Command {
        kClear = 57632, kCopy = 57634, kCut = 57635, kPaste = 57637, kSelectAll = 57642, kUndo = 57643,
        kSaveAsText = 32783,
    };
    // Owner kinds of SetNotify.
    enum { kNotifyInterface = 3, kNotifySignatureEditor = 4, kNotifyFindData = 5, kNotifyInterface6 = 6 };

    CHexViewCtrl();
    ~CHexViewCtrl() override;

    void SetData(const BYTE* bytes, int count, BOOL show = TRUE);
    // Copies min(max, length) bytes; returns the length.
    int GetData(BYTE* buffer, int max) const;
    void SetDisplayOptions(int showOffsets, int showHex, int showText, int eightDigits, int offsetBase,
                           int bytesPerRow, int firstCaretX);
    void SetBytesPerRow(int bytesPerRow);
    void SetNotify(CWnd* owner, int code);
    void SetClusterLabel(ULONGLONG sector, int cluster);
    void GetSelection(int& start, int& end) const;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL PreCreateWindow(CREATESTRUCT& cs);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Runs one edit command; FALSE for an id that is not one.
    BOOL RunCommand(UINT id);

    void MoveCaret(int dx, int dy);
    void EnsureVisible(int offset);
    void ScrollBy(int code, int thumbRow = 0);
    void DeleteRange(int a, int b);
    void InsertZeros(int offset, int count);
    void PlaceCaret();
    void UpdateScrollBar();
    // The layout from the font and the client size (done at paint while dirty).
    void Layout(CDC& dc);
    void LayoutNow();
    // Moves the caret to the cell under (x, y); FALSE over no cell.
    BOOL HitTest(int x, int y, int& column, int& row);

    // ---- fields ----
    BYTE* m_data = nullptr;
    int m_length = 1;
    int m_top = 0;
    int m_caret = 0;
    int m_caretColumn = kHighDigit;
    int m_selStart = -1, m_selEnd = -1;
    int m_firstCaretX = 35;
    int m_bytesPerRow = 8;
    int m_visibleRows = 0;
    int m_showOffsets = 1;
    int m_showText = 0;
    int m_showHex = 1;
    int m_eightDigits = 0;
    int m_keyboardMove = 0;
    int m_partialLastRow = 1;
    CFont m_font;
    int m_rowHeight = 0;
    int m_charWidth = 0;
    int m_layoutDirty = 1;
    int m_hexX = 0, m_textX = 0, m_offsetX = 0;
    CPoint m_caretPoint{35, 0};
    CWnd* m_owner = nullptr;
    int m_offsetBase = -1;
    int m_notifyCode = -1;
    int m_separatorY = -1;
    ULONGLONG m_labelSector = ~0ULL;
    int m_labelCluster = -1;

    BOOL HasSelection() const { return m_selStart >= 0 && m_selEnd >= 0; }
    BOOL InHexColumn() const { return m_caretColumn == kHighDigit || m_caretColumn == kLowDigit; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnVScroll(UINT code, UINT position, CWnd* bar);
    afx_msg void OnHScroll(UINT, UINT, CWnd*) {}
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT, CPoint) {}
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnContextMenu(WPARAM, LPARAM) { return 0; }
    DECLARE_MESSAGE_MAP()

private:
    void PaintInto(CDC& dc, const CRect& client);
    void EnsureFont();
    void NotifyOwner();
    void Redraw(BOOL now = FALSE);
    void Copy();
    void Paste();
    // The caret to the selection's start, the selection deleted, the owner told.
    void DeleteSelection();
    void SaveAsText();
    void MakeCaret();
    // The hexadecimal or text form of the selected bytes, as copied.
    void SelectionText(char* out, int from, int count) const;
    void MirrorText();
    int m_mirroring = 0;
    int m_dragAnchor = -1;
    CKeptBackBuffer m_backBuffer;
};
