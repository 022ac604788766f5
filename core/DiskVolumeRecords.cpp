// Where a found entry lives on the volume, read and written by the volume's
// file-system code, and the metadata record behind it.
#include "core/DiskVolume.h"

#include "core/RecordLocation.h"
#include "core/UnixVolumeServices.h"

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

BOOL CDiskVolume::GetInodeLocation(ULONGLONG number, ULONGLONG& position, DWORD& size) const
{
    // UNIX inodes through the mounted file system's reader; NTFS records are
    // located through the MFT, and every other code has no metadata record.
    position = 0;
    size = 0;
    if (m_fsCode == FS_NTFS) {
        // Record n through the MFT's own runs, on the whole disk's numbering.
        CDiskVolume& self = const_cast<CDiskVolume&>(*this);
        const ULONGLONG records = self.GetMftRecordCount();
        if (m_ntfsRecordBytes == 0 || m_sectorSize == 0 || (records && number >= records))
            return FALSE;
        const LONGLONG sector = self.GetMftRecordLocation(number);
        if (sector <= 0)
            return FALSE;
        const ULONGLONG inSector =
            m_ntfsRecordBytes < m_sectorSize ? number * m_ntfsRecordBytes % m_sectorSize : 0;
        position = ToAbsoluteSector((ULONGLONG)sector) * m_sectorSize + inSector;
        size = m_ntfsRecordBytes;
        return TRUE;
    }
    IUnixVolumeServices* unix = GetUnixVolumeServices();
    if (!IsUnixFsCode(m_fsCode) || !unix || !m_unixInfo || number == 0 || number > 0xFFFFFFFFull)
        return FALSE;
    return unix->GetInodeLocation(const_cast<CDiskVolume&>(*this), (DWORD)number, position, size);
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

ULONGLONG CDiskVolume::GetEntryStartSector(const CUnixInode* inode, int)
{
    IUnixVolumeServices* unix = GetUnixVolumeServices();
    DWORD block = unix && inode && m_unixInfo ? unix->GetFirstBlock(*this, inode) : 0;
    return ClusterToSector(block);
}

BOOL CDiskVolume::PrepareUnixEntry(const CUnixInode* inode, DWORD count, CRawArray* list)
{
    // UFS and AIX JFS entries need their indirect blocks.
    if (m_fsCode != 7 && m_fsCode != 8)
        return TRUE;
    IUnixVolumeServices* unix = GetUnixVolumeServices();
    if (!unix || !m_unixInfo || !inode)
        return FALSE;
    return unix->CollectIndirectBlocks(*this, inode, count, list);
}
