#include "history/ui/MessengerLogDlg.h"

#include "core/CheckedFile.h"
#include "engine/CorvessaDoc.h"
#include "history/MsnLogMatcher.h"
#include "history/ui/HistorySaveFile.h"
#include "platform/win32/Prompt.h"
#include "resources/resource.h"

#include <algorithm>
#include <cstring>

BEGIN_MESSAGE_MAP(CMessengerLogDlg, CDialog)
    ON_BN_CLICKED(IDC_MESSENGER_LOG_SAVE, OnSave)
    ON_WM_SIZE()
END_MESSAGE_MAP()

CMessengerLogDlg::CMessengerLogDlg(CWnd* parent) : CDialog(IDD_MESSENGER_LOG, parent) {}

BOOL CMessengerLogDlg::ShowLog(CWnd* parent, CCorvessaDoc* document, const CFileRecord* record)
{
    if (!document || !record)
        return FALSE;
    std::string text;
    if (!ReadMessengerLog(*document, *record, text)) {
        PromptMessageId(IDS_MESSENGER_LOG_REFUSED, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_document = document;
    // The converted text begins with the line ends before the first line.
    const size_t first = text.find_first_not_of("\r\n");
    m_text = first == std::string::npos ? std::string() : text.substr(first);
    m_name = record->GetName();
    if (!m_hWnd && !Create(IDD_MESSENGER_LOG, parent))
        return FALSE;
    SetDlgItemText(IDC_MESSENGER_LOG_TEXT, m_text.c_str());
    CString title;
    title.LoadString(IDS_MESSENGER_LOG_TITLE);
    title += " - ";
    title += m_name.c_str();
    SetWindowText(title);
    ShowWindow(SW_SHOW);
    ::SetActiveWindow(m_hWnd);
    return TRUE;
}

BOOL CMessengerLogDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    RECT client{};
    GetClientRect(&client);
    Layout(client.right, client.bottom);
    return TRUE;
}

void CMessengerLogDlg::OnCancel()
{
    // The close box hides the window; it lives as long as its view.
    ShowWindow(SW_HIDE);
}

void CMessengerLogDlg::OnSize(UINT, int width, int height)
{
    Layout(width, height);
}

void CMessengerLogDlg::Layout(int width, int height)
{
    CWnd* text = GetDlgItem(IDC_MESSENGER_LOG_TEXT);
    CWnd* save = GetDlgItem(IDC_MESSENGER_LOG_SAVE);
    CWnd* close = GetDlgItem(IDCANCEL);
    if (!text || !save || !close || width <= 0 || height <= 0)
        return;
    RECT s{}, c{};
    save->GetWindowRect(&s);
    close->GetWindowRect(&c);
    const int sw = s.right - s.left, cw = c.right - c.left, bh = c.bottom - c.top;
    const int y = std::max(8, height - bh - 8);
    close->MoveWindow(std::max(8, width - cw - 8), y, cw, bh, TRUE);
    save->MoveWindow(std::max(8, width - cw - sw - 16), y, sw, bh, TRUE);
    text->MoveWindow(8, 8, std::max(16, width - 16), std::max(16, y - 16), TRUE);
}

void CMessengerLogDlg::SaveAs()
{
    std::string base = m_name;
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0)
        base.resize(dot);
    CCheckedFile file;
    if (!OpenHistorySaveFile(this, m_document, "txt", base.c_str(), "Text Files(*.txt)|*.txt|All Files (*.*)|*.*||",
                             file))
        return;
    file.Write(m_text.data(), (UINT)m_text.size());
    file.Close();
}
