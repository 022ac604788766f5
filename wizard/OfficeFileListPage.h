// Page 243: the program's own folder tree and file list, to pick Office
// documents for the repair, an Access file for the database pages, or a mail
// file for the e-mail pages. In the mail modes the tree opens at the client's
// usual store folder.
#pragma once

#include "office/ui/OfficeRepairDlg.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"
#include "ui/ColorControls.h"
#include "ui/FolderBrowseTree.h"
#include "ui/FolderFileList.h"
#include "ui/SkinButton.h"
#include "ui/WizardPage.h"

// Where the mail clients keep their stores; empty when nothing is found.
CString GetOutlookExpressStoreFolder();
CString GetNetscapeMailFolder();
CString GetEudoraMailFolder();
// The file's size; 0 when it cannot be opened.
ULONGLONG GetFileSize64(const char* path);

class COfficeFileListPage : public CWizardPage, public IOfficeRepairHost {
public:
    static constexpr UINT IDD = 243;
    static constexpr int kTreeId = 1053;
    static constexpr int kListId = 1034;
    static constexpr int kMessageId = 1038;
    static constexpr int kRepairId = 1054;
    static constexpr int kDoneId = 1037;
    static constexpr UINT kNextCommand = 1057;
    static constexpr DWORD kAccessMode = 2014;

    explicit COfficeFileListPage(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // Makes the existing file the engine's source and the document's
    // current record with the document's reader open on it; 1 on success.
    int OpenFileAsSource(const char* path) override;
    // The repair dialog's host: the source of the file in hand, the document.
    void CloseCurrentSource() override;
    CCorvessaDoc* GetRepairDocument() override;
    // The same for the database pages.
    int OpenFileAsDatabaseSource(const char* path);

    // The focused row's file in the current folder; empty for none or a folder.
    CString GetSelectedFilePath();
    BOOL HasSelectedFile();
    void EnableActionButton(BOOL enable);

    // The starting folder of a wizard mode; empty for none (or one that does not exist).
    static CString StartingFolderOfMode(DWORD mode);

    const CString& GetCurrentFolder() const { return m_currentFolder; }
    CFolderBrowseTree& GetTree() { return m_tree; }
    CFolderFileList& GetList() { return m_list; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg LRESULT OnFolderSelected(WPARAM wParam, LPARAM lParam);
    afx_msg void OnListClick(NMHDR* header, LRESULT* result);
    afx_msg void OnListDoubleClick(NMHDR* header, LRESULT* result);
    afx_msg void OnDone();
    afx_msg void OnRepair();
    DECLARE_MESSAGE_MAP()

private:
    int OpenFile(const char* path, DWORD kind, bool database);
    // The current folder followed by the row's name; empty for a row without a name.
    CString RowPath(int row) const;
    bool IsOfficeMode() const;
    // The message line: the folder holds no document of the chosen kind, or
    // the page's own text.
    void ShowWhetherDocumentsListed();

    int m_multiSelect = 0;
    CString m_currentFolder;
    CString m_chooseText;
    CSkinButton m_repair;
    CSkinButton m_logo;
    CSkinButton m_help;
    CColorStatic m_message;
    CSkinButton m_done;
    CFolderBrowseTree m_tree;
    CFolderFileList m_list;
    CSkinButton m_back;
    CSkinButton m_unused;
};
