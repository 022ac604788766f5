// CArchiveTreeNode::InsertIntoTree: the node tree as tree items, each leaf
// with the shell's small icon for its name.
#include "archives/ArchiveTreeNode.h"

#include "archives/ArchiveEntry.h"
#include "engine/FileRecord.h"
#include "engine/RecoveredFile.h"
#include "platform/afx/ui/TreeCtrl.h"
#include "platform/winui/ShellInfo.h"
#include "preview/PreviewFolderImage.h"

#include <strings.h>

namespace {
// The shell's small-icon index for a file name; the folder image when the
// shell has none.
int SmallIconOf(const char* name)
{
    SHFILEINFO info{};
    info.iIcon = -1;
    SHGetFileInfo(name ? name : "", FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                  SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
    return info.iIcon == -1 ? FolderImageIndex : info.iIcon;
}

// A gzip member holding a TAR archive named "gzipfile" is shown under the
// item's name without its ".gz".
CString GzipMemberName(const CArchiveTreeNode* node)
{
    if (node->m_name != "gzipfile" || !node->m_parent)
        return node->m_name;
    const CString& parent = node->m_parent->m_name;
    for (int at = parent.GetLength() - 3; at >= 0; --at)
        if (parent[at] == '.' && strcasecmp((const char*)parent + at + 1, "gz") == 0)
            return parent.Left(at);
    return parent;
}

void InsertChildren(CArchiveTreeNode* node, CTreeCtrl* tree, HTREEITEM parent)
{
    int folder = FolderImageIndex;
    for (CArchiveTreeNode* child = node->m_firstChild; child; child = child->m_nextSibling) {
        if (child->m_firstChild) {
            HTREEITEM item = tree->InsertItem(child->m_name, folder, folder, parent, TVI_LAST);
            if (!item)
                continue;
            InsertChildren(child, tree, item);
            tree->Expand(item, TVE_EXPAND);
        } else if (child->m_entry && child->m_entry->m_displayKind != 1) {
            CString text = child->m_name;
            int image = folder;
            if (child->m_entry->m_displayKind == 57)
                text = GzipMemberName(child);
            else
                image = SmallIconOf(child->m_name);
            HTREEITEM item = tree->InsertItem(text, image, image, parent, TVI_LAST);
            if (item)
                tree->SetItemData(item, (DWORD_PTR)child);
        } else {
            tree->InsertItem(child->m_name, folder, folder, parent, TVI_LAST);
        }
    }
}
}

void CArchiveTreeNode::InsertIntoTree(CTreeCtrl* tree, HTREEITEM parent)
{
    if (!tree)
        return;
    if (parent != TVI_ROOT) {
        InsertChildren(this, tree, parent);
        return;
    }
    const CFileRecord* record = m_item ? m_item->GetRecord() : nullptr;
    CString name = record && record->GetName() ? CString(record->GetName()) : m_name;
    int image = SmallIconOf(name);
    HTREEITEM item = tree->InsertItem(name, image, image, TVI_ROOT, TVI_LAST);
    m_name = name;
    if (!item)
        return;
    InsertChildren(this, tree, item);
    tree->Expand(item, TVE_EXPAND);
}
