// Private to the window layer: the device context behind an HDC.
#pragma once

#include "platform/winui/GdiObjects.h"

#include <QPainter>
#include <QRegion>

#include <memory>
#include <vector>

namespace winui {
struct Window;
}

// The attributes SaveDC keeps.
struct DcState {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    COLORREF textColor = 0x000000;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0};
    POINT viewportOrg{0, 0};
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    POINT position{0, 0};
    POINT brushOrg{0, 0};
    int charExtra = 0;
    bool hasClip = false;
    QRegion clip; // device coordinates
};

struct HDC__ {
    enum class Kind { Memory, Window, Info };
    Kind kind = Kind::Info;
    HWND hwnd = nullptr;
    // The window DC's surface (the window's retained image).
    QImage* surface = nullptr;
    DcState state;
    std::vector<DcState> saved;
    // The painter open on the target, made on use and ended before the
    // pixels are read or written directly. Code of the window layer may
    // draw with it inside a paint event.
    QPainter* painter = nullptr;
    std::unique_ptr<QPainter> ownPainter;
    bool released = false;
    // A window DC whose use may change the surface outside the paint:
    // its window's surface stamp, moved on whenever the target is used.
    unsigned long long* surfaceStamp = nullptr;
};

namespace winui {

// The DC registry: a handle that is not a live DC answers null.
HDC__* DcOf(HDC dc);

// The image a DC draws on (the selected bitmap or the window surface),
// null for an information DC; the gathered texts are drawn first, and a
// window DC's use counts as a change of its surface.
QImage* DcTarget(HDC__* dc);
// The same image as it stands: for reading, and for the drawing code that
// draws the gathered texts and calls MarkDrawn itself.
QImage* DcPixels(HDC__* dc);
// Counts a window DC's use of its target as a change of the surface.
inline void MarkDrawn(HDC__* dc)
{
    if (dc && dc->surfaceStamp)
        ++*dc->surfaceStamp;
}
// Draws the gathered texts and ends the DC's painter (before the target's
// pixels are used directly).
void FlushDc(HDC__* dc);
// Ends the DC's painter only, the gathered texts left waiting.
void EndPainter(HDC__* dc);
// Draws the texts gathered to be drawn as one glyph run, on whichever DC
// they wait: before anything else draws or the pixels are read.
void DrawGatheredText();
// The same where the gathered texts may draw over device pixels of dc's
// target (before those are written).
void DrawGatheredTextOver(HDC__* dc, const QRect& device);
// The painter of the DC as DcPainter opens it, the gathered texts left
// waiting (for the text code that gathers them).
QPainter* OpenPainter(HDC__* dc);
// The painter of the DC, opened on its target with the DC's clip and
// transform (null when the DC has no target).
QPainter* DcPainter(HDC__* dc);
// The window is going: its DCs still held draw nothing from now on.
void DetachWindowDcs(HWND hwnd);
// Ends the painter of whichever DC has bitmap selected.
void FlushBitmap(HBITMAP bitmap);
// Copies a DIB section's bits into its image and back.
void PullDibSection(HBITMAP bitmap);
void PushDibSection(HBITMAP bitmap);

// Logical to device coordinates of dc.
QPoint ToDevice(const HDC__* dc, int x, int y);
QRect ToDevice(const HDC__* dc, const RECT& r);
int ScaleX(const HDC__* dc, int dx);
int ScaleY(const HDC__* dc, int dy);
// The region a DC may change: its clip and the target's bounds.
QRegion DrawableRegion(HDC__* dc);

// Pixel operations of the raster operation codes.
uint32_t Rop2Pixel(int rop2, uint32_t pen, uint32_t dst);
uint32_t Rop3Pixel(BYTE code, uint32_t pattern, uint32_t source, uint32_t dst);
// The colour a monochrome surface keeps for a colour (nearest of black and white).
uint32_t MonoOf(uint32_t rgb);
// The brush colour at device pixel (x, y); false where the brush leaves
// the pixel (a null brush, or a hatch gap in TRANSPARENT mode).
bool BrushPixel(const HDC__* dc, const HBRUSH__* brush, int x, int y, uint32_t* rgb);
// Resolves a brush handle: a registered brush, or COLOR_x + 1 (a class
// background) as that system colour's brush.
HBRUSH__* BrushOf(HBRUSH brush);

// Fills the device rectangle with the brush through the ternary code
// (pattern only: PATCOPY, PATINVERT, DSTINVERT, BLACKNESS ...).
void PatFill(HDC__* dc, const QRect& device, const HBRUSH__* brush, BYTE rop3);
// Combines an ARGB coverage image (device-sized, alpha > 0 where drawn)
// into the target through the DC's binary raster operation.
void CombineCoverage(HDC__* dc, const QImage& coverage, const QRect& bounds);
// Draws a source image (RGB32 or ARGB32 with alpha 0 meaning "leave")
// stretched onto the device rectangle through a ternary code.
// sourceMono: the source is a monochrome bitmap (0 -> text colour,
// 1 -> background colour of dc); sourceBk: the source DC's background
// colour (colour to monochrome). srcRect may be mirrored (negative size).
void BlitImage(HDC__* dc, const QRect& device, const QImage& source, const QRect& srcRect, bool sourceMono,
               COLORREF sourceBk, DWORD rop, int stretchMode);

// The paint DC of a window for one paint event: targets the window's
// surface, opens a painter, and is flushed by EndWindowPaint.
void BeginWindowPaint(Window* w);
void EndWindowPaint(Window* w);
// Resizes the window's retained surface to size, keeping its pixels;
// true when the size changed.
bool PrepareSurface(Window* w, const QSize& size);
// A paint event of a window's widget: when the surface is invalid (or was
// resized), WM_ERASEBKGND as asked for and WM_PAINT bring it up to date over
// the dirty rectangle; then the surface is shown on the widget.
void PaintWindowSurface(Window* w, QWidget* widget, const QRect& dirty);

// Classic system colours.
QRgb SysRgb(int index);

// How often a font is asked for before its texts are drawn and measured
// from its glyph images (proving a font costs tens of milliseconds); 0
// restores the default. Tests set 1 so that every font takes that path.
void SetFontProofUses(int uses);

} // namespace winui
