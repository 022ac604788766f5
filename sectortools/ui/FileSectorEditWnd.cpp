/*
 * Presents one file's data by sectors and saves it with the pending edits, reading either along
 * the record's own chain or along a cluster list given from outside. Initialize allocates the
 * buffer, sets m_dataSize and takes the owner view's list. From then on m_clusterList and
 * m_clusterCount together steer OpenReader and the display size; a null list or a zero count means
 * the record's own chain. Saving runs from SaveWholeData, which settles the destination, to
 * WriteWholeData, which pulls the data through a CSectorSourceStream built on this pane.
 */
#include "sectortools/ui/FileSectorEditWnd.h"

#include "core/CancelPump.h"
#include "core/CheckedFile.h"
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/FileDialog.h"
#include "platform/afx/ui/Menu.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "sectortools/ui/SectorSourceStream.h"

#include <cstring>
#include <string>

namespace {
const UINT IDS_PROTECTED_DESTINATION = 51830;
}

CFileSectorEditWnd::~CFileSectorEditWnd()
{
    m_reader.Close();
}

// The returned popup belongs to menu, so the caller must keep menu alive while using it. Null
// means that the resource or its fourth submenu could not be had.
CMenu* CFileSectorEditWnd::CreateContextMenu(CMenu& menu, ULONGLONG clickedByte)
{
    if (!menu.LoadMenu(IDR_SECTOR_PANE_MENU))
        return nullptr;
    CMenu* popup = menu.GetSubMenu(3);
    if (!popup)
        return nullptr;
    const bool file = m_record && !m_record->IsDirectory();
    // When the record's size already equals the size taken in Initialize there is nothing to
    // restore.
    if (!file || m_record->m_size == m_dataSize)
        popup->EnableMenuItem(ID_SECTOR_RESTORE_SIZE, MF_BYCOMMAND | MF_GRAYED);
    if (!file || clickedByte == SECTOR_EDIT_NONE)
        popup->EnableMenuItem(ID_SECTOR_SET_SIZE, MF_BYCOMMAND | MF_GRAYED);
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
    // The count is widened before multiplying, so a long list cannot overflow 32 bits.
    if (m_clusterList && m_clusterCount > 0)
        return (ULONGLONG)m_clusterCount * c;
    // Rounds up to whole clusters: 5000 bytes with 4096-byte clusters give 9095 / 4096 = 2
    // clusters, or 8192 bytes, and 0 stays 0. It uses m_dataSize, so Initialize has to run first.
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
    if (m_ownerView && m_ownerView->GetFileFatClusterList(m_record, count, clusters) && clusters && count > 0) {
        // The pointer is fetched again after each assign, which may move the vector's storage.
        m_takenClusters.assign(clusters, clusters + count);
        m_clusterCount = count;
        m_clusterList = m_takenClusters.data();
    } else {
        m_clusterCount = 0;
        m_clusterList = nullptr;
    }
}

// Unlike TakeClusterListFromFatMap this keeps the caller's pointer without copying, so the array
// must outlive its use by the pane. A null list forces the count to 0.
BOOL CFileSectorEditWnd::SetClusterList(int count, const DWORD* list)
{
    // Asked first, because the edits are gone once ForgetLoadedSectors has run.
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

int CFileSectorEditWnd::SaveWholeData()
{
    if (!m_record)
        return 0;
    // Everything after the name's first dot: "REPORT.DOC.BAK" offers "DOC.BAK".
    const char* name = m_record->GetName() ? m_record->GetName() : "";
    const char* dot = strchr(name, '.');
    const std::string extension = dot ? dot + 1 : "";
    // A name without a dot, or with its only dot at the end, leaves the extension empty and offers
    // just the filter for all files.
    const std::string filter = extension.empty() ? std::string("All Files (*.*)|*.*||")
                                                 : "*." + extension + "|*." + extension + "|All Files (*.*)|*.*||";
    CFileDialog dialog(FALSE, extension.empty() ? nullptr : extension.c_str(), nullptr,
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(), this);
    if (dialog.DoModal() != IDOK)
        return 0;
    const CString path = dialog.GetPathName();
    if (path.IsEmpty() || (m_document && m_document->RefuseSameDriveDestination(path)))
        return 0;
    // The protection check comes before the old file is touched. The attributes are then reset
    // because DeleteFile fails on a read-only file.
    if (GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES) {
        if (m_document && m_document->IsDeleteProtectedDestination(path)) {
            std::string text = LoadStringText(IDS_PROTECTED_DESTINATION);
            const size_t at = text.find("%s");
            if (at != std::string::npos)
                text.replace(at, 2, (const char*)path);
            PromptMessage(IDS_PROTECTED_DESTINATION, text, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFile(path);
    }
    // Removes a partly written file. An older file of that name was already deleted above, so a
    // failed save does not bring it back.
    if (!WriteWholeData(path)) {
        SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFile(path);
        return 0;
    }
    return 1;
}

// Copies exactly GetDataSize() bytes, buffer by buffer. Empty data skips the loop and still yields
// an empty file and 1.
int CFileSectorEditWnd::WriteWholeData(const char* path)
{
    CSectorSourceStream stream(this);
    if (!path || !stream.IsReaderOpen() || !stream.Open())
        return 0;
    CCheckedFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        return 0;
    ULONGLONG remaining = GetDataSize();
    stream.BeginProgress(path, remaining, 0);
    PumpOneMessage(this);
    const ULONGLONG s = (ULONGLONG)GetSectorSize();
    while (remaining > 0) {
        BYTE* p = const_cast<BYTE*>(stream.GetReadPointer());
        const ULONGLONG n = stream.GetUnreadInBuffer();
        // Edits are laid over whole sectors and the write is cut to the data size afterwards. With
        // 512-byte sectors, 4096 unread bytes and last read sector 100, k is 8 and the edits of
        // sectors 100 to 107 are applied; if 1000 bytes remain, only 1000 are written. A k of 0
        // must be kept out, as the inclusive end would fall before first.
        const ULONGLONG k = n / s;
        // A fresh buffer starts at the sector read last: the edits go on top.
        if (k > 0) {
            const ULONGLONG first = stream.GetLastReadSector();
            ApplyEditsToBuffer(p, first, first + k - 1);
        }
        const ULONGLONG m = std::min(n, remaining);
        if (m > 0 && !file.Write(p, (UINT)m))
            return 0;
        remaining -= m;
        if (!stream.Skip((LONGLONG)m))
            break;
    }
    // A file that ended early is not passed off as whole.
    if (remaining > 0)
        return 0;
    file.Close();
    return 1;
}
