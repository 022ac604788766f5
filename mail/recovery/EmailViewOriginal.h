// The message viewer's second page: the message as stored, as plain text.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/PropertySheet.h"
#include "platform/afx/ui/RichEditCtrl.h"

enum : UINT {
    IDC_VIEW_ORIGINAL = 1352,
};

class CEmailViewOriginal : public CPropertyPage {
public:
    CEmailViewOriginal();

    // The text into the rich edit, as it stands (a text beginning "{\rtf"
    // is not read as RTF).
    void ShowText();

    CRichEditCtrl m_richEdit;
    CString m_text;
    int m_storeType = 0;
    int m_firstPaint = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    DECLARE_MESSAGE_MAP()
};
