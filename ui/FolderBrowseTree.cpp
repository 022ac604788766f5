/*
 * Shows drives, folders and network resources as a tree whose levels are read from the system on
 * demand. Each tree item carries a raw pointer to a CFolderNode, and the nodes own their children
 * below m_root, so items and nodes have to be removed and rebuilt together. Init builds the top
 * level; expanding an item discards its children and reads them again, as folders or through the
 * network enumeration. Paths are not stored in the nodes but put together from the item texts up
 * the tree. A new selection updates m_currentPath, then the linked list, then the parent window.
 */
#include "ui/FolderBrowseTree.h"

#include "platform/afx/ui/WinApp.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/SystemInfo.h"
#include "resources/resource.h"
#include "ui/FolderFileList.h"

#include <cstring>

namespace {

// The position in this table is the image index that ImageOf returns, so the order must match the
// numbers there and the two constants below.
const UINT kIcons[] = {IDI_DRIVE_FIXED, IDI_NET_PRINTER, IDI_NET_DOMAIN, IDI_NET_SERVER, IDI_NETWORK,
                       IDI_NET_SHARE,   IDI_FOLDER,      IDI_FOLDER_OPEN, IDI_DRIVE_CDROM, IDI_DRIVE_REMOVABLE};
constexpr int kFolderImage = 6;
constexpr int kFolderOpenImage = 7;
constexpr DWORD kNetworkBufferSize = 0x4000;

HICON LoadFolderIcon(UINT id)
{
    if (CWinApp* app = AfxGetApp())
        if (HICON icon = app->LoadIcon(id))
            return icon;
    return ::LoadIcon(nullptr, MAKEINTRESOURCE(id));
}

bool IsFolderEntry(const WIN32_FIND_DATA& data)
{
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && std::strcmp(data.cFileName, ".") != 0 &&
           std::strcmp(data.cFileName, "..") != 0;
}

// An empty path becomes a single backslash; "C:\" stays as it is and "C:\Temp" becomes "C:\Temp\".
CString WithBackslash(const CString& path)
{
    CString text = path;
    int n = text.GetLength();
    if (n == 0 || text[n - 1] != '\\')
        text += "\\";
    return text;
}

NETRESOURCE LocalResource(DWORD displayType, LPSTR remoteName)
{
    NETRESOURCE resource{};
    resource.dwScope = RESOURCE_GLOBALNET;
    resource.dwType = RESOURCETYPE_ANY;
    resource.dwDisplayType = displayType;
    resource.dwUsage = RESOURCEUSAGE_CONTAINER;
    resource.lpRemoteName = remoteName;
    return resource;
}

} // namespace

CFolderNode::CFolderNode() = default;

CFolderNode::~CFolderNode()
{
    DeleteChildren();
}

// The caller's texts may sit in a local array or an enumeration buffer that is soon gone, so they
// are copied and the record's pointers redirected to this node's own strings. That ties the record
// to this object: a copied node would point into the strings of the first. A null text stays null.
void CFolderNode::SetResource(const NETRESOURCE& resource)
{
    m_resource = resource;
    auto copy = [](std::string& store, LPSTR text) -> LPSTR {
        if (!text)
            return nullptr;
        store = text;
        return store.data();
    };
    m_resource.lpLocalName = copy(m_localName, resource.lpLocalName);
    m_resource.lpRemoteName = copy(m_remoteName, resource.lpRemoteName);
    m_resource.lpComment = copy(m_comment, resource.lpComment);
    m_resource.lpProvider = copy(m_provider, resource.lpProvider);
    m_displayName = m_resource.lpRemoteName ? m_resource.lpRemoteName : "Network";
}

void CFolderNode::DeleteChildren()
{
    for (CFolderNode* child : m_children)
        delete child;
    m_children.clear();
}

// Folder nodes made by FillFolders never pass, since they carry a different display type.
bool CFolderNode::IsDiskShare() const
{
    return !m_fileSystem && m_resource.dwDisplayType == RESOURCEDISPLAYTYPE_SHARE &&
           (m_resource.dwType & RESOURCETYPE_DISK);
}

BEGIN_MESSAGE_MAP(CFolderBrowseTree, CTreeCtrl)
    ON_NOTIFY_REFLECT(TVN_ITEMEXPANDING, OnItemexpanding)
    ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelchanged)
    ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void (*CFolderBrowseTree::s_afterCountForTest)(const CString& path) = nullptr;

CFolderBrowseTree::CFolderBrowseTree() = default;

CFolderBrowseTree::~CFolderBrowseTree()
{
    m_images.DeleteImageList();
}

// The control's window must exist already. If a drive matches driveLetter, it is selected during
// the insertion, so the selection handler can run before Init returns; a linked list has to be set
// earlier to receive that folder.
void CFolderBrowseTree::Init(char driveLetter)
{
    m_preselected = driveLetter;
    m_images.DeleteImageList();
    // Room for 8 images, growing by 2, which takes the ten icons.
    m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 8, 2);
    for (UINT icon : kIcons)
        m_images.Add(LoadFolderIcon(icon));
    CImageList* previous = SetImageList(&m_images, TVSIL_NORMAL);
    m_previousImages = previous ? previous->GetSafeHandle() : nullptr;
    m_imagesAttached = true;

    m_root = std::make_unique<CFolderNode>();
    m_root->SetResource(LocalResource(RESOURCEDISPLAYTYPE_NETWORK, nullptr));
    m_root->m_networkRoot = 1;
    FillTopLevel();
    for (CFolderNode* child : m_root->m_children)
        InsertNode(child, TVI_ROOT);
}

// Creates the nodes only; Init inserts the items afterwards.
void CFolderBrowseTree::FillTopLevel()
{
    DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(drives & (1u << i)))
            continue;
        char root[4] = {static_cast<char>('A' + i), ':', '\\', 0};
        UINT type = GetDriveType(root);
        DWORD display = type == DRIVE_CDROM ? kDisplayTypeCdrom
                        : type == DRIVE_REMOVABLE ? kDisplayTypeRemovable
                                                  : kDisplayTypeLocal;
        auto* node = new CFolderNode();
        node->SetResource(LocalResource(display, root));
        node->m_fileSystem = 1;
        node->m_drive = 1;
        // Assumed without a search, so that no drive has to be read while the tree is built; the
        // drive still gets its expand button.
        node->m_hasSubfolders = 1;
        m_root->m_children.push_back(node);
    }
    if (m_showNetwork) {
        auto* node = new CFolderNode();
        // Without a remote name, SetResource gives this node the display name "Network".
        node->SetResource(LocalResource(kDisplayTypeLocal, nullptr));
        m_root->m_children.push_back(node);
    }
    m_root->m_childrenRead = 1;
}

int CFolderBrowseTree::ImageOf(const CFolderNode& node)
{
    DWORD display = node.m_resource.dwDisplayType;
    if (node.m_fileSystem) {
        if (display == kDisplayTypeCdrom)
            return 8;
        if (display == kDisplayTypeRemovable)
            return 9;
        return node.m_drive ? 0 : kFolderImage;
    }
    // Has to come before the switch: folders below a share carry kDisplayTypeLocal, which would
    // end in the default branch and get the share's image.
    if (node.m_underNetwork)
        return kFolderImage;
    switch (display) {
    case RESOURCEDISPLAYTYPE_DOMAIN:
        return 2;
    case RESOURCEDISPLAYTYPE_SERVER:
        return 3;
    case RESOURCEDISPLAYTYPE_SHARE:
        return (node.m_resource.dwType & RESOURCETYPE_DISK) ? 5 : 1;
    case RESOURCEDISPLAYTYPE_NETWORK:
        return 4;
    case kDisplayTypeCdrom:
        return 8;
    default:
        return 5;
    }
}

// Siblings appear sorted by text, whatever their order in m_children. The item keeps only the
// pointer, so the node must outlive it.
HTREEITEM CFolderBrowseTree::InsertNode(CFolderNode* node, HTREEITEM parent)
{
    int image = ImageOf(*node);
    int selected = image == kFolderImage ? kFolderOpenImage : image;
    bool container = (node->m_resource.dwUsage & RESOURCEUSAGE_CONTAINER) != 0;
    // The button is left out only for folders known to have no subfolders. Network resources keep
    // theirs, as their contents are unknown until they are expanded.
    bool noButton = container && (node->m_fileSystem || node->m_underNetwork) && !node->m_hasSubfolders;
    TVINSERTSTRUCT insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_SORT;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = const_cast<LPSTR>((const char*)node->m_displayName);
    insert.item.iImage = image;
    insert.item.iSelectedImage = selected;
    insert.item.lParam = reinterpret_cast<LPARAM>(node);
    insert.item.cChildren = noButton ? 0 : 1;
    HTREEITEM item = InsertItem(&insert);
    if (item && parent == TVI_ROOT && m_preselected) {
        // Clearing bit 0x20 makes the letters compare without case: 'c' (0x63) and 'C' (0x43) both
        // give 0x43.
        const char* text = node->m_displayName;
        if (text[0] && (text[0] & ~0x20) == (m_preselected & ~0x20) && text[1] == ':' && text[2] == '\\')
            SelectItem(item);
    }
    return item;
}

CFolderNode* CFolderBrowseTree::NodeOf(HTREEITEM item) const
{
    return item ? reinterpret_cast<CFolderNode*>(GetItemData(item)) : nullptr;
}

// The path must end in a backslash, since the pattern is appended directly. The search stops at
// the first real folder; a null path or one that cannot be read counts as having none.
bool CFolderBrowseTree::HasSubfolders(const char* path)
{
    if (!path)
        return false;
    CString pattern = path;
    pattern += "*.*";
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(pattern, &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do {
        found = IsFolderEntry(data);
    } while (!found && FindNextFile(find, &data));
    FindClose(find);
    return found;
}

// Searches twice: first to count the folders, then to create a node for each. The count caps the
// second pass: if 3 folders were counted and 5 are there by then, reading stops at 3 nodes; if
// some have vanished, the search simply ends earlier. Returns 0 when either search cannot be
// opened, leaving the node without children.
int CFolderBrowseTree::FillFolders(CFolderNode& node, const CString& path, int underNetwork)
{
    node.DeleteChildren();
    CString pattern = path + "*.*";
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(pattern, &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    size_t count = 0;
    do {
        if (IsFolderEntry(data))
            ++count;
    } while (FindNextFile(find, &data));
    FindClose(find);
    if (s_afterCountForTest)
        s_afterCountForTest(path);

    find = FindFirstFile(pattern, &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (!IsFolderEntry(data))
            continue;
        auto* child = new CFolderNode();
        child->SetResource(LocalResource(kDisplayTypeLocal, data.cFileName));
        if (underNetwork)
            child->m_underNetwork = 1;
        else
            child->m_fileSystem = 1;
        node.m_children.push_back(child);
    } while (node.m_children.size() < count && FindNextFile(find, &data));
    FindClose(find);
    node.m_childrenRead = 1;
    return 1;
}

// Expects a path with a trailing backslash and an item whose old child items are already gone,
// because FillFolders frees the nodes they point to.
void CFolderBrowseTree::FillFolderItems(HTREEITEM item, const CString& path)
{
    CFolderNode* node = NodeOf(item);
    if (!node)
        return;
    FillFolders(*node, path, 0);
    for (CFolderNode* child : node->m_children) {
        // Must be known before InsertNode, which decides on the expand button from it.
        child->m_hasSubfolders = HasSubfolders(WithBackslash(path + child->m_displayName)) ? 1 : 0;
        InsertNode(child, item);
    }
}

// Returns 0 or the network error code. If the enumeration cannot be opened, there is no handle to
// close and the node stays without children.
DWORD CFolderBrowseTree::EnumNetwork(CFolderNode& node)
{
    node.DeleteChildren();
    HANDLE handle = nullptr;
    DWORD result = WNetOpenEnum(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0,
                                node.m_networkRoot ? nullptr : &node.m_resource, &handle);
    if (result != 0)
        return result;
    std::vector<BYTE> buffer(kNetworkBufferSize);
    // All bits set asks for as many entries as the buffer holds; the call replaces it with the
    // number delivered.
    DWORD entries = 0xFFFFFFFFu;
    DWORD size = kNetworkBufferSize;
    result = WNetEnumResource(handle, &entries, buffer.data(), &size);
    if (result == 0) {
        const auto* resources = reinterpret_cast<const NETRESOURCE*>(buffer.data());
        DWORD fit = static_cast<DWORD>(kNetworkBufferSize / sizeof(NETRESOURCE));
        // The second limit keeps the loop inside the buffer whatever count was reported: with
        // 32-byte records, 16384 / 32 = 512. The texts of these records also lie in the buffer,
        // which is freed on return, so SetResource has to copy them.
        for (DWORD i = 0; i < entries && i < fit; ++i) {
            auto* child = new CFolderNode();
            child->SetResource(resources[i]);
            node.m_children.push_back(child);
        }
        node.m_childrenRead = 1;
    }
    WNetCloseEnum(handle);
    return result;
}

// Builds the path from the item upwards; a path that is not empty ends in a backslash. For
// "System32" below "Windows" below "C:\" it grows from "System32" to "Windows\System32" to
// "C:\Windows\System32" and gets its last backslash at the top. A null item gives an empty path,
// as do network resources other than disk shares.
CString CFolderBrowseTree::GetItemPath(HTREEITEM item) const
{
    const CFolderNode* node = NodeOf(item);
    if (!node)
        return CString();
    if (!node->m_fileSystem && node->IsDiskShare())
        return GetItemText(item) + "\\";
    if (!node->m_fileSystem && !node->m_underNetwork)
        return CString();
    CString path = GetItemText(item);
    HTREEITEM current = item;
    for (;;) {
        HTREEITEM parent = GetParentItem(current);
        if (!parent) {
            if (GetParentItem(item))
                path += "\\";
            return path;
        }
        // A share's text is already a full network name, so the climb ends here: "docs" below
        // "\\srv\pub" gives "\\srv\pub\docs\".
        const CFolderNode* up = NodeOf(parent);
        if (up && up->IsDiskShare())
            return GetItemText(parent) + "\\" + path + "\\";
        if (!up || (!up->m_fileSystem && !up->m_underNetwork))
            return path + "\\";
        CString prefix = GetItemText(parent);
        // A top-level drive text such as "C:\" brings its own backslash; lower levels need one
        // added.
        if (GetParentItem(parent))
            prefix += "\\";
        path = prefix + path;
        current = parent;
    }
}

// Looks at direct children only and ignores case. Returns null if nothing matches.
HTREEITEM CFolderBrowseTree::FindChildByName(HTREEITEM item, const char* name) const
{
    if (!item || !name)
        return nullptr;
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
        if (_mbsicmp(GetItemText(child), name) == 0)
            return child;
    }
    return nullptr;
}

// The items go first and their nodes after them, so no item is left holding a pointer to a freed
// node. The next sibling is fetched before the deletion, which makes the current handle invalid.
void CFolderBrowseTree::DeleteChildren(HTREEITEM item)
{
    HTREEITEM child = GetChildItem(item);
    while (child) {
        HTREEITEM next = GetNextSiblingItem(child);
        DeleteItem(child);
        child = next;
    }
    if (CFolderNode* node = NodeOf(item)) {
        node->DeleteChildren();
        node->m_childrenRead = 0;
    }
}

// Reads the selected folder again and moves the selection to its subfolder of the given name.
// Returns 0 for an empty name or without a selection, and 1 once the folder was read again, even
// if no child has that name.
int CFolderBrowseTree::SelectPath(const char* name)
{
    HTREEITEM selected = GetSelectedItem();
    if (!name || !*name || !selected)
        return 0;
    SetRedraw(FALSE);
    DeleteChildren(selected);
    FillFolderItems(selected, GetItemPath(selected));
    // The item may have been inserted without an expand button, when its folder had no subfolders
    // yet.
    TVITEM item{};
    item.mask = TVIF_CHILDREN;
    item.hItem = selected;
    item.cChildren = 1;
    SetItem(&item);
    Expand(selected, TVE_EXPAND);
    // Looked up only after the expansion: if OnItemexpanding runs during it, the child items are
    // replaced and an earlier handle would be dead.
    if (HTREEITEM child = FindChildByName(selected, name)) {
        SelectItem(child);
        EnsureVisible(child);
    }
    SetRedraw(TRUE);
    return 1;
}

// Discards what was shown below the item and reads it anew, so changes on disk appear.
void CFolderBrowseTree::OnItemexpanding(NMHDR* header, LRESULT* result)
{
    *result = 0;
    HTREEITEM item = reinterpret_cast<NMTREEVIEW*>(header)->itemNew.hItem;
    CFolderNode* node = NodeOf(item);
    if (!node)
        return;
    CWaitCursor wait;
    SetRedraw(FALSE);
    CString path = GetItemPath(item);
    DeleteChildren(item);
    node = NodeOf(item);
    if (node->m_fileSystem) {
        FillFolderItems(item, path);
    } else {
        // Disk shares and the folders below them are searched like directories, but their nodes
        // are marked as under the network; other resources are enumerated.
        if (node->m_underNetwork || node->IsDiskShare())
            FillFolders(*node, path, 1);
        else
            EnumNetwork(*node);
        for (CFolderNode* child : node->m_children) {
            // A server name alone is not a folder that can be searched. For enumerated shares path
            // is empty and the display name is already the full network name.
            if (child->m_resource.dwDisplayType != RESOURCEDISPLAYTYPE_SERVER)
                child->m_hasSubfolders = HasSubfolders(path + child->m_displayName + "\\") ? 1 : 0;
            InsertNode(child, item);
        }
    }
    SetRedraw(TRUE);
    Invalidate(TRUE);
}

// Resources that have no folder, such as a domain or a printer share, give an empty path, which is
// still passed on.
void CFolderBrowseTree::OnSelchanged(NMHDR* header, LRESULT* result)
{
    *result = 0;
    HTREEITEM item = reinterpret_cast<NMTREEVIEW*>(header)->itemNew.hItem;
    const CFolderNode* node = NodeOf(item);
    CString path;
    if (node) {
        DWORD display = node->m_resource.dwDisplayType;
        if (node->m_fileSystem)
            path = GetItemPath(item);
        else if (display == RESOURCEDISPLAYTYPE_SERVER ||
                 (display == RESOURCEDISPLAYTYPE_SHARE && !(node->m_resource.dwType & RESOURCETYPE_PRINT)))
            path = node->m_displayName + "\\";
        else if (node->m_underNetwork)
            path = GetItemPath(item);
    }
    m_currentPath = path;
    m_pathCode = kFolderPathCode;
    if (m_fileList)
        m_fileList->ShowFolder(m_currentPath);
    // The receiver gets a pointer to the member and reads the path code right behind it, so
    // m_pathCode must stay declared directly after m_currentPath. The next selection overwrites
    // both, so a receiver that needs the text later must copy it.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_FOLDER_TREE_SELECTED, reinterpret_cast<WPARAM>(&m_currentPath), 0);
}

void CFolderBrowseTree::OnClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    DWORD position = GetMessagePos();
    // Screen coordinates are negative on a monitor left of or above the primary one. The cast to
    // short keeps the sign: 0xFFF6 becomes -10 and not 65526.
    CPoint point(static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position)));
    ::ScreenToClient(m_hWnd, &point);
    HTREEITEM item = HitTest(point);
    if (item && item == GetSelectedItem() && !GetParentItem(item) && !GetChildItem(item))
        FillFolderItems(item, GetItemPath(item));
}

// Gives the control its former image list back before the tree's own is deleted, so that it does
// not refer to a deleted list while it is being destroyed. This has to happen while the window
// still exists.
void CFolderBrowseTree::OnDestroy()
{
    if (m_imagesAttached) {
        SetImageList(TemporaryImageList(m_previousImages), TVSIL_NORMAL);
        m_imagesAttached = false;
    }
    m_images.DeleteImageList();
    CTreeCtrl::OnDestroy();
}
