// A child panel (template 276) showing the records of its owner's current
// database object in a record list that fills the panel.
#pragma once

#include "database/ui/DbRecordListCtrl.h"
#include "platform/afx/ui/Dialog.h"

class CCorvessaDoc;
class CFileRecord;

class CDbRecordViewPanel : public CDialog {
public:
    explicit CDbRecordViewPanel(CWnd* parent = nullptr);

    CCorvessaDoc* m_document = nullptr;
    CFileRecord* m_record = nullptr;

    // Empties the list and forgets the object.
    void Reset();
    // Shows m_record under the definition its object names; an empty list
    // without one.
    void Refresh();

    CDbRecordListCtrl& GetList() { return m_list; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT type, int width, int height);
    DECLARE_MESSAGE_MAP()

private:
    CDbRecordListCtrl m_list;
};
