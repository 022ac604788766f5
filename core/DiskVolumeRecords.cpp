// Where a found entry lives on the volume, read and written by the volume's
// file-system code, and the metadata record behind it.
#include "core/DiskVolume.h"

#include "core/RecordLocation.h"
#include "core/UnixInodeRequest.h"

DWORD CDiskVolume::GetEntryLocationCluster(const CRecordLocation& record) const
{
    return (DWORD)(m_fsCode == FS_NTFS ? record.m_recordNumber : record.m_location);
}

void CDiskVolume::SetEntryLocationCluster(CRecordLocation& record, DWORD value) const
{
    if (m_fsCode == FS_NTFS)
        record.m_recordNumber = value;
    else
        record.m_location = value;
}

DWORD CDiskVolume::GetEntryParentLocation(const CRecordLocation& record) const
{
    return (DWORD)(m_fsCode == FS_NTFS ? record.m_parentRecordNumber : record.m_parentLocation);
}

BOOL CDiskVolume::GetInodeLocation(ULONGLONG, ULONGLONG& position, DWORD& size) const
{
    // NTFS records are located through the MFT and UNIX inodes through the
    // UNIX readers (codes 7 to 10); neither reader is built yet, so nothing
    // is found. Every other code has no metadata record.
    position = 0;
    size = 0;
    return FALSE;
}

BOOL CDiskVolume::GetEntryLocation(const CRecordLocation& record, ULONGLONG& position, DWORD& size) const
{
    if (m_fsCode == FS_NTFS && record.m_parentRecordNumber == RECORD_NO_NUMBER) {
        // Found by a scan: the record is at its own sector.
        position = ToAbsoluteSector(record.m_location) * m_sectorSize;
        size = m_ntfsRecordBytes;
        return TRUE;
    }
    return GetInodeLocation(GetEntryLocationCluster(record), position, size);
}

void CDiskVolume::MakeParentFolderEntry(const CRecordLocation& record, CRecordLocation& out) const
{
    DWORD parent = GetEntryParentLocation(record);
    if (m_fsCode == FS_FAT32 && parent == 0)
        parent = m_rootLocation;
    SetEntryLocationCluster(out, parent);
    out.m_attributes = RECORD_ATTR_FOLDER;
}

ULONGLONG CDiskVolume::GetEntryStartSector(const CUnixInodeRequest* request, int flag)
{
    DWORD block = MapInodeBlockStub(request, flag);
    if (m_fsCode == 8 && request && request->m_sectorUnits)
        return m_baseSector + block;
    return ClusterToSector(block);
}

BOOL CDiskVolume::PrepareUnixEntry(const CUnixInodeRequest*, DWORD, CRawArray*)
{
    // UFS and AIX JFS need their indirect blocks, read by the UNIX readers
    // that are not built yet: the preparation fails there.
    if (m_fsCode == 7 || m_fsCode == 8)
        return FALSE;
    return TRUE;
}
