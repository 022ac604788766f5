/*
 * Keeps the end of a typed number range at a fixed distance from its start. The distance is taken
 * from the two texts when the dialog opens; after that a change of the start field writes a new
 * end, capped below m_maximum. The mode buttons switch both fields on or off.
 */
#include "sectortools/ui/FatRangeFillDlg.h"

#include "platform/afx/ui/DataExchange.h"

#include <cstdio>
#include <cstdlib>

namespace {

long long NumberOf(const CString& text)
{
    return std::strtoll(text.GetString(), nullptr, 10);
}

} // namespace

BEGIN_MESSAGE_MAP(CFatRangeFillDlg, CDialog)
    ON_EN_CHANGE(IDC_FAT_FILL_START, OnStartChanged)
    ON_BN_CLICKED(IDC_FAT_FILL_FREE, OnModeFree)
    ON_BN_CLICKED(IDC_FAT_FILL_CONSECUTIVE, OnModeConsecutive)
    ON_BN_CLICKED(IDC_FAT_FILL_REMOVE, OnModeRemove)
END_MESSAGE_MAP()

CFatRangeFillDlg::CFatRangeFillDlg(CWnd* parent) : CDialog(IDD_FAT_RANGE_FILL, parent) {}

void CFatRangeFillDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_FAT_FILL_START, m_startText);
    DDX_Text(dx, IDC_FAT_FILL_END, m_endText);
    DDX_Radio(dx, IDC_FAT_FILL_FREE, m_mode);
}

BOOL CFatRangeFillDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_difference = (int)(NumberOf(m_endText) - NumberOf(m_startText));
    // Set last, because filling the fields already sends EN_CHANGE for the start, before the
    // difference is known.
    m_ready = true;
    return TRUE;
}

void CFatRangeFillDlg::OnStartChanged()
{
    if (!m_ready)
        return;
    char text[64] = {};
    ::GetDlgItemText(m_hWnd, IDC_FAT_FILL_START, text, sizeof text);
    long long end = std::strtoll(text, nullptr, 10) + m_difference;
    // With m_maximum 1000 and a difference of 9, a start of 995 gives 1004 and is cut to 999.
    if (end >= m_maximum)
        end = (long long)m_maximum - 1;
    char out[32];
    std::snprintf(out, sizeof out, "%d", (int)end);
    ::SetDlgItemText(m_hWnd, IDC_FAT_FILL_END, out);
}

void CFatRangeFillDlg::EnableValues(BOOL enable)
{
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FAT_FILL_START), enable);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FAT_FILL_END), enable);
}
