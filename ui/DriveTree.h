// The source chooser of the lost-data page: every physical hard disk with the
// partitions found on it, then every drive letter not matched to one of them
// (floppy, removable, fixed, RAM and CD-ROM drives). Each row shows a name,
// the size and the file system; its user value is its entry's index in the
// walker's volume list.
#pragma once

#include "core/DriveBootSectors.h"
#include "core/VolumeCollector.h"
#include "platform/afx/ui/ImageList.h"
#include "ui/TreeListCtrl.h"

#include <memory>

class CRecoveryEngine;
class CMemberDiskReader;

class CDriveTree : public CTreeListCtrl, public VolumeCollector {
public:
    static constexpr int kDisksProbed = 32;

    CDriveTree();
    ~CDriveTree() override;

    // Once, after the window and its header exist: columns, images, the fill.
    void Init();
    // The entry of the selected row; null without a selection.
    const CVolumeEntry* GetSelectedVolume() const;
    // Null when index is not below the row count.
    const CVolumeEntry* GetVolume(int index) const;
    // The selected row's user value, -1 without a selection.
    int GetSelectedIndex() const;

    // Lists the volume as an entry and a row: 1 listed or known, 0 dropped.
    int AddVolume(int found, const char* deviceName, const char* displayName, int kind, ULONGLONG start,
                  ULONGLONG count, int driveType, BYTE partitionType) override;
    // Frees the member-disk reader and the volume list.
    void ClearVolumes();
    BOOL DestroyWindow() override;

    void FillPhysicalDrives();
    void FillLogicalDrives();
    bool IsListedDevice(const char* device) const;

    // The engine whose member disks are read; the document's when none is set.
    CRecoveryEngine* m_engine = nullptr;

    int m_removableImage = 0;
    int m_fixedImage = 0;
    int m_logicalFixedImage = 0;
    int m_ramDiskImage = 0;
    int m_cdromImage = 0;

private:
    void InsertVolumeItem(int index);
    bool FindLetterOfPartition(int driveValue, ULONGLONG start, char& letter);

    CImageList m_images;
    std::unique_ptr<CDriveBootSectors> m_bootSectors;
    std::unique_ptr<CMemberDiskReader> m_memberReader;
    // The row that partition rows go under; per tree, reset by every fill.
    HTREEITEM m_parentItem = TVI_ROOT;
};
