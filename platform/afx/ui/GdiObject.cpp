// GDI object wrappers and their per-thread temporaries.
#include "platform/afx/ui/GdiObject.h"

#include "platform/afx/ui/Dc.h"
#include "platform/winui/WinResources.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

// Temporaries kept per thread and type before the older set is dropped.
// Two sets are kept, so a temporary lives on for at least this many newer
// ones after it was last asked for (a handler may hold one across drawing
// that makes many).
constexpr size_t kMaxTemporaries = 512;

} // namespace

// Finds or makes the wrapper for a handle that someone else owns. The same handle gives the same
// wrapper for as long as it is kept. The pointer belongs to the maps: callers must not delete it
// or keep it for long.
template <class T>
T* CGdiObject::Temporary(HGDIOBJ object)
{
    if (!object)
        return nullptr;
    // Statics of a template function, so each wrapper type has its own pair of maps, and each
    // thread its own copy of them.
    thread_local std::unordered_map<HGDIOBJ, std::unique_ptr<T>> map;
    thread_local std::unordered_map<HGDIOBJ, std::unique_ptr<T>> older;
    auto it = map.find(object);
    if (it != map.end())
        return it->second.get();
    // Runs only on a miss. With 512 entries in the map, the next new handle turns them into the
    // older set and drops the previous older set, wrappers included.
    if (map.size() >= kMaxTemporaries) {
        older = std::move(map);
        map.clear();
    }
    auto kept = older.find(object);
    if (kept != older.end()) {
        // The wrapper moves back to the current set. Only its owner changes, not its address, so
        // pointers handed out earlier still hold.
        T* raw = kept->second.get();
        map.emplace(object, std::move(kept->second));
        older.erase(kept);
        return raw;
    }
    auto t = std::make_unique<T>();
    t->m_hObject = object;
    // Keeps the destructor from deleting the handle when the wrapper is dropped from the maps.
    t->m_temporary = true;
    T* raw = t.get();
    map.emplace(object, std::move(t));
    return raw;
}

CGdiObject::~CGdiObject()
{
    // Wrappers own their GDI object unless they are temporaries.
    if (!m_temporary)
        DeleteObject();
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object)
{
    return Temporary<CGdiObject>(object);
}

BOOL CGdiObject::Attach(HGDIOBJ object)
{
    // A null handle leaves the held object untouched, so a failed creation call passed straight in
    // here gives FALSE and loses nothing.
    if (!object)
        return FALSE;
    // The object held until now is deleted first, unless this is a temporary, whose handle is not
    // its own.
    if (m_hObject && !m_temporary)
        ::DeleteObject(m_hObject);
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // Detached first, so the wrapper is empty afterwards even if the deletion fails.
    HGDIOBJ object = Detach();
    return ::DeleteObject(object);
}

BOOL CGdiObject::CreateStockObject(int index)
{
    return Attach(::GetStockObject(index));
}

CPen* CPen::FromHandle(HPEN pen)
{
    return Temporary<CPen>(pen);
}

CBrush::CBrush(CBitmap* bitmap)
{
    CreatePatternBrush(bitmap);
}

CBrush* CBrush::FromHandle(HBRUSH brush)
{
    return Temporary<CBrush>(brush);
}

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap)
{
    return bitmap && Attach(::CreatePatternBrush((HBITMAP)bitmap->m_hObject));
}

BOOL CBrush::CreateSysColorBrush(int index)
{
    return Attach(::GetSysColorBrush(index));
}

CFont* CFont::FromHandle(HFONT font)
{
    return Temporary<CFont>(font);
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCSTR faceName)
{
    return Attach(::CreateFont(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                               outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
}

BOOL CFont::CreatePointFont(int pointSize, LPCSTR faceName, CDC* dc)
{
    LOGFONT lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    // Still in tenths of a point, not a real height yet: 120 means 12 points.
    // CreatePointFontIndirect converts it.
    lf.lfHeight = pointSize;
    // At most LF_FACESIZE - 1 characters are copied into the zeroed structure, so a long name is
    // cut but still ends in a NUL.
    if (faceName)
        strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* font, CDC* dc)
{
    if (!font)
        return FALSE;
    // Without a usable DC the screen's is borrowed, and given back below only in that case.
    HDC hdc = dc && dc->m_hDC ? dc->m_hDC : ::GetDC(nullptr);
    LOGFONT lf = *font;
    // Tenths of a point to pixels, then to the DC's logical units.
    POINT size{0, ::MulDiv(::GetDeviceCaps(hdc, LOGPIXELSY), lf.lfHeight, 720)};
    POINT origin{0, 0};
    ::DPtoLP(hdc, &size, 1);
    ::DPtoLP(hdc, &origin, 1);
    // The difference of two converted points cancels a shifted origin, and abs copes with an axis
    // that points up. The minus asks for character height rather than cell height. At 96 dots per
    // inch, with one unit per pixel, 120 gives 96 * 120 / 720 = 16, so -16.
    lf.lfHeight = -std::abs(size.y - origin.y);
    if (!dc || !dc->m_hDC)
        ::ReleaseDC(nullptr, hdc);
    return CreateFontIndirect(&lf);
}

CBitmap* CBitmap::FromHandle(HBITMAP bitmap)
{
    return Temporary<CBitmap>(bitmap);
}

BOOL CBitmap::LoadBitmap(UINT id)
{
    return Attach(::LoadBitmap(nullptr, MAKEINTRESOURCE(id)));
}

BOOL CBitmap::LoadBitmap(LPCSTR name)
{
    return Attach(::LoadBitmap(nullptr, name));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

CRgn* CRgn::FromHandle(HRGN region)
{
    return Temporary<CRgn>(region);
}

CPalette* CPalette::FromHandle(HPALETTE palette)
{
    return Temporary<CPalette>(palette);
}

BOOL CPalette::CreateHalftonePalette(CDC* dc)
{
    return Attach(::CreateHalftonePalette(dc ? dc->m_hDC : nullptr));
}
