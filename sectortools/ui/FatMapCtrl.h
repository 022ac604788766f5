// The FAT map control: a table of 32-bit values drawn as a grid of numbered
// cells (row labels on the left, as many cells per row as fit), with a
// current cell, a dragged selection that opens the range fill, an in-place
// cell editor, change records, the drop of a dragged "Cluster Value" and the
// chain navigation over cell values read as cluster numbers. What a cell
// holds comes from the subclasses (the volume map, the file map).
//
// Files by concern: FatMapCtrl.cpp (model, layout, scrolling, keys, mouse),
// FatMapPaint.cpp (painting), FatMapEditing.cpp (editor, change records,
// range fill, drop), FatMapChain.cpp (chain navigation).
#pragma once

#include "core/ui/WindowHelpers.h"
#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/win32/Win32Types.h"
#include "sectortools/ui/KeptBackBuffer.h"

#include <memory>
#include <vector>

class CCorvessaDoc;
class CDiskVolume;
class CFatMapCtrl;
class CFatMapDropTarget;
class CFileRecord;
class COleDataObject;

// Index of the in-memory FAT copy that the FAT tools read; -1: none chosen
// (every entry reads 0). One per process; it outlives the FAT windows.
extern int g_currentFatCopy;

constexpr ULONGLONG FAT_MAP_NONE = ~0ULL;
// The map's window id in its host dialogs and its in-place editor's id.
constexpr UINT IDC_FAT_MAP = 1234;
constexpr UINT IDC_FAT_MAP_EDIT = 32817;
// The drag timer while the left button is held on a cell.
constexpr UINT_PTR FAT_MAP_DRAG_TIMER = 1;
constexpr UINT FAT_MAP_DRAG_INTERVAL = 10;

// The map's keyboard input, fed by the host's hidden key-forwarding edit.
class IFatMapInput : public IKeyForwardTarget {
public:
    // The window argument is not used.
    virtual void OnKey(CWnd* window, UINT key, UINT repeatCount, UINT flags) = 0;
    // Scroll-bar codes: 0 line up ... 7 bottom.
    virtual void OnScroll(int code) = 0;

    void OnForwardedKey(DWORD, UINT key, UINT repeat, UINT flags) override { OnKey(nullptr, key, repeat, flags); }
    void OnForwardedScroll(int direction) override { OnScroll(direction == 0 ? SB_LINEUP : SB_LINEDOWN); }
};

// What the host dialog offers the map.
class IFatMapOwner {
public:
    virtual ~IFatMapOwner() = default;
    // The cell under the mouse, or an empty text.
    virtual void ShowHoverText(const CString& text) = 0;
    virtual void ResetTitle() = 0;
    // Every left-button press in the map.
    virtual void OnMapClicked() = 0;
    // The chain navigation went to a cluster.
    virtual void ShowCurrentCluster(const CString&) {}
    virtual void AddDefaultChoice() {}
    // Parent of the dialogs that the map opens.
    virtual CWnd* GetOwnerWindow() = 0;
    // A right-button release in the map, at a screen point.
    virtual void ShowMapContextMenu(CPoint) {}
};

// Chain navigation steps taken in the FAT viewer.
enum FatChainStep : int {
    FAT_CHAIN_MARK = 0,
    FAT_CHAIN_PREDECESSOR = 1,
    FAT_CHAIN_SUCCESSOR = 2,
};

// What the maps use of the list view that opened their dialog.
class IFatMapView {
public:
    virtual ~IFatMapView() = default;
    // When the view's sector editor dialog is open: moves its editor to the
    // cluster and answers true; false otherwise.
    virtual bool GoToClusterInEditor(DWORD cluster) = 0;
    // The view's file FAT map window is open.
    virtual bool IsFileFatWindowOpen() const = 0;
    // Called after the FAT tools changed a file's cluster list; does nothing.
    virtual void FatListCallback() {}
    // The file map's list changed: the view's open windows that show the
    // file (sector view, preview, history viewer) take the new list.
    virtual void OnFileFatListChanged(int, const DWORD*) {}
    // The same list for the view's open file hex view and Previewer.
    virtual void SetHexViewClusterList(int, const DWORD*) {}
    virtual void SetPreviewerClusterList(int, const DWORD*) {}
    // The FAT viewer opened at the cluster, then the step taken there; its
    // answer (0: no such cluster, no predecessor or successor).
    virtual int FollowChainInFatViewer(DWORD, FatChainStep) { return 0; }
    // When the view's sector view dialog is open: it goes to the list
    // position and the answer is true.
    virtual bool GoToClusterIndexInHexView(ULONGLONG) { return false; }
    // A FAT map window beside the view was closed (fileMap: the file's).
    virtual void OnFatWindowClosed(bool) {}
};

// One change of the map, kept in the undo and redo arrays.
struct FatMapChange {
    enum : int { VALUES = 0, REMOVED = 1 };
    int kind = VALUES;
    DWORD first = 0;
    // Range records only.
    DWORD last = 0;
    // Single-cell records only.
    DWORD oldValue = 0;
    // Range records: the last - first + 1 values before the change, in
    // order; empty in single-cell records.
    std::vector<DWORD> oldValues;
};

// What one cell shows.
struct FatMapCellLook {
    CString text;
    COLORREF color = 0;
    bool current = false;
    bool inverted = false;
    bool operator==(const FatMapCellLook& o) const
    {
        return color == o.color && current == o.current && inverted == o.inverted && text == o.text;
    }
};

// What one row shows; painted false for a row not drawn on the kept buffer,
// plain when no cell is inverted and every text stays inside its cell.
struct FatMapRowLook {
    bool painted = false;
    bool plain = false;
    CString label;
    std::vector<FatMapCellLook> cells;
    bool operator==(const FatMapRowLook& o) const
    {
        // plain follows from the cells.
        return painted == o.painted && label == o.label && cells == o.cells;
    }
};

// Everything the cell frames depend on.
struct FatMapFrameLayout {
    int left = 0, top = 0, width = 0, height = 0;
    int cols = 0, rows = 0, cellWidth = 0, cellHeight = 0, digits = 0, charWidth = 0;
    COLORREF face = 0;
    HGDIOBJ font = nullptr;
    bool operator==(const FatMapFrameLayout&) const = default;
};

class CFatMapCtrl : public CWnd, public IFatMapInput {
public:
    CFatMapCtrl();
    ~CFatMapCtrl() override;
    CFatMapCtrl(const CFatMapCtrl&) = delete;
    CFatMapCtrl& operator=(const CFatMapCtrl&) = delete;

    // The class of the map windows: horizontal and vertical redraw and
    // double clicks, no cursor, brush or icon.
    static LPCSTR RegisterMapClass();

    void SetOwner(IFatMapOwner* owner) { m_owner = owner; }
    IFatMapOwner* GetOwner() const { return m_owner; }
    // Right after the window is created: the hidden in-place editor, the
    // table, and the drop target.
    void Initialize();
    // Makes a cell current and visible.
    void GoTo(ULONGLONG index);
    // Back to the start values; the table is read again and the change
    // records emptied.
    void Reset();
    // The cell under a client point, or FAT_MAP_NONE.
    ULONGLONG HitTest(int x, int y);
    // 1 with the rectangle of a visible cell, 0 otherwise (the scan stops at
    // the first cell above the last cluster number).
    BOOL GetCellRect(ULONGLONG index, CRect& rect);
    // The rectangle of any visible position.
    BOOL GetPositionRect(ULONGLONG index, CRect& rect);
    BOOL GetCursorRect(CRect& rect) { return GetCellRect(m_cursor, rect); }
    ULONGLONG GetCursor() const { return m_cursor; }
    BOOL IsValidCluster(ULONGLONG value);
    void SetMarkedList(int count, const DWORD* values);
    void ClearSelection();

    // IFatMapInput.
    void OnKey(CWnd* window, UINT key, UINT repeatCount, UINT flags) override;
    void OnScroll(int code) override;

    // Editing (FatMapEditing.cpp).
    void RecordCell(ULONGLONG index);
    void RecordRange(ULONGLONG first, ULONGLONG last, int kind = FatMapChange::VALUES);
    void RecordCellInto(std::vector<FatMapChange>& array, ULONGLONG index);
    void RecordRangeInto(std::vector<FatMapChange>& array, ULONGLONG first, ULONGLONG last);
    // The last record, taken out of its array; null when it is empty. The
    // record lives until the next pop of the same array.
    FatMapChange* PopUndo();
    FatMapChange* PopRedo();
    void PushRedo(const FatMapChange& record);
    void ClearUndo() { m_undo.clear(); }
    void ClearRedo() { m_redo.clear(); }
    // Stores values[i - first] at every i from first to last (one record).
    void SetRange(ULONGLONG first, ULONGLONG last, const DWORD* values);
    // Enter in the host: commits an open editor, else opens it over the
    // current cell when that is visible.
    void OnEnter(CWnd* focus);
    // Esc in the host: 0 when it closed the editor, 1 when the host may close.
    int OnEscape(CWnd* focus);
    void CommitEdit();
    // 1 when a cell is under the point and took the value.
    int DropValue(int x, int y, DWORD value);
    // A drop of "Cluster Value" data at a client point: TRUE when taken.
    // Data that cannot be read refuses the drop; no exception leaves here.
    BOOL DropClusterValue(COleDataObject* data, CPoint point);

    // Chain navigation (FatMapChain.cpp); values read as cluster numbers.
    void MarkChainOf(ULONGLONG cluster);
    int GoToPredecessor();
    int GoToSuccessor();

    // The table, per subclass, in this order.
    virtual void LoadEntries() = 0;
    virtual CString GetCellText(ULONGLONG index) = 0;
    virtual void SetValue(ULONGLONG index, DWORD value) = 0;
    virtual void SetOrInsert(ULONGLONG index, DWORD value, BOOL insert) = 0;
    // Cells that carry data.
    virtual ULONGLONG GetEntryCount() = 0;
    // Cells from this number on are drawn red.
    virtual ULONGLONG GetUsedCount() = 0;
    virtual void OnEntriesChanged() = 0;
    // Target of the End key.
    virtual ULONGLONG GetLastIndex() = 0;
    virtual DWORD GetValue(ULONGLONG index) = 0;
    virtual void SetValueRecorded(ULONGLONG index, DWORD value) = 0;
    virtual void SetValueFromText(ULONGLONG index, const CString& text) = 0;
    virtual void RemoveRange(ULONGLONG first, ULONGLONG count) = 0;
    virtual void OnRightButton(UINT flags, int x, int y) = 0;
    virtual void OnDoubleClick(UINT flags, int x, int y) = 0;

    // The document's current volume, or null.
    CDiskVolume* GetVolume() const;
    // The volume's last cluster number (0 without a volume).
    ULONGLONG GetLastCluster() const;
    ULONGLONG GetClusterCount() const;
    // Paints the whole map into a DC of the client size, cell by cell.
    void PaintMap(CDC& dc);
    // Paints into the kept buffer's DC the same pixels as PaintMap, from
    // the cell frames drawn once per layout, redrawing the rows whose look
    // changed since the last paint (every row when the buffer is new).
    void PaintChanges(CDC& dc, bool kept);
    void UpdateScrollBar();

    std::unique_ptr<CFatMapDropTarget> m_dropTarget;
    std::vector<FatMapChange> m_undo;
    std::vector<FatMapChange> m_redo;
    IFatMapOwner* m_owner = nullptr;
    CCorvessaDoc* m_doc = nullptr;
    IFatMapView* m_view = nullptr;
    CFileRecord* m_record = nullptr;
    CEdit m_edit;
    int m_extraRows = 0;
    int m_prevCols = 0;
    int m_prevRows = 0;
    UINT_PTR m_timerId = 0;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    int m_cols = 0;
    int m_rows = 0;
    int m_charWidth = 0;
    int m_charHeight = 0;
    int m_digits = 0;
    int m_clientLeft = 0;
    int m_clientTop = 0;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_cellsX = 0;
    int m_cellsY = 0;
    int m_cellsWidth = 0;
    int m_cellsHeight = 0;
    int m_dragging = 0;
    ULONGLONG m_topRow = 0;
    ULONGLONG m_selStart = FAT_MAP_NONE;
    ULONGLONG m_selEnd = FAT_MAP_NONE;
    ULONGLONG m_prevSelLo = FAT_MAP_NONE;
    ULONGLONG m_prevSelHi = FAT_MAP_NONE;
    UINT m_mouseFlags = 0;
    CPoint m_mousePos;
    ULONGLONG m_cursor = 0;
    ULONGLONG m_savedCursor = 0;
    int m_thumbReleased = 0;
    int m_cellsLeft = 0;
    int m_markList = 0;
    std::vector<DWORD> m_list;

protected:
    // Layout from the DC's text extent and the client rectangle.
    void Layout(CDC& dc);
    void LayoutFromWindow();
    // Whether a cell is one of m_list's values (after RefreshMarkIndex).
    bool IsMarked(ULONGLONG index);
    void RefreshMarkIndex();
    // The cell number in decimal, left-padded with "0" to m_digits.
    CString FormatPadded(ULONGLONG value) const;
    // The look of cell i at this paint.
    FatMapCellLook CellLook(ULONGLONG i);
    FatMapRowLook RowLook(int row);
    // The current cell's yellow, the text, the selection's inversion; text
    // reaching past clipRight (when given) is cut there.
    // onWhiteMiddle: the cell's middle was filled white just before and the
    // text lies inside it.
    void DrawCellContent(CDC& dc, int x, int y, const FatMapCellLook& look, const int* clipRight,
                         bool onWhiteMiddle = false);
    // The selection, last cluster and first red cell of this paint.
    void TakePaintState();
    // The selection and layout kept after a paint.
    void FinishPaint();
    // The range fill after a drag from m_selStart to m_selEnd (ordered).
    void RunRangeFill();
    void OnMouseMoveAt(UINT flags, CPoint point);

    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnVScroll(UINT code, UINT position, CWnd* bar);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    // Sorted copy of m_list for the marked-cell test; rebuilt when the list changes.
    std::vector<DWORD> m_markIndex;
    std::vector<DWORD> m_markIndexOf;
    CKeptBackBuffer m_buffer;
    // The cell frames on the background for m_framesLayout, and the rows
    // painted on the kept buffer over them.
    CBitmap m_frames;
    FatMapFrameLayout m_framesLayout;
    std::vector<FatMapRowLook> m_paintedRows;
    // During a paint: the selection's ends, the last cluster and the first red cell.
    ULONGLONG m_paintLo = FAT_MAP_NONE;
    ULONGLONG m_paintHi = FAT_MAP_NONE;
    ULONGLONG m_paintLast = 0;
    ULONGLONG m_paintUsed = 0;
    FatMapChange m_poppedUndo;
    FatMapChange m_poppedRedo;
};
