#include "archives/ArchiveFolderNode.h"

#include <cstring>
#include <new>

bool CArchiveFolderNode::SplitFirstComponent(const char* path, CString& first, CString& rest)
{
    if (!path)
        return false;
    while (*path == '/')
        ++path;
    const char* slash = strchr(path, '/');
    if (!*path || !slash)
        return false;
    first = CString(path, (int)(slash - path));
    rest = slash;
    return true;
}

CArchiveFolderNode* CArchiveFolderNode::FindChildFolder(const char* name)
{
    for (auto& child : m_folders)
        if (strcmp(child->m_name, name) == 0)
            return child.get();
    return nullptr;
}

CArchiveFolderNode* CArchiveFolderNode::AddChildFolder(const char* name)
{
    auto* child = new (std::nothrow) CArchiveFolderNode(name);
    if (!child)
        return nullptr;
    m_folders.emplace_back(child);
    return child;
}

bool CArchiveFolderNode::AddFile(const char* name, void* object)
{
    if (!name)
        return false;
    while (*name == '/')
        ++name;
    while (*name == ' ' || *name == '\t')
        ++name;
    if (!*name)
        return false;
    m_fileNames.emplace_back(name);
    m_fileEntries.push_back(object);
    return true;
}

int AddPathToFolderTree(CArchiveFolderNode* folder, const char* path, void* object)
{
    // Iterative: one folder per component.
    CString first, rest, current = path ? path : "";
    while (folder && CArchiveFolderNode::SplitFirstComponent(current, first, rest)) {
        CArchiveFolderNode* child = folder->FindChildFolder(first);
        if (!child)
            child = folder->AddChildFolder(first);
        folder = child;
        current = rest;
    }
    if (!folder)
        return 0;
    folder->AddFile(current, object);
    return 1;
}
