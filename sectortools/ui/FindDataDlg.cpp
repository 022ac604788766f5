/*
 * Takes a byte run typed as text or as hex, each field rewriting the other through SyncTextAndHex,
 * and holds the offset and options for the caller after OK. OnInitDialog attaches both controls
 * before naming this dialog as the one they notify. DoDataExchange moves one option and two texts,
 * while OnOK reads the other two options itself, before the base class ends the dialog.
 */
#include "sectortools/ui/FindDataDlg.h"

#include "platform/afx/ui/DataExchange.h"
#include "sectortools/PatternText.h"

#include <cstdlib>
#include <cstring>

CFindDataDlg::CFindDataDlg(CWnd* parent) : CDialog(IDD_FIND_DATA, parent) {}

void CFindDataDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Check(dx, kOption1387, m_option1387);
    DDX_Text(dx, kOffset, m_offsetText);
    DDX_Text(dx, kCombo, m_comboText);
}

BOOL CFindDataDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_hex.SubclassDlgItem(kHex, this);
    m_text.SubclassDlgItem(kText, this);
    const BYTE zero = 0;
    m_hex.SetData(&zero, 1, TRUE);
    m_hex.SetDisplayOptions(1, 1, 0, 1, 0, 16, 70);
    m_hex.SetNotify(this, CNotifyEdit::kFindData);
    m_text.LimitText(kPatternMaxText - 1);
    m_text.SetOwner(this, CNotifyEdit::kFindData);
    if (CWnd* offset = GetDlgItem(kOffset))
        ::SendMessage(offset->m_hWnd, EM_LIMITTEXT, 3, 0);
    return TRUE;
}

int CFindDataDlg::GetDataSize() const
{
    return m_hex.m_hWnd ? m_hex.GetData(nullptr, 0) : 0;
}

BOOL CFindDataDlg::SyncTextAndHex(BOOL textToBytes)
{
    if (!m_hWnd || !m_text.m_hWnd || !m_hex.m_hWnd)
        return TRUE;
    if (textToBytes) {
        char text[kPatternMaxText] = {};
        ::GetWindowText(m_text.m_hWnd, text, sizeof text);
        BYTE bytes[kPatternBufferBytes + 1] = {};
        // "AB" gives n = 2 and the bytes 41 42 00, so three bytes go to the hex field.
        const int n = TextToPatternBytes(PATTERN_TEXT_ANSI, text, bytes);
        bytes[n] = 0;
        if (!m_writingText)
            m_hex.SetData(bytes, n + 1, TRUE);
    } else {
        BYTE bytes[kPatternMaxBytes + 1] = {};
        const int m = std::min(m_hex.GetData(bytes, kPatternMaxBytes), kPatternMaxBytes);
        char text[kPatternMaxBytes + 2] = {};
        PatternBytesToText(PATTERN_TEXT_ANSI, m - 1, bytes, text);
        // Setting the text notifies this dialog again; the flag keeps that nested call from
        // rewriting the hex bytes being typed.
        m_writingText = 1;
        m_text.SetWindowText(text);
        m_writingText = 0;
    }
    return TRUE;
}

BYTE* CFindDataDlg::GetFindData()
{
    FreeFindData();
    const int n = std::max(GetDataSize(), 0);
    // The extra byte keeps the allocation from being empty and leaves a zero behind the data.
    m_findData = (BYTE*)std::malloc((size_t)n + 1);
    if (m_findData && m_hex.m_hWnd) {
        std::memset(m_findData, 0, (size_t)n + 1);
        m_hex.GetData(m_findData, n);
    }
    return m_findData;
}

void CFindDataDlg::FreeFindData()
{
    std::free(m_findData);
    m_findData = nullptr;
}

int CFindDataDlg::GetOffset() const
{
    if (m_offsetText.IsEmpty())
        return -1;
    return std::atoi(m_offsetText);
}

void CFindDataDlg::OnOK()
{
    m_option1382 = IsDlgButtonChecked(kOption1382) == BST_CHECKED;
    m_option1383 = IsDlgButtonChecked(kOption1383) == BST_CHECKED;
    CDialog::OnOK();
}
