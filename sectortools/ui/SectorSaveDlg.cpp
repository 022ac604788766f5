#include "sectortools/ui/SectorSaveDlg.h"

#include "core/DiskVolume.h"
#include "core/ui/SectorSaveProgressDlg.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/FileDialog.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "sectortools/NumberText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#ifndef LB_SETTABSTOPS
#define LB_SETTABSTOPS 0x0192
#endif

namespace {

const UINT IDS_NO_PATH = 51302;
const UINT IDS_OUT_OF_RANGE = 51325;
const UINT IDS_NO_RANGES = 51381;
const UINT IDS_SAVED = 51594;
const UINT IDS_NOT_SAVED = 51595;
const UINT IDS_FIRST_PAST_END = 51603;
const UINT IDS_FIRST_BEFORE_START = 51604;
const UINT IDS_LAST_PAST_END = 51605;
const UINT IDS_REPLACE_ORDER = 51711;
const UINT IDS_ADD_ORDER = 51720;
const UINT IDS_NOT_A_NUMBER = 51736;
const UINT IDS_NUMBER_TOO_LARGE = 51786;
const UINT IDS_BROWSE_TIP = 51792;
// The boxes' entries (the project's own texts).
const UINT kFormatTexts[] = {51780, 51781};
const UINT kInsertTexts[] = {51787, 51788, 51789};
const int kMaxNumberText = 256;
const char kFilter[] = "Sector Save Files (*.dat)|*.dat|Text Files(*.txt)|*.txt|All Files (*.*)|*.*||";

void Say(UINT id)
{
    PromptMessageId(id, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

BEGIN_MESSAGE_MAP(CSectorSaveDlg, CDialog)
    ON_BN_CLICKED(IDC_SECTOR_SAVE_ADD, OnAdd)
    ON_BN_CLICKED(IDC_SECTOR_SAVE_REPLACE, OnReplace)
    ON_BN_CLICKED(IDC_SECTOR_SAVE_DELETE, OnDelete)
    ON_BN_CLICKED(IDC_SECTOR_SAVE_BROWSE, OnBrowse)
    ON_LBN_SELCHANGE(IDC_SECTOR_SAVE_RANGES, OnRangeSelected)
    ON_CBN_SELCHANGE(IDC_SECTOR_SAVE_FORMAT, OnFormatChanged)
    ON_CBN_SELCHANGE(IDC_SECTOR_SAVE_INSERT, OnInsertChanged)
END_MESSAGE_MAP()

CSectorSaveDlg::CSectorSaveDlg(CWnd* parent) : CDialog(IDD_SECTOR_SAVE, parent) {}

void CSectorSaveDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SECTOR_SAVE_RANGES, m_rangeList);
    DDX_Control(dx, IDC_SECTOR_SAVE_BROWSE, m_browse);
    DDX_Control(dx, IDC_SECTOR_SAVE_FORMAT, m_formatBox);
    DDX_Control(dx, IDC_SECTOR_SAVE_INSERT, m_insertBox);
    DDX_Text(dx, IDC_SECTOR_SAVE_PATH, m_path);
}

BOOL CSectorSaveDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_format = SECTOR_SAVE_IMAGE;
    m_insertMode = 2;
    m_formatBox.ResetContent();
    for (UINT id : kFormatTexts)
        m_formatBox.AddString(LoadStringText(id).c_str());
    m_insertBox.ResetContent();
    for (UINT id : kInsertTexts)
        m_insertBox.AddString(LoadStringText(id).c_str());
    m_formatBox.SetCurSel(0);
    m_insertBox.SetCurSel(2);
    m_browse.SetBitmapIds(IDB_BACKUP_BROWSE_U, IDB_BACKUP_BROWSE_D);
    m_browse.SizeToBitmap();
    m_browse.SetToolTipText(1, LoadStringText(IDS_BROWSE_TIP).c_str());
    m_ranges.clear();
    int tab = 65;
    m_rangeList.SendMessage(LB_SETTABSTOPS, 1, (LPARAM)&tab);
    CDiskVolume* volume = m_document ? m_document->m_volume : nullptr;
    if (volume) {
        m_first = volume->GetPartitionStart();
        m_last = volume->GetLastSector();
        ShowNumbers();
    }
    return TRUE;
}

void CSectorSaveDlg::ShowNumbers()
{
    SetDlgItemText(IDC_SECTOR_SAVE_FIRST, std::to_string(m_first).c_str());
    SetDlgItemText(IDC_SECTOR_SAVE_LAST, std::to_string(m_last).c_str());
}

bool CSectorSaveDlg::ReadNumbers()
{
    char first[kMaxNumberText + 1] = {}, last[kMaxNumberText + 1] = {};
    ::GetDlgItemText(m_hWnd, IDC_SECTOR_SAVE_FIRST, first, kMaxNumberText);
    ::GetDlgItemText(m_hWnd, IDC_SECTOR_SAVE_LAST, last, kMaxNumberText);
    if (!first[0] || !last[0])
        return false;
    if (!IsDigitString(first) || !IsDigitString(last)) {
        Say(IDS_NOT_A_NUMBER);
        return false;
    }
    // Beyond 19 digits the text is no sector of any volume.
    if (strlen(first) > 19 || strlen(last) > 19) {
        Say(IDS_NUMBER_TOO_LARGE);
        return false;
    }
    m_first = ParseNumberInRadix(first, 10);
    m_last = ParseNumberInRadix(last, 10);
    return true;
}

bool CSectorSaveDlg::FitsRangeType() const
{
    if (m_first <= 0xFFFFFFFFull && m_last <= 0xFFFFFFFFull)
        return true;
    Say(IDS_NUMBER_TOO_LARGE);
    return false;
}

UINT CSectorSaveDlg::AddRefusal() const
{
    CDiskVolume* volume = m_document ? m_document->m_volume : nullptr;
    if (!volume)
        return 0;
    const ULONGLONG s = volume->GetPartitionStart(), e = volume->GetLastSector();
    const ULONGLONG f = m_first, l = m_last;
    if ((f < s && l > e) || (f > e && l > e) || (f < s && l < s))
        return IDS_OUT_OF_RANGE;
    if (s <= f && l < e) {
        if (f > e || l < s)
            return IDS_OUT_OF_RANGE;
        return l < f ? IDS_ADD_ORDER : 0;
    }
    if (f > e)
        return IDS_FIRST_PAST_END;
    if (f < s)
        return IDS_FIRST_BEFORE_START;
    if (l > e)
        return IDS_LAST_PAST_END;
    return 0;
}

void CSectorSaveDlg::RebuildList(int caret)
{
    m_rangeList.ResetContent();
    for (const SectorSaveRange& r : m_ranges) {
        char line[64];
        snprintf(line, sizeof line, "%lu\t%lu", (unsigned long)r.first, (unsigned long)r.last);
        m_rangeList.AddString(line);
    }
    if (caret >= 0 && caret < (int)m_ranges.size())
        m_rangeList.SetCaretIndex(caret);
}

void CSectorSaveDlg::OnAdd()
{
    if (!ReadNumbers())
        return;
    if (const UINT refusal = AddRefusal()) {
        Say(refusal);
        return;
    }
    if (!FitsRangeType())
        return;
    const SectorSaveRange range{(DWORD)m_first, (DWORD)m_last};
    const int focused = m_ranges.empty() ? -1 : m_rangeList.GetCaretIndex();
    int at = (int)m_ranges.size();
    if (focused >= 0 && focused < (int)m_ranges.size() && m_insertMode != 2)
        at = m_insertMode == 0 ? focused : focused + 1;
    m_ranges.insert(m_ranges.begin() + at, range);
    RebuildList(at);
}

void CSectorSaveDlg::OnReplace()
{
    const int focused = m_rangeList.GetCaretIndex();
    if (m_ranges.empty() || focused < 0 || focused >= (int)m_ranges.size())
        return;
    if (!ReadNumbers())
        return;
    if (m_last < m_first) {
        Say(IDS_REPLACE_ORDER);
        return;
    }
    if (CDiskVolume* volume = m_document ? m_document->m_volume : nullptr) {
        // The sector after the last cluster.
        const ULONGLONG x = volume->ClusterToSector(volume->GetLastClusterNumber() + 1);
        if (m_first > x) {
            Say(IDS_FIRST_PAST_END);
            return;
        }
        if (m_last > x) {
            Say(IDS_LAST_PAST_END);
            return;
        }
    }
    if (!FitsRangeType())
        return;
    m_ranges[(size_t)focused] = SectorSaveRange{(DWORD)m_first, (DWORD)m_last};
    RebuildList(focused);
}

void CSectorSaveDlg::OnDelete()
{
    const int count = m_rangeList.GetSelCount();
    if (count <= 0)
        return;
    std::vector<int> selected((size_t)count);
    const int got = m_rangeList.GetSelItems(count, selected.data());
    selected.resize((size_t)std::max(got, 0));
    std::sort(selected.begin(), selected.end());
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (*it >= 0 && *it < (int)m_ranges.size())
            m_ranges.erase(m_ranges.begin() + *it);
    RebuildList(-1);
}

void CSectorSaveDlg::OnRangeSelected()
{
    const int focused = m_rangeList.GetCaretIndex();
    if (focused < 0 || focused >= (int)m_ranges.size())
        return;
    m_first = m_ranges[(size_t)focused].first;
    m_last = m_ranges[(size_t)focused].last;
    ShowNumbers();
}

void CSectorSaveDlg::OnFormatChanged()
{
    const int selection = m_formatBox.GetCurSel();
    if (selection < 0) {
        m_format = 0;
        m_formatBox.SetCurSel(0);
        return;
    }
    m_format = selection;
}

void CSectorSaveDlg::OnInsertChanged()
{
    const int selection = m_insertBox.GetCurSel();
    if (selection < 0) {
        m_insertMode = 2;
        m_insertBox.SetCurSel(2);
        return;
    }
    m_insertMode = selection;
}

void CSectorSaveDlg::OnBrowse()
{
    CFileDialog dialog(FALSE, m_format == SECTOR_SAVE_HEX ? "txt" : "dat", nullptr,
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, this);
    if (m_format == SECTOR_SAVE_HEX)
        dialog.m_ofn.nFilterIndex = 2;
    if (dialog.DoModal() != IDOK)
        return;
    char last[kMaxNumberText + 1] = {};
    ::GetDlgItemText(m_hWnd, IDC_SECTOR_SAVE_LAST, last, kMaxNumberText);
    if (last[0] && !IsDigitString(last)) {
        Say(IDS_NOT_A_NUMBER);
        SetDlgItemText(IDC_SECTOR_SAVE_LAST, std::to_string(m_last).c_str());
    }
    UpdateData(TRUE);
    m_path = dialog.GetPathName();
    UpdateData(FALSE);
}

void CSectorSaveDlg::OnOK()
{
    if (!ReadNumbers())
        return;
    UpdateData(TRUE);
    if (m_path.IsEmpty()) {
        Say(IDS_NO_PATH);
        return;
    }
    if (m_ranges.empty()) {
        OnAdd();
        UpdateData(TRUE);
    }
    if (m_ranges.empty()) {
        Say(IDS_NO_RANGES);
        return;
    }
    if (m_document && m_document->RefuseSameDriveDestination(m_path))
        return;
    CSectorSaveProgressDlg progress(this);
    progress.m_save.m_document = m_document;
    progress.m_save.m_mode = (DWORD)m_format;
    progress.m_save.m_outputPath = m_path;
    progress.m_save.m_rangeCount = (DWORD)m_ranges.size();
    progress.m_save.m_ranges = m_ranges.data();
    const INT_PTR result = progress.DoModal();
    UpdateData(FALSE);
    if (result == IDOK) {
        Say(progress.m_save.m_success ? IDS_SAVED : IDS_NOT_SAVED);
        EndDialog(IDOK);
        return;
    }
    Say(IDS_NOT_SAVED);
}
