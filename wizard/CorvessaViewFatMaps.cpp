// The list view's side of the FAT maps: the FAT viewer of its Tools menu,
// opened beside the view over the document's volume, and what the maps ask
// of the view.
#include "wizard/CorvessaView.h"

void CCorvessaView::OpenDiskFatViewer()
{
    if (!HasListAndVolume())
        return;
    m_diskFat.m_map.m_doc = GetDoc();
    m_diskFat.m_map.m_view = this;
    if (!m_diskFat.m_hWnd && !m_diskFat.Create(IDD_DISK_FAT, this))
        return;
    m_diskFat.FillFatCopyCombo();
    m_diskFat.m_map.Invalidate();
    m_diskFat.ShowWindow(SW_SHOW);
    ::SetActiveWindow(m_diskFat.m_hWnd);
    m_diskFatMapOpen = 1;
}

bool CCorvessaView::GoToClusterInEditor(DWORD cluster)
{
    // The cluster hex window is the view's editor of the whole volume.
    if (!m_clusterHex.IsCreated() || !m_clusterHex.IsWindowVisible())
        return false;
    m_clusterHex.GoToCluster(cluster);
    return true;
}

void CCorvessaView::OnFatWindowClosed(bool fileMap)
{
    if (fileMap)
        m_fileFatMapOpen = 0;
    else
        m_diskFatMapOpen = 0;
}
