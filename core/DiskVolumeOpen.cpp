// Opening a source and recognising its file system: the boot-sector parser,
// the ISO 9660 / High Sierra / Joliet descriptors and the UDF anchor.
#include "core/DiskVolume.h"
#include "core/MemberDisk.h"

#include "core/DeviceHelpers.h"
#include "core/DiskVolumeFields.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Prompt.h"

#include <cstdio>
#include <cctype>
#include <cstring>
#include <vector>

namespace {
const UINT IDS_UNSUPPORTED_FS = 51210;
const size_t OWN_BOOT_BUFFER = 32784;
// 800 MiB, or 409,600 sectors of 2,048 bytes. When the descriptors name no root,
// ReadUdfDescriptors scans a partition larger than this instead of assuming where its root lies.
const ULONGLONG UDF_SEARCH_BYTES = 0x32000000;
// Bounds the walk through the volume descriptor sequence, so that a disc without a terminating
// descriptor cannot keep the loop reading on.
const int UDF_SEQUENCE_LIMIT = 1024;
const int UDF_ROOT_SEARCH = 1024;

bool IsAllowedSectorSize(DWORD size)
{
    return size == 128 || size == 256 || size == 512 || size == 1024 || size == 2048 || size == 4096;
}

// Past the first two characters of a "$" name; null for two characters or fewer.
const char* StripSource(const char* path)
{
    if (!path || path[0] != '$')
        return path;
    // "$P1" gives "1". "$P" carries no name and gives null, which OpenSource refuses when it needs
    // a member name.
    return strlen(path) <= 2 ? nullptr : path + 2;
}

// The field is fixed-width and need not be terminated. At most size - 1 bytes are copied, so size
// must be at least 1, and trailing spaces and zeros are dropped: the 11 bytes of "DATA" padded
// with spaces become "DATA".
void TrimmedText(char* dest, size_t size, const BYTE* field, size_t width)
{
    size_t n = width < size - 1 ? width : size - 1;
    while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == 0))
        --n;
    memcpy(dest, field, n);
    dest[n] = 0;
}
}

BOOL CDiskVolume::OpenSource(const char* path, DWORD kind)
{
    const char* stripped = StripSource(path);
    Close();
    // A member set is chosen beforehand through SetMemberNames. It takes precedence over path and
    // kind, so both may be empty here.
    if (m_setType != 0)
        return OpenMemberSet();
    if (!path || !*path)
        return FALSE;
    if (kind == SOURCE_LOGICAL)
        MarkCdDriveKind(path[0], kind);
    // The order matters: a flat file keeps its class whatever its path looks like, while a
    // physical-drive path wins over the image and CD kinds. The 17 characters compared are the
    // device prefix without the drive number.
    if (kind == SOURCE_FLAT_FILE)
        m_sourceClass = 4;
    else if (strncmp(path, "\\\\.\\PHYSICALDRIVE", 17) == 0 || strncmp(path, "$P", 2) == 0)
        m_sourceClass = 2;
    else if (kind == SOURCE_DISK_IMAGE)
        m_sourceClass = 5;
    else if (kind == SOURCE_CD_DRIVE)
        m_sourceClass = 6;
    else
        m_sourceClass = 1;

    ResetGeometry();
    m_extendedInt13 = 0;
    m_sourceKind = kind;
    m_sectorSize = 128;
    m_sourceBytes = 0;
    m_isBinImage = 0;
    m_isoKind = 0;

    // With a backup path set, the boot area and folders may come from it.
    if (!OpenBackupFile(FALSE))
        return FALSE;

    // The physical class records its drive as a single member name: "$P0" is stored as "0", a full
    // device path as it stands. SetSingleMember also sets the set type to 0, which keeps later
    // reads on the single-volume route.
    if (m_sourceClass == 2) {
        m_memberSetValues[0] = m_memberSetValues[1] = 0;
        if (!stripped || !SetSingleMember(stripped))
            return FALSE;
    }

    BOOL opened;
    switch (kind) {
    case SOURCE_FLAT_FILE:
        opened = OpenFlatFile(path);
        break;
    case SOURCE_REMOTE:
        opened = OpenRemoteSource(path);
        break;
    case SOURCE_PHYSICAL:
        opened = OpenPhysicalDrive(path);
        break;
    case SOURCE_DISK_IMAGE:
        opened = OpenImageFile(path);
        break;
    case SOURCE_CD_DRIVE:
        opened = OpenCdDrive(path);
        // A drive that fails to open as a CD is tried once more as an ordinary logical drive.
        // Class and kind change first, so that the second open and all later reads see a logical
        // source.
        if (!opened) {
            m_sourceClass = 1;
            m_sourceKind = SOURCE_LOGICAL;
            opened = OpenLogicalDrive(path);
        }
        break;
    default:
        opened = OpenLogicalDrive(path);
        break;
    }
    if (opened)
        SetDbSectorSize(m_sectorSize);
    return opened;
}

// The sector comes from the backup file when the boot area is taken from there, otherwise from the
// volume's base sector on the device. A short device read counts as failure.
BOOL CDiskVolume::ReadBootSector(BYTE* buffer)
{
    if (m_bootFromBackup)
        return ReadBackupBootArea(buffer, m_bootAreaOffset, m_sectorSize);
    return ReadSectors(buffer, m_baseSector, 1) == 1;
}

// On the backup route the sector number plays no part: the read starts at the beginning of the
// saved boot area. ReadVolumeSectors is the method that maps a sector number into the backup.
BOOL CDiskVolume::ReadProbeSectors(BYTE* buffer, ULONGLONG sector, int count)
{
    if (m_bootFromBackup)
        return count > 0 && ReadBackupBootArea(buffer, m_bootAreaOffset, (ULONGLONG)count * m_sectorSize);
    return ReadSectors(buffer, sector, count) == count;
}

BOOL CDiskVolume::ReadVolumeSectors(BYTE* buffer, ULONGLONG sector, int count)
{
    if (m_bootFromBackup) {
        // Sectors before the partition are refused, because the unsigned subtraction below would
        // wrap around.
        if (sector < m_partition.m_startSector || count <= 0)
            return FALSE;
        // With a partition starting at sector 63 and 512-byte sectors, sector 65 lies 2 * 512 =
        // 1,024 bytes into the saved boot area.
        ULONGLONG offset = m_bootAreaOffset + (sector - m_partition.m_startSector) * m_sectorSize;
        return ReadBackupBootArea(buffer, offset, (ULONGLONG)count * m_sectorSize);
    }
    return ReadProbeSectors(buffer, sector, count);
}

BOOL CDiskVolume::ReadAndParseBootSector(BOOL quiet)
{
    std::vector<BYTE> buffer(OWN_BOOT_BUFFER);
    return ParseBootSectorBuffer(buffer.data(), quiet);
}

// Tries the recognisers in a fixed order: the boot sector, the UNIX-family superblocks, UDF for
// disc images, and last the spare FAT32 boot sector. The first success ends the search with its
// geometry in the members. If none succeeds the volume is closed, so a caller must not go on using
// it after FALSE.
BOOL CDiskVolume::ParseBootSectorBuffer(BYTE* buffer, BOOL quiet)
{
    // The caller's buffer holds the device's sector size + 1,024 bytes; a
    // failed parse must not leave a larger sector size for the next read.
    WORD deviceSectorSize = m_sectorSize;
    m_unixInfo.reset();
    if (!ReadBootSector(buffer)) {
        Close();
        return FALSE;
    }
    if (ParseBootSector(buffer, quiet))
        return TRUE;
    m_sectorSize = deviceSectorSize;
    // No boot sector: the UNIX-family superblocks.
    if (m_sectorSize == 512 && MountUnixVolume())
        return TRUE;
    if (m_sourceKind == SOURCE_DISK_IMAGE) {
        // A UDF disc image: its anchor lies at sector 256 of 2,048 bytes.
        m_sectorSize = 2048;
        if (ReadUdfDescriptors(FALSE)) {
            m_sectorsPerCluster = 1;
            m_sectorSize = 2048;
            m_clusterSize = 2048;
            AllocSectorCache(CSectorCache::DEFAULT_SLOTS);
            return TRUE;
        }
        // The 2,048 bytes served only the UDF probe. The read below counts in the device's own
        // sectors again.
        m_sectorSize = deviceSectorSize;
    }
    // FAT32 volumes usually keep a copy of the boot sector six sectors after the first. Only FAT32
    // is accepted from this place; any other file system found here closes the volume.
    if (ReadSectors(buffer, m_baseSector + 6, 1) != 1) {
        Close();
        return FALSE;
    }
    if (!ParseBootSector(buffer, FALSE) || m_fsCode != FS_FAT32) {
        m_sectorSize = deviceSectorSize;
        Close();
        return FALSE;
    }
    return TRUE;
}

// Fills the geometry from a sector already in memory. FALSE is not final: ParseBootSectorBuffer
// goes on to other recognisers, which is why quiet exists to hold back the message.
BOOL CDiskVolume::ParseBootSector(const BYTE* b, BOOL quiet)
{
    WORD sectorSize = GetLe16(b + 11);
    BYTE spc = b[13];
    // A zero in either field means there is no usable parameter block. This is no error to report,
    // so it returns without a message, leaving 512 as the sector size.
    if (sectorSize == 0 || spc == 0) {
        m_sectorSize = 512;
        return FALSE;
    }
    // For sectors that have a parameter block but cannot be used. The geometry is reset so that
    // half-filled members do not outlive the failure, and the result is FALSE so that callers can
    // return it directly.
    auto refuse = [&]() {
        ResetGeometry();
        m_status = VOLUME_FAILED;
        if (!quiet)
            PromptMessageId(IDS_UNSUPPORTED_FS, MB_OK);
        return FALSE;
    };
    // The sector size is checked before anything is derived from it.
    if (!IsAllowedSectorSize(sectorSize))
        return refuse();
    m_sectorSize = sectorSize;
    m_sectorsPerCluster = spc;
    m_clusterSize = (DWORD)sectorSize * spc;
    m_reservedSectors = GetLe16(b + 14);
    m_fatCount = b[16];
    m_rootEntries = GetLe16(b + 17);
    // The 16-bit count holds small volumes, such as 2,880 sectors for a 1.44 MB floppy. Volumes
    // too large for it store zero there and use the 32-bit field at offset 32.
    m_totalSectors = GetLe16(b + 19);
    if (m_totalSectors == 0)
        m_totalSectors = GetLe32(b + 32);
    m_sectorsPerFat = GetLe16(b + 22);
    // No file system is known yet (the physical-drive open says the same).
    m_fsCode = FS_NONE;
    SetFsName("Unknown");
    m_rootLocation = 0;

    // The little-endian value of the bytes 4E 54 46 53, "NTFS", at the start of the OEM name.
    if (GetLe32(b + 3) == 0x5346544E) {
        m_fsCode = FS_NTFS;
        SetFsName("NTFS");
        // Record 5 of the master file table is the root directory on NTFS.
        m_rootLocation = 5;
        if (GetLe64(b + 0x28) == 0)
            return refuse();
        return ParseNtfsBootSector(b);
    }
    // Manual geometry replaces the FAT checks below, but comes after the NTFS test, so an NTFS
    // volume is still parsed from its own boot sector.
    if (m_manualSectorsPerCluster) {
        ApplyManualGeometry();
        return TRUE;
    }
    DWORD firstDataCluster;
    // A 16-bit FAT size above zero means FAT12 or FAT16. Both get the code FS_FAT; only the name
    // tells them apart, and whatever lacks the FAT16 text is named FAT12.
    if (m_sectorsPerFat != 0) {
        if (BytesEqual(b + 54, "FAT16   ", 8))
            SetFsName("FAT16");
        else
            SetFsName("FAT12");
        m_fsCode = FS_FAT;
        firstDataCluster = 2;
    } else {
        if (b[66] != 0x29 || !BytesEqual(b + 82, "FAT32   ", 8)) {
            if (!quiet)
                PromptMessageId(IDS_UNSUPPORTED_FS, MB_OK);
            return FALSE;
        }
        m_fsCode = FS_FAT32;
        SetFsName("FAT32");
        m_sectorsPerFat = GetLe32(b + 36);
        m_rootLocation = GetLe32(b + 44);
        // The FAT32 root is a cluster chain starting at m_rootLocation and has no fixed entry
        // count. The ISO and UDF geometry store the same value.
        m_rootEntries = 0x7FFF;
        firstDataCluster = 0;
    }
    // A data area that starts past the volume's end, or a volume without FATs
    // or sectors, is no FAT this program can read.
    ULONGLONG dataStart = ClusterToSector(firstDataCluster);
    if (m_totalSectors == 0 || m_fatCount == 0 || dataStart > GetLastSector())
        return refuse();
    // The last sector belongs to the volume, hence the + 1. With data from sector 33, last sector
    // 2,879 and one sector per cluster this gives 2,847 clusters. A remainder too small for a
    // whole cluster is dropped.
    m_clusterCount = (GetLastSector() - dataStart + 1) / m_sectorsPerCluster;
    return TRUE;
}

bool MayBeVolumeStart(const BYTE* b)
{
    return GetLe16(b + 510) == 0xAA55 || BytesEqual(b + 1, "CD001", 5) || BytesEqual(b + 1, "BEA01", 5);
}

BOOL CDiskVolume::DetectVolumeType(const BYTE* b, CPartitionEntry& entry)
{
    if (!MayBeVolumeStart(b))
        return FALSE;
    const bool iso = BytesEqual(b + 1, "CD001", 5);
    const bool udf = BytesEqual(b + 1, "BEA01", 5);
    entry.m_fsCode = FS_NONE;
    if (GetLe32(b + 3) == 0x5346544E) {
        // The whole 64-bit count: volumes past 2^32 sectors keep their size.
        entry.m_sectorCount = GetLe64(b + 40);
        entry.m_fsCode = FS_NTFS;
        entry.SetFsName("NTFS");
        entry.SetLabel("NTFS");
        return TRUE;
    }
    WORD code;
    if (b[0] == 1 && iso) {
        code = FS_CDFS;
        entry.SetFsName("CDFS");
    } else if (udf) {
        code = FS_UDF;
        entry.SetFsName("UDF");
    } else if (GetLe16(b + 22) != 0) {
        if (BytesEqual(b + 54, "FAT12   ", 8))
            entry.SetFsName("FAT12");
        else if (BytesEqual(b + 54, "FAT16   ", 8))
            entry.SetFsName("FAT16");
        else if (BytesEqual(b + 8, "IHC", 3))
            entry.SetFsName("FAT12");
        else
            return FALSE;
        code = FS_FAT;
    } else if (b[66] == 0x29 && BytesEqual(b + 82, "FAT32   ", 8)) {
        code = FS_FAT32;
        entry.SetFsName("FAT32");
    } else {
        return FALSE;
    }
    entry.m_fsCode = code;
    if (code == FS_FAT || code == FS_FAT32) {
        char label[12];
        TrimmedText(label, sizeof label, b + (code == FS_FAT ? 43 : 71), 11);
        entry.SetLabel(label[0] ? label : "No Label");
        entry.m_sectorCount = GetLe16(b + 19);
        if (entry.m_sectorCount == 0)
            entry.m_sectorCount = GetLe32(b + 32);
    } else if (code == FS_CDFS) {
        entry.m_sectorCount = GetLe32(b + (m_isoKind == 1 ? 88 : 80));
        char label[30];
        TrimmedText(label, sizeof label, b + 40, 29);
        entry.SetLabel(label);
    } else {
        if (!ReadUdfDescriptors(FALSE) && !ReadUdfDescriptors(TRUE)) {
            entry.m_fsCode = FS_NONE;
            return FALSE;
        }
        entry.m_startSector = 0;
        entry.m_sectorCount = (ULONGLONG)GetLe32(m_udfPartition + 188) + GetLe32(m_udfPartition + 192);
        entry.SetLabel("");
        entry.SetFsName("UDF");
    }
    return TRUE;
}

BOOL CDiskVolume::ReadIsoDescriptorSector(BYTE* buffer, ULONGLONG sector)
{
    return ReadSectors(buffer, sector, 1) == 1;
}

// Scans up to 100 sectors from sector 16 of the volume and keeps copies of the useful descriptors.
// The three pointers refer to m_isoDescriptors, so the next call invalidates what they show. The
// buffer must hold one whole sector.
BOOL CDiskVolume::ReadIso9660Descriptors(BYTE* buffer)
{
    m_isoKind = 0;
    m_isoPrimary = m_isoJoliet = m_isoHighSierra = nullptr;
    m_jolietLevel = 0;
    // Each descriptor is read as one sector and copied as 2,048 bytes, so smaller sectors cannot
    // be used.
    if (m_sectorSize < 2048)
        return FALSE;
    for (ULONGLONG s = m_baseSector + 16; s < m_baseSector + 116; ++s) {
        if (!ReadIsoDescriptorSector(buffer, s))
            return FALSE;
        if (!BytesEqual(buffer + 1, "CD001", 5)) {
            // High Sierra places its identifier eight bytes later than ISO 9660 and its type at
            // offset 8. One descriptor is enough, so the scan ends with it.
            if (BytesEqual(buffer + 9, "CDROM", 5)) {
                if (buffer[8] != 1)
                    return FALSE;
                m_isoKind = 1;
                memcpy(m_isoDescriptors[0], buffer, 2048);
                m_isoHighSierra = m_isoDescriptors[0];
                break;
            }
            // Sectors with another identifier, such as the UDF marker "BEA01", are passed over and
            // do not end the scan.
            continue;
        }
        BYTE type = buffer[0];
        if (type == 255)
            break;
        if (type == 1) {
            m_isoKind = 2;
            // The first primary descriptor is kept; later copies are ignored.
            if (!m_isoPrimary) {
                memcpy(m_isoDescriptors[0], buffer, 2048);
                m_isoPrimary = m_isoDescriptors[0];
            }
        } else if (type == 2) {
            memcpy(m_isoDescriptors[1], buffer, 2048);
            BYTE level = buffer[90];
            // The escape sequences "%/@", "%/C" and "%/E" mark Joliet levels 1, 2 and 3. A
            // supplementary descriptor without one of them leaves m_isoJoliet null, and the scan
            // goes on.
            if (buffer[88] == '%' && buffer[89] == '/' && (level == '@' || level == 'C' || level == 'E')) {
                m_isoJoliet = m_isoDescriptors[1];
                m_jolietLevel = level == '@' ? 1 : level == 'C' ? 2 : 3;
                break;
            }
        }
    }
    return m_isoKind != 0;
}

// Needs a successful ReadIso9660Descriptors first. Joliet is preferred to the primary descriptor,
// which selects the directory tree that is read. m_isoRootRecord points into the saved descriptor
// and lasts only as long as that copy.
BOOL CDiskVolume::ApplyIso9660Geometry()
{
    const BYTE* d;
    bool highSierra = false;
    if (m_isoKind == 2) {
        d = m_isoJoliet ? m_isoJoliet : m_isoPrimary;
    } else if (m_isoKind == 1) {
        d = m_isoHighSierra;
        highSierra = true;
    } else {
        return FALSE;
    }
    if (!d)
        return FALSE;
    // High Sierra holds the same fields further on: block size at 136 instead of 128, volume size
    // at 88 instead of 80, root record at 180 instead of 156.
    WORD blockSize = GetLe16(d + (highSierra ? 136 : 128));
    // Only block sizes a disc can have are taken; anything else reads as 2,048.
    if (blockSize != 512 && blockSize != 1024 && blockSize != 2048)
        blockSize = 2048;
    m_sectorSize = blockSize;
    m_sectorsPerCluster = 1;
    m_clusterSize = blockSize;
    m_reservedSectors = 16;
    m_fatCount = 0;
    m_totalSectors = m_clusterCount = GetLe32(d + (highSierra ? 88 : 80));
    m_rootEntries = 0x7FFF;
    m_isoRootRecord = d + (highSierra ? 180 : 156);
    m_rootLocation = GetLe32(m_isoRootRecord + 2);
    m_fsCode = FS_CDFS;
    SetFsName("CDFS");
    return TRUE;
}

// Looks for a sector that begins like a directory's own entry: record length 34 and no extended
// attributes. A read error or 100 sectors without a match return start itself, so the result alone
// does not tell whether a root was found.
ULONGLONG CDiskVolume::FindIso9660RootSector(ULONGLONG start)
{
    std::vector<BYTE> buffer(m_sectorSize ? m_sectorSize : 512);
    for (ULONGLONG s = start; s < start + 100; ++s) {
        if (ReadSectors(buffer.data(), s, 1) != 1)
            return start;
        if (buffer[0] == 34 && buffer[1] == 0 && buffer[2] != 0)
            return s;
    }
    return start;
}

// Follows the chain from logical volume descriptor to file-set descriptor (tag 256) to the root's
// file entry (tag 261, or 266 for the extended form). Block numbers are relative to the partition,
// so its start is added each time. Zero means the chain broke somewhere, including an empty lvd
// when no such descriptor was found.
ULONGLONG CDiskVolume::FindUdfRootFromLvd(const std::vector<BYTE>& lvd, ULONGLONG partitionStart)
{
    // Logical volume contents use (248): the file-set descriptor's long
    // allocation descriptor; the file-set descriptor's root ICB at 400.
    if (lvd.size() < 512 || m_sectorSize < 512)
        return 0;
    std::vector<BYTE> work(m_sectorSize);
    ULONGLONG fsd = partitionStart + GetLe32(lvd.data() + 252);
    if (ReadSectors(work.data(), fsd, 1) != 1 || GetLe16(work.data()) != 256)
        return 0;
    ULONGLONG root = partitionStart + GetLe32(work.data() + 404);
    if (ReadSectors(work.data(), root, 1) != 1)
        return 0;
    WORD tag = GetLe16(work.data());
    return tag == 261 || tag == 266 ? root : 0;
}

BOOL CDiskVolume::ReadCdDriveFileSystem(const char* rootPath, bool& udf)
{
    char label[sizeof m_label] = {0};
    char fsName[32] = {0};
    // The result is not checked: both texts start zeroed, so a failed call normally leaves them
    // empty and ends in FALSE below. m_label is overwritten either way.
    GetVolumeInformation(rootPath, label, sizeof label, nullptr, nullptr, nullptr, fsName, sizeof fsName);
    memcpy(m_label, label, sizeof m_label);
    udf = false;
    if (strcmp(fsName, "CDFS") == 0)
        return TRUE;
    for (char* p = fsName; *p; ++p)
        *p = (char)toupper((unsigned char)*p);
    udf = strstr(fsName, "UDF") != nullptr;
    return udf;
}

// Needs m_udfPartition from a successful ReadUdfDescriptors. Start and length are added because
// sectors are counted from the beginning of the disc, not of the partition.
void CDiskVolume::ApplyUdfDriveGeometry()
{
    if (m_sectorSize == 0)
        m_sectorSize = 2048;
    m_totalSectors = m_clusterCount = (ULONGLONG)GetLe32(m_udfPartition + 188) + GetLe32(m_udfPartition + 192);
    m_rootEntries = 0x7FFF;
}

BOOL CDiskVolume::ReadUdfDescriptors(BOOL search)
{
    memset(m_udfAnchor, 0, sizeof m_udfAnchor);
    memset(m_udfPartition, 0, sizeof m_udfPartition);
    // At least 512 bytes, because that much is copied out of it even when sectors are smaller.
    std::vector<BYTE> work(m_sectorSize > 512 ? m_sectorSize : 512);
    if (ReadSectors(work.data(), 256, 1) != 1)
        return FALSE;
    // Only an anchor volume descriptor pointer (tag 2) leads anywhere.
    if (GetLe16(work.data()) != 2)
        return FALSE;
    memcpy(m_udfAnchor, work.data(), 512);
    DWORD location = GetLe32(m_udfAnchor + 20);
    bool havePartition = false;
    std::vector<BYTE> logicalVolume;
    for (int i = 0; i < UDF_SEQUENCE_LIMIT; ++i) {
        if (ReadSectors(work.data(), (ULONGLONG)location + i, 1) != 1)
            return FALSE;
        WORD tag = GetLe16(work.data());
        // A later partition descriptor replaces an earlier one, while the first logical volume
        // descriptor is kept. Tag 8 ends the sequence; a read error before it fails the whole
        // call.
        if (tag == 5) {
            memcpy(m_udfPartition, work.data(), 512);
            havePartition = true;
        } else if (tag == 6 && logicalVolume.empty()) {
            logicalVolume = work;
        } else if (tag == 8) {
            break;
        }
    }
    if (!havePartition)
        return FALSE;
    DWORD start = GetLe32(m_udfPartition + 188);
    DWORD length = GetLe32(m_udfPartition + 192);
    // Widened first, because from 2,097,152 sectors on the product no longer fits in 32 bits.
    if ((ULONGLONG)length * 2048 > UDF_SEARCH_BYTES)
        search = TRUE;
    // The root's ICB as the file-set descriptor names it; the guesses below
    // stay for volumes whose descriptors cannot be followed.
    if (ULONGLONG root = FindUdfRootFromLvd(logicalVolume, start); root != 0 && root <= 0xFFFFFFFFull) {
        m_rootLocation = (DWORD)root;
    } else if (!search) {
        m_rootLocation = start + 64;
    } else {
        m_rootLocation = 0;
        DWORD fileEntry = 0;
        for (int i = 0; i < UDF_ROOT_SEARCH; ++i) {
            if (ReadSectors(work.data(), (ULONGLONG)start + i, 1) != 1)
                break;
            WORD tag = GetLe16(work.data());
            if (tag == 264) {
                // Tag 264 is a space bitmap, with its byte count at offset 20; the root is assumed
                // to lie just past it. With start 257, 8,192 bytes and 2,048-byte sectors: 257 + 4
                // + 3 = 264. Without a bitmap the first file entry seen is used.
                m_rootLocation = start + GetLe32(work.data() + 20) / m_sectorSize + 3;
                fileEntry = 0;
                break;
            }
            if (tag == 261 && fileEntry == 0)
                fileEntry = start + (DWORD)i;
        }
        if (m_rootLocation == 0)
            m_rootLocation = fileEntry;
    }
    m_fsCode = FS_UDF;
    SetFsName("UDF");
    return TRUE;
}

// Takes all names or none: a null name or one of 256 characters or more empties the list and
// leaves the set type alone, and OpenMemberSet then refuses the empty list. A count of zero is no
// error but returns the volume to single-source use.
BOOL CDiskVolume::SetMemberNames(int count, const char* const* names, DWORD setType)
{
    m_memberNames.clear();
    if (count <= 0 || !names) {
        m_setType = 0;
        return TRUE;
    }
    for (int i = 0; i < count; ++i) {
        if (!names[i] || strlen(names[i]) >= 256) {
            m_memberNames.clear();
            return FALSE;
        }
        m_memberNames.emplace_back(names[i]);
    }
    m_setType = setType;
    return TRUE;
}

BOOL CDiskVolume::SetSingleMember(const char* name)
{
    m_setType = 0;
    return SetMemberNames(1, &name, 0);
}

// Opens the named disks in list order, and that order fixes where each one's sectors lie in the
// set. Failures after the first disk is created release the disks opened so far.
BOOL CDiskVolume::OpenMemberSet()
{
    if (m_memberNames.empty())
        return FALSE;
    m_sourceClass = 2;
    m_sourceKind = SOURCE_PHYSICAL;
    ResetGeometry();
    m_extendedInt13 = 0;
    m_sectorSize = 128;
    if (!OpenBackupFile(FALSE))
        return FALSE;
    m_totalSectors = 0;
    m_memberSetValues[0] = m_memberSetValues[1] = 0;
    DeleteMemberDisks();
    if (!m_engine)
        return FALSE;
    ULONGLONG total = 0;
    for (const CString& name : m_memberNames) {
        CMemberDisk* disk = m_engine->CreateMemberDisk(MEMBER_TYPE_PHYSICAL);
        if (!disk)
            break;
        // Stored before it is opened, so that DeleteMemberDisks also covers a disk whose open
        // fails.
        m_memberDisks.push_back(disk);
        if (!disk->Open(name.GetString()) || disk->GetTotalSectors() == 0) {
            DeleteMemberDisks();
            return FALSE;
        }
        total += disk->GetTotalSectors();
    }
    // Catches the loop ending early because the engine returned no disk.
    if (m_memberDisks.size() != m_memberNames.size()) {
        DeleteMemberDisks();
        return FALSE;
    }
    // Every member must share the first one's sector size.
    for (CMemberDisk* disk : m_memberDisks) {
        // Reads crossing from one member to the next place the second part in the buffer by the
        // set's single sector size.
        if (disk->GetSectorSize() != m_memberDisks[0]->GetSectorSize()) {
            DeleteMemberDisks();
            return FALSE;
        }
    }
    m_memberCount = (int)m_memberDisks.size();
    m_sectorSize = m_memberDisks[0]->GetSectorSize();
    m_clusterSize = m_sectorSize;
    m_reservedSectors = m_fatCount = m_rootEntries = 0;
    m_sectorsPerFat = 0;
    m_totalSectors = total;
    m_deviceSectors = total;
    m_sourceBytes = 0;
    m_fsCode = FS_FAT;
    SetFsName("Unknown");
    m_rootLocation = 0;
    m_biosDrive = 0;
    m_sectorsPerCluster = 1;
    m_clusterCount = total;
    // Unless the whole drive is wanted, the set stays a plain run of sectors with one sector per
    // cluster, or takes the manual geometry. No boot sector is read in that case.
    if (!m_wholeDrive) {
        if (m_manualSectorsPerCluster)
            ApplyManualGeometry();
        return TRUE;
    }
    return ReadAndParseBootSector(FALSE);
}

// Goes straight to OpenPhysicalDrive, without the closing, resetting and member set-up that
// OpenSource does first.
BOOL CDiskVolume::OpenPhysicalDriveByNumber(int driveNumber)
{
    char name[40];
    snprintf(name, sizeof name, "\\\\.\\PHYSICALDRIVE%d", driveNumber);
    return OpenPhysicalDrive(name);
}
