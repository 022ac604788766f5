#include "ui/PageUtilities.h"

#include "platform/afx/ui/GdiObject.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/win32/Launcher.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/Resources.h"
#include "platform/win32/StringTable.h"

#include <cstring>

CString LoadPageText(UINT id)
{
    HRSRC found = ::FindResource(nullptr, MAKEINTRESOURCE(id), "RTF");
    if (!found)
        return CString();
    HGLOBAL loaded = ::LoadResource(nullptr, found);
    if (!loaded)
        return CString();
    const char* text = static_cast<const char*>(::LockResource(loaded));
    if (!text)
        return CString();
    // The resource need not end with a zero: never read past its size.
    DWORD size = ::SizeofResource(nullptr, found);
    const void* end = std::memchr(text, 0, size);
    size_t length = end ? (size_t)(static_cast<const char*>(end) - text) : size;
    return CString(text, (int)length);
}

HINSTANCE OpenWithShell(LPCSTR target, int showCommand)
{
    return ::ShellExecute(nullptr, "open", target, nullptr, nullptr, showCommand);
}

void SetWindowEnabledAndRedraw(CWnd* window, BOOL enable)
{
    if (!window || !window->GetSafeHwnd())
        return;
    if ((window->IsWindowEnabled() != FALSE) == (enable != FALSE))
        return;
    window->EnableWindow(enable);
    ::RedrawWindow(window->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void PromptNothingFound(UINT id, const char* first, const char* second)
{
    CString text;
    // The program's own strings, with at most two %s.
    text.Format(LoadStringText(id).c_str(), first ? first : "", second ? second : "");
    PromptMessage(id, (const char*)text, MB_OK | MB_ICONINFORMATION);
}

void SizeWindowToBitmap(CWnd& window, CBitmap& bitmap)
{
    BITMAP info{};
    if (!bitmap.GetSafeHandle() || !bitmap.GetBitmap(&info))
        return;
    window.SetWindowPos(nullptr, 0, 0, info.bmWidth, info.bmHeight,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}
