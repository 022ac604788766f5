// CDumpViewWnd: a small editable hex dump of an edit buffer (decimal
// offsets, two-digit bytes), the byte field of the search dialogs. Every
// change of the data is told to the notify target with 0.
#pragma once

#include "core/MemoryStream.h"
#include "platform/afx/ui/Wnd.h"
#include "sectortools/ui/KeptBackBuffer.h"
#include "ui/NotifyEdit.h"

#include <memory>

class CDumpViewWnd : public CWnd {
public:
    // The window class templates name for the field.
    static constexpr char kClassName[] = "CorvessaDumpView";
    static void RegisterWindowClass();

    CDumpViewWnd();
    ~CDumpViewWnd() override;

    // A buffer of capacity bytes; offsetDigits digits of offset per row.
    int CreateBuffer(int offsetDigits, int capacity);
    // The bytes (cut to the capacity) replace the data; repainted.
    void SetData(const BYTE* bytes, int count);
    // Copies min(max, size) bytes from the start; their count.
    int GetData(BYTE* buffer, int max) const;
    int GetDataSize() const { return (int)(DWORD)GetDataSize64(); }
    ULONGLONG GetDataSize64() const { return m_buffer ? m_buffer->GetSize() : 0; }
    // Taken for the hex view control's sake and ignored.
    void SetDisplayOptions(int, int, int, int, int, int, int) {}
    void SetCaret(ULONGLONG nibble);
    CHexEditBuffer* GetBuffer() const { return m_buffer.get(); }

    virtual void HandleKey(UINT key, UINT repeat, UINT flags);
    virtual void Scroll(int code);

    // ---- fields ----
    CEditChangeSink* m_notify = nullptr;
    std::unique_ptr<CHexEditBuffer> m_buffer;
    ULONGLONG m_topRow = 0;
    int m_bytesPerRow = 16;
    int m_offsetDigits = 4;
    int m_visibleRows = 0;
    int m_rowHeight = 0;
    int m_charWidth = 0;
    int m_charHeight = 0;
    int m_offsetTextLength = 0;
    ULONGLONG m_totalRows = 0;
    ULONGLONG m_prevCaret = ~0ULL;
    ULONGLONG m_caret = 0;
    ULONGLONG m_anchor = ~0ULL;
    ULONGLONG m_end = ~0ULL;
    ULONGLONG m_prevLow = ~0ULL, m_prevHigh = ~0ULL;
    int m_buttonDown = 0;
    int m_insert = 1;
    UINT m_lastMouseFlags = 0;
    CPoint m_lastMousePoint;
    UINT_PTR m_dragTimer = 0;
    CPoint m_caretPoint;
    int m_caretShown = 1;

    BOOL HasSelection() const { return m_anchor != ~0ULL && m_end != ~0ULL; }
    ULONGLONG SelectionLow() const { return m_anchor < m_end ? m_anchor : m_end; }
    ULONGLONG SelectionHigh() const { return m_anchor < m_end ? m_end : m_anchor; }
    ULONGLONG CaretRow() const { return m_caret / (2 * (ULONGLONG)m_bytesPerRow); }
    // The rows from the size and the caret (the row after the last byte
    // counts when the caret stands there).
    ULONGLONG ComputeTotalRows() const;
    void UpdateScrollRange();
    void ScrollToRow(ULONGLONG row);
    void EnsureCaretVisible();
    // Nibble position under a client point, all ones when none.
    ULONGLONG HitTest(CPoint point) const;
    void DeleteSelection();
    void InsertAtCaret(const BYTE* bytes, ULONGLONG count);
    void Copy();
    void Cut();
    void Paste();
    void NotifyChanged();

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnVScroll(UINT code, UINT position, CWnd* bar);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT, CPoint) {}
    afx_msg void OnRButtonDown(UINT, CPoint) {}
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnKillFocus(CWnd* next);
    DECLARE_MESSAGE_MAP()

private:
    void PaintRows(CDC& dc, const CRect& client);
    // The font's cell and the rows from the client size (also done at paint).
    void Layout(CDC& dc, const CRect& client);
    void LayoutNow();
    void PrepareCaretMove();
    void MakeCaret();
    // Scrolls up / down (twice at most) while the caret row is above the
    // top / below the shown rows.
    void FollowCaretUp();
    void FollowCaretDown();
    bool m_scaled = false;
    CKeptBackBuffer m_backBuffer;
};
