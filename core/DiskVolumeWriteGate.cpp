// The write gate: the only path by which the sector tools change the
// scanned source.
#include "core/DiskVolume.h"

#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"

#include <utility>

namespace {
// Refusals (string ids of their texts).
const UINT IDS_WRITE_NO_ROUTE = 51754;       // member sets and logical volumes
const UINT IDS_WRITE_REMOTE = 51755;
const UINT IDS_WRITE_BACKUP = 51756;
const UINT IDS_WRITE_SECTOR_IMAGE = 51757;
const UINT IDS_WRITE_CD = 51758;
const UINT IDS_WRITE_IN_USE = 51759;         // exclusive open refused (mounted, locked)
const UINT IDS_WRITE_CANNOT_OPEN = 51760;    // not openable for writing (rights, read-only)
const UINT IDS_WRITE_NO_SOURCE = 51761;
}

BOOL CDiskVolume::BeginSourceWrite(UINT* reason)
{
    std::lock_guard<std::recursive_mutex> lock(m_ioLock);
    auto refuse = [reason](UINT id) {
        if (reason)
            *reason = id;
        return FALSE;
    };
    if (reason)
        *reason = 0;
    if (IsSourceWriteOpen())
        return TRUE;
    if (m_setType != 0 || m_logicalVolume != 0 || !m_memberDisks.empty())
        return refuse(IDS_WRITE_NO_ROUTE);
    if (m_sourceKind == SOURCE_REMOTE)
        return refuse(IDS_WRITE_REMOTE);
    if (m_backupFile != INVALID_HANDLE_VALUE || m_bootFromBackup || m_contentFromBackup)
        return refuse(IDS_WRITE_BACKUP);
    if (m_isBinImage)
        return refuse(IDS_WRITE_SECTOR_IMAGE);
    if (m_sourceKind == SOURCE_CD_DRIVE)
        return refuse(IDS_WRITE_CD);
    if (m_handle == INVALID_HANDLE_VALUE || m_sourceKind < SOURCE_LOGICAL || m_sourceKind > SOURCE_DISK_IMAGE)
        return refuse(IDS_WRITE_NO_SOURCE);
    HANDLE h = ReOpenFile(m_handle, GENERIC_READ | GENERIC_WRITE, 0, 0);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return refuse(error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? IDS_WRITE_IN_USE
                                                                                       : IDS_WRITE_CANNOT_OPEN);
    }
    m_writeHandle = h;
    return TRUE;
}

BOOL CDiskVolume::WriteSourceSector(const BYTE* buffer, ULONGLONG sector, DWORD* error)
{
    std::lock_guard<std::recursive_mutex> lock(m_ioLock);
    if (error)
        *error = 0;
    if (!IsSourceWriteOpen() || !buffer) {
        if (error)
            *error = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    // The transfer runs on the write handle; a failure is reported, never
    // asked about or skipped.
    std::swap(m_handle, m_writeHandle);
    const int savedSkip = m_skipAllBadSectors;
    m_skipAllBadSectors = 1;
    SetLastError(ERROR_SUCCESS);
    const int written = WriteSectors(buffer, sector, 1);
    const DWORD failures = m_writeFailures;
    DWORD lastError = GetLastError();
    m_skipAllBadSectors = savedSkip;
    std::swap(m_handle, m_writeHandle);
    const BOOL whole = written == 1 && failures == 0;
    if (!whole && error)
        *error = lastError ? lastError : ERROR_WRITE_FAULT;
    return whole;
}

BOOL CDiskVolume::EndSourceWrite()
{
    std::lock_guard<std::recursive_mutex> lock(m_ioLock);
    BOOL flushed = TRUE;
    if (IsSourceWriteOpen()) {
        flushed = FlushFileBuffers(m_writeHandle);
        CloseHandle(m_writeHandle);
        m_writeHandle = INVALID_HANDLE_VALUE;
    }
    InvalidateSectorCache();
    m_readAheadFirst = ~0ULL;
    m_readAheadCount = 0;
    return flushed;
}
