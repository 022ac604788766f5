// The program's own folder tree: the drives at the top, their folders read
// when a node is expanded, and a "Network" node (left out with
// SetShowNetwork(0)). Every selection is sent to the parent with message 1147.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/TreeCtrl.h"
#include "platform/win32/Network.h"

#include <memory>
#include <string>
#include <vector>

class CFolderFileList;

enum : UINT {
    WM_FOLDER_TREE_SELECTED = WM_USER + 123, // 1147: wParam the CString* path followed by the path code
};

constexpr DWORD kFolderPathCode = 100;
constexpr DWORD kDisplayTypeCdrom = 0xFF0F;
constexpr DWORD kDisplayTypeRemovable = 0xFF10;
constexpr DWORD kDisplayTypeLocal = 7;

class CFolderNode {
public:
    CFolderNode();
    ~CFolderNode();
    CFolderNode(const CFolderNode&) = delete;
    CFolderNode& operator=(const CFolderNode&) = delete;

    // Copies the record and its texts; the display name is the remote name,
    // or "Network" without one.
    void SetResource(const NETRESOURCE& resource);
    void DeleteChildren();
    bool IsDiskShare() const;

    int m_fileSystem = 0;
    int m_hasSubfolders = 0;
    int m_drive = 0;
    int m_underNetwork = 0;
    int m_networkRoot = 0;
    int m_childrenRead = 0;
    CString m_displayName;
    std::vector<CFolderNode*> m_children;
    NETRESOURCE m_resource{};

private:
    std::string m_localName;
    std::string m_remoteName;
    std::string m_comment;
    std::string m_provider;
};

class CFolderBrowseTree : public CTreeCtrl {
public:
    CFolderBrowseTree();
    ~CFolderBrowseTree() override;

    void SetShowNetwork(int show) { m_showNetwork = show; }
    // The list that shows the selected folder (none by default).
    void SetLinkedList(CFolderFileList* list) { m_fileList = list; }
    void Init(char driveLetter);
    CString GetItemPath(HTREEITEM item) const;
    int SelectPath(const char* name);
    int SelectPath(const CString& name) { return SelectPath((const char*)name); }
    HTREEITEM FindChildByName(HTREEITEM item, const char* name) const;
    static bool HasSubfolders(const char* path);
    void DeleteChildren(HTREEITEM item);
    // Image index of a node by the table of the ten icons.
    static int ImageOf(const CFolderNode& node);

    CString m_currentPath;
    DWORD m_pathCode = 0;

    // Test hook: called with the folder between the counting search and
    // the reading search of its subfolders.
    static void (*s_afterCountForTest)(const CString& path);

protected:
    afx_msg void OnItemexpanding(NMHDR* header, LRESULT* result);
    afx_msg void OnSelchanged(NMHDR* header, LRESULT* result);
    afx_msg void OnClick(NMHDR* header, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CFolderNode* NodeOf(HTREEITEM item) const;
    void FillTopLevel();
    void FillFolderItems(HTREEITEM item, const CString& path);
    int FillFolders(CFolderNode& node, const CString& path, int underNetwork);
    DWORD EnumNetwork(CFolderNode& node);
    HTREEITEM InsertNode(CFolderNode* node, HTREEITEM parent);

    CImageList m_images;
    HIMAGELIST m_previousImages = nullptr;
    bool m_imagesAttached = false;
    int m_showNetwork = 1;
    char m_preselected = 0;
    CFolderFileList* m_fileList = nullptr;
    std::unique_ptr<CFolderNode> m_root;
};
