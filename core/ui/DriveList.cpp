/*
 * Fills a report list with the local drives and keeps a vector of entries beside its rows.
 * InitList sets up the columns and icons, then FillDrives queries each letter and hands the
 * answers to AddDrive, which stores an entry and has InsertDriveRow show it. A row's item data is
 * the index of its entry, and GetSelectedDriveLetter follows that index from the focused row back
 * to the root path. The list window must exist before InitList, because without one entries are
 * stored but no rows appear.
 */
#include "core/ui/DriveList.h"

#include "core/TextFormat.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/ShellTypeName.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/WinResources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const UINT kNameTitle = 51225;
const UINT kSizeTitle = 51226;
const UINT kFileSystemTitle = 51227;

// Room the volume queries get, as the list has always given them.
const DWORD kVolumeTextRoom = 50;
// The most characters of a file-system name an entry keeps.
const size_t kFsNameKept = 11;

} // namespace

CDriveList::CDriveList() = default;

CDriveList::~CDriveList()
{
    // The window may outlive this destructor's body, so it gives up the images while m_icons still
    // exists.
    m_icons.Detach(*this);
}

BOOL CDriveList::InitList()
{
    InsertColumn(0, LoadStringText(kNameTitle).c_str(), LVCFMT_LEFT, 175);
    InsertColumn(1, LoadStringText(kSizeTitle).c_str(), LVCFMT_RIGHT, 70);
    InsertColumn(2, LoadStringText(kFileSystemTitle).c_str(), LVCFMT_RIGHT, 80);
    // Attached before the drives are added: until then ImageOf answers 0 for every type.
    m_icons.Attach(*this);
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    FillDrives();
    return TRUE;
}

void CDriveList::FillDrives()
{
    m_entries.clear();
    m_entries.reserve(kMaxEntries);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        char root[4] = {letter, ':', '\\', 0};
        UINT type = GetDriveType(root);
        if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED && type != DRIVE_RAMDISK && type != DRIVE_CDROM)
            continue;
        // The shell's name: the label, else the drive type's name.
        std::string display = ShellDriveDisplayName(letter);
        char fsName[kVolumeTextRoom] = {};
        if (!GetVolumeInformation(root, nullptr, 0, nullptr, nullptr, nullptr, fsName, kVolumeTextRoom))
            fsName[0] = 0;
        // Stays 0 when the size query fails, and InsertDriveRow then leaves the size column blank.
        ULONGLONG size = 0;
        ULARGE_INTEGER total{};
        if (GetDiskFreeSpaceEx(root, nullptr, &total, nullptr))
            size = total.QuadPart;
        if (!AddDrive(root, display.c_str(), 0, size, type, fsName))
            break;
    }
}

BOOL CDriveList::AddDrive(const char* root, const char* displayName, ULONGLONG reserved, ULONGLONG size,
                          UINT driveType, const char* fsName)
{
    if ((int)m_entries.size() >= kMaxEntries)
        return FALSE;
    CDriveEntry entry;
    entry.m_root = root ? root : "";
    entry.m_displayName = displayName ? displayName : "";
    // Copies at most 11 characters into the zero-filled 12-byte field, so the last byte remains
    // the terminator: FAT32LONGNAME99 is kept as FAT32LONGNA.
    if (fsName)
        std::strncpy(entry.m_fsName, fsName, std::min(kFsNameKept, sizeof entry.m_fsName - 1));
    entry.m_driveType = driveType;
    entry.m_reserved = reserved;
    entry.m_size = size;
    m_entries.push_back(std::move(entry));
    InsertDriveRow(GetItemCount(), m_entries.back());
    return TRUE;
}

void CDriveList::InsertDriveRow(int row, const CDriveEntry& entry)
{
    if (!GetSafeHwnd())
        return;
    // The row keeps the index of its entry; an entry from elsewhere gets -1.
    LPARAM data = -1;
    if (!m_entries.empty() && &entry >= m_entries.data() && &entry < m_entries.data() + m_entries.size())
        data = (LPARAM)(&entry - m_entries.data());
    int index = InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, row, entry.m_displayName.c_str(), 0, 0,
                           m_icons.ImageOf(entry.m_driveType), data);
    if (index < 0)
        return;
    char size[64] = "";
    if (entry.m_size)
        FormatSizeText(entry.m_size, size, sizeof size);
    SetItemText(index, 1, size);
    SetItemText(index, 2, entry.m_fsName);
}

char CDriveList::GetSelectedDriveLetter() const
{
    if (!GetSafeHwnd())
        return 0;
    int row = GetNextItem(-1, LVNI_FOCUSED);
    if (row < 0)
        return 0;
    // A row marked -1 turns into a huge unsigned index, so the range check below rejects it as
    // well.
    size_t index = (size_t)GetItemData(row);
    if (index >= m_entries.size() || m_entries[index].m_root.empty())
        return 0;
    return m_entries[index].m_root[0];
}
