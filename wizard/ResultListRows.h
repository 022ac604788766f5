// What the owner-data result lists of the pages share row by row: the
// shell's image lists lent to the list, a row's icon and cell texts, the
// type-ahead answer and the sort with the shared column and direction.
#pragma once

#include "engine/FileRecordList.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"

class CCorvessaDoc;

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
