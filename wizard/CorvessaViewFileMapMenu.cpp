// What the file FAT window asks of the list view beyond its list: the
// changed list handed to the file hex view and the Previewer, and the chain
// navigation of its context menu, followed in the FAT viewer.
#include "wizard/CorvessaView.h"

void CCorvessaView::SetHexViewClusterList(int count, const DWORD* clusters)
{
    if (m_fileHex.IsCreated() && m_fileHex.IsWindowVisible())
        m_fileHex.SetClusterList(count, clusters);
}

void CCorvessaView::SetPreviewerClusterList(int count, const DWORD* clusters)
{
    if (m_previewerCreated && m_previewer.m_hWnd && m_previewer.IsWindowVisible())
        m_previewer.SetClusterList(count, clusters);
}

int CCorvessaView::FollowChainInFatViewer(DWORD cluster, FatChainStep step)
{
    OpenDiskFatViewer();
    if (!m_diskFat.m_hWnd || !m_diskFatMapOpen)
        return 0;
    CDiskFatMapCtrl& map = m_diskFat.m_map;
    if (!map.IsValidCluster(cluster))
        return 0;
    map.GoTo(cluster);
    int moved = 1;
    switch (step) {
    case FAT_CHAIN_MARK:
        map.MarkChainOf(cluster);
        break;
    case FAT_CHAIN_PREDECESSOR:
        moved = map.GoToPredecessor();
        break;
    case FAT_CHAIN_SUCCESSOR:
        moved = map.GoToSuccessor();
        break;
    }
    map.Invalidate();
    return moved;
}
