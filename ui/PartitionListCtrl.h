// The partitions the partition scan found, with volume name, type, start and
// size in mebibytes.
#pragma once

#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"

class CPartitionList;

class CPartitionListCtrl : public CListCtrl {
public:
    ~CPartitionListCtrl() override;

    // Set by the page; not owned.
    const CPartitionList* m_partitions = nullptr;
    // Bytes per sector of the starts and sizes; the current volume's when 0.
    WORD m_sectorSize = 0;

    // Image lists, full-row selection, columns and the rows.
    void Init();
    // Deletes the image lists, then the window.
    BOOL DestroyWindow() override;

private:
    CImageList m_largeImages;
    CImageList m_smallImages;
};
