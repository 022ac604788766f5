// The folders and files of one folder in an owner-data report list with the
// system's file icons: name, size, type and date, sorted by the clicked
// column with folders always first. Paired with a CFolderBrowseTree: the tree
// tells the list which folder to show, and a double click on a folder row
// opens that folder in the tree.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/ListCtrl.h"
#include "platform/win32/Win32Types.h"

#include <string>
#include <vector>

class CFolderBrowseTree;

enum : UINT {
    IDS_FILE_LIST_NAME = 51225,
    IDS_FILE_LIST_SIZE = 51231,
    IDS_FILE_LIST_TYPE = 51232,
    IDS_FILE_LIST_DATE = 51233,
    IDS_FILE_LIST_FOLDER_TYPE = 51266,
    IDS_FILE_LIST_NO_MEMORY = 51303,
};

constexpr int kFileListRowsStep = 1000;
constexpr int kSortAscending = 1;
constexpr int kSortDescending = 2;

class CFolderFileList : public CListCtrl {
public:
    struct Row {
        DWORD attributes = 0;
        std::string name;
        ULONGLONG size = 0;
        FILETIME lastWrite{}; // local time
        // The type text, read when first needed.
        mutable std::string type;
        mutable bool typeRead = false;
    };

    CFolderFileList();
    ~CFolderFileList() override;

    // Columns, system image lists, folder "c:\" and the first fill; 0 when
    // the system image lists are missing.
    int Init();
    void ShowFolder(const char* path);
    void Refresh() { Fill(); }
    // A null-terminated array of extensions such as ".doc" that the caller
    // keeps alive; null shows all files. Folders are always shown.
    int SetExtensionList(const char* const* extensions);
    // The row count; -1 without system image lists.
    int Fill();

    void SetLinkedTree(CFolderBrowseTree* tree) { m_tree = tree; }
    CFolderBrowseTree* GetLinkedTree() const { return m_tree; }
    const CString& GetFolder() const { return m_folder; }
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    int GetFolderRowCount() const { return m_folderRows; }
    const Row* GetRow(int index) const;
    // The text of a cell as the list shows it.
    CString GetCellText(int row, int column) const;

    // Sort state shared by every folder file list.
    static int s_sortColumn;
    static int s_lastSortedColumn;
    static int s_sortDirection;

protected:
    afx_msg void OnGetdispinfo(NMHDR* header, LRESULT* result);
    afx_msg void OnColumnclick(NMHDR* header, LRESULT* result);
    afx_msg BOOL OnDblclk(NMHDR* header, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    bool Listed(const char* name, DWORD attributes) const;
    const std::string& TypeText(const Row& row) const;
    void SortRows();
    void CellText(const Row& row, int column, char* text, size_t size) const;
    int IconOf(const Row& row) const;

    const char* const* m_extensions = nullptr;
    std::vector<size_t> m_extensionLengths;
    HIMAGELIST m_smallImages = nullptr;
    HIMAGELIST m_largeImages = nullptr;
    HIMAGELIST m_previousSmall = nullptr;
    HIMAGELIST m_previousLarge = nullptr;
    bool m_imagesSet = false;
    CString m_folder;
    CString m_pattern;
    std::vector<Row> m_rows;
    int m_folderRows = 0;
    CFolderBrowseTree* m_tree = nullptr;
    int m_columns = 0;
    std::string m_folderType;
};
