// CBadSectorDlg: the question the volume asks when a sector cannot be read
// (template 174). It shows the question and records which of its four
// buttons was pressed: 3 stop, 4 retry, 5 skip this sector, 1097 skip this
// and every later one. Cancel and the close box leave the answer at 3.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "platform/win32/Prompt.h"
#include "resources/resource.h"

#define IDC_BAD_SECTOR_TEXT 1092
#define IDC_BAD_SECTOR_SKIP_ALL 1097

class CBadSectorDlg : public CDialog {
public:
    explicit CBadSectorDlg(CWnd* parent = nullptr);

    int m_answer = BADSECTOR_STOP;
    CString m_message;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnStop() { Answer(BADSECTOR_STOP); }
    afx_msg void OnRetry() { Answer(BADSECTOR_RETRY); }
    afx_msg void OnSkip() { Answer(BADSECTOR_SKIP); }
    afx_msg void OnSkipAll() { Answer(BADSECTOR_SKIP_ALL); }

private:
    void Answer(int answer);
    DECLARE_MESSAGE_MAP()
};

// The bad-sector question of the core, asked through the dialog.
class CBadSectorDialogPrompt : public IBadSectorPrompt {
public:
    int AskBadSector(ULONGLONG sector, const std::string& text) override;
};

// Registers the dialog as the core's bad-sector question.
void InstallBadSectorDialog();
