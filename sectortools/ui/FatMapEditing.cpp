// Editing of the FAT map: the in-place cell editor, the change records, the
// range fill after a drag, and the drop of a dragged cluster number.
#include "sectortools/ui/FatMapCtrl.h"

#include "core/DiskVolume.h"
#include "platform/afx/ui/OleDataObject.h"
#include "platform/win32/Prompt.h"
#include "sectortools/ui/ClusterValueSource.h"
#include "sectortools/ui/FatRangeFillDlg.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {
const UINT IDS_OUT_OF_RANGE = 51325;
// Range records read at most this many values: the volume's cells.
DWORD ToCell(ULONGLONG index)
{
    // Caps rather than cuts: 0x100000005 becomes 0xFFFFFFFF, where a bare cast would turn it into
    // cell 5.
    return (DWORD)std::min<ULONGLONG>(index, 0xFFFFFFFFull);
}
} // namespace

// ---- change records ----

void CFatMapCtrl::RecordCell(ULONGLONG index)
{
    ClearRedo();
    RecordCellInto(m_undo, index);
}

// Saves the value the cell holds now, so it has to run before the cell is written. It leaves the
// redo records alone; RecordCell is the variant that clears them.
void CFatMapCtrl::RecordCellInto(std::vector<FatMapChange>& array, ULONGLONG index)
{
    FatMapChange change;
    change.kind = FatMapChange::VALUES;
    change.first = ToCell(index);
    change.oldValue = GetValue(index);
    array.push_back(std::move(change));
}

void CFatMapCtrl::RecordRange(ULONGLONG first, ULONGLONG last, int kind)
{
    ClearRedo();
    RecordRangeInto(m_undo, first, last);
    // RecordRangeInto pushes exactly one record on every call, so the last one is the record just
    // made, and its default kind can be replaced here.
    m_undo.back().kind = kind;
}

void CFatMapCtrl::RecordRangeInto(std::vector<FatMapChange>& array, ULONGLONG first, ULONGLONG last)
{
    const ULONGLONG lo = std::min(first, last);
    const ULONGLONG hi = std::max(first, last);
    FatMapChange change;
    change.kind = FatMapChange::VALUES;
    change.first = ToCell(first);
    change.last = ToCell(last);
    // A range never spans more cells than the volume has.
    const ULONGLONG count = std::min(hi - lo, GetLastCluster()) + 1;
    // Both ends belong to the range: 5 to 9 gives 4 + 1 = 5 values.
    change.oldValues.reserve((size_t)count);
    for (ULONGLONG k = 0; k < count; ++k)
        change.oldValues.push_back(GetValue(first + k));
    array.push_back(std::move(change));
}

// The record moves into a member so that the returned pointer outlives the pop. It stays good
// until the next PopUndo that finds a record overwrites it; null means there was nothing to undo.
FatMapChange* CFatMapCtrl::PopUndo()
{
    if (m_undo.empty())
        return nullptr;
    m_poppedUndo = std::move(m_undo.back());
    m_undo.pop_back();
    return &m_poppedUndo;
}

FatMapChange* CFatMapCtrl::PopRedo()
{
    if (m_redo.empty())
        return nullptr;
    // A slot separate from the undo one, so popping here leaves a record got from PopUndo intact.
    m_poppedRedo = std::move(m_redo.back());
    m_redo.pop_back();
    return &m_poppedRedo;
}

void CFatMapCtrl::PushRedo(const FatMapChange& record)
{
    m_redo.push_back(record);
}

// The caller's array must hold last - first + 1 values, values[0] going to first. The old values
// are recorded before the loop overwrites them, as a single record for the whole range.
void CFatMapCtrl::SetRange(ULONGLONG first, ULONGLONG last, const DWORD* values)
{
    if (!values || last < first)
        return;
    RecordRange(first, last);
    for (ULONGLONG i = first; i <= last; ++i)
        SetValue(i, values[i - first]);
    if (m_hWnd)
        Invalidate();
}

// ---- in-place editor ----

void CFatMapCtrl::OnEnter(CWnd* focus)
{
    // Enter inside the cell editor stores the text; anywhere else it opens the editor on the
    // cursor cell. Handles are compared, so another CWnd object for the same window matches too.
    if (focus && m_edit.m_hWnd && focus->m_hWnd == m_edit.m_hWnd) {
        CommitEdit();
        return;
    }
    CRect rect;
    if (!m_edit.m_hWnd || !GetCursorRect(rect))
        return;
    m_edit.SetWindowText(GetCellText(m_cursor));
    m_edit.MoveWindow(rect.left, rect.top, rect.Width(), rect.Height());
    m_edit.ShowWindow(SW_SHOW);
    m_edit.SetFocus();
    // Selects the whole text, so that typing replaces the old value.
    m_edit.SetSel(0, -1);
}

// Returns 0 when the key closed the editor, 1 when it was not used here. The typed text is
// dropped, since CommitEdit ignores a hidden editor.
int CFatMapCtrl::OnEscape(CWnd* focus)
{
    if (focus && m_edit.m_hWnd && focus->m_hWnd == m_edit.m_hWnd) {
        m_edit.ShowWindow(SW_HIDE);
        return 0;
    }
    return 1;
}

void CFatMapCtrl::CommitEdit()
{
    if (!m_edit.m_hWnd || !m_edit.IsWindowVisible())
        return;
    CString text;
    m_edit.GetWindowText(text);
    // Hidden first: the store may repaint or move the map.
    m_edit.ShowWindow(SW_HIDE);
    SetValueFromText(m_cursor, text);
    Invalidate();
}

// ---- range fill ----

void CFatMapCtrl::RunRangeFill()
{
    CDiskVolume* volume = GetVolume();
    if (!volume)
        return;
    const ULONGLONG count = GetClusterCount();
    const ULONGLONG entries = GetEntryCount();
    DWORD v = 0;
    // A selection starting past the last entry has no value of its own to suggest, so the search
    // goes on from the last entry's value.
    if (entries != 0 && m_selStart >= entries)
        v = volume->FindNextFreeFatCluster(g_currentFatCopy, GetValue(entries - 1));
    else
        v = GetValue(m_selStart);
    // Starting at 100 with cells 10 to 14 selected, the suggested end is 104, held to count - 1.
    // The 64-bit sum cannot wrap as a DWORD would.
    ULONGLONG end = (ULONGLONG)v + (m_selEnd - m_selStart);
    if (end >= count)
        end = count ? count - 1 : 0;

    CFatRangeFillDlg dialog(m_owner ? m_owner->GetOwnerWindow() : GetParent());
    dialog.m_startText.Format("%u", (unsigned)v);
    dialog.m_endText.Format("%llu", (unsigned long long)end);
    dialog.m_maximum = (int)std::min<ULONGLONG>(count, 0x7FFFFFFF);
    if (dialog.DoModal() != IDOK)
        return;

    // Only the start is read back; the fill's length comes from the selection. Kept signed and 64
    // bits wide so that negative or oversized numbers fail the check instead of being cut to a
    // valid DWORD.
    const long long typed = std::strtoll(dialog.m_startText.GetString(), nullptr, 10);
    const ULONGLONG first = volume->GetFirstClusterNumber();
    const ULONGLONG last = GetLastCluster();
    if (dialog.m_mode != 2 && (typed < (long long)first || typed > (long long)last)) {
        PromptMessageId(IDS_OUT_OF_RANGE, MB_OK);
        return;
    }
    v = (DWORD)typed;
    // Comes after the last early return, so a cancelled or refused dialog leaves the undo and redo
    // records as they were.
    RecordRange(m_selStart, m_selEnd, dialog.m_mode == 2 ? FatMapChange::REMOVED : FatMapChange::VALUES);
    switch (dialog.m_mode) {
    case 0:
        for (ULONGLONG i = m_selStart + 1; i <= m_selEnd; ++i) {
            v = volume->FindNextFreeFatCluster(g_currentFatCopy, v);
            // Zero ends the fill early; the remaining cells keep their values.
            if (v == 0)
                break;
            SetValue(i, v);
        }
        break;
    case 1:
        for (ULONGLONG i = m_selStart; i <= m_selEnd; ++i) {
            // Wraps to the first cluster: with clusters 2 to 100, four cells filled from 99 get
            // 99, 100, 2, 3.
            if (v > last)
                v = (DWORD)first;
            SetValue(i, v);
            ++v;
        }
        break;
    case 2:
        RemoveRange(m_selStart, m_selEnd - m_selStart + 1);
        break;
    default:
        break;
    }
    OnEntriesChanged();
}

// ---- drop ----

int CFatMapCtrl::DropValue(int x, int y, DWORD value)
{
    const ULONGLONG cell = HitTest(x, y);
    if (cell == FAT_MAP_NONE)
        return 0;
    SetValueRecorded(cell, value);
    return 1;
}

BOOL CFatMapCtrl::DropClusterValue(COleDataObject* data, CPoint point)
{
    // Data without the format, or fewer than its 4 bytes, refuses the drop;
    // nothing read from it can throw past here.
    DWORD value = 0;
    if (!data || !CClusterValueSource::ReadValue(data, value))
        return FALSE;
    if (!DropValue(point.x, point.y, value))
        return FALSE;
    // The volume map's hook does nothing; the file map hands its list on.
    if (m_view && m_view->IsFileFatWindowOpen())
        OnEntriesChanged();
    Invalidate();
    return TRUE;
}
