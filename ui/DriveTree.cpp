/*
 * Fills a tree with the physical disks, the partitions found on them and the lettered drives. Init
 * sets up columns and icons, then runs the physical pass, which clears the old entries, and after
 * it the logical pass, which skips the letters already listed. Both passes go through AddVolume,
 * which appends to m_entries and has InsertVolumeItem make the row. Each row carries its index
 * into m_entries, and that is how a selection leads back to its volume.
 */
#include "ui/DriveTree.h"

#include "core/DiskVolumeNT.h"
#include "core/DriveIdTable.h"
#include "core/MemberDisk.h"
#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/SystemInfo.h"
#include "platform/winui/WinResources.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const UINT kNameTitle = 51225;
const UINT kSizeTitle = 51226;
const UINT kFileSystemTitle = 51227;
const UINT kUnnamedDisk = 51294; // "ﾊｰﾄﾞﾃﾞｨｽｸ %d"
const int kNameWidth = 175;
const int kSizeWidth = 70;
const int kFileSystemWidth = 80;
const UINT kRemovableIcon = 133;
const UINT kFixedIcon = 134;
const UINT kCdromIcon = 421;
const UINT kRamDiskIcon = 422;
const int kLabelLength = 50;
const size_t kPhysicalPrefixLength = 17; // "\\.\PHYSICALDRIVE"
const int kKindLogical = 1;
const int kKindPhysical = 2;
const int kKindCdrom = 6;

// Decides how AddVolume finds a partition's letter: by disk position on the NT family, by
// comparing boot sectors elsewhere. A failed version query counts as not NT.
bool IsNtFamily()
{
    OSVERSIONINFO version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionEx(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// The number after "\\.\PHYSICALDRIVE", modulo 256, plus 1.
int DriveValue(const char* device)
{
    // A null or short path gives 1, the same value as drive 0.
    if (!device || strlen(device) < kPhysicalPrefixLength)
        return 1;
    unsigned number = 0;
    // Reading stops at the first character that is not a digit. The mask keeps a long number from
    // overflowing and leaves the low byte right.
    for (const char* p = device + kPhysicalPrefixLength; *p >= '0' && *p <= '9'; ++p)
        number = (number * 10 + (unsigned)(*p - '0')) & 0xFFFFu;
    // PHYSICALDRIVE2 gives 3 and PHYSICALDRIVE255 gives 256, while PHYSICALDRIVE256 wraps round to
    // 1.
    return (int)(number & 0xFF) + 1;
}

// A volume that cannot be queried gives an empty label, and the caller then shows just the letter.
std::string VolumeLabel(const char* root)
{
    char label[kLabelLength + 1] = "";
    DWORD serial = 0;
    if (!GetVolumeInformation(root, label, sizeof label, &serial, nullptr, nullptr, nullptr, 0))
        label[0] = 0;
    label[kLabelLength] = 0;
    return label;
}

} // namespace

CDriveTree::CDriveTree() = default;

CDriveTree::~CDriveTree()
{
    ClearVolumes();
}

void CDriveTree::Init()
{
    // An engine set beforehand is kept; otherwise the document's is used, and without either the
    // physical pass finds nothing.
    if (!m_engine && GetDocument())
        m_engine = &GetDocument()->m_engine;
    InsertColumn(0, LoadStringText(kNameTitle).c_str(), 0, kNameWidth);
    InsertColumn(1, LoadStringText(kSizeTitle).c_str(), 1, kSizeWidth);
    InsertColumn(2, LoadStringText(kFileSystemTitle).c_str(), 1, kFileSystemWidth);
    // The images are made once. A later Init keeps the list and the indices stored in the members.
    if (!m_images.GetSafeHandle() && m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 5, 1)) {
        m_removableImage = m_images.Add(::LoadIcon(nullptr, MAKEINTRESOURCE(kRemovableIcon)));
        m_fixedImage = m_images.Add(::LoadIcon(nullptr, MAKEINTRESOURCE(kFixedIcon)));
        m_logicalFixedImage = m_images.Add(::LoadIcon(nullptr, MAKEINTRESOURCE(kFixedIcon)));
        m_ramDiskImage = m_images.Add(::LoadIcon(nullptr, MAKEINTRESOURCE(kRamDiskIcon)));
        m_cdromImage = m_images.Add(::LoadIcon(nullptr, MAKEINTRESOURCE(kCdromIcon)));
    }
    SetImageList(&m_images, TVSIL_NORMAL);
    // Loaded before the physical pass, because AddVolume matches each partition's boot sector
    // against these.
    if (!IsNtFamily()) {
        m_bootSectors = std::make_unique<CDriveBootSectors>(m_engine);
        m_bootSectors->Load();
    }
    // The order is fixed: this pass empties the tree and the entries, and the logical pass needs
    // its results to skip drives already shown under a disk.
    FillPhysicalDrives();
    FillLogicalDrives();
    ExpandAll();
}

void CDriveTree::ClearVolumes()
{
    // m_reader only points at the object that m_memberReader owns, so it is cleared before that
    // object goes.
    m_reader = nullptr;
    m_memberReader.reset();
    m_entries.clear();
    m_entries.shrink_to_fit();
}

BOOL CDriveTree::DestroyWindow()
{
    // The entries and the reader are released with the window, not only with the object.
    ClearVolumes();
    return CTreeListCtrl::DestroyWindow();
}

void CDriveTree::FillPhysicalDrives()
{
    ClearVolumes();
    DeleteAllItems();
    // The rows have just been deleted, so the remembered parent would be a dead handle.
    m_parentItem = TVI_ROOT;
    m_entries.reserve(VOLUME_LIST_CAPACITY);
    CMemberDisk* disk = m_engine ? m_engine->CreateMemberDisk(MEMBER_TYPE_PHYSICAL) : nullptr;
    if (!disk)
        return;
    // The reader takes over the disk. The loop goes on using the raw pointer, which stays good as
    // long as m_memberReader is kept.
    m_memberReader = std::make_unique<CMemberDiskReader>(MemberDiskPtr(disk));
    const CDriveIdTable* identities = GetDriveIdTable();
    for (int n = 0; n < kDisksProbed; ++n) {
        char device[40];
        snprintf(device, sizeof device, "\\\\.\\PHYSICALDRIVE%d", n);
        BOOL opened = disk->Open(device);
        const DriveIdEntry* identity = identities ? identities->GetEntry(n) : nullptr;
        char name[160];
        // An identity with a model names the disk even when it cannot be opened. The precisions
        // bound the copy to the field sizes, so a field filled to its last byte is not read past
        // its end.
        if (identity && identity->m_filled && identity->m_model[0]) {
            snprintf(name, sizeof name, "%.*s %.*s", (int)sizeof identity->m_model, identity->m_model,
                     (int)sizeof identity->m_firmware, identity->m_firmware);
        } else if (opened) {
            CString unnamed;
            // Numbers shown to the user start at 1: PHYSICALDRIVE0 is disk 1.
            unnamed.Format(LoadStringText(kUnnamedDisk).c_str(), n + 1);
            snprintf(name, sizeof name, "%s", (const char*)unnamed);
        } else {
            continue;
        }
        // A disk known by its identity only shows the size it reported.
        ULONGLONG size = opened ? disk->GetTotalSectors()
                                : (identity && disk->GetSectorSize() ? identity->m_sectorCount * 512 /
                                                                           disk->GetSectorSize()
                                                                     : 0);
        // Set before AddVolume because InsertVolumeItem multiplies the count by this reader's
        // sector size. That is why an identity's count of 512-byte sectors was converted: 2048 of
        // them on a disk with 4096-byte sectors become 256.
        m_reader = m_memberReader.get();
        AddVolume(0, device, name, kKindPhysical, 0, size, DRIVE_FIXED, 0);
        if (opened) {
            // Both scans read the disk, so they stand before Close. Entries added with found set
            // go under the row just made.
            WalkDisk(n, m_memberReader.get());
            ScanLdmDisk(n, m_memberReader.get());
            disk->Close();
        }
    }
}

void CDriveTree::FillLogicalDrives()
{
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        char root[4];
        snprintf(root, sizeof root, "%c:\\", letter);
        // A partition that AddVolume matched to a letter was stored under its root, such as "C:\",
        // and must not appear a second time at the top level.
        if (IsListedDevice(root))
            continue;
        char name[kLabelLength + 16];
        switch (GetDriveType(root)) {
        case DRIVE_REMOVABLE:
            // A and B are named as floppies, later removable letters as removable disks.
            snprintf(name, sizeof name, letter <= 'B' ? "Floppy (%c:)" : "Removable disk (%c:)", letter);
            AddVolume(0, root, name, kKindLogical, 0, 0, DRIVE_REMOVABLE, 0);
            break;
        case DRIVE_FIXED:
        case DRIVE_RAMDISK: {
            char label[kLabelLength + 1] = "";
            DWORD serial = 0;
            // A failed query is treated like an unformatted volume, so the drive is left out.
            if (!GetVolumeInformation(root, label, sizeof label, &serial, nullptr, nullptr, nullptr, 0))
                serial = 0;
            label[kLabelLength] = 0;
            // An unformatted volume reports serial 0.
            if (serial == 0)
                break;
            snprintf(name, sizeof name, "%s (%c:)", label, letter);
            AddVolume(0, root, name, kKindLogical, 0, 0, (int)GetDriveType(root), 0);
            break;
        }
        case DRIVE_CDROM:
            // Listed even without a disc: the label is then empty and the name is just the letter
            // in brackets.
            snprintf(name, sizeof name, "%s (%c:)", VolumeLabel(root).c_str(), letter);
            AddVolume(0, root, name, kKindCdrom, 0, 0, DRIVE_CDROM, 0);
            break;
        default:
            break;
        }
    }
}

bool CDriveTree::IsListedDevice(const char* device) const
{
    for (const CVolumeEntry& e : m_entries)
        if (e.m_deviceName == device)
            return true;
    return false;
}

bool CDriveTree::FindLetterOfPartition(int driveValue, ULONGLONG start, char& letter)
{
    // Without a reader 512 bytes are assumed, the same fallback as for the size text.
    WORD sectorSize = m_reader ? m_reader->GetSectorSize() : 512;
    return FindDriveLetterAtDiskSector(driveValue, start, sectorSize, letter) != 0;
}

// Returns 1 when the volume was added or is already known, and 0 when the list is full or the boot
// sector needed for the letter cannot be read. found tells a partition from a top-level entry;
// start and count are in sectors.
int CDriveTree::AddVolume(int found, const char* deviceName, const char* displayName, int kind, ULONGLONG start,
                          ULONGLONG count, int driveType, BYTE)
{
    if ((int)m_entries.size() >= VOLUME_LIST_CAPACITY)
        return 0;
    std::string device = deviceName ? deviceName : "";
    std::string name = displayName ? displayName : "";
    int recognised = 0;
    int driveValue = 0;
    // A whole disk comes with found 0 and keeps its device path; the search for a letter is for
    // partitions.
    if (kind == kKindPhysical) {
        driveValue = DriveValue(device.c_str());
        if (found) {
            char letter = 0;
            bool lettered = false;
            if (IsNtFamily()) {
                lettered = FindLetterOfPartition(driveValue, start, letter);
            } else {
                if (!m_reader)
                    return 0;
                // At least 512 bytes, since FindDriveLetter gets the bare pointer without a
                // length.
                std::vector<BYTE> sector(std::max<size_t>(m_reader->GetSectorSize(), 512));
                if (m_reader->Read(sector.data(), start, 1) != 1)
                    return 0;
                lettered = m_bootSectors && m_bootSectors->FindDriveLetter(sector.data(), letter);
            }
            // A partition with a letter becomes a logical volume: device, name and kind change,
            // while start, count and drive value still tell where it lies on the disk.
            if (lettered) {
                char root[4];
                snprintf(root, sizeof root, "%c:\\", letter);
                device = root;
                char text[kLabelLength + 16];
                snprintf(text, sizeof text, "%s (%c:)", VolumeLabel(root).c_str(), letter);
                name = text;
                kind = kKindLogical;
                recognised = 1;
            }
        }
    } else {
        recognised = 1;
    }
    // Checked after the letter was put in, so the comparison uses the same device and kind that
    // would be stored.
    if (IsKnown(device.c_str(), kind, start, count))
        return 1;
    CVolumeEntry entry;
    entry.m_deviceName = device;
    entry.m_displayName = name;
    // The file system is looked up for partitions only; other entries leave that column empty.
    if (found && DetectBootSectorFileSystem(start, entry.m_fsName))
        recognised = 1;
    entry.m_found = found;
    entry.m_kind = kind;
    entry.m_driveType = driveType;
    entry.m_driveNumber = driveValue;
    entry.m_recognised = recognised;
    entry.m_startSector = start;
    entry.m_sectorCount = count;
    m_entries.push_back(std::move(entry));
    // The row is made after the entry is stored, because InsertVolumeItem reads it back by index.
    InsertVolumeItem((int)m_entries.size() - 1);
    return 1;
}

void CDriveTree::InsertVolumeItem(int index)
{
    const CVolumeEntry& entry = m_entries[(size_t)index];
    int image;
    switch (entry.m_driveType) {
    case DRIVE_REMOVABLE: image = m_removableImage; break;
    // Logical fixed drives have an image index of their own, though Init loads the same icon for
    // both.
    case DRIVE_FIXED: image = entry.m_kind == kKindLogical ? m_logicalFixedImage : m_fixedImage; break;
    case DRIVE_CDROM: image = m_cdromImage; break;
    case DRIVE_RAMDISK: image = m_ramDiskImage; break;
    default: image = 0; break;
    }
    // m_parentItem is the last top-level row, so a partition must be added before the next disk or
    // drive.
    HTREEITEM parent = entry.m_found ? m_parentItem : TVI_ROOT;
    HTREEITEM item = InsertItem(entry.m_displayName.c_str(), image, image, parent, TVI_LAST);
    // If the row could not be made, the partitions that follow go to the top level instead of
    // under the previous disk.
    if (!entry.m_found)
        m_parentItem = item ? item : TVI_ROOT;
    if (!item)
        return;
    SetItemText(item, 2, entry.m_fsName);
    char size[64] = "";
    // A count of 0 means the size is not known and leaves the column blank, as for the lettered
    // drives. Otherwise 2097152 sectors of 512 bytes are formatted as 1 GiB.
    if (entry.m_sectorCount) {
        ULONGLONG sectorSize = m_reader ? m_reader->GetSectorSize() : 512;
        FormatSizeText(entry.m_sectorCount * sectorSize, size, sizeof size);
    }
    SetItemText(item, 1, size);
    // The index stays right because entries are only appended, and are cleared together with the
    // rows when the tree is refilled.
    SetItemUserValue(item, (DWORD)index);
}

const CVolumeEntry* CDriveTree::GetVolume(int index) const
{
    // Checked against the rows as well as the entries; an index outside either gives null.
    if (index < 0 || index >= GetItemCount() || index >= (int)m_entries.size())
        return nullptr;
    return &m_entries[(size_t)index];
}

int CDriveTree::GetSelectedIndex() const
{
    // Without a window there is no selection to ask for, and the result is -1 as with nothing
    // selected.
    HTREEITEM item = GetSafeHwnd() ? GetSelectedItem() : nullptr;
    return item ? (int)GetItemUserValue(item) : -1;
}

// The pointer leads into m_entries and is good until the entries are cleared, by a refill or by
// destroying the window.
const CVolumeEntry* CDriveTree::GetSelectedVolume() const
{
    int index = GetSelectedIndex();
    return index == -1 ? nullptr : GetVolume(index);
}
