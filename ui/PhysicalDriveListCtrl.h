// The physical hard disks of the computer for the lost-drive task: one row
// per disk that is identified or can be opened, with its size.
#pragma once

#include "core/ui/DriveTypeIcons.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"

#include <string>
#include <vector>

class CRecoveryEngine;

class CPhysicalDriveEntry {
public:
    std::string m_device;      // "\\.\PHYSICALDRIVEn"
    std::string m_displayName;
    char m_fsName[12] = {};    // empty in this list
    UINT m_driveType = 0;
    DWORD m_reserved[2] = {};  // always 0 in this list
    ULONGLONG m_size = 0;      // bytes
};

class CPhysicalDriveListCtrl : public CListCtrl {
public:
    static constexpr int kMaxEntries = 512;
    static constexpr int kDisksProbed = 32;

    CPhysicalDriveListCtrl();
    ~CPhysicalDriveListCtrl() override;

    // The engine whose member-disk reader fills the list; the document's
    // engine when none is set.
    CRecoveryEngine* m_engine = nullptr;

    // Columns, icons, full-row selection and the disks; 1.
    int Init();
    // The device of the focused row; null when no row has the focus.
    const char* GetSelectedDevice() const;

    int GetEntryCount() const { return (int)m_entries.size(); }
    const CPhysicalDriveEntry& GetEntry(int index) const { return m_entries[(size_t)index]; }

    // The image a drive type's rows show.
    int GetDriveTypeImage(UINT driveType) const { return m_icons.ImageOf(driveType); }

private:
    void Fill();
    int AddRow(const char* device, const char* name, UINT driveType, ULONGLONG size);

    std::vector<CPhysicalDriveEntry> m_entries;
    CDriveTypeIcons m_icons;
};
