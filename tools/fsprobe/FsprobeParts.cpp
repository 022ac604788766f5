// fsprobe parts SOURCE, and SOURCE@N: the N-th partition of that list (on a
// disk whose labels hold UNIX slices, the N-th line of fsprobe labels).
//
// parts prints one line per volume the partition walk finds on the disk:
// number (from 1), start sector, sector count, partition type byte (hex),
// file-system code of its boot sector (0 none, 1 FAT12/16, 2 FAT32, 3 NTFS),
// file-system name and display name.
#include "tools/common/ProbeDrives.h"
#include "tools/fsprobe/FsprobeParts.h"

#include "core/DiskVolume.h"
#include "core/PartitionList.h"
#include "core/VolumeCollector.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "tools/fsprobe/FsprobeFindParts.h"
#include "unixfs/UnixLabelScanner.h"
#include "unixfs/UnixVolume.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {
const char PHYSICAL_PREFIX[] = "\\\\.\\PHYSICALDRIVE";

// Keeps what the walk finds with the type byte of each volume.
class CListingCollector : public VolumeCollector {
public:
    int AddVolume(int found, const char* deviceName, const char* displayName, int kind, ULONGLONG start,
                  ULONGLONG count, int driveType, BYTE partitionType) override
    {
        int before = GetEntryCount();
        int result =
            VolumeCollector::AddVolume(found, deviceName, displayName, kind, start, count, driveType, partitionType);
        if (GetEntryCount() > before)
            m_types.push_back(partitionType);
        return result;
    }
    BYTE TypeOf(int index) const { return m_types[(size_t)index]; }

private:
    std::vector<BYTE> m_types;
};

// A drive table holding CORVESSA_DRIVES's entries (if any) and an image file
// as one more physical drive. Removed at exit.
class CImageDisk {
public:
    // "\\.\PHYSICALDRIVEk" for the image, empty on failure.
    std::string Present(const std::string& image)
    {
        char resolved[PATH_MAX];
        if (!realpath(image.c_str(), resolved)) {
            fprintf(stderr, "fsprobe: %s: %s\n", image.c_str(), strerror(errno));
            return "";
        }
        int number = -1;
        for (int n = 255; n >= 0; --n)
            if (!LookupPhysicalDrive(n)) {
                number = n;
                break;
            }
        if (number < 0 || strchr(resolved, '"')) {
            fprintf(stderr, "fsprobe: %s: cannot be presented as a disk\n", image.c_str());
            return "";
        }
        if (!m_table.Install("disk " + std::to_string(number) + " image=\"" + resolved + "\"\n"))
            return "";
        return PHYSICAL_PREFIX + std::to_string(number);
    }

private:
    CProbeDriveTable m_table;
};

CImageDisk g_imageDisk;

// The drive number of "\\.\PHYSICALDRIVEn", -1 for another name.
int PhysicalDriveNumber(const std::string& name)
{
    size_t prefix = sizeof PHYSICAL_PREFIX - 1;
    if (name.compare(0, prefix, PHYSICAL_PREFIX) != 0 || name.size() == prefix || name.size() > prefix + 3)
        return -1;
    for (size_t i = prefix; i < name.size(); ++i)
        if (!isdigit((unsigned char)name[i]))
            return -1;
    int n = atoi(name.c_str() + prefix);
    return n <= 255 ? n : -1;
}

// The physical drive behind source: itself, or an image file presented as one.
std::string DiskName(const std::string& source)
{
    if (source.compare(0, sizeof PHYSICAL_PREFIX - 1, PHYSICAL_PREFIX) == 0)
        return PhysicalDriveNumber(source) >= 0 ? source : "";
    return g_imageDisk.Present(source);
}

bool WalkSource(const std::string& disk, CDeviceSectorReader& reader, CListingCollector& collector,
                bool quiet = false)
{
    int number = PhysicalDriveNumber(disk);
    if (number < 0 || !reader.Open(disk.c_str())) {
        if (!quiet)
            fprintf(stderr, "fsprobe: %s: cannot open the disk\n", disk.c_str());
        return false;
    }
    if (!collector.WalkDisk(number, &reader)) {
        if (!quiet)
            fprintf(stderr, "fsprobe: %s: cannot read sector 0\n", disk.c_str());
        return false;
    }
    collector.ScanLdmDisk(number, &reader);
    return true;
}

// The disk-label search of the drive's first sectors, as fsprobe labels
// lists it; empty when it finds no UNIX slice (UFS, JFS, VxFS, System V).
std::vector<ULONGLONG> LabelSliceStarts(const std::string& disk)
{
    std::vector<ULONGLONG> starts;
    CRecoveryEngine engine;
    CDiskVolume* volume = OpenWholeDrive(engine, disk);
    if (!volume)
        return starts;
    CPartitionList list;
    CUnixLabelScanner scanner(volume, &list);
    scanner.m_listUnrecognised = false;
    scanner.Scan();
    volume->Close();
    bool slices = false;
    for (int i = 0; i < list.GetCount(); ++i) {
        WORD code = list.GetAt(i).m_fsCode;
        slices = slices || (code >= UNIX_FS_UFS && code <= UNIX_FS_SYSV);
        starts.push_back(list.GetAt(i).m_startSector);
    }
    if (!slices)
        starts.clear();
    return starts;
}

bool AllDigits(const std::string& s)
{
    if (s.empty() || s.size() > 18)
        return false;
    for (char c : s)
        if (!isdigit((unsigned char)c))
            return false;
    return true;
}
}

int RunParts(const std::string& source)
{
    std::string disk = DiskName(source);
    if (disk.empty())
        return 1;
    CDeviceSectorReader reader;
    CListingCollector collector;
    if (!WalkSource(disk, reader, collector))
        return 1;
    int number = 0;
    for (int i = 0; i < collector.GetEntryCount(); ++i) {
        const CVolumeEntry& e = collector.GetEntry(i);
        if (!e.m_found)
            continue;
        std::vector<BYTE> sector(std::max<size_t>(reader.GetSectorSize(), 512));
        CPartitionEntry boot;
        int code = reader.Read(sector.data(), e.m_startSector, 1) == 1 && ParseBootSector(sector.data(), boot)
                       ? boot.m_fsCode
                       : 0;
        printf("%d\t%" PRIu64 "\t%" PRIu64 "\t0x%02X\t%d\t%s\t%s\n", ++number, (uint64_t)e.m_startSector,
               (uint64_t)e.m_sectorCount, collector.TypeOf(i), code, e.m_fsName,
               AnsiToUtf8(e.m_displayName).c_str());
    }
    return 0;
}

bool ResolvePartitionSource(std::string& source)
{
    size_t at = source.rfind('@');
    if (at == std::string::npos)
        return true;
    std::string head = source.substr(0, at);
    std::string tail = source.substr(at + 1);
    // "@sSTART": the partition at a start sector, taken as it is.
    if (tail.size() > 1 && tail[0] == 's' && AllDigits(tail.substr(1))) {
        std::string disk = DiskName(head);
        if (disk.empty())
            return false;
        source = disk + "@" + tail.substr(1);
        return true;
    }
    if (!AllDigits(tail))
        return true; // not ours: a file name holding '@'
    unsigned long long wanted = strtoull(tail.c_str(), nullptr, 10);
    // On a physical drive a number past the list (or a disk the walk cannot
    // read) is the start sector of the older form.
    bool physical = PhysicalDriveNumber(head) >= 0;
    std::string disk = DiskName(head);
    if (disk.empty())
        return false;
    std::vector<ULONGLONG> slices = LabelSliceStarts(disk);
    if (!slices.empty()) {
        if (wanted >= 1 && wanted <= slices.size())
            source = disk + "@" + std::to_string(slices[wanted - 1]);
        else if (!physical)
            fprintf(stderr, "fsprobe: %s: no partition %s\n", head.c_str(), tail.c_str());
        return physical || (wanted >= 1 && wanted <= slices.size());
    }
    CDeviceSectorReader reader;
    CListingCollector collector;
    if (!WalkSource(disk, reader, collector, physical)) {
        if (physical)
            return true;
        return false;
    }
    unsigned long long number = 0;
    for (int i = 0; i < collector.GetEntryCount(); ++i) {
        const CVolumeEntry& e = collector.GetEntry(i);
        if (e.m_found && ++number == wanted) {
            source = disk + "@" + std::to_string(e.m_startSector);
            return true;
        }
    }
    if (physical)
        return true;
    fprintf(stderr, "fsprobe: %s: no partition %s\n", head.c_str(), tail.c_str());
    return false;
}
