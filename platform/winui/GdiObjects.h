// The objects behind GDI handles. Private to the window layer (the window
// code, resources and controls may use them; programs see only handles).
// Every object is registered while it lives; handles are looked up in the
// register, so a stale handle answers null instead of a freed object.
#pragma once

#include <initializer_list>

#include "platform/winui/Gdi.h"
#include "platform/winui/TextLog.h"

#include <QFont>
#include <QImage>
#include <QRegion>

#include <memory>
#include <string>
#include <vector>

namespace winui {

enum class GdiKind { Pen = OBJ_PEN, Brush = OBJ_BRUSH, Font = OBJ_FONT, Bitmap = OBJ_BITMAP, Region = OBJ_REGION,
                     Palette = OBJ_PAL, Icon = 100 };

struct GdiObject {
    explicit GdiObject(GdiKind k) : kind(k) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    const GdiKind kind;
    bool stock = false; // stock objects are never deleted
};

// Registers a new object; the register owns nothing (DeleteObject frees).
void RegisterGdiObject(GdiObject* object);
// Removes the object from the register; false when it was not live.
bool UnregisterGdiObject(GdiObject* object);
// Calls visit for every live object (under the register's lock: visit
// must not call into the register).
void ForEachGdiObject(void (*visit)(GdiObject* object));
// The live object behind handle, else null.
GdiObject* FindGdiObject(const void* handle);

template <class T>
T* GdiCast(const void* handle)
{
    GdiObject* o = FindGdiObject(handle);
    return o && o->kind == T::kKind ? static_cast<T*>(o) : nullptr;
}

// Largest bitmap the layer makes (pixels): 64 Mi pixels, 256 MiB at 32 bpp.
constexpr long long kMaxBitmapPixels = 64ll * 1024 * 1024;

} // namespace winui

struct HDC__;

// A bitmap: a QImage (Format_RGB32; 1-bpp bitmaps keep only black and
// white pixels). A DIB section also keeps the caller's bits, synchronised
// with the image around every drawing call.
struct HBITMAP__ : winui::GdiObject {
    static constexpr winui::GdiKind kKind = winui::GdiKind::Bitmap;
    HBITMAP__() : GdiObject(kKind) {}
    QImage image;
    int bitsPixel = 32;        // 1 (monochrome) or 32: how it draws
    int reportedBitsPixel = 0; // GetObject's bit count when not bitsPixel (a loaded DIB's)
    HDC__* selectedIn = nullptr;
    // DIB section: its bits and the header that describes them.
    std::vector<BYTE> dibBits;
    BITMAPINFOHEADER dibHeader{};
    std::vector<RGBQUAD> dibColors;
    bool dibSection = false;
};

struct HBRUSH__ : winui::GdiObject {
    static constexpr winui::GdiKind kKind = winui::GdiKind::Brush;
    HBRUSH__() : GdiObject(kKind) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    QImage pattern; // BS_PATTERN: monochrome patterns keep 0 and 1 in black and white
    bool monoPattern = false;
};

struct HPEN__ : winui::GdiObject {
    static constexpr winui::GdiKind kKind = winui::GdiKind::Pen;
    HPEN__() : GdiObject(kKind) {}
    UINT style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct HFONT__ : winui::GdiObject {
    static constexpr winui::GdiKind kKind = winui::GdiKind::Font;
    HFONT__() : GdiObject(kKind) {}
    LOGFONT logFont{};
    std::unique_ptr<QFont> qfont; // made on first use, dropped when the layer stops
    int metricsId = 0;            // same for every font of one LOGFONT; 0 until made
};

struct HRGN__ : winui::GdiObject {
    static constexpr winui::GdiKind kKind = winui::GdiKind::Region;
    HRGN__() : GdiObject(kKind) {}
    QRegion region;
};

struct HPALETTE__ : winui::GdiObject {
    static constexpr winui::GdiKind kKind = winui::GdiKind::Palette;
    HPALETTE__() : GdiObject(kKind) {}
    std::vector<PALETTEENTRY> entries;
};

// An icon or cursor: colour image (RGB32) and monochrome AND mask (white
// where the screen shows through), or an image with alpha (mask derived).
struct HICON__ : winui::GdiObject {
    static constexpr winui::GdiKind kKind = winui::GdiKind::Icon;
    HICON__() : GdiObject(kKind) {}
    QImage color; // ARGB32: alpha 0 where the mask is set
    QImage mask;  // RGB32 black (draw) / white (screen shows)
    bool isIcon = true;
    DWORD xHotspot = 0;
    DWORD yHotspot = 0;
    bool shared = false; // LR_SHARED and LoadIcon: DestroyIcon leaves it
    bool alpha = false;  // color's alpha is blended (32-bpp icons with alpha)
    // Where it came from (GetIconDetails): a standard id, or the resource image.
    WORD standardId = 0;
    WORD bitCount = 32;
    const BYTE* resourceImage = nullptr;
    DWORD resourceImageSize = 0;
};

namespace winui {

// Makes and registers a bitmap over image (converted to RGB32).
HBITMAP NewBitmap(const QImage& image, int bitsPixel = 32);
// Makes and registers an icon from a colour image with alpha (or an RGB32
// image and a mask image of the same size).
HICON NewIcon(const QImage& color, const QImage& mask, bool isIcon, DWORD xHotspot, DWORD yHotspot);
// An icon or cursor from an icon resource image (BITMAPINFOHEADER with a
// double height: XOR then AND bitmaps, or a PNG image); null when damaged.
HICON IconFromResourceImage(const BYTE* data, size_t size, bool isIcon, DWORD xHotspot, DWORD yHotspot);
// The image of an icon as drawn on a transparent background (null image
// for anything else).
QImage IconImage(HICON icon);
// The shared standard icon (IDI_*) or cursor (IDC_*) of id: the message
// icons from the Qt style's standard pixmaps, the rest drawn by the layer.
HICON StandardIconObject(WORD id, bool cursor);
// An icon of the desktop's icon theme (freedesktop names, tried in order) at
// size x size pixels; the Qt style's fallback pixmap when the theme has none
// of them; a null image without a GUI application.
QImage ThemeIconImage(std::initializer_list<const char*> names, int size, int styleFallback);
// A bitmap from a packed DIB (RT_BITMAP bytes), any variant the DIB decoder
// reads; GetObject reports the DIB's bit count. Null when damaged.
HBITMAP BitmapFromPackedDib(const BYTE* data, size_t size);
// A bitmap from a .bmp file's bytes; null when damaged.
HBITMAP BitmapFromBmpFile(const BYTE* data, size_t size);
// A copy of the bitmap's pixels as drawn so far; a null image for anything else.
QImage BitmapImage(HBITMAP bitmap);
// An icon or cursor from a .ico / .cur file's bytes: the entry closest to
// width x height (0: 32 x 32); null when damaged.
HICON IconFromIcoFile(const BYTE* data, size_t size, bool isIcon, int width, int height);

// The QColor of a COLORREF.
inline QRgb RgbOf(COLORREF c)
{
    return qRgb((int)(c & 0xFF), (int)((c >> 8) & 0xFF), (int)((c >> 16) & 0xFF));
}
inline COLORREF ColorRefOf(QRgb c)
{
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// Display depth reported by GetDeviceCaps(BITSPIXEL): 32, or 8 in tests
// of the palette paths (then RealizePalette sets the system palette).
void SetDisplayDepthForTest(int bitsPerPixel);
int DisplayDepth();
void SetSystemPalette(const std::vector<PALETTEENTRY>& entries);
std::vector<PALETTEENTRY> SystemPalette();


// The QFont of a font handle, substituted (the default GUI font for null).
QFont FontFromHandle(HFONT font);
// An id shared by every font made from the same LOGFONT (never reused), for
// caches of measured text; 0 for no font.
int FontMetricsId(HFONT font);

} // namespace winui
