// The object register, stock objects, system colours, pens, brushes,
// regions, palettes and plain bitmaps.
#include "platform/winui/DcImpl.h"
#include "platform/winui/UiLayer.h"

#include "platform/win32/CodePage.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace winui {

namespace {

// Guards the register set, and each change of g_registerChanges is made with it held. It is not
// recursive, so code running under it must not register, unregister or look up an object.
std::mutex g_registerMutex;
// The set is allocated once and never freed, so it can still be used while other static objects
// are being destroyed at exit.
std::unordered_set<const void*>& Register()
{
    static auto* set = new std::unordered_set<const void*>;
    return *set;
}

// Moved on by every change of the register (under its mutex).
std::atomic<unsigned long long> g_registerChanges{1};

// Holds only 8 or 32: it starts at 32, and SetDisplayDepthForTest turns anything but 8 into 32.
std::atomic<int> g_displayBits{32};
std::mutex g_systemPaletteMutex;
std::vector<PALETTEENTRY> g_systemPalette;

} // namespace

void RegisterGdiObject(GdiObject* object)
{
    std::lock_guard<std::mutex> lock(g_registerMutex);
    // A new object can land on an address for which some thread has cached "not found", or on that
    // of a deleted object. Moving the counter on after the insert makes those cached answers
    // stale.
    Register().insert(object);
    g_registerChanges.fetch_add(1, std::memory_order_release);
}

// Takes the object out of the register without freeing it. The result tells the caller whether
// this very call removed it, which DeleteObject uses to decide who deletes. The counter moves on
// even when nothing was erased, which only costs the caches a fresh lookup.
bool UnregisterGdiObject(GdiObject* object)
{
    std::lock_guard<std::mutex> lock(g_registerMutex);
    g_registerChanges.fetch_add(1, std::memory_order_release);
    return Register().erase(object) != 0;
}

// The mutex is held for the whole walk, so the visitor must not create or delete objects or call
// FindGdiObject: that would lock the same mutex again, or change the set under the iterator. The
// order of the visits is unspecified.
void ForEachGdiObject(void (*visit)(GdiObject* object))
{
    std::lock_guard<std::mutex> lock(g_registerMutex);
    for (const void* o : Register())
        visit(static_cast<GdiObject*>(const_cast<void*>(o)));
}

// Checks a handle by its address alone and never reads through it, so a stale or made-up value
// gives null instead of a bad read. The pointer returned is not kept alive: the caller must see
// that no other thread deletes the object while it is in use.
GdiObject* FindGdiObject(const void* handle)
{
    if (!handle)
        return nullptr;
    // Drawing asks for the same few objects again and again: the answers
    // hold while the register has not changed.
    struct Seen {
        const void* handle = nullptr;
        GdiObject* object = nullptr;
        unsigned long long changes = 0;
    };
    // Eight slots per thread, so a hit needs no lock. "Not found" is cached as well, as a null
    // object.
    thread_local Seen seen[8];
    // The low four bits are dropped because heap addresses are usually aligned and would crowd
    // into few slots. For example 0x1230 gives 0x123 & 7 = 3; 0x12B0 also gives 3, so these two
    // push each other out.
    Seen& s = seen[(reinterpret_cast<uintptr_t>(handle) >> 4) & 7];
    // The counter starts at 1 and a fresh slot holds 0, so an unused slot cannot match.
    if (s.handle == handle && s.changes == g_registerChanges.load(std::memory_order_acquire))
        return s.object;
    std::lock_guard<std::mutex> lock(g_registerMutex);
    s.handle = handle;
    s.object = Register().count(handle) ? static_cast<GdiObject*>(const_cast<void*>(handle)) : nullptr;
    // A relaxed load is enough here, since the counter changes only under the mutex now held. The
    // stored count therefore belongs to the same state of the set as the answer.
    s.changes = g_registerChanges.load(std::memory_order_relaxed);
    return s.object;
}

void SetDisplayDepthForTest(int bitsPerPixel)
{
    g_displayBits = bitsPerPixel == 8 ? 8 : 32;
}

int DisplayDepth()
{
    return g_displayBits;
}

void SetSystemPalette(const std::vector<PALETTEENTRY>& entries)
{
    std::lock_guard<std::mutex> lock(g_systemPaletteMutex);
    g_systemPalette = entries;
}

// Returns a copy made under the lock, so the caller can walk it while another thread sets a new
// palette.
std::vector<PALETTEENTRY> SystemPalette()
{
    std::lock_guard<std::mutex> lock(g_systemPaletteMutex);
    return g_systemPalette;
}

QRgb SysRgb(int index)
{
    return RgbOf(GetSysColor(index));
}

// Wraps an image as a registered bitmap, to be freed with DeleteObject. Pixels are held as RGB32
// whatever bitsPixel says, because other code here reads the scan lines as QRgb; bitsPixel is only
// recorded. A null or too large image gives null.
HBITMAP NewBitmap(const QImage& image, int bitsPixel)
{
    // Widened before multiplying: 65536 x 65536 would overflow an int and could slip under the
    // limit.
    if (image.isNull() || (long long)image.width() * image.height() > kMaxBitmapPixels)
        return nullptr;
    auto* b = new HBITMAP__;
    b->image = image.convertToFormat(QImage::Format_RGB32);
    // The conversion can fail for lack of memory. The object is not yet registered at this point,
    // so a plain delete is enough.
    if (b->image.isNull()) {
        delete b;
        return nullptr;
    }
    b->bitsPixel = bitsPixel;
    RegisterGdiObject(b);
    return b;
}

namespace {

// The stock flag is set before the object can be found through the register. It makes DeleteObject
// report success without freeing and makes SetPaletteEntries refuse the object.
template <class T>
T* MakeStock(T* o)
{
    o->stock = true;
    RegisterGdiObject(o);
    return o;
}

// Returns an unregistered brush, so that the caller can still change its style or mark it as
// stock. Until it is registered, lookups by handle do not find it.
HBRUSH__* SolidBrush(COLORREF c)
{
    auto* b = new HBRUSH__;
    b->style = BS_SOLID;
    // The top byte of a COLORREF can carry flags rather than colour, so it is cut off: 0x02C0C0C0
    // is stored as 0xC0C0C0.
    b->color = c & 0xFFFFFF;
    return b;
}

HPEN__* Pen(UINT style, int width, COLORREF c)
{
    auto* p = new HPEN__;
    p->style = style;
    p->width = width;
    p->color = c & 0xFFFFFF;
    return p;
}

// Goes through CreateFontIndirect and then only sets the stock flag, instead of using MakeStock.
// If the font cannot be made, the table slot stays null and GetStockObject returns null for it. A
// negative height asks for a character height rather than a cell height.
HFONT StockFont(const char* face, int height, bool fixed)
{
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfPitchAndFamily = fixed ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
    // Copies at most LF_FACESIZE - 1 bytes; the last byte stays zero from the initialiser, so a
    // long name is cut but still terminated.
    strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    HFONT f = CreateFontIndirect(&lf);
    if (f)
        f->stock = true;
    return f;
}

// The tables behind GetStockObject, GetSysColorBrush and BrushOf. Slots are indexed directly by
// the stock constants and by the system colour index; an index without an object stays null.
struct Stock {
    GdiObject* objects[18] = {};
    HBRUSH__* sysBrushes[31] = {};
    Stock()
    {
        static const std::string kGothic = WideToAnsiString(u"ＭＳ ゴシック");
        objects[WHITE_BRUSH] = MakeStock(SolidBrush(0xFFFFFF));
        objects[LTGRAY_BRUSH] = MakeStock(SolidBrush(0xC0C0C0));
        objects[GRAY_BRUSH] = MakeStock(SolidBrush(0x808080));
        objects[DKGRAY_BRUSH] = MakeStock(SolidBrush(0x404040));
        objects[BLACK_BRUSH] = MakeStock(SolidBrush(0x000000));
        HBRUSH__* nullBrush = SolidBrush(0);
        // SolidBrush always gives BS_SOLID, so the style is changed before the brush is registered
        // and can be handed out.
        nullBrush->style = BS_NULL;
        objects[NULL_BRUSH] = MakeStock(nullBrush);
        objects[WHITE_PEN] = MakeStock(Pen(PS_SOLID, 1, 0xFFFFFF));
        objects[BLACK_PEN] = MakeStock(Pen(PS_SOLID, 1, 0x000000));
        objects[NULL_PEN] = MakeStock(Pen(PS_NULL, 1, 0));
        objects[OEM_FIXED_FONT] = StockFont(kGothic.c_str(), -12, true);
        objects[ANSI_FIXED_FONT] = StockFont(kGothic.c_str(), -12, true);
        objects[ANSI_VAR_FONT] = StockFont("MS UI Gothic", -12, false);
        objects[SYSTEM_FONT] = StockFont("MS UI Gothic", -16, false);
        objects[DEVICE_DEFAULT_FONT] = StockFont("MS UI Gothic", -16, false);
        objects[SYSTEM_FIXED_FONT] = StockFont(kGothic.c_str(), -16, true);
        objects[DEFAULT_GUI_FONT] = StockFont("MS UI Gothic", -12, false);
        auto* pal = new HPALETTE__;
        // These twenty entries are also the start of every palette from CreateHalftonePalette,
        // which relies on their number to come out at 256.
        static const BYTE kStatic[20][3] = {
            {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
            {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
            {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
            {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        for (const auto& c : kStatic)
            pal->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
        objects[DEFAULT_PALETTE] = MakeStock(pal);
        // The colour is read once, when the tables are built. That stays correct because
        // GetSysColor answers from a constant table.
        for (int i = 0; i < 31; ++i)
            sysBrushes[i] = MakeStock(SolidBrush(GetSysColor(i)));
    }
};

// Built on the first call and never freed. The constructor registers objects, so that first call
// must not come while the register mutex is held, and nothing the constructor calls may come back
// here before it has finished.
Stock& Stocks()
{
    static Stock* s = new Stock;
    return *s;
}

} // namespace

// Windows lets a system colour index plus one stand in for a brush handle. The value 6 means index
// 5, the window colour, and gives sysBrushes[5]. The plus one keeps index 0 apart from a null
// handle, which goes on to GdiCast like a real handle.
HBRUSH__* BrushOf(HBRUSH brush)
{
    ULONG_PTR v = (ULONG_PTR)brush;
    if (v > 0 && v <= 31)
        return Stocks().sysBrushes[v - 1];
    return GdiCast<HBRUSH__>(brush);
}

} // namespace winui

using namespace winui;

DWORD GetSysColor(int index)
{
    // The position in the table is the system colour index, so entries must not be moved. The
    // count of 31 is repeated in Stock, BrushOf and GetSysColorBrush and has to change in all of
    // them together.
    static const COLORREF kColors[31] = {
        RGB(192, 192, 192), // scroll bar
        RGB(0, 128, 128),   // desktop
        RGB(0, 0, 128),     // active caption
        RGB(128, 128, 128), // inactive caption
        RGB(192, 192, 192), // menu
        RGB(255, 255, 255), // window
        RGB(0, 0, 0),       // window frame
        RGB(0, 0, 0),       // menu text
        RGB(0, 0, 0),       // window text
        RGB(255, 255, 255), // caption text
        RGB(192, 192, 192), // active border
        RGB(192, 192, 192), // inactive border
        RGB(128, 128, 128), // application workspace
        RGB(0, 0, 128),     // highlight
        RGB(255, 255, 255), // highlight text
        RGB(192, 192, 192), // button face
        RGB(128, 128, 128), // button shadow
        RGB(128, 128, 128), // grey text
        RGB(0, 0, 0),       // button text
        RGB(192, 192, 192), // inactive caption text
        RGB(255, 255, 255), // button highlight
        RGB(0, 0, 0),       // 3D dark shadow
        RGB(223, 223, 223), // 3D light
        RGB(0, 0, 0),       // tooltip text
        RGB(255, 255, 225), // tooltip background
        RGB(192, 192, 192), // (unused)
        RGB(0, 0, 255),     // hot-tracked item
        RGB(16, 132, 208),  // gradient of the active caption
        RGB(181, 181, 181), // gradient of the inactive caption
        RGB(0, 0, 128),     // menu highlight
        RGB(192, 192, 192), // menu bar
    };
    // An unknown index gives 0, which is also black, so a caller cannot tell the two apart.
    return index >= 0 && index < 31 ? kColors[index] : 0;
}

// Hands out the shared stock brush, not a new one. Callers may pass it to DeleteObject, which
// leaves it in place.
HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || index >= 31)
        return nullptr;
    return Stocks().sysBrushes[index];
}

HGDIOBJ GetStockObject(int index)
{
    if (index < 0 || index >= 18)
        return nullptr;
    return Stocks().objects[index];
}

DWORD GetObjectType(HGDIOBJ object)
{
    if (DcOf((HDC)object))
        return DcOf((HDC)object)->kind == HDC__::Kind::Memory ? OBJ_MEMDC : OBJ_DC;
    GdiObject* o = FindGdiObject(object);
    // Icons share the register but do not count as GDI objects for callers, so they report 0, as
    // an unknown handle does.
    if (!o || o->kind == GdiKind::Icon)
        return 0;
    // The kind is returned as it is, so the GdiKind values of the other objects must equal the
    // OBJ_ constants.
    return (DWORD)o->kind;
}

// A null, unknown or already deleted handle fails at the lookup. Stock objects report success but
// stay alive, and a bitmap is refused while a DC holds it.
BOOL DeleteObject(HGDIOBJ object)
{
    GdiObject* o = FindGdiObject(object);
    if (!o || o->kind == GdiKind::Icon)
        return FALSE;
    if (o->stock)
        return TRUE;
    if (o->kind == GdiKind::Bitmap && static_cast<HBITMAP__*>(o)->selectedIn)
        return FALSE; // still selected into a DC
    // Unregistering comes before the delete, so that the handle stops being found before its
    // memory goes away. Only the call that really removed the entry goes on to delete.
    if (!UnregisterGdiObject(o))
        return FALSE;
    delete o;
    return TRUE;
}

// Mostly follows one pattern: a null buffer asks for the size needed, a buffer that is too small
// gives 0, otherwise the structure is copied and its size returned. Fonts and palettes differ, as
// their cases show.
int GetObject(HGDIOBJ object, int size, LPVOID buffer)
{
    GdiObject* o = FindGdiObject(object);
    if (!o)
        return 0;
    switch (o->kind) {
    case GdiKind::Bitmap: {
        auto* b = static_cast<HBITMAP__*>(o);
        FlushBitmap(b);
        BITMAP bm{};
        bm.bmType = 0;
        bm.bmWidth = b->image.width();
        bm.bmHeight = b->image.height();
        bm.bmPlanes = 1;
        // The depth comes from the DIB header for a DIB section, else from reportedBitsPixel when
        // that is not zero, else from bitsPixel.
        bm.bmBitsPixel = (WORD)(b->dibSection ? b->dibHeader.biBitCount
                                : b->reportedBitsPixel ? b->reportedBitsPixel
                                                       : b->bitsPixel);
        bm.bmWidthBytes = ((bm.bmWidth * bm.bmBitsPixel + 15) / 16) * 2; // rows padded to a WORD
        // Points into the bitmap's own storage, not at a copy, so it must not be used after the
        // bitmap is deleted.
        bm.bmBits = b->dibSection ? b->dibBits.data() : nullptr;
        if (!buffer)
            return b->dibSection ? (int)sizeof(DIBSECTION) : (int)sizeof(BITMAP);
        // A DIB section fills the larger structure only if the buffer has room for it. With a
        // smaller buffer it falls through and is described by a plain BITMAP.
        if (b->dibSection && size >= (int)sizeof(DIBSECTION)) {
            DIBSECTION ds{};
            ds.dsBm = bm;
            ds.dsBmih = b->dibHeader;
            memcpy(buffer, &ds, sizeof ds);
            return (int)sizeof ds;
        }
        if (size < (int)sizeof(BITMAP))
            return 0;
        memcpy(buffer, &bm, sizeof bm);
        return (int)sizeof bm;
    }
    case GdiKind::Pen: {
        auto* p = static_cast<HPEN__*>(o);
        LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
        if (!buffer)
            return (int)sizeof lp;
        if (size < (int)sizeof lp)
            return 0;
        memcpy(buffer, &lp, sizeof lp);
        return (int)sizeof lp;
    }
    case GdiKind::Brush: {
        auto* b = static_cast<HBRUSH__*>(o);
        LOGBRUSH lb{b->style, b->color, (ULONG_PTR)b->hatch};
        if (!buffer)
            return (int)sizeof lb;
        if (size < (int)sizeof lb)
            return 0;
        memcpy(buffer, &lb, sizeof lb);
        return (int)sizeof lb;
    }
    case GdiKind::Font: {
        auto* f = static_cast<HFONT__*>(o);
        if (!buffer)
            return (int)sizeof(LOGFONT);
        // A font may be read in part: a short buffer gets the first bytes of the LOGFONT. Sizes of
        // zero or less are turned away before the cast to size_t, which would make a negative one
        // huge.
        int n = size < (int)sizeof(LOGFONT) ? size : (int)sizeof(LOGFONT);
        if (n <= 0)
            return 0;
        memcpy(buffer, &f->logFont, (size_t)n);
        return n;
    }
    case GdiKind::Palette: {
        auto* p = static_cast<HPALETTE__*>(o);
        if (!buffer || size < 2)
            return 0;
        // Only the number of entries is handed out here; the colours come from GetPaletteEntries.
        // The count fits a WORD, since CreatePalette takes it from one and halftone palettes have
        // 256.
        WORD count = (WORD)p->entries.size();
        memcpy(buffer, &count, 2);
        return 2;
    }
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Pens and brushes.

HPEN CreatePen(int style, int width, COLORREF color)
{
    if ((style & PS_STYLE_MASK) > PS_INSIDEFRAME)
        return nullptr;
    // The mask drops the cap, join and type bits. A negative width becomes 1, while 0 is kept. The
    // pen is registered only after the style below is settled; GetObject then reports the changed
    // style, so PS_DASH with width 3 reads back as PS_SOLID.
    HPEN__* p = Pen((UINT)style & PS_STYLE_MASK, width < 0 ? 1 : width, color);
    // Styled pens wider than one pixel draw solid.
    if (p->width > 1 && p->style >= PS_DASH && p->style <= PS_DASHDOTDOT)
        p->style = PS_SOLID;
    RegisterGdiObject(p);
    return p;
}

// Only the x part of the width is used; y is ignored.
HPEN CreatePenIndirect(const LOGPEN* pen)
{
    return pen ? CreatePen((int)pen->lopnStyle, pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    HBRUSH__* b = SolidBrush(color);
    RegisterGdiObject(b);
    return b;
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return nullptr;
    HBRUSH__* b = SolidBrush(color);
    b->style = BS_HATCHED;
    b->hatch = hatch;
    RegisterGdiObject(b);
    return b;
}

HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    auto* bm = GdiCast<HBITMAP__>(bitmap);
    if (!bm)
        return nullptr;
    FlushBitmap(bm);
    PullDibSection(bm);
    auto* b = new HBRUSH__;
    b->style = BS_PATTERN;
    // A deep copy, so the brush keeps its pattern when the bitmap is later drawn on or deleted.
    b->pattern = bm->image.copy();
    b->monoPattern = bm->bitsPixel == 1;
    RegisterGdiObject(b);
    return b;
}

// Each style fills lbHatch differently: a hatch number for BS_HATCHED, a bitmap handle for
// BS_PATTERN. BS_NULL returns the shared stock brush instead of a new object, which DeleteObject
// accepts without freeing it.
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush)
{
    if (!brush)
        return nullptr;
    switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    case BS_HATCHED: return CreateHatchBrush((int)brush->lbHatch, brush->lbColor);
    case BS_NULL: return (HBRUSH)GetStockObject(NULL_BRUSH);
    case BS_PATTERN: return CreatePatternBrush((HBITMAP)brush->lbHatch);
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Regions.

namespace {

int Complexity(const QRegion& r)
{
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Puts swapped edges in order and leaves the right and bottom edges outside. For example (10, 10,
// 5, 20) becomes x 5, y 10, width 5, height 10. Equal edges give an empty rectangle.
QRect RectOf(int left, int top, int right, int bottom)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    auto* r = new HRGN__;
    r->region = QRegion(RectOf(left, top, right, bottom));
    RegisterGdiObject(r);
    return r;
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom)
{
    auto* r = new HRGN__;
    r->region = QRegion(RectOf(left, top, right, bottom), QRegion::Ellipse);
    RegisterGdiObject(r);
    return r;
}

// The destination must already exist and may also be one of the sources, because each operation
// builds its result before assigning it. On ERROR the destination is left as it was.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode)
{
    auto* d = GdiCast<HRGN__>(dest);
    auto* ra = GdiCast<HRGN__>(a);
    auto* rb = GdiCast<HRGN__>(b);
    // RGN_COPY does not use the second source, so only the other modes need it to be valid.
    if (!d || !ra || (mode != RGN_COPY && !rb))
        return ERROR;
    switch (mode) {
    case RGN_AND: d->region = ra->region.intersected(rb->region); break;
    case RGN_OR: d->region = ra->region.united(rb->region); break;
    case RGN_XOR: d->region = ra->region.xored(rb->region); break;
    case RGN_DIFF: d->region = ra->region.subtracted(rb->region); break;
    case RGN_COPY: d->region = ra->region; break;
    default: return ERROR;
    }
    return Complexity(d->region);
}

// Replaces the shape inside the existing object, so the handle stays valid.
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom)
{
    auto* r = GdiCast<HRGN__>(region);
    if (!r)
        return FALSE;
    r->region = QRegion(RectOf(left, top, right, bottom));
    return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy)
{
    auto* r = GdiCast<HRGN__>(region);
    if (!r)
        return ERROR;
    r->region.translate(dx, dy);
    return Complexity(r->region);
}

int GetRgnBox(HRGN region, RECT* rect)
{
    auto* r = GdiCast<HRGN__>(region);
    if (!r || !rect)
        return ERROR;
    // QRect::right() and bottom() name the last pixel inside, while a RECT names the first one
    // outside, hence the + 1 below. A region from 0 to 10 has right() 9 and reports 10. An empty
    // region is set to zeros separately.
    QRect b = r->region.boundingRect();
    *rect = r->region.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return Complexity(r->region);
}

BOOL PtInRegion(HRGN region, int x, int y)
{
    auto* r = GdiCast<HRGN__>(region);
    return r && r->region.contains(QPoint(x, y));
}

// RectOf orders the edges first, so a rectangle given with swapped corners is tested like the
// normal one.
BOOL RectInRegion(HRGN region, const RECT* rect)
{
    auto* r = GdiCast<HRGN__>(region);
    return r && rect && r->region.intersects(RectOf(rect->left, rect->top, rect->right, rect->bottom));
}

BOOL EqualRgn(HRGN a, HRGN b)
{
    auto* ra = GdiCast<HRGN__>(a);
    auto* rb = GdiCast<HRGN__>(b);
    return ra && rb && ra->region == rb->region;
}

// ---------------------------------------------------------------------------
// Palettes.

HPALETTE CreatePalette(const LOGPALETTE* palette)
{
    if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0)
        return nullptr;
    auto* p = new HPALETTE__;
    // palPalEntry is declared with one element but runs on behind the structure; the caller must
    // supply as many entries as palNumEntries says.
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    RegisterGdiObject(p);
    return p;
}

HPALETTE CreateHalftonePalette(HDC)
{
    auto* p = new HPALETTE__;
    auto* def = GdiCast<HPALETTE__>(GetStockObject(DEFAULT_PALETTE));
    p->entries = def->entries;
    // Six levels per channel in steps of 51 (0, 51, up to 255) give 216 colours. With the twenty
    // from the default palette that makes 236.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p->entries.push_back(PALETTEENTRY{(BYTE)(r * 51), (BYTE)(g * 51), (BYTE)(b * 51), 0});
    // Fills the last twenty places, 236 to 255, with greys. The first is 236 * 7 % 256 = 116, the
    // next 123, and the last 249.
    while (p->entries.size() < 256) {
        BYTE v = (BYTE)(p->entries.size() * 7 % 256);
        p->entries.push_back(PALETTEENTRY{v, v, v, 0});
    }
    RegisterGdiObject(p);
    return p;
}

// Without a buffer it returns the number of entries. Otherwise it copies up to the end of the
// palette and returns how many it copied; a start beyond the end gives 0.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries)
{
    auto* p = GdiCast<HPALETTE__>(palette);
    if (!p)
        return 0;
    if (!entries)
        return (UINT)p->entries.size();
    UINT n = 0;
    for (; n < count && start + n < p->entries.size(); ++n)
        entries[n] = p->entries[start + n];
    return n;
}

// Overwrites existing entries only and never makes the palette longer: with 256 entries, start 250
// and count 10 set 6. Stock palettes are shared, so they are refused.
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries)
{
    auto* p = GdiCast<HPALETTE__>(palette);
    if (!p || !entries || p->stock)
        return 0;
    UINT n = 0;
    for (; n < count && start + n < p->entries.size(); ++n)
        p->entries[start + n] = entries[n];
    return n;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color)
{
    auto* p = GdiCast<HPALETTE__>(palette);
    if (!p || p->entries.empty())
        return CLR_INVALID;
    UINT best = 0;
    // -1 means that nothing has been compared yet. Distances are squared sums, at most 3 * 255 *
    // 255 = 195075, which fits a 32-bit long. Only a strictly smaller distance replaces the best,
    // so among equals the lowest index wins.
    long bestD = -1;
    for (UINT i = 0; i < p->entries.size(); ++i) {
        const PALETTEENTRY& e = p->entries[i];
        long dr = (long)e.peRed - GetRValue(color), dg = (long)e.peGreen - GetGValue(color),
             db = (long)e.peBlue - GetBValue(color);
        long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Plain bitmaps.

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    if (width <= 0 || height <= 0 || planes != 1 || (long long)width * height > kMaxBitmapPixels)
        return nullptr;
    if (bitsPerPixel != 1 && bitsPerPixel != 32 && bitsPerPixel != 24 && bitsPerPixel != 16 && bitsPerPixel != 8)
        return nullptr;
    // Pixels are held as RGB32 whatever depth was asked for, so one-bit input is spread out to
    // full black or white pixels.
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return nullptr;
    image.fill(bitsPerPixel == 1 ? 0xFF000000u : 0xFF000000u);
    if (bits) {
        const BYTE* src = static_cast<const BYTE*>(bits);
        if (bitsPerPixel == 1) {
            // One-bit rows are padded to 16 bits: a width of 17 gives (17 + 15) / 16 * 2 = 4
            // bytes. GetBitmapBits uses the same formula, so the two match.
            size_t stride = (size_t)((width + 15) / 16) * 2;
            for (int y = 0; y < height; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                // The highest bit is the leftmost pixel: x = 10 is in byte 1, shifted right by 7 -
                // 2 = 5. A set bit becomes white.
                for (int x = 0; x < width; ++x)
                    line[x] = (src[y * stride + x / 8] >> (7 - (x & 7))) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
            }
        } else if (bitsPerPixel == 32) {
            for (int y = 0; y < height; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < width; ++x) {
                    // The bytes of a pixel are blue, green, red and one that is ignored. The cast
                    // to size_t keeps the offset from overflowing an int on large bitmaps.
                    const BYTE* p = src + ((size_t)y * width + x) * 4;
                    line[x] = qRgb(p[2], p[1], p[0]);
                }
            }
        }
    }
    auto* b = new HBITMAP__;
    b->image = image;
    b->bitsPixel = bitsPerPixel == 1 ? 1 : 32;
    RegisterGdiObject(b);
    return b;
}

// bmWidthBytes is not read, so the rows must be padded the way CreateBitmap expects.
HBITMAP CreateBitmapIndirect(const BITMAP* bitmap)
{
    return bitmap ? CreateBitmap(bitmap->bmWidth, bitmap->bmHeight, bitmap->bmPlanes, bitmap->bmBitsPixel,
                                 bitmap->bmBits)
                  : nullptr;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    HDC__* d = DcOf(dc);
    if (width <= 0 || height <= 0 || (long long)width * height > kMaxBitmapPixels)
        return nullptr;
    // A memory DC with its default (monochrome) bitmap makes monochrome bitmaps.
    bool mono = false;
    if (d && d->kind == HDC__::Kind::Memory) {
        // With no DC, a DC of another kind or no valid bitmap selected, mono stays false and the
        // result is a 32-bit bitmap.
        auto* b = GdiCast<HBITMAP__>(d->state.bitmap);
        mono = b && b->bitsPixel == 1;
    }
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return nullptr;
    image.fill(0xFF000000u);
    return NewBitmap(image, mono ? 1 : 32);
}

// An unknown handle gives a null QImage, which callers have to check for.
QImage winui::BitmapImage(HBITMAP bitmap)
{
    auto* b = GdiCast<HBITMAP__>(bitmap);
    if (!b)
        return {};
    FlushBitmap(b);
    PullDibSection(b);
    return b->image.convertToFormat(QImage::Format_RGB32);
}

// Writes one-bit rows for monochrome bitmaps and four bytes per pixel for the rest, top row first.
// It stops when count is used up and returns the number of bytes written.
LONG GetBitmapBits(HBITMAP bitmap, LONG count, LPVOID bits)
{
    auto* b = GdiCast<HBITMAP__>(bitmap);
    if (!b || count <= 0 || !bits)
        return 0;
    FlushBitmap(b);
    PullDibSection(b);
    BYTE* out = static_cast<BYTE*>(bits);
    LONG n = 0;
    const int w = b->image.width();
    if (b->bitsPixel == 1) {
        LONG stride = ((w + 15) / 16) * 2;
        for (int y = 0; y < b->image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(b->image.constScanLine(y));
            for (LONG i = 0; i < stride; ++i) {
                if (n >= count)
                    return n;
                BYTE v = 0;
                for (int k = 0; k < 8; ++k) {
                    int x = (int)i * 8 + k;
                    // Only pure white sets a bit; any other colour reads as 0. Padding past the
                    // right edge stays 0 and is not read from the line: at width 10 the second
                    // byte covers x 8 to 15, and 10 to 15 are skipped.
                    if (x < w && (line[x] & 0xFFFFFF) == 0xFFFFFF)
                        v |= (BYTE)(0x80 >> k);
                }
                out[n++] = v;
            }
        }
        return n;
    }
    for (int y = 0; y < b->image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(b->image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Stops at a whole pixel, so a count of 10 yields 8 bytes.
            if (n + 4 > count)
                return n;
            out[n++] = (BYTE)qBlue(line[x]);
            out[n++] = (BYTE)qGreen(line[x]);
            out[n++] = (BYTE)qRed(line[x]);
            out[n++] = 0;
        }
    }
    return n;
}

// No dimensions are stored for a bitmap, so a valid one reports 0 by 0 and success.
BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size)
{
    if (!GdiCast<HBITMAP__>(bitmap) || !size)
        return FALSE;
    *size = SIZE{0, 0};
    return TRUE;
}
