// The FAT copy followed when the clusters of found files are read
// (template 197): one row for "no FAT copy" and one per copy in memory,
// marked where the chosen file's chain fits that copy.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"

#include <functional>

class CDiskVolume;
class CFileRecord;
class CRecoveryEngine;

#define IDC_FAT_COPY_ROWS 1067

// Fills a FAT copy list: the icons 198 and 200 in both image lists, the one
// column "FAT" as wide as the list, row 0 (no copy) with image 0 and the
// rows "FAT1" … "FATn" with the image imageOfCopy gives for copy k − 1.
void FillFatCopyRows(CListCtrl& list, CImageList& large, CImageList& small, int copies,
                     const std::function<int(int)>& imageOfCopy);
// The copy a double click chose: the first selected row − 1; false without one.
bool ChosenFatCopyRow(CListCtrl& list, int& copy);
// Copies held in memory by the engine's current volume (0 without one or
// without its tables loaded).
int FatCopiesOf(CRecoveryEngine* engine);

class CFatCopyListDlg : public CDialog {
public:
    explicit CFatCopyListDlg(CWnd* parent = nullptr);
    ~CFatCopyListDlg() override;

    CListCtrl m_list;
    CRecoveryEngine* m_engine = nullptr;
    const CFileRecord* m_record = nullptr;

    CImageList* GetLargeImages() const { return m_largeImages; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CImageList* m_largeImages = nullptr;
    CImageList* m_smallImages = nullptr;
};
