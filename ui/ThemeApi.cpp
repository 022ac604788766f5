/*
 * Forwards each theme call to the function of that name in the loaded library, or to a local stub
 * with the same signature. The constructor loads the module and the destructor gives that
 * reference back; in between Find resolves the name and Pick chooses the address or the stub, so a
 * caller can call without asking first. No resolved address is kept, so none can outlive the
 * module.
 */
#include "ui/ThemeApi.h"

namespace {

typedef HTHEME(WINAPI* OpenThemeDataFn)(HWND, LPCWSTR);
typedef HRESULT(WINAPI* CloseThemeDataFn)(HTHEME);
typedef HRESULT(WINAPI* DrawThemeBackgroundFn)(HTHEME, HDC, int, int, const RECT*, const RECT*);
typedef HRESULT(WINAPI* DrawThemeTextFn)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, const RECT*);
typedef BOOL(WINAPI* IsAppThemedFn)();
typedef BOOL(WINAPI* IsThemeActiveFn)();

// The answers of an unthemed system.
HTHEME WINAPI StubOpenThemeData(HWND, LPCWSTR)
{
    return nullptr;
}
HRESULT WINAPI StubCloseThemeData(HTHEME)
{
    return E_FAIL;
}
HRESULT WINAPI StubDrawThemeBackground(HTHEME, HDC, int, int, const RECT*, const RECT*)
{
    // Failure tells the caller that nothing was drawn, so it can paint the part without themes.
    return E_FAIL;
}
HRESULT WINAPI StubDrawThemeText(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, const RECT*)
{
    return E_FAIL;
}
BOOL WINAPI StubIsAppThemed()
{
    return FALSE;
}
BOOL WINAPI StubIsThemeActive()
{
    return FALSE;
}

// Fn must match the export's signature and calling convention exactly: the cast hides a mismatch
// from the compiler.
template <class Fn>
Fn Pick(FARPROC found, Fn stub)
{
    return found ? reinterpret_cast<Fn>(found) : stub;
}

} // namespace

CThemeApi::CThemeApi() : m_module(LoadLibrary(kLibraryName)) {}

CThemeApi::~CThemeApi()
{
    // A null module means the load failed and there is no reference to give back.
    if (m_module) {
        FreeLibrary(m_module);
        m_module = nullptr;
    }
}

FARPROC CThemeApi::Find(const char* name) const
{
    // Null both without a module and for a name it does not export; Pick treats the two alike.
    return m_module ? GetProcAddress(m_module, name) : nullptr;
}

HTHEME CThemeApi::OpenThemeData(HWND window, LPCWSTR classList)
{
    return Pick<OpenThemeDataFn>(Find("OpenThemeData"), StubOpenThemeData)(window, classList);
}

HRESULT CThemeApi::CloseThemeData(HTHEME theme)
{
    return Pick<CloseThemeDataFn>(Find("CloseThemeData"), StubCloseThemeData)(theme);
}

HRESULT CThemeApi::DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                                       const RECT* clipRect)
{
    return Pick<DrawThemeBackgroundFn>(Find("DrawThemeBackground"), StubDrawThemeBackground)(theme, dc, part, state,
                                                                                             rect, clipRect);
}

HRESULT CThemeApi::DrawThemeText(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int length, DWORD flags,
                                 DWORD flags2, const RECT* rect)
{
    return Pick<DrawThemeTextFn>(Find("DrawThemeText"), StubDrawThemeText)(theme, dc, part, state, text, length,
                                                                           flags, flags2, rect);
}

BOOL CThemeApi::IsAppThemed()
{
    return Pick<IsAppThemedFn>(Find("IsAppThemed"), StubIsAppThemed)();
}

BOOL CThemeApi::IsThemeActive()
{
    return Pick<IsThemeActiveFn>(Find("IsThemeActive"), StubIsThemeActive)();
}
