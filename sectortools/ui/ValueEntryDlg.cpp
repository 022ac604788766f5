#include "sectortools/ui/ValueEntryDlg.h"

#include "platform/win32/Prompt.h"
#include "sectortools/NumberText.h"

#include <cstdlib>
#include <cstring>

namespace {
const UINT IDS_ENTER_NUMBER = 51736;
// Characters of the edit read at most.
const int kTextLimit = 256;
}

CValueEntryDlg::CValueEntryDlg(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

UINT CValueEntryDlg::TemplateForFileSystem(int fsCode)
{
    return fsCode >= 6 && fsCode <= 16 ? IDD_VALUE_ENTRY_UNIX : IDD_VALUE_ENTRY;
}

void CValueEntryDlg::OnOK()
{
    char text[kTextLimit + 1] = {};
    ::GetDlgItemText(m_hWnd, IDC_VALUE_ENTRY_TEXT, text, sizeof text);
    // A number that does not fit 32 bits is refused like any other bad text.
    const unsigned long long value = strtoull(text, nullptr, 10);
    if (text[0] && IsDigitString(text) && strlen(text) <= 10 && value <= 0xFFFFFFFFull) {
        m_value = (DWORD)value;
        EndDialog(IDOK);
        return;
    }
    PromptMessageId(IDS_ENTER_NUMBER, MB_OK);
}
