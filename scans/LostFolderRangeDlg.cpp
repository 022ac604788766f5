#include "scans/LostFolderRangeDlg.h"

#include "core/DiskVolume.h"
#include "engine/RecoveryEngine.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "sectortools/NumberText.h"
#include "ui/DataExchange64.h"

#include <cstdlib>
#include <string>

BEGIN_MESSAGE_MAP(CLostFolderRangeDlg, CDialog)
    ON_EN_CHANGE(IDC_RANGE_LAST_EDIT, OnLastEditChanged)
    ON_EN_CHANGE(IDC_RANGE_FIRST_EDIT, OnFirstEditChanged)
    ON_WM_HSCROLL()
    ON_COMMAND(IDC_RANGE_UNUSED, OnNothing)
END_MESSAGE_MAP()

CLostFolderRangeDlg::CLostFolderRangeDlg() : CDialog(IDD_LOST_FOLDER_RANGE) {}

ULONGLONG CLostFolderRangeDlg::Start() const
{
    return m_volume ? m_volume->GetPartitionStart() : 0;
}

ULONGLONG CLostFolderRangeDlg::End() const
{
    return m_volume ? m_volume->GetLastSector() : 0;
}

ULONGLONG CLostFolderRangeDlg::Total() const
{
    return m_volume ? m_volume->GetTotalSectors() : 0;
}

void CLostFolderRangeDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_RANGE_FIRST_SLIDER, m_firstSlider);
    DDX_Control(dx, IDC_RANGE_LAST_SLIDER, m_lastSlider);
    DDX_Text(dx, IDC_RANGE_SOURCE, m_sourceText);
    DDX_TextInt64(dx, IDC_RANGE_LAST_EDIT, m_lastSector);
    DDX_TextInt64(dx, IDC_RANGE_FIRST_EDIT, m_firstSector);
}

void CLostFolderRangeDlg::WriteControls()
{
    bool was = m_writing;
    m_writing = true;
    UpdateData(FALSE);
    m_writing = was;
}

BOOL CLostFolderRangeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_engine)
        m_engine->GetSourceDisplayName(m_sourceText);
    m_firstSector = Start();
    m_lastSector = End();
    if (m_volume) {
        CString caption;
        caption.Format(LoadStringText(IDS_RANGE_FIRST_CAPTION).c_str(), (unsigned long)(DWORD)m_firstSector,
                       (unsigned long)(DWORD)m_volume->SectorsToMegabytes(m_firstSector));
        SetDlgItemText(IDC_RANGE_FIRST_CAPTION, caption);
        caption.Format(LoadStringText(IDS_RANGE_LAST_CAPTION).c_str(), (unsigned long)(DWORD)m_lastSector,
                       (unsigned long)(DWORD)m_volume->SectorsToMegabytes(m_lastSector));
        SetDlgItemText(IDC_RANGE_LAST_CAPTION, caption);
    }
    m_firstSlider.SetRange(0, 100);
    m_firstSlider.SetTicFreq(10);
    m_lastSlider.SetRange(0, 100);
    m_lastSlider.SetTicFreq(10);
    m_firstSlider.SetPos(0);
    m_lastSlider.SetPos(100);
    if (CWnd* unused = GetDlgItem(IDC_RANGE_UNUSED))
        unused->ShowWindow(SW_HIDE);
    // OK and Cancel move down by 25 and 50 pixels.
    const int moves[][2] = {{IDOK, 25}, {IDCANCEL, 50}};
    for (const auto& move : moves) {
        CWnd* button = GetDlgItem(move[0]);
        if (!button)
            continue;
        RECT r;
        button->GetWindowRect(&r);
        POINT topLeft{r.left, r.top};
        ::ScreenToClient(m_hWnd, &topLeft);
        button->MoveWindow(topLeft.x, topLeft.y + move[1], r.right - r.left, r.bottom - r.top);
    }
    WriteControls();
    return TRUE;
}

bool CLostFolderRangeDlg::DigitsIn(UINT id, CString& text) const
{
    GetDlgItemText(id, text);
    return !text.IsEmpty() && IsDigitString(text);
}

int CLostFolderRangeDlg::PercentOf(ULONGLONG sector) const
{
    ULONGLONG total = Total();
    if (total <= 1)
        return 0;
    return (int)((sector - Start()) * 100 / (total - 1));
}

void CLostFolderRangeDlg::OnHScroll(UINT code, UINT pos, CWnd* scrollBar)
{
    CString text;
    if (!DigitsIn(IDC_RANGE_FIRST_EDIT, text)) {
        m_writing = true;
        SetDlgItemText(IDC_RANGE_FIRST_EDIT, "0");
        m_writing = false;
    }
    if (!DigitsIn(IDC_RANGE_LAST_EDIT, text)) {
        m_writing = true;
        SetDlgItemText(IDC_RANGE_LAST_EDIT, std::to_string(End()).c_str());
        m_writing = false;
    }
    UpdateData(TRUE);
    if (scrollBar && scrollBar->m_hWnd == m_firstSlider.m_hWnd)
        OnFirstSliderMoved();
    else if (scrollBar && scrollBar->m_hWnd == m_lastSlider.m_hWnd)
        OnLastSliderMoved();
    WriteControls();
    CDialog::OnHScroll(code, pos, scrollBar);
}

// A slider position as a sector: 0 the start, 100 the end, else a share of the volume.
static ULONGLONG SectorAt(int p, ULONGLONG start, ULONGLONG end, ULONGLONG total)
{
    if (p >= 100)
        return end;
    if (p <= 0)
        return start;
    ULONGLONG s = (total ? total - 1 : 0) * (ULONGLONG)p / 100 + start;
    return s < start ? start : s > end ? end : s;
}

void CLostFolderRangeDlg::OnFirstSliderMoved()
{
    int p = m_firstSlider.GetPos();
    m_firstSector = SectorAt(p, Start(), End(), Total());
    if (m_lastSector < m_firstSector) {
        m_lastSector = m_firstSector;
        m_lastSlider.SetPos(p);
    }
}

void CLostFolderRangeDlg::OnLastSliderMoved()
{
    int p = m_lastSlider.GetPos();
    m_lastSector = SectorAt(p, Start(), End(), Total());
    if (m_lastSector < m_firstSector) {
        m_firstSector = m_lastSector;
        m_firstSlider.SetPos(p);
    }
}

void CLostFolderRangeDlg::OnFirstEditChanged()
{
    if (m_writing || !m_firstSlider.m_hWnd || !(Start() < Total()))
        return;
    CString text;
    if (!DigitsIn(IDC_RANGE_FIRST_EDIT, text)) {
        m_firstSlider.SetPos(0);
        m_firstSector = Start();
        if (!DigitsIn(IDC_RANGE_LAST_EDIT, text)) {
            m_lastSlider.SetPos(100);
            m_lastSector = End();
        }
        return;
    }
    if (!DigitsIn(IDC_RANGE_LAST_EDIT, text)) {
        m_lastSlider.SetPos(100);
        m_lastSector = End();
        return;
    }
    UpdateData(TRUE);
    if (m_firstSector == ~0ull || m_firstSector > End()) {
        m_firstSector = End();
        m_firstSlider.SetPos(100);
        return;
    }
    ULONGLONG shown = m_firstSector < Start() ? Start() : m_firstSector;
    m_firstSlider.SetPos(PercentOf(shown));
}

void CLostFolderRangeDlg::OnLastEditChanged()
{
    if (m_writing || !m_lastSlider.m_hWnd || !(Start() < Total()))
        return;
    CString text;
    if (!DigitsIn(IDC_RANGE_LAST_EDIT, text)) {
        m_lastSlider.SetPos(100);
        m_lastSector = End();
        if (!DigitsIn(IDC_RANGE_FIRST_EDIT, text)) {
            m_firstSlider.SetPos(0);
            m_firstSector = Start();
        }
        return;
    }
    if (!DigitsIn(IDC_RANGE_FIRST_EDIT, text)) {
        m_firstSlider.SetPos(0);
        m_firstSector = Start();
        return;
    }
    UpdateData(TRUE);
    if (m_lastSector == ~0ull || m_lastSector > End()) {
        m_lastSector = End();
        m_lastSlider.SetPos(100);
        return;
    }
    ULONGLONG shown = m_lastSector < Start() ? Start() : m_lastSector;
    m_lastSlider.SetPos(PercentOf(shown));
}

bool CLostFolderRangeDlg::CheckEdit(UINT id, CSliderCtrl& slider)
{
    CString text;
    if (!DigitsIn(id, text)) {
        slider.SetPos(0);
        PromptMessageId(IDS_RANGE_REFUSED, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // The whole 64-bit value, so partitions beyond 2^32 sectors can be searched.
    ULONGLONG a = strtoull(text, nullptr, 10);
    if (Start() <= a && a <= End())
        return true;
    slider.SetPos(a >= Start() ? 100 : 0);
    PromptMessageId(IDS_RANGE_REFUSED, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void CLostFolderRangeDlg::OnOK()
{
    if (!CheckEdit(IDC_RANGE_FIRST_EDIT, m_firstSlider) || !CheckEdit(IDC_RANGE_LAST_EDIT, m_lastSlider))
        return;
    if (!UpdateData(TRUE))
        return;
    if (Start() <= m_firstSector && m_lastSector <= End() && m_firstSector <= m_lastSector) {
        EndDialog(IDOK);
        return;
    }
    PromptMessageId(IDS_RANGE_REFUSED, MB_OK | MB_ICONEXCLAMATION);
}
