// Stand-in for the destination folder browser until its own module lands:
// the layer's folder browser, refusing a folder on the scanned source.
#pragma once

#include "engine/CorvessaDoc.h"
#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/FolderBrowser.h"

// Shows the browser once for each DoModal. m_folder changes only on the way to IDOK, so after
// IDCANCEL GetFolderPath still gives the previous choice, or an empty text if there was none.
class CDestFolderBrowser {
public:
    CDestFolderBrowser(UINT titleId, LPCSTR initialFolder, CWnd* owner)
        : m_title(LoadStringText(titleId)), m_initial(initialFolder ? initialFolder : ""), m_owner(owner)
    {
    }
    INT_PTR DoModal()
    {
        BROWSEINFO info{};
        info.hwndOwner = m_owner ? m_owner->m_hWnd : nullptr;
        char display[MAX_PATH] = {0};
        // The browser writes the display name here, so the buffer must hold MAX_PATH characters
        // and outlive the call.
        info.pszDisplayName = display;
        info.lpszTitle = m_title;
        LPITEMIDLIST chosen = SHBrowseForFolder(&info);
        if (!chosen)
            return IDCANCEL;
        char path[MAX_PATH] = {0};
        BOOL ok = SHGetPathFromIDList(chosen, path);
        // Freed before the result is looked at, so no return below leaks the list.
        ILFree(chosen);
        // An item without a file system path counts as cancelled.
        if (!ok || !path[0])
            return IDCANCEL;
        if (CCorvessaDoc* doc = GetDocument(); doc && doc->RefuseSameDriveDestination(path))
            return IDCANCEL;
        m_folder = path;
        // "S:\" stays as it is; "S:\Out" becomes "S:\Out\".
        if (m_folder.IsEmpty() || m_folder[m_folder.GetLength() - 1] != '\\')
            m_folder += '\\';
        return IDOK;
    }
    CString GetFolderPath() const { return m_folder; }

private:
    CString m_title;
    CString m_initial;
    CWnd* m_owner;
    CString m_folder;
};
