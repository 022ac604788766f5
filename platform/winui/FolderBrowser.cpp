// The folder browser: a dialog made in code with a layer-drawn folder list.
#include "platform/winui/FolderBrowser.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/MbcsLead.h"
#include "platform/win32/ShellTypeName.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/ImageList.h"
#include "platform/winui/ShellInfo.h"
#include "platform/winui/WinDialog.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

// An item list: a magic word and the Windows path ("" for the computer).
struct ITEMIDLIST {
    DWORD magic;
    char path[1];
};

namespace {

const DWORD kPidlMagic = 0x4C444950; // "PIDL"
const UINT kScriptMessage = WM_USER + 0x1F0;
const char kTreeClass[] = "CorvessaFolderTree";
const int kRowHeight = 18;
const int kIndent = 16;
const size_t kMaxChildren = 4096;
const int kMaxDepth = 64;

IFolderBrowserScript* g_script = nullptr;
int g_calls = 0;
bool g_hasPosition = false;
POINT g_position{0, 0};

struct Node {
    std::string path; // "" for the computer
    std::string text;
    int depth = 0;
    bool expanded = false;
    bool loaded = false;
    bool hasChildren = true;
};

struct Browser {
    BROWSEINFO* info = nullptr;
    HWND dialog = nullptr;
    HWND tree = nullptr;
    std::vector<Node> nodes;
    int selected = 0;
    int top = 0;
    std::string result;
    bool resultIsComputer = false;
    std::string resultText;
};

std::map<HWND, Browser*>& Browsers()
{
    static auto* map = new std::map<HWND, Browser*>();
    return *map;
}

Browser* BrowserOf(HWND dialog)
{
    auto it = Browsers().find(dialog);
    return it == Browsers().end() ? nullptr : it->second;
}

std::string Ja(const char* utf8)
{
    return Utf8ToAnsi(utf8);
}

LPITEMIDLIST MakePidl(const std::string& path)
{
    auto* p = (ITEMIDLIST*)CoTaskMemAlloc(sizeof(DWORD) + path.size() + 1);
    if (!p)
        return nullptr;
    p->magic = kPidlMagic;
    memcpy(p->path, path.c_str(), path.size() + 1);
    return p;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c;
}

// Equal names, ASCII letters in any case (trail bytes compared as they are).
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (IsDBCSLeadByte((BYTE)a[i]) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (IsDBCSLeadByte((BYTE)c) && i + 1 < path.size()) {
            cur += c;
            cur += path[++i];
            continue;
        }
        if (c == '\\' || c == '/') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

std::vector<Node> ListChildren(const Node& parent)
{
    std::vector<Node> out;
    if (parent.path.empty()) {
        DWORD drives = GetLogicalDrives();
        for (int i = 0; i < 26; ++i) {
            if (!(drives & (1u << i)))
                continue;
            std::optional<DriveEntry> drive = LookupDrive((char)('A' + i));
            if (!drive || drive->folder.empty())
                continue;
            Node n;
            n.path = std::string(1, (char)('A' + i)) + ":\\";
            n.text = ShellDriveDisplayName((char)('A' + i));
            n.depth = parent.depth + 1;
            out.push_back(n);
        }
        return out;
    }
    if (parent.depth >= kMaxDepth)
        return out;
    std::string pattern = parent.path;
    if (pattern.back() != '\\')
        pattern += '\\';
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile((pattern + "*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return out;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        Node n;
        n.path = pattern + name;
        n.text = name;
        n.depth = parent.depth + 1;
        out.push_back(n);
    } while (out.size() < kMaxChildren && FindNextFile(find, &data));
    FindClose(find);
    std::sort(out.begin(), out.end(), [](const Node& a, const Node& b) {
        std::string x = a.text, y = b.text;
        for (char& c : x)
            c = AsciiLower(c);
        for (char& c : y)
            c = AsciiLower(c);
        return x < y;
    });
    return out;
}

int CallBack(Browser* b, UINT message, LPARAM lParam)
{
    if (!b->info->lpfn)
        return 0;
    return b->info->lpfn(b->dialog, message, lParam, b->info->lParam);
}

void Expand(Browser* b, int index, bool expand)
{
    if (index < 0 || index >= (int)b->nodes.size())
        return;
    Node& n = b->nodes[(size_t)index];
    if (expand == n.expanded)
        return;
    if (expand) {
        std::vector<Node> children = ListChildren(n);
        b->nodes[(size_t)index].expanded = true;
        b->nodes[(size_t)index].loaded = true;
        b->nodes[(size_t)index].hasChildren = !children.empty();
        b->nodes.insert(b->nodes.begin() + index + 1, children.begin(), children.end());
    } else {
        n.expanded = false;
        int depth = n.depth;
        size_t end = (size_t)index + 1;
        while (end < b->nodes.size() && b->nodes[end].depth > depth)
            ++end;
        int removed = (int)(end - (size_t)index - 1);
        b->nodes.erase(b->nodes.begin() + index + 1, b->nodes.begin() + (long)end);
        if (b->selected > index && b->selected <= index + removed)
            b->selected = index;
        else if (b->selected > index + removed)
            b->selected -= removed;
    }
    if (b->tree)
        InvalidateRect(b->tree, nullptr, TRUE);
}

void EnsureVisible(Browser* b)
{
    if (!b->tree)
        return;
    RECT rc;
    GetClientRect(b->tree, &rc);
    int rows = std::max(1, (int)(rc.bottom - rc.top) / kRowHeight);
    if (b->selected < b->top)
        b->top = b->selected;
    else if (b->selected >= b->top + rows)
        b->top = b->selected - rows + 1;
    b->top = std::clamp(b->top, 0, std::max(0, (int)b->nodes.size() - rows));
}

void Select(Browser* b, int index)
{
    if (index < 0 || index >= (int)b->nodes.size())
        return;
    b->selected = index;
    EnsureVisible(b);
    const Node& n = b->nodes[(size_t)index];
    if (HWND ok = GetDlgItem(b->dialog, IDOK))
        EnableWindow(ok, !n.path.empty());
    if (b->tree)
        InvalidateRect(b->tree, nullptr, TRUE);
    LPITEMIDLIST pidl = MakePidl(n.path);
    CallBack(b, BFFM_SELCHANGED, (LPARAM)pidl);
    CoTaskMemFree(pidl);
}

// Expands the nodes along path and selects its folder; false when a part is missing.
bool SelectPath(Browser* b, const std::string& path)
{
    std::vector<std::string> parts = SplitPath(path);
    if (parts.empty() || parts.size() > (size_t)kMaxDepth || parts[0].size() != 2 || parts[0][1] != ':')
        return false;
    int at = 0; // the computer
    for (size_t p = 0; p < parts.size(); ++p) {
        Expand(b, at, true);
        int found = -1;
        int depth = b->nodes[(size_t)at].depth + 1;
        for (size_t i = (size_t)at + 1; i < b->nodes.size() && b->nodes[i].depth >= depth; ++i) {
            if (b->nodes[i].depth != depth)
                continue;
            const std::string& name = p == 0 ? b->nodes[i].path.substr(0, 2) : b->nodes[i].text;
            if (SameName(name, parts[p])) {
                found = (int)i;
                break;
            }
        }
        if (found < 0)
            return false;
        at = found;
    }
    Select(b, at);
    return true;
}

void Finish(Browser* b, INT_PTR result)
{
    RECT rc;
    if (GetWindowRect(b->dialog, &rc)) {
        g_position = POINT{rc.left, rc.top};
        g_hasPosition = true;
    }
    if (result == IDOK && b->selected >= 0 && b->selected < (int)b->nodes.size()) {
        const Node& n = b->nodes[(size_t)b->selected];
        b->result = n.path;
        b->resultIsComputer = n.path.empty();
        b->resultText = n.text;
    }
    EndDialog(b->dialog, result);
}

LRESULT CALLBACK TreeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Browser* b = BrowserOf(GetParent(hwnd));
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
        if (b) {
            SelectObject(dc, (HGDIOBJ)SendMessage(GetParent(hwnd), WM_GETFONT, 0, 0));
            SetBkMode(dc, TRANSPARENT);
            int rows = (int)(rc.bottom - rc.top) / kRowHeight + 1;
            for (int r = 0; r < rows && b->top + r < (int)b->nodes.size(); ++r) {
                const Node& n = b->nodes[(size_t)(b->top + r)];
                int y = r * kRowHeight;
                int x = 4 + n.depth * kIndent;
                if (n.hasChildren) {
                    RECT box{x, y + 4, x + 9, y + 13};
                    FrameRect(dc, &box, GetSysColorBrush(COLOR_WINDOWTEXT));
                    RECT minus{x + 2, y + 8, x + 7, y + 9};
                    FillRect(dc, &minus, GetSysColorBrush(COLOR_WINDOWTEXT));
                    if (!n.expanded) {
                        RECT bar{x + 4, y + 6, x + 5, y + 11};
                        FillRect(dc, &bar, GetSysColorBrush(COLOR_WINDOWTEXT));
                    }
                }
                x += 14;
                // The shell's small icon: the computer, a drive or a folder.
                SHFILEINFO shell{};
                HIMAGELIST icons = nullptr;
                if (n.path.empty()) {
                    if (LPITEMIDLIST computer = MakePidl("")) {
                        icons = (HIMAGELIST)SHGetFileInfo((LPCSTR)computer, 0, &shell, sizeof shell,
                                                          SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
                        ILFree(computer);
                    }
                } else {
                    icons = (HIMAGELIST)SHGetFileInfo(n.path.c_str(), FILE_ATTRIBUTE_DIRECTORY, &shell, sizeof shell,
                                                      SHGFI_SYSICONINDEX | SHGFI_SMALLICON |
                                                          (n.path.size() > 3 ? SHGFI_USEFILEATTRIBUTES : 0));
                }
                if (icons) {
                    ImageList_Draw(icons, shell.iIcon, dc, x, y + (kRowHeight - 16) / 2, ILD_TRANSPARENT);
                    x += 20;
                }
                SIZE size{0, 0};
                GetTextExtentPoint32(dc, n.text.c_str(), (int)n.text.size(), &size);
                bool sel = b->top + r == b->selected;
                if (sel) {
                    RECT hi{x - 2, y + 1, x + size.cx + 2, y + kRowHeight - 1};
                    FillRect(dc, &hi, GetSysColorBrush(COLOR_HIGHLIGHT));
                }
                SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
                TextOut(dc, x, y + (kRowHeight - size.cy) / 2, n.text.c_str(), (int)n.text.size());
            }
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(hwnd);
        if (!b)
            return 0;
        int row = b->top + GET_Y_LPARAM(lParam) / kRowHeight;
        if (row < 0 || row >= (int)b->nodes.size())
            return 0;
        int x = GET_X_LPARAM(lParam);
        int boxX = 4 + b->nodes[(size_t)row].depth * kIndent;
        if (message == WM_LBUTTONDBLCLK || (x >= boxX && x < boxX + 12)) {
            Expand(b, row, !b->nodes[(size_t)row].expanded);
            if (message == WM_LBUTTONDOWN)
                return 0;
        }
        if (row != b->selected)
            Select(b, row);
        return 0;
    }
    case WM_KEYDOWN: {
        if (!b)
            return 0;
        int s = b->selected;
        if (wParam == VK_UP && s > 0)
            Select(b, s - 1);
        else if (wParam == VK_DOWN && s + 1 < (int)b->nodes.size())
            Select(b, s + 1);
        else if (wParam == VK_RIGHT)
            Expand(b, s, true);
        else if (wParam == VK_LEFT)
            Expand(b, s, false);
        return 0;
    }
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void RegisterTreeClass()
{
    static bool registered = false;
    if (registered)
        return;
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = TreeProc;
    wc.lpszClassName = kTreeClass;
    registered = RegisterClass(&wc) != 0;
}

INT_PTR CALLBACK BrowserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    Browser* b = BrowserOf(dialog);
    switch (message) {
    case WM_INITDIALOG: {
        b = (Browser*)lParam;
        b->dialog = dialog;
        Browsers()[dialog] = b;
        b->tree = GetDlgItem(dialog, IDC_BROWSE_TREE);
        if (g_hasPosition)
            SetWindowPos(dialog, nullptr, g_position.x, g_position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Node computer;
        computer.text = Ja("マイ コンピュータ");
        b->nodes.push_back(computer);
        Expand(b, 0, true);
        if (HWND ok = GetDlgItem(dialog, IDOK))
            EnableWindow(ok, FALSE);
        CallBack(b, BFFM_INITIALIZED, 0);
        Select(b, b->selected);
        PostMessage(dialog, kScriptMessage, 0, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (!b)
            return FALSE;
        if (LOWORD(wParam) == IDOK) {
            const Node& n = b->nodes[(size_t)b->selected];
            if (n.path.empty() && (b->info->ulFlags & BIF_RETURNONLYFSDIRS))
                return TRUE;
            Finish(b, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            Finish(b, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case BFFM_SETSELECTION:
        if (!b || !lParam)
            return TRUE;
        if (wParam) {
            SelectPath(b, (const char*)lParam);
        } else {
            auto* pidl = (const ITEMIDLIST*)lParam;
            if (pidl->magic == kPidlMagic) {
                if (pidl->path[0])
                    SelectPath(b, pidl->path);
                else
                    Select(b, 0);
            }
        }
        return TRUE;
    case BFFM_ENABLEOK:
        if (HWND ok = GetDlgItem(dialog, IDOK))
            EnableWindow(ok, lParam != 0);
        return TRUE;
    case BFFM_SETSTATUSTEXT:
        SetDlgItemText(dialog, IDC_BROWSE_STATUS, lParam ? (const char*)lParam : "");
        return TRUE;
    case kScriptMessage:
        if (!g_script && b && QGuiApplication::platformName() == "offscreen") {
            // Nobody can answer a browser nobody sees: cancel rather than wait.
            fprintf(stderr, "folder browser shown offscreen without a script: cancelled\n");
            Finish(b, IDCANCEL);
        }
        if (g_script && b) {
            FolderBrowserRequest r;
            r.dialog = dialog;
            r.title = b->info->lpszTitle ? b->info->lpszTitle : "";
            r.call = g_calls;
            r.flags = b->info->ulFlags;
            g_script->Run(r);
            if (BrowserOf(dialog) && IsWindowVisible(dialog))
                Finish(b, IDCANCEL);
        }
        return TRUE;
    case WM_DESTROY:
        Browsers().erase(dialog);
        return FALSE;
    }
    return FALSE;
}

} // namespace

LPITEMIDLIST SHBrowseForFolder(BROWSEINFO* info)
{
    if (!info)
        return nullptr;
    RegisterTreeClass();
    ++g_calls;
    Browser b;
    b.info = info;
    DialogTemplateBuilder t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 0, 227, 228,
                            Ja("フォルダーの参照"));
    t.Item("Static", info->lpszTitle ? info->lpszTitle : "", IDC_BROWSE_TITLE, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 7,
           6, 213, 22);
    if (info->ulFlags & BIF_STATUSTEXT)
        t.Item("Static", "", IDC_BROWSE_STATUS, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 7, 28, 213, 10);
    t.Item(kTreeClass, "", IDC_BROWSE_TREE, WS_VISIBLE | WS_CHILD | WS_BORDER | WS_TABSTOP, 7, 40, 213, 160);
    t.Item("Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 116, 207, 50, 14);
    t.Item("Button", Ja("キャンセル"), IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 170, 207, 50, 14);
    INT_PTR r = DialogBoxIndirectParam(nullptr, t.Bytes().data(), t.Bytes().size(), info->hwndOwner, BrowserProc,
                                       (LPARAM)&b);
    if (r != IDOK || (b.result.empty() && !b.resultIsComputer))
        return nullptr;
    if (info->pszDisplayName) {
        size_t n = std::min<size_t>(b.resultText.size(), MAX_PATH - 1);
        memcpy(info->pszDisplayName, b.resultText.data(), n);
        info->pszDisplayName[n] = 0;
    }
    info->iImage = 3;
    return MakePidl(b.result);
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPSTR path)
{
    if (!path)
        return FALSE;
    path[0] = 0;
    if (!pidl || pidl->magic != kPidlMagic || !pidl->path[0])
        return FALSE;
    size_t n = strnlen(pidl->path, MAX_PATH);
    if (n >= MAX_PATH)
        return FALSE;
    memcpy(path, pidl->path, n + 1);
    return TRUE;
}

void ILFree(LPITEMIDLIST pidl)
{
    CoTaskMemFree(pidl);
}

LPITEMIDLIST ILCreateFromPath(LPCSTR windowsPath)
{
    MappedPath mapped;
    if (!windowsPath || !MapWindowsPath(windowsPath, mapped) || mapped.kind != PathKind::File)
        return nullptr;
    return MakePidl(mapped.windowsPath);
}

namespace {
struct TaskAllocator : IMalloc {
    void* Alloc(SIZE_T bytes) override { return CoTaskMemAlloc(bytes); }
    void Free(void* memory) override { CoTaskMemFree(memory); }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};
} // namespace

HRESULT SHGetMalloc(LPMALLOC* malloc)
{
    static TaskAllocator allocator;
    if (!malloc)
        return (HRESULT)0x80070057L; // E_INVALIDARG
    *malloc = &allocator;
    return 0;
}

void SetFolderBrowserScriptForTest(IFolderBrowserScript* script)
{
    g_script = script;
}

std::string FolderBrowserSelection(HWND dialog)
{
    Browser* b = BrowserOf(dialog);
    if (!b || b->selected < 0 || b->selected >= (int)b->nodes.size())
        return {};
    return b->nodes[(size_t)b->selected].path;
}

void ResetFolderBrowserPositionForTest()
{
    g_hasPosition = false;
}
