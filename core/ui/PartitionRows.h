// The partition lists of the dialogs and pages: the same icons, columns and
// rows ("%luM" starts and sizes in whole mebibytes) over a CPartitionList.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/win32/Win32Types.h"

class CListCtrl;
class CPartitionEntry;
class CPartitionList;

// Whole mebibytes of sectors x sectorSize as "%luM" (the quotient's low 32 bits).
CString FormatPartitionMegabytes(ULONGLONG sectors, WORD sectorSize);

// Creates the list for size x size images (masked, 6 initial, growing by 1)
// with icons 133, 134 and 422; false when it cannot be made.
bool CreatePartitionImages(CImageList& images, int size);

// Columns "ﾎﾞﾘｭｰﾑ", "種類", "開始", "ｻｲｽﾞ": the first 100 pixels, the others a
// third of (width - 104) each.
void InsertPartitionColumns(CListCtrl& list, int width);

// What an empty label or file-system name shows.
enum class EmptyPartitionText { Empty, None };

// One row per entry in list order, all with image 1; the entry's index as
// item data. Nothing without a list.
void FillPartitionRows(CListCtrl& list, const CPartitionList* partitions, WORD sectorSize, EmptyPartitionText empty);

// The partition icons of a dialog's list: set by Attach, the list's previous
// lists given back and these freed by Detach (before the list goes).
class CPartitionListImages {
public:
    void Attach(CListCtrl& list);
    void Detach(CListCtrl& list);

private:
    CImageList m_large;
    CImageList m_small;
    HIMAGELIST m_previousLarge = nullptr;
    HIMAGELIST m_previousSmall = nullptr;
};
