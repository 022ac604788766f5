// The Office repair dialog (688) and its result dialog (735). Stand-ins until
// the Office repair windows are built: they keep what each run was given,
// show nothing and add no results.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "platform/win32/Win32Types.h"

#include <string>
#include <vector>

class CRawArray;

class COfficeRepairDlg : public CDialog {
public:
    static constexpr UINT IDD = 688;

    // results and inputs are arrays of CRepairEntry; the caller owns both and their texts.
    COfficeRepairDlg(const char* destination, DWORD mode, CWnd* page, CRawArray* results, CRawArray* inputs);

    INT_PTR DoModal() override;

    // What one run was given.
    struct Run {
        std::string destination;
        DWORD mode = 0;
        CWnd* page = nullptr;
        std::vector<std::string> inputs;
    };
    static std::vector<Run>& Runs();

private:
    std::string m_destination;
    DWORD m_mode;
    CWnd* m_page;
    CRawArray* m_results;
    CRawArray* m_inputs;
};

class COfficeRepairResultDlg : public CDialog {
public:
    static constexpr UINT IDD = 735;

    explicit COfficeRepairResultDlg(CRawArray* results, CWnd* parent = nullptr);

    INT_PTR DoModal() override;

    // The result count of each run.
    static std::vector<int>& Runs();

private:
    CRawArray* m_results;
};
