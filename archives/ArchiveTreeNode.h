// CArchiveTreeNode: the linked member tree of a previewed archive. The root
// and every opened nested archive own their reader; nodes point to their
// entries, which the reader's list owns.
#pragma once

#include "platform/afx/AfxString.h"

class CArchiveEntry;
class CArchiveReader;
class CRecoveredFile;
class CTreeCtrl;
struct _TREEITEM;
typedef _TREEITEM* HTREEITEM;

class CArchiveTreeNode {
public:
    CArchiveTreeNode() = default;
    // Frees the name and deletes the owned reader; children are left alone.
    ~CArchiveTreeNode();
    CArchiveTreeNode(const CArchiveTreeNode&) = delete;
    CArchiveTreeNode& operator=(const CArchiveTreeNode&) = delete;

    static CArchiveTreeNode* CreateNode(const char* name);
    int AddPath(const char* path, CArchiveEntry* entry);
    // Where the missing part of the path would go; null when it all exists.
    CArchiveTreeNode* FindNodeByPath(const char* path);
    void DeleteChildren();
    // The tree items of this node's subtree below parent (TVI_ROOT for the
    // root node), with shell icons; in the window library (archives/ui).
    void InsertIntoTree(CTreeCtrl* tree, HTREEITEM parent);

    CArchiveTreeNode* m_firstChild = nullptr;
    CArchiveTreeNode* m_nextSibling = nullptr;
    CArchiveTreeNode* m_parent = nullptr;
    CArchiveReader* m_reader = nullptr;
    CArchiveEntry* m_entry = nullptr;
    CString m_name;
    CRecoveredFile* m_item = nullptr;

private:
    CArchiveTreeNode* FindChild(const CString& name) const;
};
