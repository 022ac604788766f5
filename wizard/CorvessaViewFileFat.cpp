// The list view's file FAT window (its Tools menu): the focused file's
// cluster list in a file FAT map beside the view, following the focus, and
// the list it hands to the view's windows while it is open.
#include "wizard/CorvessaView.h"

#include "engine/FileRecord.h"
#include "resources/resource.h"

void CCorvessaView::OpenFileFatWindow()
{
    CFileRecord* record = GetFocusedRecord();
    if (!HasListAndVolume() || !record || record->IsDirectory())
        return;
    m_fileFat.m_map.m_doc = GetDoc();
    m_fileFat.m_map.m_view = this;
    m_fileFat.m_map.m_record = record;
    if (!m_fileFat.m_hWnd && !m_fileFat.Create(IDD_FILE_FAT, this))
        return;
    m_fileFat.m_map.Reset();
    m_fileFat.Refresh();
    m_fileFat.ShowWindow(SW_SHOW);
    ::SetActiveWindow(m_fileFat.m_hWnd);
    m_fileFatMapOpen = 1;
}

void CCorvessaView::RefreshFileFatWindow(CFileRecord* record)
{
    if (!m_fileFat.m_hWnd || !m_fileFatMapOpen || m_fileFat.m_map.m_record == record)
        return;
    if (record && record->IsDirectory())
        record = nullptr;
    // Unwritten edits of the file shown so far are asked about first.
    m_fileFat.m_map.ConfirmPendingChanges();
    m_fileFat.m_map.m_record = record;
    if (!record)
        m_fileFat.m_map.m_list.clear();
    m_fileFat.Refresh();
    m_fileFat.ResetTitle();
}

bool CCorvessaView::GetFileFatClusterList(int& count, const DWORD*& clusters)
{
    if (!m_fileFatMapOpen || !m_fileFat.m_hWnd || !m_fileFat.m_map.m_record)
        return false;
    count = (int)m_fileFat.m_map.m_list.size();
    clusters = m_fileFat.m_map.m_list.data();
    return true;
}

void CCorvessaView::OnFileFatListChanged(int count, const DWORD* clusters)
{
    if (m_history.m_hWnd && ::IsWindowVisible(m_history.m_hWnd))
        m_history.SetFileList(count, clusters);
}
