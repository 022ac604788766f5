// Six functions of the visual-styles library, looked up by name at every
// call. Without the library (or without one of its functions) each call
// answers as an unthemed system does: no theme, E_FAIL, not themed.
#pragma once

#include "platform/win32/Modules.h"
#include "platform/winui/Gdi.h"

#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005L)
#endif

// An open theme: opaque, passed through unchanged.
typedef HANDLE HTHEME;

// Parts and states of the button class.
#define BP_PUSHBUTTON 1
#define PBS_NORMAL 1
#define PBS_HOT 2
#define PBS_PRESSED 3
#define PBS_DISABLED 4
#define PBS_DEFAULTED 5

class CThemeApi {
public:
    CThemeApi();
    virtual ~CThemeApi();
    CThemeApi(const CThemeApi&) = delete;
    CThemeApi& operator=(const CThemeApi&) = delete;

    HTHEME OpenThemeData(HWND window, LPCWSTR classList);
    HRESULT CloseThemeData(HTHEME theme);
    HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clipRect);
    HRESULT DrawThemeText(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int length, DWORD flags,
                          DWORD flags2, const RECT* rect);
    BOOL IsAppThemed();
    BOOL IsThemeActive();

    // The library's module, null when it could not be loaded.
    HMODULE GetModule() const { return m_module; }

    // The library's file name.
    static constexpr const char* kLibraryName = "UxTheme.dll";

private:
    FARPROC Find(const char* name) const;

    HMODULE m_module = nullptr;
};
