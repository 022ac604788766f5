// The Office repair results (735): one row per repaired file with its
// damage level and result text, and the same content saved as a report.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ListCtrl.h"
#include "platform/win32/Win32Types.h"
#include "ui/ImageButton.h"

#include <string>
#include <vector>

class CRawArray;

class COfficeRepairResultDlg : public CDialog {
public:
    static constexpr UINT IDD = 735;
    enum : UINT {
        IDC_RESULT_LIST = 2011,
        IDC_SAVE_REPORT = 2012,
    };

    // results: an array of CRepairEntry the caller owns.
    explicit COfficeRepairResultDlg(CRawArray* results, CWnd* parent = nullptr);

    // 0 without a results array, else 1.
    int FillResultList();
    CListCtrl& GetList() { return m_list; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    afx_msg void OnSaveReport();
    DECLARE_MESSAGE_MAP()

private:
    CImageButton m_okButton;
    CImageButton m_saveButton;
    CListCtrl m_list;
    CRawArray* m_results;
};

// The damage level of an assessment code ("L0" to "L4"; "-" for codes
// that have none).
const char* RepairDamageLevel(int code);
// The report's lines for the entries of results (code page 932): three per
// entry, each written with one call; MakeRepairReport joins them.
std::vector<std::string> RepairReportLines(CRawArray* results);
std::string MakeRepairReport(CRawArray* results);
