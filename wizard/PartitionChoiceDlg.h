// The choice of one partition that a search found on a physical drive.
// OK and a double click open a recognised partition by its file system;
// the sector-search button takes any partition, and its sectors are then
// searched without reading its file system.
#pragma once

#include "core/ui/PartitionRows.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"
#include "platform/win32/Prompt.h"

class CDiskVolume;
class CPartitionList;

// How the chosen partition is to be read: what DialogRequest::choice
// carries and the document keeps as its partition-chosen value.
enum PartitionReading : int {
    PARTITION_READ_BY_FILE_SYSTEM = 0,
    PARTITION_SEARCH_SECTORS = 1,
};

class CPartitionChoiceDlg : public CDialog {
public:
    static constexpr UINT kTemplate = 150;
    static constexpr UINT kListId = 1024;
    static constexpr UINT kSearchSectorsCommand = 1128;

    explicit CPartitionChoiceDlg(CWnd* parent = nullptr);

    // Set by the caller before the dialog runs; not owned.
    CPartitionList* m_partitions = nullptr;
    CDiskVolume* m_volume = nullptr;
    // Valid after IDOK.
    int m_chosenIndex = -1;
    PartitionReading m_reading = PARTITION_READ_BY_FILE_SYSTEM;

    BOOL OnInitDialog() override;
    void OnOK() override;

    CListCtrl& GetList() { return m_list; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnSearchSectors();
    afx_msg void OnListItemChanged(NMHDR* hdr, LRESULT* result);
    afx_msg void OnListDoubleClick(NMHDR* hdr, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // The first selected row's entry index; -1 without a selection.
    int SelectedEntry() const;
    bool HasFileSystem(int entry) const;
    void Accept();

    CPartitionListImages m_images;
    CListCtrl m_list;
};

// Runs the dialog over the request's volume and list: IDOK with the entry
// index in request.selected and the PartitionReading in request.choice,
// else IDCANCEL.
int RunPartitionChoiceDialog(DialogRequest& request);

// The dialog interface of the partition dialogs: the partition choice (150)
// and the partition list (286); every other template goes to the factory
// that was registered before. Install registers it, Remove puts the earlier
// one back.
class CPartitionDialogFactory : public CChainedDialogFactory {
public:
    int RunModal(UINT templateId, DialogRequest& request) override;
};

// The program's one factory of these dialogs, installed at start-up.
void InstallPartitionDialogs();
