// A tree view with further columns to the right of each item, like a report
// list: a separate header control above the tree defines the columns, and the
// tree draws every row itself (the texts of all columns clipped to their
// widths, the selection bar across them, optional grid lines, per-row colour
// and bold text). The native items carry empty texts.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/HeaderCtrl.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/TreeCtrl.h"

#include <string>
#include <unordered_map>
#include <vector>

// One row's data: the texts of all columns joined by the separator.
class CTreeListItem {
public:
    CTreeListItem();

    // Column i's field; empty when the row has fewer fields.
    CString GetItemText(int column) const;
    // Replaces field i, keeping every other one; appends separators until
    // field i exists.
    void SetItemText(int column, LPCSTR text);

    std::string m_texts;
    DWORD m_userValue = 0;
    char m_separator = '?';
    BOOL m_bold = FALSE;
    COLORREF m_textColor;
};

class CTreeListHeader : public CHeaderCtrl {
public:
    CTreeListHeader() = default;

    // The previous list.
    CImageList* SetImageList(CImageList* list);
    // Maps the column to an image, makes it owner-drawn and redraws.
    void SetItemImage(int column, int image);
    // -1 when the column has none.
    int GetItemImage(int column) const;
    // Shares the parent's width out among the columns other than excepted
    // (-1: none), which keeps width. Only with m_fitToParent on.
    void FitColumnsToParent(int excepted, int width);

    void DrawItem(LPDRAWITEMSTRUCT draw) override;

    CImageList* m_imageList = nullptr;
    std::unordered_map<int, int> m_itemImages;
    BOOL m_fitToParent = FALSE;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

// Posted to the control when a click lands on a row's state icon.
#define WM_TREELIST_CHECK WM_APP

class CTreeListCtrl : public CTreeCtrl {
public:
    CTreeListCtrl();
    ~CTreeListCtrl() override;

    // Columns. alignment 0 left, 1 right, 2 centre; width -1 the header's
    // default. The header's index of the new column.
    int InsertColumn(int column, LPCSTR text, int alignment = 0, int width = -1);
    int GetColumnWidth(int column) const;
    // 1 right, 2 centre, 0 left.
    int GetColumnAlignment(int column) const;
    void RecalcColumnsWidth();
    int GetColumnCount() const { return m_columnCount; }
    int GetTotalWidth() const { return m_totalWidth; }

    // Rows; the native item holds an empty text and the row's data.
    HTREEITEM InsertItem(LPCSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(LPCSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(UINT mask, LPCSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                         DWORD userValue, HTREEITEM parent, HTREEITEM after);
    BOOL SetItemText(HTREEITEM item, int column, LPCSTR text);
    CString GetItemText(HTREEITEM item, int column = 0) const;
    BOOL SetItemUserValue(HTREEITEM item, DWORD value);
    DWORD GetItemUserValue(HTREEITEM item) const;
    BOOL SetItemColor(HTREEITEM item, COLORREF color, BOOL redraw = TRUE);
    BOOL SetItemBold(HTREEITEM item, BOOL bold, BOOL redraw = TRUE);
    BOOL DeleteItem(HTREEITEM item);
    // TRUE when a deletion failed.
    BOOL DeleteChildren(HTREEITEM item);
    BOOL DeleteAllItems();
    // Rows without children only (else null); the new row.
    HTREEITEM CopyItem(HTREEITEM item, HTREEITEM newParent, HTREEITEM after = TVI_LAST);
    HTREEITEM MoveItem(HTREEITEM item, HTREEITEM newParent, HTREEITEM after = TVI_LAST);
    BOOL SortChildren(int column, BOOL ascending, HTREEITEM parent);
    void ExpandAll();
    void ExpandSiblings(HTREEITEM item);
    void CheckOnly(HTREEITEM item);
    BOOL SetCheckState(HTREEITEM item, BOOL checked);
    // The state image index.
    int GetCheckState(HTREEITEM item) const;
    COLORREF SetBkColor(COLORREF color);
    void SetGridLines(BOOL on) { m_gridLines = on; }
    BOOL GetGridLines() const { return m_gridLines; }
    void SetGridColor(COLORREF color) { m_gridColor = color; }
    COLORREF GetGridColor() const { return m_gridColor; }
    void SetGridStyle(int style) { m_gridStyle = style; }
    int GetItemCount() const { return m_itemCount; }
    CTreeListItem* GetItemData(HTREEITEM item) const;

    // The part of text before its first carriage return, cut off with the
    // return and the character after it; empty (text unchanged) without one.
    static CString TakeLine(CString& text);
    // Sort callback: lParam1/2 are rows, sortData a SortOrder.
    static int CALLBACK CompareTreeListItems(LPARAM first, LPARAM second, LPARAM sortData);
    struct SortOrder {
        int column;
        BOOL ascending;
    };
    // The cell-text rule: text shortened to fit width - 8 with "...", drawn
    // in (cell.left, width - 4) by the alignment.
    void DrawColumnText(CDC* dc, const RECT& cell, int width, CString text, int alignment);
    // The text as the cell of that width shows it in the DC's font.
    static CString FitColumnText(CDC* dc, CString text, int width);

    CTreeListHeader m_header;
    CImageList m_normalImages;
    CImageList m_stateImages;

protected:
    afx_msg LRESULT OnPaintMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg BOOL OnClick(NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnCheckMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    int m_columnCount = 0;
    int m_totalWidth = 0;
    int m_itemCount = 0;
    std::vector<CTreeListItem*> m_itemDataList;
    COLORREF m_backColor;
    BOOL m_checkToggle = FALSE;
    BOOL m_gridLines = FALSE;
    COLORREF m_gridColor = 0xE0E0E0;
    int m_gridStyle = 0;

private:
    HTREEITEM InsertRow(CTreeListItem* data, UINT mask, int image, int selectedImage, UINT state, UINT stateMask,
                        HTREEITEM parent, HTREEITEM after);
    void CollectItemData(HTREEITEM first);
    void DeleteCollectedData();
    bool HitsItem(CPoint point, HTREEITEM* item) const;
    void PaintAll(CDC* dc);
    void PaintRows(CDC* dc);
};
