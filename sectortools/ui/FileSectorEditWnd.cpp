#include "sectortools/ui/FileSectorEditWnd.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/Menu.h"

CFileSectorEditWnd::~CFileSectorEditWnd()
{
    m_reader.Close();
}

CMenu* CFileSectorEditWnd::CreateContextMenu(CMenu& menu, ULONGLONG clickedByte)
{
    if (!menu.LoadMenu(IDR_SECTOR_PANE_MENU))
        return nullptr;
    CMenu* popup = menu.GetSubMenu(3);
    if (!popup)
        return nullptr;
    const bool file = m_record && !m_record->IsDirectory();
    if (!file || m_record->m_size == m_dataSize)
        popup->EnableMenuItem(ID_SECTOR_SIZE_COMMAND, MF_BYCOMMAND | MF_GRAYED);
    if (!file || clickedByte == SECTOR_EDIT_NONE)
        popup->EnableMenuItem(ID_SECTOR_SAVE_WHOLE, MF_BYCOMMAND | MF_GRAYED);
    return popup;
}

ULONGLONG CFileSectorEditWnd::GetDataSize()
{
    if (!m_record || !m_document || !GetVolume())
        return 0;
    return m_document->m_engine.GetEntryByteSize(*m_record);
}

ULONGLONG CFileSectorEditWnd::GetDisplaySize()
{
    if (!GetVolume() || !m_record)
        return 0;
    const ULONGLONG c = (ULONGLONG)GetClusterBytes();
    if (m_clusterList && m_clusterCount > 0)
        return (ULONGLONG)m_clusterCount * c;
    return (m_dataSize + c - 1) / c * c;
}

int CFileSectorEditWnd::OpenReader(CEntryReader& reader)
{
    CDiskVolume* volume = GetVolume();
    if (!volume || !m_record)
        return 0;
    reader.SetVolume(volume);
    if (m_clusterList && m_clusterCount > 0)
        return reader.OpenClusterList(m_record, (DWORD)m_clusterCount, m_clusterList, TRUE);
    return reader.Open(m_record, m_document->m_engine.m_freeTestFatCopy, TRUE);
}

void CFileSectorEditWnd::CloseReader(CEntryReader& reader)
{
    reader.Close();
}

ULONGLONG CFileSectorEditWnd::MapToDiskSector(CEntryReader& reader, ULONGLONG index, BOOL* ok)
{
    BOOL mapped = TRUE;
    const ULONGLONG sector = reader.GetDiskSector(index, &mapped);
    // Beyond the chain, a hole, resident data: no place on the disk.
    const bool inside = mapped && sector != 0 && !reader.IsResidentData();
    if (ok)
        *ok = inside ? TRUE : FALSE;
    return inside ? sector : 0;
}

int CFileSectorEditWnd::ReadSectors(CEntryReader& reader, BYTE* buffer, ULONGLONG index, int count)
{
    return reader.ReadSectors(buffer, index, count);
}

int CFileSectorEditWnd::Initialize()
{
    const int allocated = AllocBuffer();
    m_dataSize = GetDataSize();
    TakeClusterListFromFatMap();
    return allocated;
}

void CFileSectorEditWnd::TakeClusterListFromFatMap()
{
    int count = 0;
    const DWORD* clusters = nullptr;
    if (m_ownerView && m_ownerView->GetFileFatClusterList(count, clusters) && clusters && count > 0) {
        m_clusterCount = count;
        m_clusterList = clusters;
    } else {
        m_clusterCount = 0;
        m_clusterList = nullptr;
    }
}

BOOL CFileSectorEditWnd::SetClusterList(int count, const DWORD* list)
{
    const BOOL dropped = HasUnwrittenEdits();
    m_clusterCount = list ? count : 0;
    m_clusterList = list;
    ForgetLoadedSectors();
    RedrawAll();
    return dropped;
}

BOOL CFileSectorEditWnd::ClearClusterList()
{
    const BOOL dropped = HasUnwrittenEdits();
    m_clusterCount = 0;
    m_clusterList = nullptr;
    ForgetLoadedSectors();
    return dropped;
}
