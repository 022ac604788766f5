#include "mail/stores/PstNodeTree.h"

#include "core/CancelPump.h"
#include "core/CheckedAlloc.h"
#include "mail/stores/PstBlocks.h"
#include "mail/stores/PstItem.h"
#include "platform/afx/AfxException.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

PstNodeEntry ReadNodeEntry(const PstFile* file, const BYTE* p)
{
    PstNodeEntry e{};
    if (PstIsUnicode(file)) {
        memcpy(&e.nodeId, p, 8);
        memcpy(&e.dataBlockId, p + 8, 8);
        memcpy(&e.subnodeBlockId, p + 16, 8);
        memcpy(&e.parentId, p + 24, 4);
        memcpy(&e.reserved, p + 28, 4);
    } else {
        DWORD v[4];
        memcpy(v, p, 16);
        e.nodeId = v[0];
        e.dataBlockId = v[1];
        e.subnodeBlockId = v[2];
        e.parentId = v[3];
    }
    return e;
}

int NodeEntrySize(const PstFile* file)
{
    return PstIsUnicode(file) ? 32 : 16;
}

bool IsInTree(const PstFile* file, const PstNode* node)
{
    while (node->parent)
        node = node->parent;
    // Top-level nodes are chained from the head; a waiting node has no links.
    return node == file->nodeTreeHead || node->previous != nullptr;
}

// True when candidate is node or lies below it.
bool IsWithin(const PstNode* candidate, const PstNode* node)
{
    for (const PstNode* at = candidate; at; at = at->parent)
        if (at == node)
            return true;
    return false;
}

void Forget(PstFile* file, PstNode* node)
{
    auto found = file->nodesById.find(node->id);
    if (found == file->nodesById.end())
        return;
    auto& list = found->second;
    list.erase(std::remove(list.begin(), list.end(), node), list.end());
    if (list.empty())
        file->nodesById.erase(found);
}

void Unlink(PstFile* file, PstNode* node)
{
    PstNode* parent = node->parent;
    if (node->previous)
        node->previous->next = node->next;
    else if (parent)
        parent->firstChild = node->next;
    else if (file->nodeTreeHead == node)
        file->nodeTreeHead = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else if (parent)
        parent->lastChild = node->previous;
    else if (file->nodeTreeTail == node)
        file->nodeTreeTail = node->previous;
    node->previous = node->next = node->parent = nullptr;
}

void AppendChild(PstNode* parent, PstNode* node)
{
    node->parent = parent;
    node->previous = parent->lastChild;
    node->next = nullptr;
    if (parent->lastChild)
        parent->lastChild->next = node;
    else
        parent->firstChild = node;
    parent->lastChild = node;
    ++parent->childCount;
}

void AppendTop(PstFile* file, PstNode* node)
{
    node->parent = nullptr;
    node->previous = file->nodeTreeTail;
    node->next = nullptr;
    if (file->nodeTreeTail)
        file->nodeTreeTail->next = node;
    else
        file->nodeTreeHead = node;
    file->nodeTreeTail = node;
}

// Frees node, its siblings after it and everything below them.
void FreeSubtree(PstFile* file, PstNode* node)
{
    std::vector<PstNode*> pending;
    if (node)
        pending.push_back(node);
    while (!pending.empty()) {
        PstNode* at = pending.back();
        pending.pop_back();
        if (at->next)
            pending.push_back(at->next);
        if (at->firstChild)
            pending.push_back(at->firstChild);
        if (file)
            Forget(file, at);
        MemFree(at);
    }
}

// The nodes of one leaf page that wait for their parent, and the parents
// this page found.
struct PageState {
    explicit PageState(PstFile* file) : file(file) {}
    // Nodes still waiting at the end of the page (or on an exception) stay
    // out of the tree.
    ~PageState()
    {
        for (PstNode* w : waiting) {
            FreeSubtree(file, w->firstChild);
            Forget(file, w);
            MemFree(w);
        }
    }
    PageState(const PageState&) = delete;
    PageState& operator=(const PageState&) = delete;
    PstFile* file;
    std::vector<PstNode*> waiting;
    std::vector<ULONGLONG> waitedParents;
    std::vector<PstNode*> parents;
};

PstNode* FindWaiting(PageState& page, ULONGLONG id)
{
    for (PstNode* w : page.waiting)
        if (w->id == id)
            return w;
    return nullptr;
}

// Links node under the node of id parentId, or makes it wait.
void LinkUnder(PstFile* file, PageState& page, PstNode* node, ULONGLONG parentId)
{
    PstNode* parent = nullptr;
    for (PstNode* p : page.parents)
        if (p->id == parentId && !IsWithin(p, node)) {
            parent = p;
            break;
        }
    if (!parent) {
        PstNode* found = PstFindNode(file, parentId);
        if (!found)
            found = FindWaiting(page, parentId);
        if (found && !IsWithin(found, node)) {
            parent = found;
            page.parents.push_back(found);
        }
    }
    if (parent) {
        AppendChild(parent, node);
        return;
    }
    node->parent = nullptr;
    page.waiting.push_back(node);
    page.waitedParents.push_back(parentId);
}

void PlaceNode(PstFile* file, PageState& page, const PstNodeEntry& e)
{
    const ULONGLONG parentId = e.parentId;
    PstNode* node = PstFindNode(file, e.nodeId);
    if (node) {
        node->dataEntry = PstFindIndexEntry(file, e.dataBlockId, -1);
        node->subnodeEntry = PstFindIndexEntry(file, e.subnodeBlockId, -1);
        PstNode* target = parentId ? PstFindNode(file, parentId) : nullptr;
        // A node with a parent moves to its new one; never below itself,
        // and not out of the tree for a parent that is not in it.
        const bool moves = node->parent && parentId != node->parent->id &&
                           (parentId == 0 || parentId == node->id || (target && !IsWithin(target, node)));
        if (moves) {
            Unlink(file, node);
            if (parentId == 0 || parentId == node->id)
                AppendTop(file, node);
            else
                AppendChild(target, node);
        }
    } else {
        node = (PstNode*)CheckedMalloc(sizeof(PstNode));
        memset(node, 0, sizeof *node);
        node->id = e.nodeId;
        node->dataEntry = PstFindIndexEntry(file, e.dataBlockId, -1);
        node->subnodeEntry = PstFindIndexEntry(file, e.subnodeBlockId, -1);
        file->nodesById[node->id].push_back(node);
        if (parentId == 0 || parentId == node->id)
            AppendTop(file, node);
        else
            LinkUnder(file, page, node, parentId);
    }
    // Nodes of this page waiting for this one come below it.
    for (size_t i = 0; i < page.waiting.size();) {
        PstNode* w = page.waiting[i];
        if (w != node && page.waitedParents[i] == node->id && !IsWithin(node, w)) {
            page.waiting.erase(page.waiting.begin() + (long)i);
            page.waitedParents.erase(page.waitedParents.begin() + (long)i);
            AppendChild(node, w);
        } else {
            ++i;
        }
    }
}

} // namespace

PstNode* PstFindNode(PstFile* file, ULONGLONG id)
{
    auto found = file->nodesById.find(id);
    if (found == file->nodesById.end())
        return nullptr;
    for (PstNode* node : found->second)
        if (IsInTree(file, node))
            return node;
    return nullptr;
}

PstNode* PstNextNode(PstNode* node)
{
    if (!node)
        return nullptr;
    if (node->firstChild)
        return node->firstChild;
    for (; node; node = node->parent)
        if (node->next)
            return node->next;
    return nullptr;
}

void PstFreeNodeTree(PstNode* head)
{
    FreeSubtree(nullptr, head);
}

int PstWalkNodeTree(PstFile* file, ULONGLONG pageOffset, int depth, LONGLONG startKey, ULONGLONG endKey,
                    CCancelPump* pump)
{
    PstPump(pump);
    if (depth > kPstMaxTreeDepth)
        return -1;
    BYTE* page = nullptr;
    PstResourceHolder holder;
    // A page may be the last of the file: no byte after it is needed.
    size_t got = PstReadBlock(file, pageOffset, kPstPageSize, &page);
    holder.SetBuffer(page);
    if (got < (size_t)kPstPageSize)
        return -1;
    const int area = PstPageEntryArea(file);
    if (depth == file->nodeLeafDepth) {
        const int width = NodeEntrySize(file);
        PageState state(file);
        ULONGLONG previous = 0;
        PstSetProgressPos(file->nodeEntriesVisited / 100);
        for (int at = 0, n = 0; at + width <= area && n < 31; at += width, ++n) {
            PstNodeEntry e = ReadNodeEntry(file, page + at);
            if (e.nodeId >= endKey || (previous && e.nodeId <= previous))
                break;
            ++file->nodeEntriesVisited;
            if (at == 0) {
                if (startKey >= 0 && (ULONGLONG)startKey != e.nodeId)
                    return -1;
                if (!PstMarkPageVisited(file, pageOffset))
                    return 3;
            }
            file->nodeLeafSeen = 1;
            if (e.nodeId == 0)
                continue;
            previous = e.nodeId;
            PlaceNode(file, state, e);
        }
        return 0;
    }
    const int width = PstIsUnicode(file) ? 24 : 12;
    auto key = [&](int at) { return PstReadId(file, page + at); };
    auto offset = [&](int at) {
        if (PstIsUnicode(file))
            return PstReadId(file, page + at + 16);
        int32_t v;
        memcpy(&v, page + at + 8, 4);
        return (ULONGLONG)(LONGLONG)v;
    };
    if (startKey >= 0 && key(0) != (ULONGLONG)startKey)
        return -1;
    if (!PstMarkPageVisited(file, pageOffset))
        return 3;
    for (int at = 0; at + width <= area && key(at) != 0; at += width) {
        int result = PstWalkNodeTree(file, offset(at), depth + 1, (LONGLONG)key(at), endKey, pump);
        if (result == -1 && !file->nodeLeafSeen) {
            file->nodeLeafDepth = (BYTE)depth;
            PstForgetPageVisited(file, pageOffset);
            return 4;
        }
        if (result == 4)
            PstWalkNodeTree(file, offset(at), depth + 1, (LONGLONG)key(at), endKey, pump);
    }
    return 3;
}

int PstLoadIndex(PstFile* file, CCancelPump* pump)
{
    try {
        PstSetProgressRange(0, 100);
        PstSetProgressPos(0);
        PstShowStatus(IDS_PST_FRAGMENTS);
        const ULONGLONG end = PstMaxId(file);
        file->visitedPages.clear();
        int result = PstWalkBlockTree(file, file->blockTreeRoot, 0, -1, end, pump);
        if (result == -1 || result == 4) {
            if (result == -1)
                file->blockLeafDepth = 0;
            file->visitedPages.clear();
            if (PstWalkBlockTree(file, file->blockTreeRoot, 0, 4, end, pump) == -1)
                return 0;
        }
        PstShowStatus(IDS_PST_TABLES);
        file->visitedPages.clear();
        result = PstWalkNodeTree(file, file->nodeTreeRoot, 0, 0x21, end, pump);
        if (result == -1 || result == 4) {
            if (result == -1)
                file->nodeLeafDepth = 0;
            file->visitedPages.clear();
            if (PstWalkNodeTree(file, file->nodeTreeRoot, 0, 0x21, end, pump) == -1)
                return 0;
        }
        return 1;
    } catch (CMemoryException* e) {
        e->Delete();
        return 0;
    } catch (CFinishException* e) {
        e->Delete();
        return 0;
    }
}

PstNode* PstGetTopFolder(PstFile* file, const PstItem* storeItem)
{
    if (storeItem && storeItem->store && storeItem->store->topFolderEntryId &&
        storeItem->store->topFolderEntryIdSize >= 24) {
        DWORD id;
        memcpy(&id, storeItem->store->topFolderEntryId + 20, 4);
        return PstFindNode(file, id);
    }
    if (PstNode* node = PstFindNode(file, 0x8022))
        return node;
    return PstFindNode(file, 0x2142);
}

bool PstHasNoDeletedNodes(const PstFile* file)
{
    return file->deletedFound <= 0 || file->deletedNodes.IsEmpty();
}

PstNodeEntry* PstGetDeletedNode(PstFile* file, int n)
{
    return file->deletedNodes.GetAt(n);
}

LONGLONG PstNextFreePage(PstFile* file, CCancelPump* pump)
{
    if (!file->pageMap)
        return -1;
    const LONGLONG total = (LONGLONG)file->pageMapChunks * kPstPageMapBytes;
    PstSetProgressRange(0, (int)total);
    LONGLONG bit = file->freePageCursor;
    if (bit >= total * 8) {
        PstSetProgressPos((int)total);
        return -1;
    }
    PstSetProgressPos((int)(bit / 8));
    PstPump(pump);
    if (file->cancelFlag && *file->cancelFlag == 1)
        return -1;
    LONGLONG found = -1;
    LONGLONG byte = bit / 8;
    if (file->pageMap[byte] != 0xFF) {
        for (int b = (int)(bit % 8); b < 8; ++b)
            if (!(file->pageMap[byte] & (0x80 >> b))) {
                found = byte * 8 + b;
                break;
            }
    }
    if (found < 0) {
        LONGLONG skipped = 0;
        for (++byte; byte < total && file->pageMap[byte] == 0xFF; ++byte) {
            if (++skipped % kPstPageMapBytes == 0) {
                PstSetProgressPos((int)byte);
                PstPump(pump);
                if (file->cancelFlag && *file->cancelFlag == 1)
                    return -1;
            }
        }
        if (byte >= total) {
            PstSetProgressPos((int)total);
            file->freePageCursor = (int)std::min<LONGLONG>(total * 8, 0x7FFFFFFF);
            return -1;
        }
        for (int b = 0; b < 8; ++b)
            if (!(file->pageMap[byte] & (0x80 >> b))) {
                found = byte * 8 + b;
                break;
            }
    }
    file->freePageCursor = (int)(found + 1);
    return (LONGLONG)(kPstPageMapStart + (ULONGLONG)found * kPstPageSize);
}

PstNode PstNodeFromEntry(PstFile* file, const PstNodeEntry& entry)
{
    PstNode node{};
    node.id = entry.nodeId;
    node.dataEntry = PstFindIndexEntry(file, entry.dataBlockId, -1);
    node.subnodeEntry = PstFindIndexEntry(file, entry.subnodeBlockId, -1);
    return node;
}

namespace {

bool TrailerMatches(const PstFile* file, const BYTE* page, bool nodeLeaf)
{
    if (PstIsUnicode(file)) {
        const BYTE block[] = {20, 24, 0, 0, 0, 0, 0, 0x80, 0x80};
        const BYTE node[] = {15, 32, 0, 0, 0, 0, 0, 0x81, 0x81};
        return memcmp(page + 489, nodeLeaf ? node : block, 9) == 0;
    }
    const BYTE block[] = {41, 12, 0, 0x80, 0x80};
    const BYTE node[] = {31, 16, 0, 0x81, 0x81};
    return memcmp(page + 497, nodeLeaf ? node : block, 5) == 0;
}

template <typename OnPage> void ForEachFreePage(PstFile* file, CCancelPump* pump, bool nodeLeaf, OnPage onPage)
{
    file->freePageCursor = 0;
    BYTE page[kPstPageSize];
    for (LONGLONG at; (at = PstNextFreePage(file, pump)) >= 0;) {
        if (!PstReadExact(file, page, (ULONGLONG)at, kPstPageSize))
            continue;
        PstPump(pump);
        if (TrailerMatches(file, page, nodeLeaf))
            onPage(page);
    }
}

} // namespace

int PstScanFreePages(PstFile* file, CCancelPump* pump)
{
    file->deletedNodes.RemoveAll();
    file->deletedFound = 0;
    try {
        PstShowStatus(IDS_PST_DELETED_INDEX);
        const bool unicode = PstIsUnicode(file);
        ForEachFreePage(file, pump, false, [&](const BYTE* page) {
            const int width = unicode ? 24 : 12;
            const int most = unicode ? 20 : 41;
            for (int i = 0; i < most; ++i) {
                const BYTE* p = page + i * width;
                PstIndexEntry e{};
                if (unicode) {
                    memcpy(&e.blockId, p, 8);
                    memcpy(&e.offset, p + 8, 8);
                    memcpy(&e.size, p + 16, 2);
                    memcpy(&e.refCount, p + 18, 2);
                } else {
                    DWORD id, offset;
                    memcpy(&id, p, 4);
                    memcpy(&offset, p + 4, 4);
                    e.blockId = id;
                    e.offset = (ULONGLONG)(LONGLONG)(int32_t)offset;
                    memcpy(&e.size, p + 8, 2);
                    memcpy(&e.refCount, p + 10, 2);
                }
                if (e.blockId == 0)
                    break;
                PstAddIndexEntry(file, e, 1);
            }
        });
        PstShowStatus(IDS_PST_DELETED_NODES);
        file->preferScanned = 1;
        file->deletedFound = 0;
        ForEachFreePage(file, pump, true, [&](const BYTE* page) {
            const int width = NodeEntrySize(file);
            const int most = unicode ? 15 : 31;
            for (int i = 0; i < most; ++i) {
                PstNodeEntry e = ReadNodeEntry(file, page + i * width);
                if (e.nodeId == 0)
                    break;
                try {
                    PstNode node = PstNodeFromEntry(file, e);
                    if (PstItem* item = PstReadItem(file, &node, pump)) {
                        FreePstItem(item);
                        file->deletedNodes.Add(e);
                        ++file->deletedFound;
                    }
                } catch (CMemoryException* m) {
                    m->Delete();
                }
            }
        });
        file->preferScanned = 0;
        PstShowStatus(0);
        return 1;
    } catch (CFinishException* e) {
        e->Delete();
        file->preferScanned = 0;
        file->deletedNodes.RemoveAll();
        file->deletedFound = 0;
        return 0;
    }
}
