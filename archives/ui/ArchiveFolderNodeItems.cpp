// CArchiveFolderNode::InsertFolderTree: a folder tree as tree items,
// folders with the result folder tree's images, files with shell icons.
#include "archives/ArchiveFolderNode.h"

#include "platform/afx/ui/TreeCtrl.h"
#include "platform/winui/ShellInfo.h"
#include "ui/ResultFolderImages.h"

void CArchiveFolderNode::InsertFolderTree(CTreeCtrl* tree, HTREEITEM parent)
{
    if (!tree)
        return;
    for (const auto& folder : m_folders) {
        HTREEITEM item = tree->InsertItem(folder->m_name, ResultFolderImages().closedFolder,
                                          ResultFolderImages().openFolder, parent, TVI_LAST);
        if (!item)
            break;
        folder->InsertFolderTree(tree, item);
    }
    for (const CString& name : m_fileNames) {
        SHFILEINFO info{};
        info.iIcon = -1;
        SHGetFileInfo(name, FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                      SHGFI_ICON | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
        // Without a shell icon: the plain document image.
        int image = info.iIcon == -1 ? SHELL_IMAGE_FILE : info.iIcon;
        tree->InsertItem(name, image, image, parent, TVI_LAST);
        if (info.hIcon)
            DestroyIcon(info.hIcon);
    }
}
