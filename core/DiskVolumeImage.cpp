// Flat files and disk-image files as sources, and their sector transfers.
#include "core/DiskVolume.h"
// Built once the platform file and device calls are there.

#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
const UINT IDS_CANNOT_OPEN_DRIVE = 51211;
const size_t IMAGE_WORK_BUFFER = 4112;
// Largest piece handed to one ReadFile or WriteFile call.
const ULONGLONG TRANSFER_PIECE = 16u << 20;

HANDLE OpenSourceFile(const char* name)
{
    return CreateFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

bool SourceFileSize(HANDLE handle, ULONGLONG& size)
{
    LARGE_INTEGER value;
    if (!GetFileSizeEx(handle, &value) || value.QuadPart < 0)
        return false;
    size = (ULONGLONG)value.QuadPart;
    return true;
}
}

BOOL CDiskVolume::OpenFlatFile(const char* name)
{
    SetLabelFromFileName(name);
    m_handle = OpenSourceFile(name);
    if (m_handle == INVALID_HANDLE_VALUE) {
        PromptMessageId(IDS_CANNOT_OPEN_DRIVE, MB_OK);
        return FALSE;
    }
    m_sectorSize = 512;
    m_rootEntries = 0;
    ULONGLONG size;
    if (!SourceFileSize(m_handle, size))
        return FALSE;
    m_sourceBytes = size;
    // A last, partial sector is read with zeros after the file's end.
    m_totalSectors = m_deviceSectors = m_clusterCount = (size + 511) / 512;
    m_fsCode = FS_NONE;
    SetFsName("File");
    return TRUE;
}

BOOL CDiskVolume::OpenImageFile(const char* name)
{
    SetLabelFromFileName(name);
    m_handle = OpenSourceFile(name);
    if (m_handle == INVALID_HANDLE_VALUE) {
        PromptMessageId(IDS_CANNOT_OPEN_DRIVE, MB_OK);
        return FALSE;
    }
    m_sectorSize = 512;
    m_rootEntries = 0;
    ULONGLONG size;
    if (!SourceFileSize(m_handle, size))
        return FALSE;
    // A sector image is the device of its ranges' sectors; a damaged one does
    // not open.
    const ULONGLONG binTotal = ReadBinHeader();
    if (m_isBinImage && binTotal == 0)
        return FALSE;
    if (m_isBinImage)
        size = binTotal * m_binReader.GetSectorSize();
    m_sourceBytes = size;
    m_totalSectors = size / 512;
    m_deviceSectors = m_totalSectors;
    m_clusterSize = m_sectorSize;
    m_reservedSectors = 0;
    m_fatCount = 0;
    m_sectorsPerFat = 0;
    m_fsCode = FS_NONE;
    SetFsName("File");
    m_rootLocation = 0;
    m_firstRecords.clear();
    m_sectorsPerCluster = 1;
    m_clusterCount = m_totalSectors;

    if (!m_wholeDrive) {
        // A file read as it stands ends where it ends: its last, partial
        // sector is read with zeros after the file's end.
        m_totalSectors = m_deviceSectors = m_clusterCount = (size + 511) / 512;
        if (m_manualSectorsPerCluster) {
            ApplyManualGeometry();
        } else {
            m_sectorsPerCluster = 1;
            m_clusterCount = m_totalSectors;
        }
        return TRUE;
    }
    std::vector<BYTE> work(IMAGE_WORK_BUFFER);
    // ISO 9660 descriptors are 2,048-byte sectors from sector 16 on.
    m_sectorSize = 2048;
    if (ReadIso9660Descriptors(work.data()) && ApplyIso9660Geometry()) {
        m_sectorsPerCluster = 1;
        m_sectorSize = 2048;
        m_clusterSize = 2048;
    } else {
        m_sectorSize = 512;
        if (!ParseBootSectorBuffer(work.data(), TRUE))
            return FALSE;
    }
    m_totalSectors = size / m_sectorSize;
    m_deviceSectors = size / m_sectorSize;
    // A recognised FAT keeps the cluster count of its data area.
    if (m_fsCode != FS_FAT && m_fsCode != FS_FAT32)
        m_clusterCount = m_totalSectors / (m_sectorsPerCluster ? m_sectorsPerCluster : 1);
    return TRUE;
}

// Recognises the program's sector image in the open file and loads its
// header. Total sectors (the sum of the range lengths), 0 when the file is no
// image (m_isBinImage 0) or its header is damaged (m_isBinImage 1). The image
// is read in the sector size its first written block shows, 512 when none.
ULONGLONG CDiskVolume::ReadBinHeader()
{
    m_binFile.SetHandle(m_handle);
    m_binReader.SetSectorSize(512);
    const ULONGLONG total = m_binReader.ReadBinHeader();
    m_isBinImage = m_binReader.IsBinImage() ? 1 : 0;
    const DWORD written = total ? m_binReader.GuessSectorSize() : 0;
    if (written >= 128 && written <= 65536 && (written & (written - 1)) == 0)
        m_binReader.SetSectorSize(written);
    return total;
}

int CDiskVolume::ReadImageSectors(BYTE* buffer, ULONGLONG s, int n)
{
    m_status = VOLUME_FAILED;
    if (m_handle == INVALID_HANDLE_VALUE || n <= 0 || m_sectorSize == 0)
        return 0;
    if (m_isBinImage) {
        // A block that cannot be read fails the whole transfer, zero-filled.
        if (s > ~0ULL / m_sectorSize
            || !m_binReader.ReadBinBytes(buffer, s * m_sectorSize, (size_t)n * m_sectorSize))
            return 0;
        m_status = VOLUME_OK;
        return n;
    }
    LARGE_INTEGER position;
    position.QuadPart = (LONGLONG)(s * m_sectorSize);
    if (!SetFilePointerEx(m_handle, position, nullptr, FILE_BEGIN))
        return 0;
    ULONGLONG want = (ULONGLONG)n * m_sectorSize;
    ULONGLONG got = 0;
    bool ok = true;
    while (got < want) {
        DWORD piece = (DWORD)std::min(want - got, TRANSFER_PIECE);
        DWORD read = 0;
        if (!ReadFile(m_handle, buffer + got, piece, &read, nullptr)) {
            ok = false;
            break;
        }
        got += read;
        if (read < piece)
            break;
    }
    if (ok)
        m_status = VOLUME_OK;
    // A sector cut short by the end of the file counts, its tail zeroed; one
    // cut short by a failed read does not.
    int sectors = (int)(ok ? (got + m_sectorSize - 1) / m_sectorSize : got / m_sectorSize);
    if (ok && got % m_sectorSize)
        memset(buffer + got, 0, (size_t)((ULONGLONG)sectors * m_sectorSize - got));
    return sectors;
}

int CDiskVolume::WriteImageSectors(const BYTE* buffer, ULONGLONG s, int n)
{
    m_status = VOLUME_FAILED;
    // The sectors of a sector image are not where its file's bytes are.
    if (m_handle == INVALID_HANDLE_VALUE || n <= 0 || m_sectorSize == 0 || m_isBinImage)
        return 0;
    LARGE_INTEGER position;
    position.QuadPart = (LONGLONG)(s * m_sectorSize);
    if (!SetFilePointerEx(m_handle, position, nullptr, FILE_BEGIN))
        return 0;
    ULONGLONG want = (ULONGLONG)n * m_sectorSize;
    ULONGLONG put = 0;
    while (put < want) {
        DWORD piece = (DWORD)std::min(want - put, TRANSFER_PIECE);
        DWORD written = 0;
        BOOL ok = WriteFile(m_handle, buffer + put, piece, &written, nullptr);
        put += written;
        if (!ok || written < piece)
            return (int)((put + m_sectorSize - 1) / m_sectorSize);
    }
    m_status = VOLUME_OK;
    return n;
}

