/*
 * Edits one search pattern in two views, text and hexadecimal bytes, that are kept in step. The
 * bytes are what counts: OK takes the length check and the result from m_hex, while
 * OnPatternChanged brings the two views in line after a load, an edit or a change of kind. The
 * caller sets the input record before the dialog opens and reads the result after OK.
 */
#include "sectortools/ui/FindEntryDlg.h"

#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/WinApp.h"
#include "sectortools/PatternText.h"
#include "sectortools/ui/PatternInputs.h"

#include <algorithm>
#include <cstring>
#include <string>

BEGIN_MESSAGE_MAP(CFindEntryDlg, CDialog)
    ON_BN_CLICKED(CFindEntryDlg::kAnsi, OnKindAnsi)
    ON_BN_CLICKED(CFindEntryDlg::kUtf16, OnKindUtf16)
    ON_BN_CLICKED(CFindEntryDlg::kJohab, OnKindJohab)
    ON_BN_CLICKED(CFindEntryDlg::kUseOffset, OnUseOffset)
END_MESSAGE_MAP()

CFindEntryDlg::CFindEntryDlg(CWnd* parent) : CDialog(IDD_FIND_ENTRY, parent) {}

void CFindEntryDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, kText, m_text);
    DDX_Control(dx, kHex, m_hex);
    DDX_Check(dx, kIgnoreCase, m_ignoreCase);
    DDX_Check(dx, kUseOffset, m_useOffset);
    DDX_Text(dx, kOffset, m_offsetText);
}

BOOL CFindEntryDlg::OnInitDialog()
{
    if (!m_hex.CreateBuffer(4, kPatternMaxBytes))
        return FALSE;
    m_hex.m_notify = this;
    CDialog::OnInitDialog();
    m_text.LimitText(kPatternMaxText - 1);
    StartPatternText(m_text, this, CNotifyEdit::kSectorTool);
    m_kind = kAnsi;
    CheckRadioButton(kAnsi, kJohab, kAnsi);
    m_offsetEdit = GetDlgItem(kOffset);
    if (m_offsetEdit) {
        ::SendMessage(m_offsetEdit->m_hWnd, EM_LIMITTEXT, 3, 0);
        m_offsetEdit->EnableWindow(m_input && m_input->offset >= 0);
    }
    if (m_input)
        LoadEntry(*m_input);
    return FALSE;
}

void CFindEntryDlg::LoadEntry(const CSearchPattern& entry)
{
    // A kind other than kUtf16 or kJohab falls back to kAnsi, so the radio group gets a valid
    // button whatever the record holds.
    m_kind = entry.kind == kUtf16 || entry.kind == kJohab ? entry.kind : kAnsi;
    CheckRadioButton(kAnsi, kJohab, m_kind);
    m_ignoreCase = entry.ignoreCase ? 1 : 0;
    if (entry.offset < 0) {
        m_useOffset = 0;
        m_offsetText.Empty();
    } else {
        m_useOffset = 1;
        m_offsetText = CString(std::to_string(entry.offset));
    }
    m_hex.SetData(entry.bytes, std::clamp<int>(entry.length, 0, kPatternMaxBytes));
    // Flag 0 makes the bytes lead: the text is rebuilt from what SetData has just stored.
    OnPatternChanged(0);
    UpdateData(FALSE);
}

BOOL CFindEntryDlg::OnPatternChanged(int flag)
{
    if (m_hWnd && m_text.m_hWnd)
        SyncPatternInputs(m_text, m_hex, m_kind, m_writingText, flag, kPatternMaxText);
    return TRUE;
}

void CFindEntryDlg::ChangeKind(int kind)
{
    // Reads the controls first, because the UpdateData(FALSE) at the end writes the members back
    // and would otherwise undo an offset or a check mark entered since the last exchange.
    UpdateData(TRUE);
    const int from = m_kind;
    m_kind = kind;
    CheckRadioButton(kAnsi, kJohab, kind);
    if (ConvertPatternInputs(m_hex, from, kind))
        OnPatternChanged(0);
    UpdateData(FALSE);
}

void CFindEntryDlg::OnUseOffset()
{
    if (!m_offsetEdit)
        return;
    UpdateData(TRUE);
    m_offsetEdit->EnableWindow(m_useOffset != 0);
}

void CFindEntryDlg::OnOK()
{
    if (m_hex.GetDataSize() == 0) {
        AfxMessageBox(51495);
        return;
    }
    UpdateData(TRUE);
    CSearchPattern result;
    result.kind = m_kind;
    result.ignoreCase = m_ignoreCase ? 1 : 0;
    // Only 0 to 511 typed in digits: -1 would mean any position.
    int offset = -1;
    // With the box cleared the field is not parsed and offset stays -1, even if digits are still
    // in it.
    if (m_useOffset && !ParseSectorOffset(m_offsetText, offset)) {
        AfxMessageBox(51493);
        return;
    }
    result.offset = offset;
    result.length = std::min(m_hex.GetDataSize(), kPatternMaxBytes);
    m_hex.GetData(result.bytes, result.length);
    // Assigned after the last check, so a refused OK leaves the earlier result as it was.
    m_result = result;
    CDialog::OnOK();
}
