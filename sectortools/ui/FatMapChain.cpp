// Chain navigation of the FAT map: cell values read as cluster numbers.
#include "sectortools/ui/FatMapCtrl.h"

#include "core/DiskVolume.h"

#include <algorithm>

void CFatMapCtrl::MarkChainOf(ULONGLONG cluster)
{
    m_list.clear();
    const CDiskVolume* volume = GetVolume();
    if (!volume)
        return;
    const ULONGLONG first = volume->GetFirstClusterNumber();
    const ULONGLONG last = GetLastCluster();
    const ULONGLONG count = GetClusterCount();
    if (cluster < first || cluster > last || count == 0)
        return;
    // One pass backwards around the volume: each cluster that links to the
    // chain's head so far becomes the head.
    ULONGLONG head = cluster;
    ULONGLONG b = cluster - 1;
    for (ULONGLONG step = 0; step + 1 < count; ++step) {
        if (b < first)
            b = last;
        if (GetValue(b) == head)
            head = b;
        --b;
    }
    // Forwards from the head, at most count clusters; a link below the
    // first cluster number (free, or a reserved entry) ends the chain.
    ULONGLONG current = head;
    m_list.reserve((size_t)std::min<ULONGLONG>(count, 1u << 16));
    for (ULONGLONG n = 0; n < count; ++n) {
        if (current > last || current < first)
            break;
        m_list.push_back((DWORD)current);
        current = GetValue(current);
    }
}

int CFatMapCtrl::GoToPredecessor()
{
    const CDiskVolume* volume = GetVolume();
    if (!volume)
        return 0;
    const ULONGLONG last = GetLastCluster();
    for (ULONGLONG c = volume->GetFirstClusterNumber(); c <= last; ++c) {
        if (GetValue(c) != m_cursor)
            continue;
        if (m_owner) {
            CString text;
            text.Format("%llu", (unsigned long long)c);
            m_owner->ShowCurrentCluster(text);
        }
        GoTo(c);
        return 1;
    }
    return 0;
}

int CFatMapCtrl::GoToSuccessor()
{
    if (!IsValidCluster(m_cursor))
        return 0;
    const DWORD value = GetValue(m_cursor);
    // Every cluster number is a successor; free entries, reserved values
    // and the marks are not.
    if (!IsValidCluster(value))
        return 0;
    if (m_owner) {
        CString text;
        text.Format("%u", (unsigned)value);
        m_owner->ShowCurrentCluster(text);
    }
    GoTo(value);
    return 1;
}
