// CArchiveFolderNode: a value tree of folders, each with its files' names
// and the objects describing them (not owned).
#pragma once

#include "platform/afx/AfxString.h"

#include <memory>
#include <vector>

class CTreeCtrl;
struct _TREEITEM;
typedef _TREEITEM* HTREEITEM;

class CArchiveFolderNode {
public:
    CArchiveFolderNode() = default;
    explicit CArchiveFolderNode(const char* name) : m_name(name ? name : "") {}

    // False for an empty path or one without a further "/" after the
    // leading ones; else the first component and the rest from its "/".
    static bool SplitFirstComponent(const char* path, CString& first, CString& rest);
    CArchiveFolderNode* FindChildFolder(const char* name);
    CArchiveFolderNode* AddChildFolder(const char* name);
    bool AddFile(const char* name, void* object);
    // The items of the folders and files below parent, folders first; in
    // the window library (archives/ui).
    void InsertFolderTree(CTreeCtrl* tree, HTREEITEM parent);

    CString m_name;
    std::vector<std::unique_ptr<CArchiveFolderNode>> m_folders;
    std::vector<CString> m_fileNames;
    std::vector<void*> m_fileEntries;
};

// Adds a "/"-separated path below folder: folders for every component but
// the last, the file in the deepest.
int AddPathToFolderTree(CArchiveFolderNode* folder, const char* path, void* object);
