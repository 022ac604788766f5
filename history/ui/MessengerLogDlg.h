// A Messenger log as text: a modeless window with the converted lines in a
// read-only edit box and a Save as command that never writes to the
// scanned source.
#pragma once

#include "platform/afx/ui/Dialog.h"

#include <string>

class CCorvessaDoc;
class CFileRecord;

constexpr UINT IDC_MESSENGER_LOG_TEXT = 1000;
constexpr UINT IDC_MESSENGER_LOG_SAVE = 1001;
constexpr UINT IDS_MESSENGER_LOG_TITLE = 51778;
constexpr UINT IDS_MESSENGER_LOG_REFUSED = 51779;

class CMessengerLogDlg : public CDialog {
public:
    explicit CMessengerLogDlg(CWnd* parent = nullptr);

    // Reads the record's log, then creates (first use) and shows the window.
    // A file that is no log shows 51779 and no window; FALSE then.
    BOOL ShowLog(CWnd* parent, CCorvessaDoc* document, const CFileRecord* record);
    // The text shown (the program's code page, CR LF lines).
    const std::string& GetText() const { return m_text; }
    // The Save as command: the file dialog, the destination check, the write.
    void SaveAs();

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnSave() { SaveAs(); }
    afx_msg void OnSize(UINT type, int width, int height);
    DECLARE_MESSAGE_MAP()

private:
    void Layout(int width, int height);
    CCorvessaDoc* m_document = nullptr;
    std::string m_text;
    std::string m_name;
};
