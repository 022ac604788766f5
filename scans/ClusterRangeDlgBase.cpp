/*
 * Lets the user choose a start and an end within the volume's bounds, by slider or by typing.
 * Moving a slider reads both edits, computes the new value from the percent position and writes
 * both edits back. Typing goes the other way: the edit's value moves its slider, but the text
 * itself is left alone. Because writing an edit raises the same change message as typing,
 * m_writing marks the dialog's own writes so that the two directions do not trigger each other.
 */
#include "scans/ClusterRangeDlgBase.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/RecoveryEngine.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "sectortools/NumberText.h"
#include "ui/DataExchange64.h"

#include <string>

BEGIN_MESSAGE_MAP(CClusterRangeDlgBase, CDialog)
    ON_WM_HSCROLL()
    ON_EN_CHANGE(IDC_CLUSTER_RANGE_END_EDIT, OnEndEditChanged)
    ON_EN_CHANGE(IDC_CLUSTER_RANGE_START_EDIT, OnStartEditChanged)
END_MESSAGE_MAP()

CClusterRangeDlgBase::CClusterRangeDlgBase(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

// Returns a reference, so callers read and change the document's option through the same call.
DWORD& ExcludeMailTypes(CCorvessaDoc& doc)
{
    return doc.m_recogniserOptions[3];
}

void CClusterRangeDlgBase::GetBounds(const CDiskVolume& volume, ULONGLONG& minValue, ULONGLONG& maxValue)
{
    switch (volume.m_fsCode) {
    case 1:
    case 2:
    case 3:
    case 7:
    case 8:
    case 9:
        minValue = volume.GetFirstClusterNumber();
        maxValue = volume.GetLastClusterNumber();
        // A volume without clusters offers its first one only (the last
        // cluster number of an empty volume wraps round).
        if (volume.m_clusterCount == 0 || maxValue < minValue)
            maxValue = minValue;
        return;
    default:
        minValue = 0;
        // The last sector is the total less one, so 1000 sectors give 0 to 999; the zero test
        // keeps an empty volume from wrapping round to a huge number.
        maxValue = volume.GetTotalSectors() ? volume.GetTotalSectors() - 1 : 0;
        return;
    }
}

void CClusterRangeDlgBase::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_CLUSTER_RANGE_START_SLIDER, m_startSlider);
    DDX_Control(dx, IDC_CLUSTER_RANGE_END_SLIDER, m_endSlider);
    DDX_Text(dx, IDC_CLUSTER_RANGE_SOURCE, m_sourceName);
    DDX_TextInt64(dx, IDC_CLUSTER_RANGE_END_EDIT, m_endValue);
    DDX_TextInt64(dx, IDC_CLUSTER_RANGE_START_EDIT, m_startValue);
}

void CClusterRangeDlgBase::WriteControls()
{
    // The old flag is restored rather than cleared, so a call made while another write is under
    // way does not end that one's protection.
    bool was = m_writing;
    m_writing = true;
    UpdateData(FALSE);
    m_writing = was;
}

BOOL CClusterRangeDlgBase::OnInitDialog()
{
    // The base call attaches the slider members through DoDataExchange, which the SetRange and
    // SetPos calls below depend on.
    CDialog::OnInitDialog();
    if (m_engine)
        m_engine->GetSourceDisplayName(m_sourceName);
    m_minValue = m_maxValue = 0;
    if (m_volume)
        GetBounds(*m_volume, m_minValue, m_maxValue);
    // These values are only set in the members here; the derived dialog brings them into the edits
    // with WriteControls.
    m_startValue = m_minValue;
    m_endValue = m_maxValue;
    if (m_volume) {
        ULONGLONG perCluster = m_volume->m_sectorsPerCluster;
        CString caption;
        // The loaded string is used as the format, so it must take two unsigned long values: the
        // number, then its megabytes.
        caption.Format(LoadStringText(IDS_CLUSTER_RANGE_START_CAPTION).c_str(), (unsigned long)m_startValue,
                       (unsigned long)m_volume->SectorsToMegabytes(m_startValue * perCluster));
        SetDlgItemText(IDC_CLUSTER_RANGE_START_CAPTION, caption);
        caption.Format(LoadStringText(IDS_CLUSTER_RANGE_END_CAPTION).c_str(), (unsigned long)m_endValue,
                       (unsigned long)m_volume->SectorsToMegabytes(m_endValue * perCluster));
        SetDlgItemText(IDC_CLUSTER_RANGE_END_CAPTION, caption);
    }
    m_startSlider.SetRange(0, 100);
    m_startSlider.SetTicFreq(10);
    m_endSlider.SetRange(0, 100);
    m_endSlider.SetTicFreq(10);
    m_startSlider.SetPos(0);
    m_endSlider.SetPos(100);
    return TRUE;
}

bool CClusterRangeDlgBase::IsValidEdit(UINT id) const
{
    CString text;
    GetDlgItemText(id, text);
    return !text.IsEmpty() && IsDigitString(text);
}

void CClusterRangeDlgBase::ShowRefusal(UINT stringId)
{
    PromptMessageId(stringId, MB_OK | MB_ICONEXCLAMATION);
}

ULONGLONG CClusterRangeDlgBase::ValueAt(int p) const
{
    // The two ends return the exact bounds. Between them the division rounds down: with bounds 2
    // and 1002, position 50 gives 2 + 1000 * 50 / 100 = 502.
    if (p >= 100)
        return m_maxValue;
    if (p <= 0)
        return m_minValue;
    return m_minValue + (m_maxValue - m_minValue) * (ULONGLONG)p / 100;
}

void CClusterRangeDlgBase::OnHScroll(UINT code, UINT pos, CWnd* scrollBar)
{
    // Keeps the replacement texts below from reaching OnEditChanged. Both edits must hold digits
    // before UpdateData reads them, since it loads both members even though one slider moved.
    m_writing = true;
    if (!IsValidEdit(IDC_CLUSTER_RANGE_START_EDIT))
        SetDlgItemText(IDC_CLUSTER_RANGE_START_EDIT, "0");
    // The end of the range itself (on FAT the last cluster number).
    if (!IsValidEdit(IDC_CLUSTER_RANGE_END_EDIT))
        SetDlgItemText(IDC_CLUSTER_RANGE_END_EDIT, std::to_string(m_maxValue).c_str());
    m_writing = false;
    UpdateData(TRUE);
    if (scrollBar && scrollBar->m_hWnd == m_startSlider.m_hWnd)
        MoveStartSlider();
    else if (scrollBar && scrollBar->m_hWnd == m_endSlider.m_hWnd)
        MoveEndSlider();
    WriteControls();
    CDialog::OnHScroll(code, pos, scrollBar);
}

void CClusterRangeDlgBase::MoveStartSlider()
{
    int p = m_startSlider.GetPos();
    m_startValue = ValueAt(p);
    // The start pushes the end along, so the range never turns round: with bounds 2 and 1002 and
    // the end at 302, moving the start to position 50 sets both values to 502 and both sliders to
    // 50.
    if (m_endValue < m_startValue) {
        m_endValue = m_startValue;
        m_endSlider.SetPos(p);
    }
}

void CClusterRangeDlgBase::MoveEndSlider()
{
    int p = m_endSlider.GetPos();
    m_endValue = ValueAt(p);
    // The mirror case: an end moved below the start pulls the start down with it.
    if (m_endValue < m_startValue) {
        m_startValue = m_endValue;
        m_startSlider.SetPos(p);
    }
}

void CClusterRangeDlgBase::PlaceTypedValue(ULONGLONG& value, CSliderCtrl& slider)
{
    // "-1" reads as all ones and lands here too.
    if (value > m_maxValue) {
        slider.SetPos(100);
        value = m_maxValue;
        return;
    }
    if (value < m_minValue) {
        slider.SetPos(0);
        value = m_minValue;
        return;
    }
    // The caller must make sure that the maximum is above the minimum, or this divides by zero.
    // With bounds 2 and 1002, a typed 502 gives 500 * 100 / 1000 = 50.
    ULONGLONG p = (value - m_minValue) * 100 / (m_maxValue - m_minValue);
    slider.SetPos(p > 100 ? 100 : (int)p);
}

void CClusterRangeDlgBase::OnEditChanged(bool start)
{
    // Skips the dialog's own writes, changes that arrive before the sliders are attached, and
    // ranges of a single value, which have no width to divide by.
    if (m_writing || !m_startSlider.m_hWnd || !m_endSlider.m_hWnd || !(m_maxValue > m_minValue))
        return;
    // An empty or non-numeric edit falls back to its bound in the member and slider only. The text
    // stays as typed, so the user can clear the field and type a new number.
    if (!IsValidEdit(IDC_CLUSTER_RANGE_START_EDIT)) {
        m_startSlider.SetPos(0);
        m_startValue = m_minValue;
        if (!IsValidEdit(IDC_CLUSTER_RANGE_END_EDIT)) {
            m_endSlider.SetPos(100);
            m_endValue = m_maxValue;
        }
        return;
    }
    if (!IsValidEdit(IDC_CLUSTER_RANGE_END_EDIT)) {
        m_endSlider.SetPos(100);
        m_endValue = m_maxValue;
        return;
    }
    // Both members are loaded, but only the changed one is placed and held to the bounds. A start
    // above the end is not corrected here.
    UpdateData(TRUE);
    if (start)
        PlaceTypedValue(m_startValue, m_startSlider);
    else
        PlaceTypedValue(m_endValue, m_endSlider);
}

void CClusterRangeDlgBase::OnEndEditChanged()
{
    OnEditChanged(false);
}

void CClusterRangeDlgBase::OnStartEditChanged()
{
    OnEditChanged(true);
}
