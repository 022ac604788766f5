// What the Previewer's archive tree uses of the archive readers: the
// readers by kind, the member tree nodes and their tree items, the TAR
// header test and the damaged-ZIP scan. The archive window library
// registers them at start-up; unregistered, no archive is listed and no
// head is a TAR header.
#pragma once

#include "platform/win32/Win32Types.h"

class CArchiveReader;
class CArchiveTreeNode;
class CRecoveredFile;
class CTreeCtrl;
struct _TREEITEM;

class IPreviewArchiveServices {
public:
    virtual ~IPreviewArchiveServices() = default;
    // A new reader of the kind (11, 15, 57, 70, 72, 300), owned by the
    // caller; null for another kind.
    virtual CArchiveReader* CreateArchiveReader(int kind) = 0;
    virtual CArchiveTreeNode* CreateTreeNode() = 0;
    // Deletes the node's children, then the node (with the readers and
    // streams they own).
    virtual void DeleteNodeTree(CArchiveTreeNode* node) = 0;
    // The node's subtree as items below parent (TVI_ROOT for a root).
    virtual void InsertIntoTree(CArchiveTreeNode* node, CTreeCtrl* tree, _TREEITEM* parent) = 0;
    // The checksum of a 512-byte TAR header matches its bytes.
    virtual bool IsValidTarHeader(const BYTE* header) = 0;
    // Scans the opened file for ZIP local entries and inserts their path
    // tree below parent; false when none was found.
    virtual bool ListZipRepairEntries(CRecoveredFile* file, CTreeCtrl* tree, _TREEITEM* parent) = 0;
};

// Not owned; null unregisters. Returns the services registered before.
IPreviewArchiveServices* RegisterPreviewArchiveServices(IPreviewArchiveServices* services);
IPreviewArchiveServices* GetPreviewArchiveServices();
