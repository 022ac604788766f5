// The rows of the default volume list shown in a report-style list control:
// the image by drive type, a volume indented one level under its disk, and
// its file system, start and length.
#pragma once

#include "core/VolumeCollector.h"

class CListCtrl;

class CVolumeListRows : public IVolumeListControl {
public:
    explicit CVolumeListRows(CListCtrl* list = nullptr) : m_list(list) {}
    void SetList(CListCtrl* list) { m_list = list; }
    // The row's index; -1 without a list or when the insertion fails.
    int AppendRow(const VolumeRow& row) override;

private:
    CListCtrl* m_list;
};
