// The list of volumes a search found on a disk; answers the index of the
// row the user picks.
#pragma once

#include "core/ui/PartitionRows.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"

struct DialogRequest;
class CDiskVolume;
class CPartitionList;

class CPartitionListDlg : public CDialog {
public:
    static constexpr UINT kTemplate = 286;
    static constexpr UINT kListId = 1024;

    explicit CPartitionListDlg(CWnd* parent = nullptr);

    // Set by the caller before the dialog runs; not owned.
    CPartitionList* m_partitions = nullptr;
    CDiskVolume* m_volume = nullptr;
    // The picked entry, valid after IDOK.
    int m_chosenIndex = -1;

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnListDoubleClick(NMHDR* hdr, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void TakeSelectedRow();

    CPartitionListImages m_images;
    CListCtrl m_list;
};

// Runs the dialog over the request's volume and list: IDOK with the picked
// index in request.selected, else IDCANCEL.
int RunPartitionListDialog(DialogRequest& request);
