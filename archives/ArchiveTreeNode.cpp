/*
 * Turns slash-separated member paths into linked nodes, one component at a time, with FindChild
 * deciding at each level whether to descend or stop. AddPath grows the tree and FindNodeByPath
 * walks it without changing it. Deleting a node frees its reader but not its children, so
 * DeleteChildren has to run before the root itself is deleted.
 */
#include "archives/ArchiveTreeNode.h"

#include "archives/ArchiveEntry.h"
#include "archives/ArchiveReader.h"

#include <new>
#include <string>

CArchiveTreeNode::~CArchiveTreeNode() { delete m_reader; }

CArchiveTreeNode* CArchiveTreeNode::CreateNode(const char* name)
{
    CArchiveTreeNode* node = new (std::nothrow) CArchiveTreeNode();
    if (node)
        node->m_name = name ? name : "";
    return node;
}

CArchiveTreeNode* CArchiveTreeNode::FindChild(const CString& name) const
{
    for (CArchiveTreeNode* child = m_firstChild; child; child = child->m_nextSibling)
        if (child->m_name == name)
            return child;
    return nullptr;
}

// For "/docs/a/b.txt" the nodes are docs, a and b.txt; only b.txt gets the entry, and folders made
// on the way keep a null one. Returns 0 for a null path or without memory, when nodes already
// linked stay in the tree.
int CArchiveTreeNode::AddPath(const char* path, CArchiveEntry* entry)
{
    if (!path)
        return 0;
    std::string rest = path;
    bool folder = !rest.empty() && rest.back() == '/';
    if (!rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
    CArchiveTreeNode* at = this;
    for (;;) {
        size_t slash = rest.find('/');
        std::string head = rest.substr(0, slash);
        std::string tail = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        CArchiveTreeNode* child = at->FindChild(CString(head.c_str()));
        if (child) {
            // A path that is already there counts as success and keeps its node and first entry.
            if (tail.empty())
                return 1;
            at = child;
            rest = tail;
            continue;
        }
        child = CreateNode(head.c_str());
        if (!child)
            return 0;
        child->m_parent = at;
        if (!at->m_firstChild) {
            at->m_firstChild = child;
        } else {
            // Appending at the end keeps siblings in the order they were added.
            CArchiveTreeNode* last = at->m_firstChild;
            while (last->m_nextSibling)
                last = last->m_nextSibling;
            last->m_nextSibling = child;
        }
        if (tail.empty()) {
            child->m_entry = entry;
            if (folder && entry)
                entry->m_displayKind = 1;
            return 1;
        }
        at = child;
        rest = tail;
    }
}

CArchiveTreeNode* CArchiveTreeNode::FindNodeByPath(const char* path)
{
    std::string rest = path ? path : "";
    if (!rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    CArchiveTreeNode* at = this;
    for (;;) {
        size_t slash = rest.find('/');
        std::string head = rest.substr(0, slash);
        CArchiveTreeNode* child = at->FindChild(CString(head.c_str()));
        if (!child)
            return at;
        // The last component was found, so nothing is missing.
        if (slash == std::string::npos)
            return nullptr;
        at = child;
        rest = rest.substr(slash + 1);
    }
}

void CArchiveTreeNode::DeleteChildren()
{
    // Iterative, so a deep tree from a hostile archive cannot exhaust the stack.
    CArchiveTreeNode* stack = m_firstChild;
    m_firstChild = nullptr;
    while (stack) {
        CArchiveTreeNode* node = stack;
        stack = node->m_nextSibling;
        if (node->m_firstChild) {
            // The children go in front of the waiting siblings: with A (a1, a2) before B, deleting
            // A leaves a1, a2, B.
            CArchiveTreeNode* last = node->m_firstChild;
            while (last->m_nextSibling)
                last = last->m_nextSibling;
            last->m_nextSibling = stack;
            stack = node->m_firstChild;
        }
        delete node;
    }
}
