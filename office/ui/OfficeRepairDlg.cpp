#include "office/ui/OfficeRepairDlg.h"

#include "core/RawArray.h"
#include "office/RepairEntry.h"

COfficeRepairDlg::COfficeRepairDlg(const char* destination, DWORD mode, CWnd* page, CRawArray* results,
                                   CRawArray* inputs)
    : CDialog(IDD, page), m_destination(destination ? destination : ""), m_mode(mode), m_page(page),
      m_results(results), m_inputs(inputs)
{
}

std::vector<COfficeRepairDlg::Run>& COfficeRepairDlg::Runs()
{
    static std::vector<Run> runs;
    return runs;
}

INT_PTR COfficeRepairDlg::DoModal()
{
    // Stand-in: records the run and repairs nothing.
    Run run;
    run.destination = m_destination;
    run.mode = m_mode;
    run.page = m_page;
    for (int i = 0; CRepairEntry* entry = GetRepairEntryAt(m_inputs, i); ++i)
        run.inputs.push_back(entry->fileName ? (const char*)*entry->fileName : "");
    Runs().push_back(run);
    return IDOK;
}

COfficeRepairResultDlg::COfficeRepairResultDlg(CRawArray* results, CWnd* parent)
    : CDialog(IDD, parent), m_results(results)
{
}

std::vector<int>& COfficeRepairResultDlg::Runs()
{
    static std::vector<int> runs;
    return runs;
}

INT_PTR COfficeRepairResultDlg::DoModal()
{
    // Stand-in: records the run and shows nothing.
    Runs().push_back(m_results ? m_results->GetCount() : 0);
    return IDOK;
}
