#include "archives/ui/PreviewArchiveServices.h"

#include "archives/ArchiveFactory.h"
#include "archives/ArchiveFolderNode.h"
#include "archives/ArchiveTreeNode.h"
#include "archives/TarHeader.h"
#include "archives/ZipRepair.h"
#include "engine/StreamIO.h"

#include <new>

CArchiveReader* CArchiveTreeServices::CreateArchiveReader(int kind)
{
    CArchiveFactory* factory = GetArchiveFactory();
    return factory ? factory->CreateArchiveReader(kind) : nullptr;
}

CArchiveTreeNode* CArchiveTreeServices::CreateTreeNode()
{
    return new (std::nothrow) CArchiveTreeNode();
}

void CArchiveTreeServices::DeleteNodeTree(CArchiveTreeNode* node)
{
    if (!node)
        return;
    node->DeleteChildren();
    delete node;
}

void CArchiveTreeServices::InsertIntoTree(CArchiveTreeNode* node, CTreeCtrl* tree, _TREEITEM* parent)
{
    if (node)
        node->InsertIntoTree(tree, parent);
}

bool CArchiveTreeServices::IsValidTarHeader(const BYTE* header)
{
    return header && ::IsValidTarHeader(header);
}

bool CArchiveTreeServices::ListZipRepairEntries(CRecoveredFile* file, CTreeCtrl* tree, _TREEITEM* parent)
{
    if (!file || !tree)
        return false;
    CZipRepair repair;
    CArchiveFolderNode paths;
    repair.ScanEntries(file);
    if (!repair.GetFirstEntry())
        return false;
    repair.BuildFolderTree(&paths);
    paths.InsertFolderTree(tree, parent);
    return true;
}

void RegisterArchiveTreeServices()
{
    static CArchiveTreeServices services;
    RegisterPreviewArchiveServices(&services);
}
