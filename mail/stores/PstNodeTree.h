// The node tree of a store: loading the block index and the node B-tree,
// the top of the personal folders, and the nodes of deleted items found in
// free pages.
#pragma once

#include "mail/stores/PstIndex.h"

struct PstItem;

struct PstNode {
    ULONGLONG id;
    PstIndexEntry* subnodeEntry;
    PstIndexEntry* dataEntry;
    int childCount;
    PstNode* previous;
    PstNode* next;
    PstNode* parent;
    PstNode* firstChild;
    PstNode* lastChild;
};

int PstLoadIndex(PstFile* file, CCancelPump* pump);
// -1 unreadable or not the announced page, 0 leaf, 3 branch done, 4 the
// leaf depth was found here.
int PstWalkNodeTree(PstFile* file, ULONGLONG pageOffset, int depth, LONGLONG startKey, ULONGLONG endKey,
                    CCancelPump* pump);
PstNode* PstGetTopFolder(PstFile* file, const PstItem* storeItem);
PstNode* PstFindNode(PstFile* file, ULONGLONG id);
PstNode* PstNextNode(PstNode* node);
void PstFreeNodeTree(PstNode* head);
int PstScanFreePages(PstFile* file, CCancelPump* pump);
bool PstHasNoDeletedNodes(const PstFile* file);
PstNodeEntry* PstGetDeletedNode(PstFile* file, int n);
LONGLONG PstNextFreePage(PstFile* file, CCancelPump* pump);
// A node for reading the item of a node entry (not linked into any tree).
PstNode PstNodeFromEntry(PstFile* file, const PstNodeEntry& entry);
