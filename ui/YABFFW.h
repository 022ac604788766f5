// The shell's folder browser wrapped in a window class: while the browser
// is open the object subclasses its dialog, gets its callbacks as virtual
// operations and can send it requests (enable OK, select, status text).
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/winui/FolderBrowser.h"

class CYABFFW : public CWnd {
public:
    CYABFFW(LPCSTR title, LPCSTR initialFolder, CWnd* owner);
    // The title from the string table; a missing string raises CResourceException*.
    CYABFFW(UINT titleId, LPCSTR initialFolder, CWnd* owner);
    ~CYABFFW() override;

    // IDOK with the chosen path in m_folder, IDCANCEL when cancelled. A
    // missing shell allocator or a failed subclassing raises COleException*.
    virtual INT_PTR DoModal();

    // Callbacks of the open browser.
    virtual void OnInitialized() {}
    // m_folder = the item's file-system path ("" when it has none).
    virtual void OnSelChanged(LPITEMIDLIST itemList);
    // The typed text could not be used; nonzero closes the browser.
    virtual int OnValidateFailed(LPCSTR typedText);

    // Requests to the open browser.
    void EnableOK(BOOL enable);
    void SetSelection(LPCITEMIDLIST itemList);
    void SetSelection(LPCSTR path);
    void SetStatusText(LPCSTR text);

    // Frees the chosen item list through allocator (the shell's when null).
    void FreeItemList(LPMALLOC allocator = nullptr);

    const CString& GetFolder() const { return m_folder; }
    const CString& GetDisplayName() const { return m_displayName; }
    LPITEMIDLIST GetItemList() const { return m_itemList; }

    HWND m_browseWindow = nullptr;
    CString m_displayName;
    CString m_title;
    CString m_initialFolder;
    LPITEMIDLIST m_itemList = nullptr;
    CWnd* m_owner = nullptr;
    CString m_folder;

protected:
    static int CALLBACK BrowseCallbackProc(HWND hwnd, UINT message, LPARAM lParam, LPARAM data);
};
