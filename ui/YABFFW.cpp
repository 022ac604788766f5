#include "ui/YABFFW.h"

#include "platform/afx/OleException.h"
#include "platform/win32/LastError.h"
#include "platform/win32/StringTable.h"

#include <cstring>

CYABFFW::CYABFFW(LPCSTR title, LPCSTR initialFolder, CWnd* owner)
    : m_title(title), m_initialFolder(initialFolder), m_owner(owner)
{
}

CYABFFW::CYABFFW(UINT titleId, LPCSTR initialFolder, CWnd* owner) : m_initialFolder(initialFolder), m_owner(owner)
{
    std::string title = LoadStringText(titleId);
    if (title.empty())
        AfxThrowResourceException();
    m_title = title;
}

CYABFFW::~CYABFFW()
{
    FreeItemList();
    if (m_hWnd)
        Detach();
}

INT_PTR CYABFFW::DoModal()
{
    LPMALLOC allocator = nullptr;
    HRESULT hr = SHGetMalloc(&allocator);
    if (hr != 0 || !allocator)
        AfxThrowOleException(hr);

    char displayName[MAX_PATH] = {};
    BROWSEINFO info = {};
    info.hwndOwner = m_owner ? m_owner->m_hWnd : nullptr;
    info.pidlRoot = nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = m_title;
    info.ulFlags = 0;
    info.lpfn = &CYABFFW::BrowseCallbackProc;
    info.lParam = (LPARAM)this;

    FreeItemList(allocator);
    LPITEMIDLIST chosen = SHBrowseForFolder(&info);
    // The browser's window is gone: so is the subclassing.
    if (m_hWnd)
        Detach();
    m_browseWindow = nullptr;
    if (chosen) {
        m_itemList = chosen;
        m_displayName = displayName;
        char path[MAX_PATH] = {};
        SHGetPathFromIDList(chosen, path);
        m_folder = path;
        allocator->Release();
        return IDOK;
    }
    allocator->Release();
    return IDCANCEL;
}

void CYABFFW::OnSelChanged(LPITEMIDLIST itemList)
{
    char path[MAX_PATH] = {};
    if (!itemList || !SHGetPathFromIDList(itemList, path))
        path[0] = 0;
    m_folder = path;
}

int CYABFFW::OnValidateFailed(LPCSTR)
{
    return 1;
}

void CYABFFW::EnableOK(BOOL enable)
{
    if (m_browseWindow)
        ::SendMessage(m_browseWindow, BFFM_ENABLEOK, 0, enable ? 1 : 0);
}

void CYABFFW::SetSelection(LPCITEMIDLIST itemList)
{
    if (m_browseWindow)
        ::SendMessage(m_browseWindow, BFFM_SETSELECTION, FALSE, (LPARAM)itemList);
}

void CYABFFW::SetSelection(LPCSTR path)
{
    if (m_browseWindow)
        ::SendMessage(m_browseWindow, BFFM_SETSELECTION, TRUE, (LPARAM)path);
}

void CYABFFW::SetStatusText(LPCSTR text)
{
    if (m_browseWindow)
        ::SendMessage(m_browseWindow, BFFM_SETSTATUSTEXT, 0, (LPARAM)text);
}

void CYABFFW::FreeItemList(LPMALLOC allocator)
{
    if (!m_itemList)
        return;
    if (allocator)
        allocator->Free(m_itemList);
    else
        ILFree(m_itemList);
    m_itemList = nullptr;
}

int CALLBACK CYABFFW::BrowseCallbackProc(HWND hwnd, UINT message, LPARAM lParam, LPARAM data)
{
    auto* self = (CYABFFW*)data;
    if (!self)
        return 0;
    self->m_browseWindow = hwnd;
    if (!self->m_hWnd && !self->SubclassWindow(hwnd))
        AfxThrowOleException((LONG)GetLastError());
    switch (message) {
    case BFFM_INITIALIZED:
        if (!self->m_initialFolder.IsEmpty())
            self->SetSelection((LPCSTR)self->m_initialFolder);
        self->OnInitialized();
        return 0;
    case BFFM_SELCHANGED:
        self->OnSelChanged((LPITEMIDLIST)lParam);
        return 0;
    case BFFM_VALIDATEFAILED:
        return self->OnValidateFailed((LPCSTR)lParam) ? 0 : 1;
    default:
        return 0;
    }
}
