#include "sectortools/ui/DiskFatMapCtrl.h"

#include "core/DiskVolume.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

CDiskFatMapCtrl::CDiskFatMapCtrl()
{
    m_markList = 1;
}

CDiskFatMapCtrl::~CDiskFatMapCtrl() = default;

CString CDiskFatMapCtrl::GetCellText(ULONGLONG index)
{
    const CDiskVolume* volume = GetVolume();
    if (!volume || index > GetLastCluster())
        return CString();
    const DWORD entry = volume->GetFatEntry(g_currentFatCopy, (DWORD)index);
    if (volume->IsEndOfChain(entry))
        return CString("EOF");
    if (volume->IsBadClusterMark(entry))
        return CString("BAD");
    // Decimal, as "%u" writes it (a page formats thousands of them).
    char digits[16];
    *std::to_chars(digits, digits + sizeof digits - 1, (unsigned)entry).ptr = 0;
    return CString(digits);
}

void CDiskFatMapCtrl::SetValue(ULONGLONG index, DWORD value)
{
    CDiskVolume* volume = GetVolume();
    if (volume && index <= GetLastCluster())
        volume->SetFatEntryAllCopies((DWORD)index, value);
}

ULONGLONG CDiskFatMapCtrl::GetEntryCount()
{
    return GetLastCluster() + 1;
}

ULONGLONG CDiskFatMapCtrl::GetUsedCount()
{
    return GetLastCluster() + 1;
}

ULONGLONG CDiskFatMapCtrl::GetLastIndex()
{
    return GetLastCluster();
}

DWORD CDiskFatMapCtrl::GetValue(ULONGLONG index)
{
    const CDiskVolume* volume = GetVolume();
    if (!volume || index > GetLastCluster())
        return 0;
    return volume->GetFatEntry(g_currentFatCopy, (DWORD)index);
}

void CDiskFatMapCtrl::SetValueRecorded(ULONGLONG index, DWORD value)
{
    RecordCell(index);
    SetValue(index, value);
}

void CDiskFatMapCtrl::SetValueFromText(ULONGLONG index, const CString& text)
{
    CDiskVolume* volume = GetVolume();
    if (!volume || index > GetLastCluster())
        return;
    RecordCell(index);
    CString value = text;
    value.Trim();
    DWORD entry = 0;
    if (value == "EOF")
        entry = volume->GetEndOfChainMark();
    else if (value == "BAD")
        entry = volume->GetBadClusterMark();
    else
        entry = (DWORD)std::strtoul(value.GetString(), nullptr, 10);
    volume->SetFatEntryAllCopies((DWORD)index, entry);
}

void CDiskFatMapCtrl::RemoveRange(ULONGLONG first, ULONGLONG count)
{
    const ULONGLONG last = GetLastCluster();
    for (ULONGLONG k = 0; k < count && first + k <= last; ++k)
        SetValue(first + k, 0);
}

void CDiskFatMapCtrl::OnDoubleClick(UINT, int x, int y)
{
    const CDiskVolume* volume = GetVolume();
    if (!volume || !m_view)
        return;
    const ULONGLONG cell = HitTest(x, y);
    if (cell == FAT_MAP_NONE || cell < volume->GetFirstClusterNumber() || cell > GetLastCluster())
        return;
    m_view->GoToClusterInEditor((DWORD)cell);
}
