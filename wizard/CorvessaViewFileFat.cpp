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
    // Refresh asks about the unwritten edits of the list shown so far, then
    // reads the new file's list; the old record is not read again (it may
    // be gone with its list).
    m_fileFat.m_map.m_record = record;
    m_fileFat.Refresh();
    if (!record) {
        m_fileFat.m_map.m_list.clear();
        m_fileFat.m_map.Invalidate(FALSE);
    }
    m_fileFat.ResetTitle();
}

bool CCorvessaView::GetFileFatClusterList(const CFileRecord* record, int& count, const DWORD*& clusters)
{
    // Only a pane of the file the window lists reads through its list.
    if (!m_fileFatMapOpen || !m_fileFat.m_hWnd || !m_fileFat.m_map.m_record || m_fileFat.m_map.m_record != record)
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
