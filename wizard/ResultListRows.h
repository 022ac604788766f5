// What the owner-data result lists of the pages share row by row: the
// shell's image lists lent to the list, a row's icon and cell texts, the
// type-ahead answer and the sort with the shared column and direction.
#pragma once

#include "engine/FileRecordList.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"

class CCorvessaDoc;

// Column ids of the result lists.
enum : int {
    RESULT_COLUMN_NAME = 0,
    RESULT_COLUMN_SIZE = 1,
    RESULT_COLUMN_TYPE = 2,
    RESULT_COLUMN_MODIFIED = 3,
    RESULT_COLUMN_FOLDER = 4,
    RESULT_COLUMN_STATE = 5,
    RESULT_COLUMN_COUNT = 6,
};

// The shell's small and large system image lists lent to a list control, and
// the list's own ones kept to be given back.
class CSystemImageLists {
public:
    // Lends both lists when both are had, and reads the folder icon index.
    void Lend(CListCtrl& list);
    // The list gets its former lists back; the shell's lists are never destroyed.
    void GiveBack(CListCtrl& list);

    // The row image of a record: the folder icon, or the icon of its name's type.
    int ImageOf(const CFileRecord& record) const;
    int FolderIcon() const { return m_folderIcon; }
    bool IsLent() const { return m_lent != 0; }

private:
    CImageList m_small;
    CImageList m_large;
    HIMAGELIST m_previousSmall = nullptr;
    HIMAGELIST m_previousNormal = nullptr;
    int m_lent = 0;
    int m_folderIcon = 3;
};

// Inserts the first `count` result columns (name, size, type, modified,
// folder, state) with their headers, widths and alignments; map[n] = n.
// Gives the number inserted.
int InsertResultColumns(CListCtrl& list, int count, int* map);

// The text of result field `field` (RESULT_COLUMN_*) for the record, built
// in 1,024 characters and cut to textSize. The folder cell is the engine's
// source path followed by the entry's path without its leading backslash,
// a deletion mark after the path's first character replaced.
void GetResultCellText(CCorvessaDoc& doc, const CFileRecord* record, int field, char* text, int textSize);

// The type-ahead answer over the list: the first row, from the request's
// start and wrapping, whose display name shares a longer prefix with the
// text than every row before it; `focused` (0 when none) when no name
// shares even its first character or the request is no text search.
int FindResultRowByPrefix(CCorvessaDoc& doc, CFileRecordList* list, int focused, const NMLVFINDITEM& find);

// Folders first, then the shared sort column and direction, then the names.
void SortResultList(CFileRecordList& list, CCorvessaDoc* doc);

// The result columns a list shows and the sort it showed last.
class CResultColumns {
public:
    // The first count result columns inserted into list.
    void Insert(CListCtrl& list, int count) { m_count = InsertResultColumns(list, count, m_map); }
    // The field shown at column position; -1 past the columns.
    int FieldAt(int position) const { return position >= 0 && position < m_count ? m_map[position] : -1; }
    // A click on the column at position of list: its field becomes the
    // shared sort column, the direction turning when list was sorted by it
    // last. False, nothing changed, past the columns.
    bool Click(int position, const CFileRecordList* list);
    // list sorted with the shared column and direction, kept as the last.
    void Sort(CFileRecordList& list, CCorvessaDoc* doc);
    void Forget() { m_lastList = nullptr; }

    // A row's request answered for record: the text of the column's field
    // through cellText(record, field, text, size), its icon, no state.
    template <class CellText>
    void FillRow(LVITEM& item, const CFileRecord* record, const CSystemImageLists& images, CellText cellText) const
    {
        if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0)
            cellText(record, FieldAt(item.iSubItem), item.pszText, item.cchTextMax);
        if (item.mask & LVIF_IMAGE)
            item.iImage = images.ImageOf(*record);
        if (item.mask & LVIF_STATE)
            item.state = 0;
    }

private:
    int m_count = 0;
    int m_map[RESULT_COLUMN_COUNT] = {0, 1, 2, 3, 4, 5};
    int m_lastColumn = -1;
    const CFileRecordList* m_lastList = nullptr;
};
