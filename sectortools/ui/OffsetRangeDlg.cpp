#include "sectortools/ui/OffsetRangeDlg.h"

#include "core/TextFormat.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"

#include <cerrno>
#include <cstdlib>

namespace {
const UINT IDS_INVALID_INPUT = 63650;
const UINT IDS_OUT_OF_RANGE = 51325;
}

COffsetRangeDlg::COffsetRangeDlg(CWnd* parent) : CDialog(IDD_OFFSET_RANGE, parent) {}

void COffsetRangeDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_OFFSET_TEXT, m_text);
    DDX_Check(dx, IDC_OFFSET_HEX, m_hex);
}

BOOL COffsetRangeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_captionId) {
        CString caption;
        caption.LoadString(m_captionId);
        SetWindowText(caption);
    }
    return TRUE;
}

void COffsetRangeDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_hex == 1) {
        if (!IsHexText(m_text)) {
            PromptMessageId(IDS_INVALID_INPUT, MB_OK);
            return;
        }
        const int length = m_text.GetLength();
        char* buffer = m_text.GetBuffer(length + 1);
        m_offset = ParseHex64(buffer, length);
        m_text.ReleaseBuffer(length);
    } else {
        if (!IsDecimalText(m_text)) {
            PromptMessageId(IDS_INVALID_INPUT, MB_OK);
            return;
        }
        errno = 0;
        m_offset = (ULONGLONG)strtoll((const char*)m_text, nullptr, 10);
    }
    if (m_offset < m_limit || m_limit == ~0ULL) {
        EndDialog(IDOK);
        return;
    }
    PromptMessageId(IDS_OUT_OF_RANGE, MB_OK);
}
