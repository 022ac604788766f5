/*
 * Shows a partition list in a list control, one row per partition with its label, file system,
 * start and size. InsertPartitionColumns has to run before FillPartitionRows, which appends rows
 * and stores each partition's index as item data. CPartitionListImages owns the icons and lends
 * them to the control between Attach and Detach.
 */
#include "core/ui/PartitionRows.h"

#include "core/PartitionList.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/WinResources.h"

#include <cstdio>

namespace {

const UINT kVolumeTitle = 51295;
const UINT kTypeTitle = 51232;
const UINT kStartTitle = 51293;
const UINT kSizeTitle = 51231;
const UINT kPartitionIcons[] = {133, 134, 422};
// An index into kPartitionIcons in the order of adding, so partition rows show icon 134.
const int kPartitionImage = 1;
const ULONGLONG kMebibyte = 1048576;

const char* ShownText(const char* text, EmptyPartitionText empty)
{
    return text[0] == 0 && empty == EmptyPartitionText::None ? "NONE" : text;
}

} // namespace

CString FormatPartitionMegabytes(ULONGLONG sectors, WORD sectorSize)
{
    char text[16];
    // Rounds down to whole mebibytes: with 512-byte sectors, 20480 sectors give 10M and 2047 give
    // 0M.
    snprintf(text, sizeof text, "%luM", (unsigned long)(DWORD)(sectors * sectorSize / kMebibyte));
    return CString(text);
}

bool CreatePartitionImages(CImageList& images, int size)
{
    if (!images.Create(size, size, ILC_COLOR24 | ILC_MASK, 6, 1))
        return false;
    for (UINT id : kPartitionIcons)
        images.Add(::LoadIcon(nullptr, MAKEINTRESOURCE(id)));
    return true;
}

void InsertPartitionColumns(CListCtrl& list, int width)
{
    // The first column takes 100 and 4 are left over; a width of 404 gives the other three 100
    // each.
    int other = (width - 104) / 3;
    list.InsertColumn(0, LoadStringText(kVolumeTitle).c_str(), LVCFMT_LEFT, 100);
    list.InsertColumn(1, LoadStringText(kTypeTitle).c_str(), LVCFMT_LEFT, other);
    list.InsertColumn(2, LoadStringText(kStartTitle).c_str(), LVCFMT_RIGHT, other);
    list.InsertColumn(3, LoadStringText(kSizeTitle).c_str(), LVCFMT_RIGHT, other);
}

void FillPartitionRows(CListCtrl& list, const CPartitionList* partitions, WORD sectorSize, EmptyPartitionText empty)
{
    if (!partitions)
        return;
    for (int i = 0; i < partitions->GetCount(); ++i) {
        const CPartitionEntry& e = partitions->GetAt(i);
        // Both texts are cut to their fields' room.
        char label[sizeof e.m_label + 1] = {};
        char fsName[sizeof e.m_fsName + 1] = {};
        // The precision ends the read at the field's size, so a text that fills its field without
        // a terminator does not run on into the next one.
        snprintf(label, sizeof label, "%.*s", (int)sizeof e.m_label, e.m_label);
        snprintf(fsName, sizeof fsName, "%.*s", (int)sizeof e.m_fsName, e.m_fsName);
        int row = list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, list.GetItemCount(), ShownText(label, empty),
                                  0, 0, kPartitionImage, (LPARAM)i);
        if (row < 0)
            continue;
        list.SetItemText(row, 1, ShownText(fsName, empty));
        list.SetItemText(row, 2, FormatPartitionMegabytes(e.m_startSector, sectorSize));
        list.SetItemText(row, 3, FormatPartitionMegabytes(e.m_sectorCount, sectorSize));
    }
}

void CPartitionListImages::Attach(CListCtrl& list)
{
    CreatePartitionImages(m_large, 32);
    CreatePartitionImages(m_small, 16);
    m_previousLarge = list.SetImageList(&m_large, LVSIL_NORMAL);
    m_previousSmall = list.SetImageList(&m_small, LVSIL_SMALL);
}

void CPartitionListImages::Detach(CListCtrl& list)
{
    // The control gets its earlier image lists back before these are deleted, so it is not left
    // holding deleted handles. Without a window only the deletion remains.
    if (list.GetSafeHwnd()) {
        list.SetImageList(m_previousLarge, LVSIL_NORMAL);
        list.SetImageList(m_previousSmall, LVSIL_SMALL);
    }
    m_large.DeleteImageList();
    m_small.DeleteImageList();
}
