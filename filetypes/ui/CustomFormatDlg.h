// The list of the document's user-defined formats: add, edit and delete them
// in the signature editor, load and save .CFL files. Every change takes
// effect in the document's list at once.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dialog.h"

class CCorvessaDoc;
class CCustomFormatList;

#define IDC_FORMAT_LIST 1369
#define IDC_FORMAT_ADD 1370
#define IDC_FORMAT_EDIT 1371
#define IDC_FORMAT_DELETE 1372
#define IDC_FORMAT_LOAD 1373
#define IDC_FORMAT_SAVE 1374

#define IDS_FORMAT_NAME_TWICE 51501
#define IDS_PROTECTED_DESTINATION 51830

class CCustomFormatDlg : public CDialog {
public:
    explicit CCustomFormatDlg(CWnd* parent = nullptr);

    CCorvessaDoc* m_document = nullptr;
    CListBox m_listBox;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnAdd();
    afx_msg void OnEdit();
    afx_msg void OnDelete();
    afx_msg void OnLoad();
    afx_msg void OnSave();
    afx_msg void OnSelectionChange();
    DECLARE_MESSAGE_MAP()

private:
    // The document's list, or null without a document.
    CCustomFormatList* Formats() const;
    void EnableSave();
    void FillFromList();
};
