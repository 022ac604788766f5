// The Previewer's archive services over the archive readers.
#pragma once

#include "preview/PreviewArchiveServices.h"

class CArchiveTreeServices : public IPreviewArchiveServices {
public:
    CArchiveReader* CreateArchiveReader(int kind) override;
    CArchiveTreeNode* CreateTreeNode() override;
    void DeleteNodeTree(CArchiveTreeNode* node) override;
    void InsertIntoTree(CArchiveTreeNode* node, CTreeCtrl* tree, _TREEITEM* parent) override;
    bool IsValidTarHeader(const BYTE* header) override;
    bool ListZipRepairEntries(CRecoveredFile* file, CTreeCtrl* tree, _TREEITEM* parent) override;
};

// Registers the process-wide services.
void RegisterArchiveTreeServices();
