// The report list of logical drives A: to Z: with their size and file
// system, from which a page reads the chosen drive letter.
#pragma once

#include "core/ui/DriveTypeIcons.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"

#include <string>
#include <vector>

class CDriveEntry {
public:
    std::string m_root;        // "C:\"
    std::string m_displayName;
    char m_fsName[12] = {};
    UINT m_driveType = 0;
    ULONGLONG m_reserved = 0;  // always 0 in this list
    ULONGLONG m_size = 0;      // bytes; 0 for removable and CD-ROM drives and unknown sizes
};

class CDriveList : public CListCtrl {
public:
    static constexpr int kMaxEntries = 512;

    CDriveList();
    ~CDriveList() override;

    // Columns, icons and the drives; TRUE.
    BOOL InitList();
    // Lists every drive of a listed type, A: to Z:.
    void FillDrives();
    // FALSE when the list is full.
    BOOL AddDrive(const char* root, const char* displayName, ULONGLONG reserved, ULONGLONG size, UINT driveType,
                  const char* fsName);
    void InsertDriveRow(int row, const CDriveEntry& entry);
    // The letter of the focused row; 0 when no row has the focus.
    char GetSelectedDriveLetter() const;

    int GetEntryCount() const { return (int)m_entries.size(); }
    const CDriveEntry& GetEntry(int index) const { return m_entries[(size_t)index]; }
    // The image index a drive type is shown with.

    // The image a drive type's rows show.
    int GetDriveTypeImage(UINT driveType) const { return m_icons.ImageOf(driveType); }

private:
    std::vector<CDriveEntry> m_entries;
    CDriveTypeIcons m_icons;
};
