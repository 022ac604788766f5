// Device contexts: memory, window and information DCs, their attributes,
// clipping and coordinates, the primitives and the blits.
#include "platform/winui/Caret.h"
#include "platform/winui/DcImpl.h"
#include "platform/winui/Printing.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WindowImpl.h"

#include <cstring>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_set>

namespace winui {

namespace {

// Guards the registry of live DCs behind Dcs(). The mutex is not recursive, so code holding it
// must not call DcOf, AddDc or RemoveDc, which lock it again.
std::mutex g_dcMutex;
// Moved on by every change of the registry (under its mutex).
std::atomic<unsigned long long> g_dcChanges{1};
std::unordered_set<const HDC__*>& Dcs()
{
    // Allocated once and not freed, so the set stays usable for DCs released while static objects
    // are destroyed at exit.
    static auto* set = new std::unordered_set<const HDC__*>;
    return *set;
}

// Registering is what makes a handle valid, since DcOf answers null for a DC outside the set. The
// counter moves with the insert so that a thread which cached "not found" for this address,
// perhaps after an earlier DC there was deleted, looks again.
void AddDc(HDC__* dc)
{
    std::lock_guard<std::mutex> lock(g_dcMutex);
    Dcs().insert(dc);
    g_dcChanges.fetch_add(1, std::memory_order_release);
}

// Must run before the DC's memory is freed, as ReleaseDC and DeleteDC do. The moved counter makes
// pointers cached by DcOf in other threads out of date.
void RemoveDc(HDC__* dc)
{
    std::lock_guard<std::mutex> lock(g_dcMutex);
    g_dcChanges.fetch_add(1, std::memory_order_release);
    Dcs().erase(dc);
}

// The bitmap counts as 1 bit deep, yet its image has 32-bit pixels: IsMonoTarget goes by
// bitsPixel, and the drawing code reduces colours to black or white when it stores them. One
// instance is shared between memory DCs, so SelectObject leaves it out of the selectedIn
// bookkeeping.
HBITMAP DefaultBitmap()
{
    // The 1x1 monochrome bitmap every memory DC starts with.
    static HBITMAP b = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(0xFF000000u);
        HBITMAP bm = NewBitmap(image, 1);
        bm->stock = true;
        return bm;
    }();
    return b;
}

// The fresh DcState drops the clip, origins and modes of an earlier use, which matters for a
// window's paint DC because it is reused from paint to paint. The stock objects have to be set
// after that assignment.
void InitState(DcState& s)
{
    s = DcState{};
    s.pen = (HPEN)GetStockObject(BLACK_PEN);
    s.brush = (HBRUSH)GetStockObject(WHITE_BRUSH);
    s.font = (HFONT)GetStockObject(SYSTEM_FONT);
    s.palette = (HPALETTE)GetStockObject(DEFAULT_PALETTE);
}

// A window DC counts as a colour target whatever DisplayDepth says; what decides is the depth of
// the bitmap selected into a memory DC.
bool IsMonoTarget(const HDC__* dc)
{
    if (dc->kind != HDC__::Kind::Memory)
        return false;
    auto* b = GdiCast<HBITMAP__>(dc->state.bitmap);
    return b && b->bitsPixel == 1;
}

inline uint32_t Rgb24(uint32_t p)
{
    return p & 0xFFFFFFu;
}

} // namespace

// Checks the handle against the registry without dereferencing it, so a stale handle gives null
// instead of a read of freed memory. A repeated question from the same thread takes no lock while
// the change counter stands still; a null answer is cached in the same way.
HDC__* DcOf(HDC dc)
{
    if (!dc)
        return nullptr;
    // The answer for the DC asked for last holds while the registry stays.
    thread_local HDC last = nullptr;
    thread_local HDC__* lastFound = nullptr;
    thread_local unsigned long long lastChanges = 0;
    if (dc == last && lastChanges == g_dcChanges.load(std::memory_order_acquire))
        return lastFound;
    std::lock_guard<std::mutex> lock(g_dcMutex);
    last = dc;
    lastFound = Dcs().count(dc) ? dc : nullptr;
    // Relaxed order is enough, because the counter changes under the mutex that is held here.
    lastChanges = g_dcChanges.load(std::memory_order_relaxed);
    return lastFound;
}

// Finds the image without side effects: gathered text stays pending and the DC is not marked as
// drawn. Code about to draw normally goes through DcTarget instead. Null covers a window DC that
// was detached, a memory DC without a usable bitmap, and DCs of other kinds.
QImage* DcPixels(HDC__* dc)
{
    if (!dc)
        return nullptr;
    if (dc->kind == HDC__::Kind::Window)
        return dc->surface;
    if (dc->kind == HDC__::Kind::Memory) {
        auto* b = GdiCast<HBITMAP__>(dc->state.bitmap);
        return b ? &b->image : nullptr;
    }
    return nullptr;
}

// Pending text goes first, so that it lies below whatever the caller draws next. Calling this
// counts as drawing even if the caller then changes no pixel.
QImage* DcTarget(HDC__* dc)
{
    DrawGatheredText();
    MarkDrawn(dc);
    return DcPixels(dc);
}

// ownPainter owns the object and painter is a plain alias of it, so both are cleared together. The
// painter has to end before the image is written through raw rows or replaced.
void EndPainter(HDC__* dc)
{
    if (dc && dc->ownPainter) {
        dc->ownPainter->end();
        dc->ownPainter.reset();
        dc->painter = nullptr;
    }
}

// The painter ends last, so that one opened while the text is being drawn is closed as well.
void FlushDc(HDC__* dc)
{
    DrawGatheredText();
    EndPainter(dc);
}

// Reaches the drawing DC through selectedIn. A bitmap that is selected nowhere has no DC with an
// open painter, so there is nothing to finish.
void FlushBitmap(HBITMAP bitmap)
{
    auto* b = GdiCast<HBITMAP__>(bitmap);
    if (b && b->selectedIn)
        FlushDc(b->selectedIn);
}

QPainter* DcPainter(HDC__* dc)
{
    DrawGatheredText();
    return OpenPainter(dc);
}

// The painter stays open between calls until EndPainter. Hints, mode, transform and clip are set
// again each time, because the last user may have changed them or the DC's clip may differ by now.
// The clip is in device pixels, hence after the transform reset. Unlike DcPainter, this leaves
// gathered text pending.
QPainter* OpenPainter(HDC__* dc)
{
    QImage* target = DcPixels(dc);
    if (!target || target->isNull())
        return nullptr;
    MarkDrawn(dc);
    if (!dc->ownPainter) {
        dc->ownPainter = std::make_unique<QPainter>(target);
        dc->painter = dc->ownPainter.get();
    }
    QPainter* p = dc->ownPainter.get();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setRenderHint(QPainter::TextAntialiasing, true);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->resetTransform();
    if (dc->state.hasClip)
        p->setClipRegion(dc->state.clip);
    else
        p->setClipping(false);
    return p;
}

// Coordinates: device = (logical - window origin) * viewport extent /
// window extent + viewport origin; MM_TEXT has extents 1.
QPoint ToDevice(const HDC__* dc, int x, int y)
{
    const DcState& s = dc->state;
    // 64-bit arithmetic keeps coordinate times extent from overflowing. With window origin 10,
    // window extent 100, viewport extent 200 and viewport origin 5, x = 30 becomes (30 - 10) * 200
    // / 100 + 5 = 45. The division truncates toward zero.
    long long dx = (long long)x - s.windowOrg.x, dy = (long long)y - s.windowOrg.y;
    if (s.mapMode == MM_ANISOTROPIC || s.mapMode == MM_ISOTROPIC) {
        if (s.windowExt.cx)
            dx = dx * s.viewportExt.cx / s.windowExt.cx;
        if (s.windowExt.cy)
            dy = dy * s.viewportExt.cy / s.windowExt.cy;
    }
    return QPoint((int)(dx + s.viewportOrg.x), (int)(dy + s.viewportOrg.y));
}

// Sorts the corners, so the result has no negative size even when an extent or the caller's width
// is negative; code that mirrors has to look at the signs beforehand. RECT's right and bottom are
// exclusive: {0, 0, 10, 10} in MM_TEXT gives width 10 and right() 9.
QRect ToDevice(const HDC__* dc, const RECT& r)
{
    QPoint a = ToDevice(dc, r.left, r.top);
    QPoint b = ToDevice(dc, r.right, r.bottom);
    int l = std::min(a.x(), b.x()), rr = std::max(a.x(), b.x());
    int t = std::min(a.y(), b.y()), bb = std::max(a.y(), b.y());
    return QRect(l, t, rr - l, bb - t);
}

// Converts a length, not a position, so the origins play no part. The sign of the extents
// survives; a caller that wants a thickness takes the absolute value, as Rectangle does.
int ScaleX(const HDC__* dc, int dx)
{
    const DcState& s = dc->state;
    if ((s.mapMode == MM_ANISOTROPIC || s.mapMode == MM_ISOTROPIC) && s.windowExt.cx)
        return (int)((long long)dx * s.viewportExt.cx / s.windowExt.cx);
    return dx;
}

int ScaleY(const HDC__* dc, int dy)
{
    const DcState& s = dc->state;
    if ((s.mapMode == MM_ANISOTROPIC || s.mapMode == MM_ISOTROPIC) && s.windowExt.cy)
        return (int)((long long)dy * s.viewportExt.cy / s.windowExt.cy);
    return dy;
}

// The pixels that may be touched: target bounds cut by the clip, both in device coordinates. It
// goes through DcTarget, so it also draws pending text and marks the DC. A DC without pixels gives
// an empty region.
QRegion DrawableRegion(HDC__* dc)
{
    QImage* t = DcTarget(dc);
    if (!t)
        return QRegion();
    QRegion r(t->rect());
    if (dc->state.hasClip)
        r = r.intersected(dc->state.clip);
    return r;
}

// Combines 24 bits at once. R2_XORPEN is 7, so the table is 6 and picks ~pen & dst and pen & ~dst,
// together the exclusive or. R2_COPYPEN is 13, so the table is 12 and picks the two terms with
// pen, which leaves the pen colour.
uint32_t Rop2Pixel(int rop2, uint32_t pen, uint32_t dst)
{
    // The 4-entry truth table of code - 1, indexed by (pen bit, destination bit).
    unsigned table = (unsigned)(rop2 - 1) & 0xF;
    uint32_t out = 0;
    if (table & 1)
        out |= ~pen & ~dst;
    if (table & 2)
        out |= ~pen & dst;
    if (table & 4)
        out |= pen & ~dst;
    if (table & 8)
        out |= pen & dst;
    return out & 0xFFFFFFu;
}

// Code 0xF0 has bits 4 to 7 set, the terms with p, so it yields the pattern. 0xCC has bits 2, 3, 6
// and 7, which yields the source. 0x55 has the even bits, which yields the inverted destination.
uint32_t Rop3Pixel(BYTE code, uint32_t p, uint32_t s, uint32_t d)
{
    // The 8-entry truth table indexed by (pattern, source, destination) bits.
    uint32_t out = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(code & (1 << i)))
            continue;
        uint32_t term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        out |= term;
    }
    return out & 0xFFFFFFu;
}

// Weighs the channels by brightness, with the threshold at half. Pure green gives 255 * 59 =
// 15045, above 12800, and turns white; pure red gives 7650 and turns black.
uint32_t MonoOf(uint32_t rgb)
{
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return (r * 30 + g * 59 + b * 11) >= 128 * 100 ? 0xFFFFFFu : 0u;
}

// False means that the brush has no colour for this pixel: no brush, an empty pattern, or the gap
// of a hatch with a transparent background. FillDeviceBrush then leaves the pixel alone, while
// PatFill and BlitImage go on with black as the pattern.
bool BrushPixel(const HDC__* dc, const HBRUSH__* brush, int x, int y, uint32_t* rgb)
{
    if (!brush || brush->style == BS_NULL)
        return false;
    if (brush->style == BS_SOLID) {
        *rgb = RgbOf(brush->color) & 0xFFFFFF;
        return true;
    }
    // The second remainder keeps the phase in 0 to 7 left of or above the brush origin: an offset
    // of -3 gives -3 + 8 = 5, so the hatch continues without a seam.
    int px = ((x - dc->state.brushOrg.x) % 8 + 8) % 8;
    int py = ((y - dc->state.brushOrg.y) % 8 + 8) % 8;
    if (brush->style == BS_PATTERN) {
        if (brush->pattern.isNull())
            return false;
        int w = brush->pattern.width(), h = brush->pattern.height();
        int qx = ((x - dc->state.brushOrg.x) % w + w) % w, qy = ((y - dc->state.brushOrg.y) % h + h) % h;
        uint32_t v = Rgb24(brush->pattern.pixel(qx, qy));
        // In a monochrome pattern black pixels take the DC's text colour and the others its
        // background colour. They are looked up while drawing, so one brush can look different in
        // two DCs.
        if (brush->monoPattern)
            v = v ? RgbOf(dc->state.bkColor) & 0xFFFFFF : RgbOf(dc->state.textColor) & 0xFFFFFF;
        *rgb = v;
        return true;
    }
    bool on = false;
    switch (brush->hatch) {
    case HS_HORIZONTAL: on = py == 7; break;
    case HS_VERTICAL: on = px == 7; break;
    case HS_FDIAGONAL: on = px == py; break;
    case HS_BDIAGONAL: on = px == 7 - py; break;
    case HS_CROSS: on = px == 7 || py == 7; break;
    case HS_DIAGCROSS: on = px == py || px == 7 - py; break;
    }
    if (on) {
        *rgb = RgbOf(brush->color) & 0xFFFFFF;
        return true;
    }
    if (dc->state.bkMode == OPAQUE) {
        *rgb = RgbOf(dc->state.bkColor) & 0xFFFFFF;
        return true;
    }
    return false;
}

namespace {

// Runs fn(x, y, pixel&) over the drawable part of a device rectangle.
template <class F>
void ForEachPixel(HDC__* dc, const QRect& device, F fn)
{
    QImage* t = DcTarget(dc);
    if (!t || device.isEmpty())
        return;
    // The painter must end before scanLine hands out raw rows. The rectangles of a QRegion do not
    // overlap, so fn meets a pixel once; raster operations that read the destination depend on
    // that.
    FlushDc(dc);
    QRegion region = DrawableRegion(dc).intersected(device);
    for (const QRect& r : region) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(t->scanLine(y));
            for (int x = r.left(); x <= r.right(); ++x)
                fn(x, y, line[x]);
        }
    }
}

// The alpha byte is forced to 0xFF, so the surface stays opaque whatever the raster operation
// produced.
void Store(HDC__* dc, QRgb& pixel, uint32_t rgb)
{
    if (IsMonoTarget(dc))
        rgb = MonoOf(rgb);
    pixel = 0xFF000000u | (rgb & 0xFFFFFF);
}

// A pen colour written through the binary raster operation.
void PenPixel(HDC__* dc, QRgb& pixel, uint32_t pen)
{
    // The mix works on the colour pixel first; Store reduces the result afterwards if the target
    // is monochrome.
    uint32_t c = dc->state.rop2 == R2_COPYPEN ? pen : Rop2Pixel(dc->state.rop2, pen, Rgb24(pixel));
    Store(dc, pixel, c);
}

// Fills a device rectangle with a solid colour through ROP2. What PenPixel
// asks per pixel (the mix mode, a monochrome target) is asked once.
void FillDeviceSolid(HDC__* dc, const QRect& device, uint32_t rgb)
{
    const bool mono = IsMonoTarget(dc);
    const int rop2 = dc->state.rop2;
    if (rop2 == R2_COPYPEN) {
        // Every pixel alike: whole rows at a time.
        QImage* t = DcTarget(dc);
        if (!t || device.isEmpty())
            return;
        // Ends the painter before rows are filled directly. The fill then works on the same
        // drawable rectangles as ForEachPixel, without a call per pixel.
        FlushDc(dc);
        const QRgb value = 0xFF000000u | ((mono ? MonoOf(rgb) : rgb) & 0xFFFFFF);
        for (const QRect& r : DrawableRegion(dc).intersected(device))
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::fill_n(reinterpret_cast<QRgb*>(t->scanLine(y)) + r.left(), r.width(), value);
        return;
    }
    ForEachPixel(dc, device, [&](int, int, QRgb& px) {
        uint32_t c = rop2 == R2_COPYPEN ? rgb : Rop2Pixel(rop2, rgb, Rgb24(px));
        if (mono)
            c = MonoOf(c);
        px = 0xFF000000u | (c & 0xFFFFFF);
    });
}

// Fills a device rectangle with a brush through ROP2.
void FillDeviceBrush(HDC__* dc, const QRect& device, const HBRUSH__* brush)
{
    if (!brush || brush->style == BS_NULL)
        return;
    if (brush->style == BS_SOLID) {
        FillDeviceSolid(dc, device, RgbOf(brush->color) & 0xFFFFFF);
        return;
    }
    // A hatch or pattern depends on the position, so each pixel asks the brush. Where BrushPixel
    // answers false, the gaps of a transparent hatch keep the old picture.
    ForEachPixel(dc, device, [&](int x, int y, QRgb& px) {
        uint32_t c;
        if (BrushPixel(dc, brush, x, y, &c))
            PenPixel(dc, px, c);
    });
}

HPEN__* CurrentPen(HDC__* dc)
{
    return GdiCast<HPEN__>(dc->state.pen);
}

HBRUSH__* CurrentBrush(HDC__* dc)
{
    return BrushOf(dc->state.brush);
}

// Dash patterns of cosmetic pens (on, off, ... in pixels).
const std::vector<int>& DashPattern(UINT style)
{
    static const std::vector<int> kSolid{};
    static const std::vector<int> kDash{18, 6};
    static const std::vector<int> kDot{3, 3};
    static const std::vector<int> kDashDot{9, 6, 3, 6};
    static const std::vector<int> kDashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH: return kDash;
    case PS_DOT: return kDot;
    case PS_DASHDOT: return kDashDot;
    case PS_DASHDOTDOT: return kDashDotDot;
    default: return kSolid;
    }
}

// A one-pixel line from a to b in device coordinates, b excluded.
void ThinLine(HDC__* dc, QPoint a, QPoint b, const HPEN__* pen)
{
    QImage* t = DcTarget(dc);
    if (!t)
        return;
    FlushDc(dc);
    QRegion region = DrawableRegion(dc);
    const auto& dash = DashPattern(pen->style);
    // Stays 0 for a solid pen, which has an empty pattern; the loop below then skips the phase and
    // so avoids a remainder by zero.
    int dashLength = 0;
    for (int d : dash)
        dashLength += d;
    int x = a.x(), y = a.y();
    // Bresenham's line: dx is kept positive, dy negative, and err is the running balance that
    // decides whether x, y or both move. From (0, 0) to (4, 2) it draws (0, 0), (1, 1), (2, 1) and
    // (3, 2), and stops at the end point without drawing it.
    int dx = std::abs(b.x() - x), dy = -std::abs(b.y() - y);
    int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1;
    int err = dx + dy;
    long step = 0;
    // The longer axis moves on every step, so a line ends within this bound.
    const long maxSteps = (long)std::max(dx, -dy) + 1;
    while ((x != b.x() || y != b.y()) && step < maxSteps) {
        bool on = true;
        if (dashLength) {
            // Finds the dash or gap this step falls into. For {18, 6} and step 20, the phase 20
            // passes the dash of 18 and leaves 2 with k = 1, an odd entry and therefore a gap.
            // Steps outside the clip count too, so clipping does not shift the dashes.
            int phase = (int)(step % dashLength), k = 0;
            while (phase >= dash[k]) {
                phase -= dash[k];
                ++k;
            }
            on = (k % 2) == 0;
        }
        if (region.contains(QPoint(x, y))) {
            QRgb& px = reinterpret_cast<QRgb*>(t->scanLine(y))[x];
            if (on)
                PenPixel(dc, px, RgbOf(pen->color) & 0xFFFFFF);
            else if (dc->state.bkMode == OPAQUE)
                PenPixel(dc, px, RgbOf(dc->state.bkColor) & 0xFFFFFF);
        }
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
        ++step;
    }
}

// Draws with the painter straight onto the target (R2_COPYPEN on a colour
// surface) or onto a coverage image combined through ROP2.
template <class F>
void PaintShape(HDC__* dc, F draw)
{
    QImage* t = DcTarget(dc);
    if (!t)
        return;
    // The painter can draw straight onto the target when plain copying is wanted. Otherwise the
    // shape goes onto a transparent image first, and CombineCoverage sends its pixels through
    // PenPixel, which applies the mix mode, the clip of the DC and the reduction to black and
    // white.
    if (dc->state.rop2 == R2_COPYPEN && !IsMonoTarget(dc)) {
        if (QPainter* p = DcPainter(dc))
            draw(*p);
        return;
    }
    FlushDc(dc);
    QImage coverage(t->size(), QImage::Format_ARGB32);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        // Without antialiasing a coverage pixel is either untouched or fully painted, which is the
        // distinction CombineCoverage makes by alpha.
        p.setRenderHint(QPainter::Antialiasing, false);
        draw(p);
    }
    CombineCoverage(dc, coverage, coverage.rect());
}

QPen QtPen(const HDC__* dc, const HPEN__* pen)
{
    if (!pen || pen->style == PS_NULL)
        return QPen(Qt::NoPen);
    // Measures the width as the distance between two converted points, so the origins cancel out.
    // At least 1 is used, so a pen of width 0, or one scaled down to nothing, still draws.
    QPoint w0 = ToDevice(dc, 0, 0), w1 = ToDevice(dc, pen->width, 0);
    int width = std::max(1, std::abs(w1.x() - w0.x()));
    QPen q(QColor::fromRgb(RgbOf(pen->color)));
    q.setWidth(width);
    q.setCapStyle(Qt::RoundCap);
    q.setJoinStyle(Qt::RoundJoin);
    return q;
}

} // namespace

void CombineCoverage(HDC__* dc, const QImage& coverage, const QRect& bounds)
{
    // The coverage image shares the target's origin, so device coordinates index it directly;
    // bounds may reach beyond it, hence the check.
    ForEachPixel(dc, bounds, [&](int x, int y, QRgb& px) {
        if (x >= coverage.width() || y >= coverage.height())
            return;
        QRgb c = reinterpret_cast<const QRgb*>(coverage.constScanLine(y))[x];
        if (qAlpha(c) == 0)
            return;
        PenPixel(dc, px, Rgb24(c));
    });
}

// Fills device pixels by a ternary code, not by the DC's ROP2. There is no source here: its bits
// count as 0, so callers pass codes that do not depend on one, such as 0xF0 to copy the brush or
// 0x55 to invert the destination.
void PatFill(HDC__* dc, const QRect& device, const HBRUSH__* brush, BYTE rop3)
{
    // The target's kind is looked up once, not per pixel.
    const bool mono = IsMonoTarget(dc);
    auto stored = [mono](uint32_t rgb) { return 0xFF000000u | ((mono ? MonoOf(rgb) : rgb) & 0xFFFFFF); };
    if (rop3 == 0xF0 && (!brush || brush->style == BS_NULL || brush->style == BS_SOLID)) {
        // A plain colour copied: every pixel alike (no pattern counts as black).
        const QRgb value = stored(brush && brush->style == BS_SOLID ? RgbOf(brush->color) & 0xFFFFFF : 0);
        QImage* t = DcPixels(dc);
        if (!t || device.isEmpty())
            return;
        // Texts gathered elsewhere wait on.
        DrawGatheredTextOver(dc, device);
        // The painter has to be closed before bits() is taken, since the rows are then written
        // behind its back.
        EndPainter(dc);
        MarkDrawn(dc);
        uchar* bits = t->bits();
        const qsizetype stride = t->bytesPerLine();
        // Takes the row address from one base pointer and the stride. fill does no cutting itself,
        // so its rectangle must already lie within the image.
        auto fill = [bits, stride, value](const QRect& r) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::fill_n(reinterpret_cast<QRgb*>(bits + y * stride) + r.left(), r.width(), value);
        };
        // Without a clip the target's bounds are all there is to cut.
        if (!dc->state.hasClip) {
            fill(device.intersected(t->rect()));
            return;
        }
        for (const QRect& r : DrawableRegion(dc).intersected(device))
            fill(r);
        return;
    }
    ForEachPixel(dc, device, [&](int x, int y, QRgb& px) {
        uint32_t pat = 0;
        if (!BrushPixel(dc, brush, x, y, &pat))
            pat = 0;
        px = stored(Rop3Pixel(rop3, pat, 0, Rgb24(px)));
    });
}

// Copies srcRect of source onto device, which is in target pixels. A source pixel is picked or
// averaged, converted between monochrome and colour, combined with the brush and the destination
// by the raster code, then reduced again for a monochrome target. Pixels are read as 32-bit
// values, so source needs a 32-bit format.
void BlitImage(HDC__* dc, const QRect& device, const QImage& source, const QRect& srcRect, bool sourceMono,
               COLORREF sourceBk, DWORD rop, int stretchMode)
{
    QImage* t = DcTarget(dc);
    if (!t || device.isEmpty() || srcRect.width() == 0 || srcRect.height() == 0)
        return;
    // Bits 16 to 23 of a raster operation hold its truth table: SRCCOPY, 0x00CC0020, gives 0xCC.
    const BYTE code = (BYTE)((rop >> 16) & 0xFF);
    const bool destMono = IsMonoTarget(dc);
    const HBRUSH__* brush = CurrentBrush(dc);
    const uint32_t text = RgbOf(dc->state.textColor) & 0xFFFFFF, bk = RgbOf(dc->state.bkColor) & 0xFFFFFF;
    const int dw = device.width(), dh = device.height();
    const int sw = srcRect.width(), sh = srcRect.height(); // may be negative: mirrored
    // Averaging is used when at least one axis shrinks; enlarging in HALFTONE mode picks single
    // pixels as the other modes do.
    const bool halftone = stretchMode == HALFTONE && (std::abs(sw) > dw || std::abs(sh) > dh);
    if (code == 0xCC && !sourceMono && !destMono && sw == dw && sh == dh) {
        // A same-size copy: every destination pixel is its source pixel.
        FlushDc(dc);
        const bool alpha = source.hasAlphaChannel();
        const int sourceWidth = source.width(), sourceHeight = source.height();
        const QRegion region = DrawableRegion(dc).intersected(device);
        for (const QRect& r : region) {
            // The columns whose source pixel lies inside the source.
            const int shift = srcRect.left() - device.left();
            // With device.left 10 and srcRect.left 4 the shift is -6, so column 10 reads source
            // column 4. For a source 20 pixels wide, x is then held to 6 through 25. Cutting the
            // columns here saves a bounds check per pixel.
            const int left = std::max(r.left(), -shift), right = std::min(r.right(), sourceWidth - 1 - shift);
            for (int y = r.top(); y <= r.bottom() && left <= right; ++y) {
                const int sy = srcRect.top() + (y - device.top());
                if (sy < 0 || sy >= sourceHeight)
                    continue;
                auto* line = reinterpret_cast<QRgb*>(t->scanLine(y));
                const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
                // Alpha works as a mask, not as a blend: pixels with alpha 0 are skipped, and
                // others are copied as opaque.
                if (alpha) {
                    for (int x = left; x <= right; ++x)
                        if (qAlpha(in[x + shift]) != 0)
                            line[x] = 0xFF000000u | Rgb24(in[x + shift]);
                } else {
                    for (int x = left; x <= right; ++x)
                        line[x] = 0xFF000000u | in[x + shift];
                }
            }
        }
        return;
    }
    // Reads one source pixel as the target should see it, and answers false for pixels that take
    // no part: those outside the image and those with alpha 0.
    auto sourcePixel = [&](int sx, int sy, uint32_t* out) -> bool {
        if (sx < 0 || sy < 0 || sx >= source.width() || sy >= source.height())
            return false;
        QRgb s = reinterpret_cast<const QRgb*>(source.constScanLine(sy))[sx];
        if (source.hasAlphaChannel() && qAlpha(s) == 0)
            return false;
        uint32_t v = Rgb24(s);
        // Monochrome to colour maps white to the destination's background colour and the rest to
        // its text colour. Colour to monochrome goes the other way: pixels equal to the source
        // DC's background colour turn white, the rest black.
        if (sourceMono && !destMono)
            v = v == 0xFFFFFF ? bk : text;
        else if (!sourceMono && destMono)
            v = v == (RgbOf(sourceBk) & 0xFFFFFF) ? 0xFFFFFFu : 0u;
        *out = v;
        return true;
    };
    ForEachPixel(dc, device, [&](int x, int y, QRgb& px) {
        int ix = x - device.left(), iy = y - device.top();
        uint32_t s = 0;
        // Source position of the destination pixel's centre (mirrors included).
        int sx = srcRect.left() + (int)std::floor((ix + 0.5) * sw / dw);
        int sy = srcRect.top() + (int)std::floor((iy + 0.5) * sh / dh);
        if (halftone) {
            // Box average over the source pixels the destination pixel covers.
            int x0 = srcRect.left() + (int)std::floor((double)ix * sw / dw);
            int x1 = srcRect.left() + (int)std::floor((double)(ix + 1) * sw / dw);
            int y0 = srcRect.top() + (int)std::floor((double)iy * sh / dh);
            int y1 = srcRect.top() + (int)std::floor((double)(iy + 1) * sh / dh);
            // A mirrored axis yields the two edges in reverse order, so they are sorted before the
            // loops.
            if (x1 < x0)
                std::swap(x0, x1);
            if (y1 < y0)
                std::swap(y0, y1);
            // An axis that is not shrunk can give an empty span; one source pixel is the minimum.
            // Shrinking 6 columns to 2 gives ix 1 the span 3 to 6, three columns.
            x1 = std::max(x1, x0 + 1);
            y1 = std::max(y1, y0 + 1);
            long r = 0, g = 0, b = 0, n = 0;
            // At most 64 by 64 source pixels are averaged for one destination pixel, which bounds
            // the work for extreme reductions. Skipped pixels are left out of n, so they do not
            // darken the average.
            for (int yy = y0; yy < y1 && yy - y0 < 64; ++yy)
                for (int xx = x0; xx < x1 && xx - x0 < 64; ++xx) {
                    uint32_t v;
                    if (sourcePixel(xx, yy, &v)) {
                        r += (v >> 16) & 0xFF;
                        g += (v >> 8) & 0xFF;
                        b += v & 0xFF;
                        ++n;
                    }
                }
            if (!n)
                return;
            s = (uint32_t)(((r / n) << 16) | ((g / n) << 8) | (b / n));
        } else if (!sourcePixel(sx, sy, &s)) {
            // Pixels outside the source (or skipped by RLE) stay as they are.
            return;
        }
        uint32_t pat = 0;
        if (!BrushPixel(dc, brush, x, y, &pat))
            pat = 0;
        const uint32_t v = Rop3Pixel(code, pat, s, Rgb24(px));
        px = 0xFF000000u | ((destMono ? MonoOf(v) : v) & 0xFFFFFF);
    });
}

// ---------------------------------------------------------------------------
// Window surfaces and the paint DC.

bool PrepareSurface(Window* w, const QSize& size)
{
    // Returning true tells PaintWindowSurface that the window needs a repaint and an erase.
    if (w->surface.size() == size)
        return false;
    // Pending text is drawn into the old surface, so that the copy below carries it over. The new
    // image is at least 1 by 1, so a painter can open on it. It is assigned into the same member,
    // which keeps the surface pointers held by DCs valid.
    DrawGatheredText();
    ++w->surfaceStamp;
    QImage next(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    next.fill(SysRgb(COLOR_WINDOW));
    if (!w->surface.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, w->surface);
    }
    w->surface = next;
    return true;
}

// Reuses the DC embedded in the window, so the state and saved levels of the previous paint are
// cleared. AddDc makes it valid for DcOf until EndWindowPaint; BeginPaint tells by this whether a
// paint is running. DcPainter opens the painter that PaintWindowSurface copies into the window.
void BeginWindowPaint(Window* w)
{
    HDC__* dc = &w->paintDc;
    FlushDc(dc);
    dc->kind = HDC__::Kind::Window;
    dc->hwnd = w->hwnd;
    dc->surface = &w->surface;
    InitState(dc->state);
    dc->state.font = w->font ? w->font : dc->state.font;
    dc->saved.clear();
    AddDc(dc);
    DcPainter(dc);
    ++w->surfaceStamp;
}

// Cuts the DCs of a window off from its surface without deleting them. They stay registered and
// can still be released, but DcPixels finds no image for them any more, so drawing on them has no
// effect.
void DetachWindowDcs(HWND hwnd)
{
    std::vector<HDC__*> detached;
    {
        // Collects under the lock and flushes after it, because drawing pending text could come
        // back to DcOf and lock the same mutex again.
        std::lock_guard<std::mutex> lock(g_dcMutex);
        for (const HDC__* dc : Dcs())
            if (dc->hwnd == hwnd && dc->kind == HDC__::Kind::Window)
                detached.push_back(const_cast<HDC__*>(dc));
    }
    for (HDC__* dc : detached) {
        FlushDc(dc);
        dc->surface = nullptr;
        dc->surfaceStamp = nullptr;
    }
}

void EndWindowPaint(Window* w)
{
    HDC__* dc = &w->paintDc;
    // Drawing is finished while the DC still has its surface; with the pointer cleared first,
    // there would be no target left.
    FlushDc(dc);
    RemoveDc(dc);
    dc->surface = nullptr;
}

void PaintWindowSurface(Window* w, QWidget* widget, const QRect& dirty)
{
    // Qt's paint event for a window: the program draws into the stored surface through messages,
    // and the surface is then copied to the widget. If nothing was invalidated and the size is the
    // same, no message is sent and the stored picture is shown again.
    ++w->qtDepth;
    bool resized = PrepareSurface(w, widget->size());
    if (resized || w->surfaceInvalid || w->eraseNeeded) {
        // Cleared before the messages go out, so that an invalidation set by a handler is kept for
        // the next paint.
        w->surfaceInvalid = false;
        // QRect's right() and bottom() are inclusive and RECT's are exclusive, hence the + 1.
        w->paintRect = RECT{dirty.left(), dirty.top(), dirty.right() + 1, dirty.bottom() + 1};
        BeginWindowPaint(w);
        w->painter = w->paintDc.painter;
        bool erase = w->eraseNeeded || resized;
        w->eraseNeeded = false;
        // An erase that uses the DC's target may have drawn.
        w->paintDc.surfaceStamp = &w->surfaceStamp;
        bool erased = erase ? Send(w, WM_ERASEBKGND, (WPARAM)&w->paintDc, 0) != 0 : false;
        w->paintDc.surfaceStamp = nullptr;
        // Remembered for BeginPaint, which reports it as fErase: an erase was due, but the
        // window's handler returned 0.
        w->paintErasePending = erase && !erased;
        // The erase handler may have destroyed the window, so the flag is checked again before
        // WM_PAINT, and once more before the surface is shown.
        if (!w->destroyed)
            Send(w, WM_PAINT, 0, 0);
        w->painter = nullptr;
        EndWindowPaint(w);
    }
    if (!w->destroyed) {
        QPainter painter(widget);
        painter.drawImage(0, 0, w->surface);
        DrawCaretOverlay(w->hwnd, painter);
    }
    --w->qtDepth;
}

} // namespace winui

using namespace winui;

// ---------------------------------------------------------------------------
// DCs.

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    Window* w = Live(hwnd);
    if (!w || !paint)
        return nullptr;
    memset(paint, 0, sizeof *paint);
    paint->hdc = &w->paintDc;
    // The painter is set while PaintWindowSurface runs the messages, so paintRect means something
    // then; otherwise the rectangle is empty.
    paint->rcPaint = w->painter ? w->paintRect : RECT{0, 0, 0, 0};
    paint->fErase = w->paintErasePending;
    // The paint DC is registered during a paint, so DcOf finds it there. Outside one, a fresh DC
    // takes its place, and fRestore tells EndPaint that this DC has to be released.
    if (DcOf(paint->hdc)) {
        DcPainter(paint->hdc); // code of the layer may draw with dc->painter
    } else {
        // Outside a paint event: a DC that draws on the surface.
        paint->hdc = GetDC(hwnd);
        paint->fRestore = TRUE;
    }
    return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    // Without fRestore the DC belongs to the running paint event, and EndWindowPaint finishes it.
    if (paint && paint->fRestore)
        ReleaseDC(hwnd, paint->hdc);
    return Live(hwnd) != nullptr;
}

// Makes a new DC with default state on each call, which ReleaseDC deletes. A null window gives a
// DC without a surface set here; a window that is no longer live gives null. Unlike the paint DC,
// this one gets surfaceStamp when the window is live.
HDC GetDC(HWND hwnd)
{
    auto* dc = new HDC__;
    InitState(dc->state);
    dc->hwnd = hwnd;
    if (hwnd) {
        Window* w = Live(hwnd);
        if (!w) {
            delete dc;
            return nullptr;
        }
        dc->kind = HDC__::Kind::Window;
        // Brings the surface to the widget's size first, so that the DC can draw before the first
        // paint event.
        PrepareSurface(w, w->widget->size());
        dc->surface = &w->surface;
        dc->surfaceStamp = &w->surfaceStamp;
        if (w->font)
            dc->state.font = w->font;
    }
    AddDc(dc);
    return dc;
}

// Gives the surface's change stamp when dc is the window's own paint DC during a paint, logical
// units equal device pixels, no clip is set, and the surface covers the client rectangle from (0,
// 0). Anything else gives 0, meaning no answer.
unsigned long long winui::PaintSurfaceStamp(HDC dc, const RECT& client)
{
    HDC__* d = DcOf(dc);
    if (!d || d->kind != HDC__::Kind::Window || !d->surface || d->state.hasClip || d->state.mapMode != MM_TEXT ||
        d->state.windowOrg.x || d->state.windowOrg.y || d->state.viewportOrg.x || d->state.viewportOrg.y)
        return 0;
    Window* w = Live(d->hwnd);
    if (!w || &w->paintDc != d || !w->painter || w->destroyed || client.left != 0 || client.top != 0 ||
        w->surface.width() < client.right || w->surface.height() < client.bottom)
        return 0;
    return w->surfaceStamp;
}

HDC GetWindowDC(HWND hwnd)
{
    return GetDC(hwnd);
}

int ReleaseDC(HWND, HDC dc)
{
    HDC__* d = DcOf(dc);
    // Memory DCs are refused, as they have a bitmap to let go of, which DeleteDC does.
    if (!d || d->kind == HDC__::Kind::Memory)
        return 0;
    // The paint DC is a member of the Window, not an allocation of its own, so deleting it here
    // would corrupt memory.
    if (Window* w = Live(d->hwnd); w && &w->paintDc == d)
        return 1; // the paint DC ends with its paint event
    FlushDc(d);
    RemoveDc(d);
    // What was drawn is so far in the stored surface; the update asks Qt for a paint event that
    // copies it to the widget. With redraw off, no update is requested.
    if (Window* w = Live(d->hwnd)) {
        if (w->redraw && w->widget)
            w->widget->update();
    }
    delete d;
    return 1;
}

HWND WindowFromDC(HDC dc)
{
    HDC__* d = DcOf(dc);
    return d ? d->hwnd : nullptr;
}

HDC CreateCompatibleDC(HDC)
{
    auto* dc = new HDC__;
    dc->kind = HDC__::Kind::Memory;
    InitState(dc->state);
    HBITMAP b = DefaultBitmap();
    // The shared stock bitmap is set directly, without selectedIn, so any number of DCs can hold
    // it at once.
    dc->state.bitmap = b;
    AddDc(dc);
    return dc;
}

BOOL DeleteDC(HDC dc)
{
    winui::ForgetPrinterDC(dc);
    HDC__* d = DcOf(dc);
    if (!d)
        return FALSE;
    // Handles made by GetDC may be passed here too; ReleaseDC then does the work, including the
    // case of the paint DC.
    if (d->kind != HDC__::Kind::Memory)
        return ReleaseDC(d->hwnd, dc);
    FlushDc(d);
    // The bitmap outlives the DC. Drawing is finished by the flush above, then PushDibSection
    // runs, and clearing selectedIn frees the bitmap for another DC.
    if (auto* b = GdiCast<HBITMAP__>(d->state.bitmap)) {
        PushDibSection(b);
        if (b->selectedIn == d)
            b->selectedIn = nullptr;
    }
    RemoveDc(d);
    delete d;
    return TRUE;
}

int SaveDC(HDC dc)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return 0;
    // Saves a full copy of the state and returns its level counted from 1, so 0 is left to mean
    // failure.
    d->saved.push_back(d->state);
    return (int)d->saved.size();
}

BOOL RestoreDC(HDC dc, int savedDc)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return FALSE;
    int n = (int)d->saved.size();
    // Positive levels count from 1, negative ones back from the newest. With three saved states,
    // -1 gives index 2 and level 2 gives index 1. The restored level and those above it are
    // dropped from the list.
    int index = savedDc < 0 ? n + savedDc : savedDc - 1;
    if (index < 0 || index >= n)
        return FALSE;
    DcState s = d->saved[(size_t)index];
    d->saved.resize((size_t)index);
    // The bitmap goes back through SelectObject so selection stays consistent.
    HBITMAP bitmap = s.bitmap;
    s.bitmap = d->state.bitmap;
    FlushDc(d);
    d->state = s;
    if (d->kind == HDC__::Kind::Memory && GdiCast<HBITMAP__>(bitmap))
        SelectObject(dc, bitmap);
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return 0;
    switch (index) {
    case BITSPIXEL:
        if (IsMonoTarget(d))
            return 1;
        return DisplayDepth();
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case HORZRES:
    case VERTRES: {
        // A DC with pixels reports the size of its own image; one without them reports the screen.
        if (QImage* t = DcTarget(d))
            return index == HORZRES ? t->width() : t->height();
        return index == HORZRES ? GetSystemMetrics(SM_CXSCREEN) : GetSystemMetrics(SM_CYSCREEN);
    }
    // Millimetres at 96 pixels per inch: 25.4 / 96 written in whole numbers, so 960 pixels give
    // 254.
    case HORZSIZE: return GetDeviceCaps(dc, HORZRES) * 254 / 960;
    case VERTSIZE: return GetDeviceCaps(dc, VERTRES) * 254 / 960;
    case NUMCOLORS: return DisplayDepth() == 8 ? 20 : -1;
    case SIZEPALETTE: return DisplayDepth() == 8 ? 256 : 0;
    case RASTERCAPS:
        return RC_BITBLT | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB | (DisplayDepth() == 8 ? RC_PALETTE : 0);
    default: return 0;
    }
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return nullptr;
    // A brush may be given as a small number instead of a pointer. BrushOf supplies the real
    // object for it, so that the lookup below finds something and a later caller gets back a
    // usable handle as the old brush.
    if (HBRUSH__* sys = BrushOf((HBRUSH)object); sys && (ULONG_PTR)object <= 31)
        object = sys;
    GdiObject* o = FindGdiObject(object);
    if (!o)
        return nullptr;
    HGDIOBJ old = nullptr;
    switch (o->kind) {
    case GdiKind::Pen: old = d->state.pen; d->state.pen = (HPEN)object; break;
    case GdiKind::Brush: old = d->state.brush; d->state.brush = (HBRUSH)object; break;
    case GdiKind::Font: old = d->state.font; d->state.font = (HFONT)object; break;
    case GdiKind::Region: {
        // A region is copied into the clip instead of being held, so the result is the kind of
        // region and not an old handle.
        int r = SelectClipRgn(dc, (HRGN)object);
        return (HGDIOBJ)(INT_PTR)r;
    }
    case GdiKind::Bitmap: {
        if (d->kind != HDC__::Kind::Memory)
            return nullptr;
        auto* b = static_cast<HBITMAP__*>(o);
        // The limit exists because selectedIn has room for one DC; the shared stock bitmap is
        // exempt.
        if (b->selectedIn && b->selectedIn != d && b != DefaultBitmap())
            return nullptr; // a bitmap is selected into one DC at a time
        // The order matters: drawing meant for the old bitmap is finished first, then that bitmap
        // is pushed and released, and after that the new one is installed and pulled. Flushing
        // after the switch would draw the pending text into the wrong image.
        FlushDc(d);
        auto* prev = GdiCast<HBITMAP__>(d->state.bitmap);
        if (prev && prev != b) {
            PushDibSection(prev);
            if (prev->selectedIn == d)
                prev->selectedIn = nullptr;
        }
        old = d->state.bitmap;
        d->state.bitmap = b;
        if (b != DefaultBitmap())
            b->selectedIn = d;
        PullDibSection(b);
        // Selecting a bitmap resets the clip to the whole bitmap.
        d->state.hasClip = false;
        d->state.clip = QRegion();
        break;
    }
    case GdiKind::Palette: old = d->state.palette; d->state.palette = (HPALETTE)object; break;
    default: return nullptr;
    }
    return old;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return nullptr;
    switch (type) {
    case OBJ_PEN: return d->state.pen;
    case OBJ_BRUSH: return d->state.brush;
    case OBJ_FONT: return d->state.font;
    case OBJ_BITMAP: return d->state.bitmap;
    case OBJ_PAL: return d->state.palette;
    default: return nullptr;
    }
}

BOOL GdiFlush()
{
    return TRUE;
}

// ---------------------------------------------------------------------------
// Attributes.

#define DC_ATTRIBUTE(Type, SetName, GetName, field, failure)                                                      \
    Type SetName(HDC dc, Type value)                                                                              \
    {                                                                                                             \
        HDC__* d = DcOf(dc);                                                                                      \
        if (!d)                                                                                                   \
            return failure;                                                                                       \
        Type old = (Type)d->state.field;                                                                          \
        d->state.field = value;                                                                                   \
        return old;                                                                                               \
    }                                                                                                             \
    Type GetName(HDC dc)                                                                                          \
    {                                                                                                             \
        HDC__* d = DcOf(dc);                                                                                      \
        return d ? (Type)d->state.field : failure;                                                                \
    }

// Each line makes a setter and a getter for one field of the state. The setter stores the value
// unchecked and returns the previous one; for an unknown DC both return the failure value in the
// last argument.
DC_ATTRIBUTE(COLORREF, SetTextColor, GetTextColor, textColor, CLR_INVALID)
DC_ATTRIBUTE(COLORREF, SetBkColor, GetBkColor, bkColor, CLR_INVALID)
DC_ATTRIBUTE(UINT, SetTextAlign, GetTextAlign, textAlign, 0xFFFFFFFFu)
#undef DC_ATTRIBUTE

namespace {
// Sets one mode of the DC's state when the mode is valid; the old mode, or 0
// for a bad DC or mode.
int ExchangeMode(HDC dc, int DcState::*field, int mode, bool valid)
{
    HDC__* d = DcOf(dc);
    if (!d || !valid)
        return 0;
    // A caller can pass the returned mode back to undo its change.
    int old = d->state.*field;
    d->state.*field = mode;
    return old;
}

int ReadMode(HDC dc, int DcState::*field)
{
    HDC__* d = DcOf(dc);
    return d ? d->state.*field : 0;
}
} // namespace

int SetBkMode(HDC dc, int mode)
{
    return ExchangeMode(dc, &DcState::bkMode, mode, mode == TRANSPARENT || mode == OPAQUE);
}

int GetBkMode(HDC dc)
{
    return ReadMode(dc, &DcState::bkMode);
}

int SetROP2(HDC dc, int mode)
{
    // Limits the mode to 1 through 16, the range that Rop2Pixel can turn into a table.
    return ExchangeMode(dc, &DcState::rop2, mode, mode >= R2_BLACK && mode <= R2_WHITE);
}

int GetROP2(HDC dc)
{
    return ReadMode(dc, &DcState::rop2);
}

int SetStretchBltMode(HDC dc, int mode)
{
    return ExchangeMode(dc, &DcState::stretchMode, mode, mode >= BLACKONWHITE && mode <= HALFTONE);
}

int GetStretchBltMode(HDC dc)
{
    return ReadMode(dc, &DcState::stretchMode);
}

int SetMapMode(HDC dc, int mode)
{
    HDC__* d = DcOf(dc);
    if (!d || (mode != MM_TEXT && mode != MM_ANISOTROPIC && mode != MM_ISOTROPIC))
        return 0;
    int old = d->state.mapMode;
    d->state.mapMode = mode;
    // The extents go back to 1 because SetExtField refuses to change them in MM_TEXT. The origins
    // are kept, since they apply in this mode as well.
    if (mode == MM_TEXT) {
        d->state.windowExt = SIZE{1, 1};
        d->state.viewportExt = SIZE{1, 1};
    }
    return old;
}

int GetMapMode(HDC dc)
{
    HDC__* d = DcOf(dc);
    return d ? d->state.mapMode : 0;
}

namespace {

BOOL SetPointField(HDC dc, POINT DcState::*field, int x, int y, POINT* old, bool offset)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return FALSE;
    POINT& p = d->state.*field;
    if (old)
        *old = p;
    // Reads the point before overwriting it, so the offset form adds to the present value. The old
    // value was copied out above, which lets a caller restore it later.
    p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
    return TRUE;
}

BOOL SetExtField(HDC dc, SIZE DcState::*field, int x, int y, SIZE* old)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return FALSE;
    SIZE& s = d->state.*field;
    if (old)
        *old = s;
    if (d->state.mapMode == MM_TEXT)
        return TRUE; // extents are fixed in MM_TEXT
    // A zero extent would be a divisor in ToDevice or DPtoLP, so it is refused and the old value
    // stays.
    if (x == 0 || y == 0)
        return FALSE;
    s = SIZE{x, y};
    return TRUE;
}

BOOL GetPointField(HDC dc, POINT DcState::*field, POINT* out)
{
    HDC__* d = DcOf(dc);
    if (!d || !out)
        return FALSE;
    *out = d->state.*field;
    return TRUE;
}

} // namespace

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old)
{
    return SetPointField(dc, &DcState::windowOrg, x, y, old, false);
}

BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* old)
{
    return SetPointField(dc, &DcState::windowOrg, dx, dy, old, true);
}

BOOL GetWindowOrgEx(HDC dc, POINT* org)
{
    return GetPointField(dc, &DcState::windowOrg, org);
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old)
{
    return SetPointField(dc, &DcState::viewportOrg, x, y, old, false);
}

BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old)
{
    return SetPointField(dc, &DcState::viewportOrg, dx, dy, old, true);
}

BOOL GetViewportOrgEx(HDC dc, POINT* org)
{
    return GetPointField(dc, &DcState::viewportOrg, org);
}

BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old)
{
    return SetExtField(dc, &DcState::windowExt, x, y, old);
}

BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old)
{
    return SetExtField(dc, &DcState::viewportExt, x, y, old);
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old)
{
    return SetPointField(dc, &DcState::brushOrg, x, y, old, false);
}

BOOL LPtoDP(HDC dc, POINT* points, int count)
{
    HDC__* d = DcOf(dc);
    if (!d || !points || count < 0)
        return FALSE;
    for (int i = 0; i < count; ++i) {
        // Converts in place, so the caller's logical points are gone after the call.
        QPoint q = ToDevice(d, points[i].x, points[i].y);
        points[i] = POINT{q.x(), q.y()};
    }
    return TRUE;
}

// Undoes ToDevice by taking the same steps backwards. Integer division loses detail when the
// viewport is the smaller one: with window extent 100 and viewport extent 30, logical 5 becomes
// device 1 and comes back as 3.
BOOL DPtoLP(HDC dc, POINT* points, int count)
{
    HDC__* d = DcOf(dc);
    if (!d || !points || count < 0)
        return FALSE;
    const DcState& s = d->state;
    for (int i = 0; i < count; ++i) {
        long long x = (long long)points[i].x - s.viewportOrg.x, y = (long long)points[i].y - s.viewportOrg.y;
        // Both viewport extents serve as divisors here, so scaling is left out if either is zero.
        if ((s.mapMode == MM_ANISOTROPIC || s.mapMode == MM_ISOTROPIC) && s.viewportExt.cx && s.viewportExt.cy) {
            x = x * s.windowExt.cx / s.viewportExt.cx;
            y = y * s.windowExt.cy / s.viewportExt.cy;
        }
        points[i] = POINT{(LONG)(x + s.windowOrg.x), (LONG)(y + s.windowOrg.y)};
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Clipping.

namespace {

int RegionKind(const QRegion& r)
{
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

QRegion FullRegion(HDC__* d)
{
    QImage* t = DcTarget(d);
    // Without a target there are no bounds to use, so a square of 2^20 pixels from (0, 0) takes
    // their place and lets clip calls work on such a DC.
    return t ? QRegion(t->rect()) : QRegion(QRect(0, 0, 1 << 20, 1 << 20));
}

} // namespace

int GetClipBox(HDC dc, RECT* rect)
{
    HDC__* d = DcOf(dc);
    if (!d || !rect)
        return ERROR;
    QRegion r = d->state.hasClip ? d->state.clip.intersected(FullRegion(d)) : FullRegion(d);
    if (r.isEmpty()) {
        *rect = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    QRect b = r.boundingRect();
    // Adds 1 because QRect's edges are inclusive, then converts to logical units, which is what
    // the caller expects.
    POINT pts[2] = {{b.left(), b.top()}, {b.right() + 1, b.bottom() + 1}};
    DPtoLP(dc, pts, 2);
    *rect = RECT{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
    return RegionKind(r);
}

namespace {

// The clip (the whole target while there is none) intersected with a
// rectangle in logical units, or with the rectangle taken away.
int ClipByRect(HDC dc, const RECT& rect, bool exclude)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return ERROR;
    // Text gathered so far was meant for the old clip, so it is drawn before the clip changes.
    FlushDc(d);
    QRegion area(ToDevice(d, rect));
    const QRegion clip = d->state.hasClip ? d->state.clip : FullRegion(d);
    d->state.clip = exclude ? clip.subtracted(area) : clip.intersected(area);
    d->state.hasClip = true;
    return RegionKind(d->state.clip);
}

} // namespace

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom)
{
    return ClipByRect(dc, RECT{left, top, right, bottom}, false);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom)
{
    return ClipByRect(dc, RECT{left, top, right, bottom}, true);
}

int ExtSelectClipRgn(HDC dc, HRGN region, int mode)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return ERROR;
    FlushDc(d);
    auto* r = GdiCast<HRGN__>(region);
    // A null or unknown region with RGN_COPY removes the clip; with another mode there is nothing
    // to combine, so the clip stays as it is.
    if (!r) {
        if (mode != RGN_COPY)
            return ERROR;
        d->state.hasClip = false;
        d->state.clip = QRegion();
        return SIMPLEREGION;
    }
    // Regions are in device coordinates.
    QRegion current = d->state.hasClip ? d->state.clip : FullRegion(d);
    // r->region is copied by value, so later changes to the region object do not move the DC's
    // clip.
    switch (mode) {
    case RGN_COPY: d->state.clip = r->region; break;
    case RGN_AND: d->state.clip = current.intersected(r->region); break;
    case RGN_OR: d->state.clip = current.united(r->region); break;
    case RGN_XOR: d->state.clip = current.xored(r->region); break;
    case RGN_DIFF: d->state.clip = current.subtracted(r->region); break;
    default: return ERROR;
    }
    d->state.hasClip = true;
    return RegionKind(d->state.clip);
}

int SelectClipRgn(HDC dc, HRGN region)
{
    return ExtSelectClipRgn(dc, region, RGN_COPY);
}

int GetClipRgn(HDC dc, HRGN region)
{
    HDC__* d = DcOf(dc);
    auto* r = GdiCast<HRGN__>(region);
    if (!d || !r)
        return -1;
    // Returns 0 and leaves the caller's region untouched when no clip is set; 1 means the clip was
    // copied and -1 means a bad handle.
    if (!d->state.hasClip)
        return 0;
    r->region = d->state.clip;
    return 1;
}

BOOL PtVisible(HDC dc, int x, int y)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return FALSE;
    QPoint p = ToDevice(d, x, y);
    return (d->state.hasClip ? d->state.clip.intersected(FullRegion(d)) : FullRegion(d)).contains(p);
}

BOOL RectVisible(HDC dc, const RECT* rect)
{
    HDC__* d = DcOf(dc);
    if (!d || !rect)
        return FALSE;
    // The rectangle is visible as soon as one pixel of it lies in both the clip and the target; it
    // need not fit completely.
    return (d->state.hasClip ? d->state.clip.intersected(FullRegion(d)) : FullRegion(d))
        .intersects(ToDevice(d, *rect));
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush)
{
    HDC__* d = DcOf(dc);
    auto* r = GdiCast<HRGN__>(region);
    HBRUSH__* b = BrushOf(brush);
    if (!d || !r || !b)
        return FALSE;
    for (const QRect& q : r->region)
        PatFill(d, q, b, 0xF0);
    return TRUE;
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height)
{
    HDC__* d = DcOf(dc);
    auto* r = GdiCast<HRGN__>(region);
    HBRUSH__* b = BrushOf(brush);
    if (!d || !r || !b || width <= 0 || height <= 0)
        return FALSE;
    // Keeps the pixels whose neighbours at the given distance left, right, above and below are all
    // in the region; what remains outside is the frame. A 10 by 10 square with width and height 1
    // has an inner square from 1 to 8, which leaves a border one pixel wide.
    QRegion inner = r->region.translated(width, 0).intersected(r->region.translated(-width, 0))
                        .intersected(r->region.translated(0, height))
                        .intersected(r->region.translated(0, -height));
    for (const QRect& q : r->region.subtracted(inner))
        PatFill(d, q, b, 0xF0);
    return TRUE;
}

BOOL InvertRgn(HDC dc, HRGN region)
{
    HDC__* d = DcOf(dc);
    auto* r = GdiCast<HRGN__>(region);
    if (!d || !r)
        return FALSE;
    // 0x55 inverts the destination and ignores the pattern, so no brush is passed.
    for (const QRect& q : r->region)
        PatFill(d, q, nullptr, 0x55);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Primitives.

BOOL MoveToEx(HDC dc, int x, int y, POINT* old)
{
    return SetPointField(dc, &DcState::position, x, y, old, false);
}

BOOL GetCurrentPositionEx(HDC dc, POINT* point)
{
    HDC__* d = DcOf(dc);
    if (!d || !point)
        return FALSE;
    *point = d->state.position;
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return FALSE;
    HPEN__* pen = CurrentPen(d);
    QPoint a = ToDevice(d, d->state.position.x, d->state.position.y);
    QPoint b = ToDevice(d, x, y);
    // The position moves before the pen is looked at, so a null pen still advances it. It is kept
    // in logical units and converted again by the next line.
    d->state.position = POINT{x, y};
    if (!pen || pen->style == PS_NULL)
        return TRUE;
    QPen q = QtPen(d, pen);
    // Thin lines are walked pixel by pixel, which gives dashes and leaves out the end point. Wider
    // ones go through Qt as solid lines with round ends.
    if (q.width() <= 1) {
        ThinLine(d, a, b, pen);
    } else {
        PaintShape(d, [&](QPainter& p) {
            p.setPen(q);
            p.drawLine(a, b);
        });
    }
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count)
{
    HDC__* d = DcOf(dc);
    if (!d || !points || count < 2)
        return FALSE;
    // LineTo moves the current position at each segment, while Polyline has to leave it where it
    // was, so it is saved here and put back at the end.
    POINT saved = d->state.position;
    d->state.position = points[0];
    for (int i = 1; i < count; ++i)
        LineTo(dc, points[i].x, points[i].y);
    d->state.position = saved;
    return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count)
{
    HDC__* d = DcOf(dc);
    if (!d || !points || count < 2)
        return FALSE;
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << ToDevice(d, points[i].x, points[i].y);
    HBRUSH__* brush = CurrentBrush(d);
    // Just solid brushes fill the interior; with another style the polygon gets its outline alone.
    if (brush && brush->style == BS_SOLID) {
        PaintShape(d, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgb(RgbOf(brush->color)));
            p.drawPolygon(poly, Qt::OddEvenFill);
        });
    }
    HPEN__* pen = CurrentPen(d);
    if (pen && pen->style != PS_NULL) {
        POINT saved = d->state.position;
        // Starting from the last point closes the figure. A triangle A, B, C is drawn as C-A, A-B
        // and B-C; as a thin line omits its end point, a corner is drawn once, which keeps XOR
        // modes from erasing it.
        d->state.position = points[count - 1];
        for (int i = 0; i < count; ++i)
            LineTo(dc, points[i].x, points[i].y);
        d->state.position = saved;
    }
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return FALSE;
    QRect r = ToDevice(d, RECT{left, top, right, bottom});
    HPEN__* pen = CurrentPen(d);
    HBRUSH__* brush = CurrentBrush(d);
    // An empty rectangle still shows the outline of a wide pen centred on it.
    const bool widePen = pen && pen->style != PS_NULL && pen->style != PS_INSIDEFRAME &&
                         std::abs(ScaleX(d, pen->width)) > 1;
    if (!widePen && (r.width() < 1 || r.height() < 1))
        return TRUE;
    if (r.width() < 0 || r.height() < 0)
        return TRUE;
    int l = r.left(), t = r.top(), rr = r.left() + r.width(), b = r.top() + r.height();
    if (!pen || pen->style == PS_NULL) {
        // Without a pen the interior is one pixel smaller to the right and below.
        FillDeviceBrush(d, QRect(l, t, rr - l - 1, b - t - 1), brush);
        return TRUE;
    }
    int w = std::max(1, std::abs(ScaleX(d, pen->width)));
    // The band of the outline: centred on the edges (l, t) - (right - 1, bottom - 1),
    // or inside the rectangle for PS_INSIDEFRAME.
    int outL, outT, outR, outB; // exclusive right/bottom
    // For a pen of width 3 on a rectangle from 10 to 20, outL is 10 - 1 = 9 and outR is 20 - 1 + 1
    // + 1 = 21, exclusive. The left band covers 9 to 11 around column 10, the right one 18 to 20
    // around column 19.
    if (pen->style == PS_INSIDEFRAME || w == 1) {
        outL = l;
        outT = t;
        outR = rr;
        outB = b;
    } else {
        outL = l - w / 2;
        outT = t - w / 2;
        outR = rr - 1 + (w - 1) / 2 + 1;
        outB = b - 1 + (w - 1) / 2 + 1;
    }
    int inL = outL + w, inT = outT + w, inR = outR - w, inB = outB - w;
    // A pen thicker than half the rectangle leaves no interior, so the brush is skipped and the
    // band below becomes the whole box.
    if (inR > inL && inB > inT)
        FillDeviceBrush(d, QRect(inL, inT, inR - inL, inB - inT), brush);
    if (w == 1 && pen->style >= PS_DASH && pen->style <= PS_DASHDOTDOT) {
        // Goes round clockwise. Each side omits its end point, which the next side draws as its
        // first, so corners are not mixed twice through ROP2. The dash pattern starts afresh at
        // each corner.
        ThinLine(d, QPoint(l, t), QPoint(rr - 1, t), pen);
        ThinLine(d, QPoint(rr - 1, t), QPoint(rr - 1, b - 1), pen);
        ThinLine(d, QPoint(rr - 1, b - 1), QPoint(l, b - 1), pen);
        ThinLine(d, QPoint(l, b - 1), QPoint(l, t), pen);
        return TRUE;
    }
    // The outline is filled as a region with the interior cut out. Its rectangles do not overlap,
    // so ROP2 meets a pixel once, and the fill and the outline do not touch each other's pixels.
    QRegion band = QRegion(QRect(outL, outT, outR - outL, outB - outT));
    if (inR > inL && inB > inT)
        band = band.subtracted(QRegion(QRect(inL, inT, inR - inL, inB - inT)));
    for (const QRect& q : band)
        FillDeviceSolid(d, q, RgbOf(pen->color) & 0xFFFFFF);
    return TRUE;
}

namespace {

// A shape within a rectangle in logical units, outlined with the current pen
// and filled with the current brush when it is solid: draw(painter, box, d)
// draws it in the box of device pixels that ends one pixel short of the
// rectangle's right and bottom.
template <class Draw>
BOOL DrawPenAndBrushShape(HDC dc, const RECT& rect, Draw&& draw)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return FALSE;
    QRect r = ToDevice(d, rect);
    HPEN__* pen = CurrentPen(d);
    HBRUSH__* brush = CurrentBrush(d);
    PaintShape(d, [&](QPainter& p) {
        p.setPen(QtPen(d, pen));
        if (brush && brush->style == BS_SOLID)
            p.setBrush(QColor::fromRgb(RgbOf(brush->color)));
        else
            p.setBrush(Qt::NoBrush);
        // Qt's outline lies on the far edge of the box it is given, one pixel beyond its width;
        // the box is made smaller by one so that the shape ends inside the rectangle.
        draw(p, QRect(r.left(), r.top(), r.width() - 1, r.height() - 1), d);
    });
    return TRUE;
}

} // namespace

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom)
{
    return DrawPenAndBrushShape(dc, RECT{left, top, right, bottom},
                                [](QPainter& p, const QRect& box, HDC__*) { p.drawEllipse(box); });
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height)
{
    return DrawPenAndBrushShape(dc, RECT{left, top, right, bottom}, [&](QPainter& p, const QRect& box, HDC__* d) {
        // The caller gives the full width and height of the corner ellipse, while Qt takes radii,
        // hence the halves.
        p.drawRoundedRect(box, ScaleX(d, width) / 2.0, ScaleY(d, height) / 2.0);
    });
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    HDC__* d = DcOf(dc);
    HBRUSH__* b = BrushOf(brush);
    if (!d || !rect || !b)
        return 0;
    // FillRect ignores the mix mode: it is a PATCOPY.
    PatFill(d, ToDevice(d, *rect), b, 0xF0);
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    HDC__* d = DcOf(dc);
    HBRUSH__* b = BrushOf(brush);
    if (!d || !rect || !b)
        return 0;
    QRect r = ToDevice(d, *rect);
    if (r.width() < 1 || r.height() < 1)
        return 1;
    // Four strips one pixel thick, whatever the scale. right() and bottom() are inclusive, so they
    // name the last column and row. The corners are filled twice, which does no harm because 0xF0
    // copies.
    PatFill(d, QRect(r.left(), r.top(), r.width(), 1), b, 0xF0);
    PatFill(d, QRect(r.left(), r.bottom(), r.width(), 1), b, 0xF0);
    PatFill(d, QRect(r.left(), r.top(), 1, r.height()), b, 0xF0);
    PatFill(d, QRect(r.right(), r.top(), 1, r.height()), b, 0xF0);
    return 1;
}

BOOL InvertRect(HDC dc, const RECT* rect)
{
    HDC__* d = DcOf(dc);
    if (!d || !rect)
        return FALSE;
    PatFill(d, ToDevice(d, *rect), nullptr, 0x55);
    return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect)
{
    HDC__* d = DcOf(dc);
    if (!d || !rect)
        return FALSE;
    // A dotted frame XORed on, so that drawing it twice removes it.
    QRect r = ToDevice(d, *rect);
    if (r.width() < 1 || r.height() < 1)
        return TRUE;
    ForEachPixel(d, r, [&](int x, int y, QRgb& px) {
        // right() and bottom() are the last pixels inside. Taking the pixels with an even x + y
        // makes the dots alternate along the edges and go round corners without a break.
        bool edge = x == r.left() || x == r.right() || y == r.top() || y == r.bottom();
        if (edge && ((x + y) & 1) == 0)
            Store(d, px, Rgb24(px) ^ 0xFFFFFFu);
    });
    return TRUE;
}

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags)
{
    HDC__* d = DcOf(dc);
    if (!d || !rect)
        return FALSE;
    RECT r = *rect;
    const bool soft = (flags & BF_SOFT) != 0;
    // Draws one line along the requested sides and then shrinks r by one on those sides, so a
    // second call draws just inside the first. Right and bottom are painted after left and top and
    // so win the corners they share.
    auto side = [&](int colorTopLeft, int colorBottomRight) {
        HBRUSH tl = GetSysColorBrush(colorTopLeft), br = GetSysColorBrush(colorBottomRight);
        if (flags & BF_MONO)
            tl = br = GetSysColorBrush(COLOR_WINDOWFRAME);
        RECT s;
        if (flags & BF_LEFT) {
            s = RECT{r.left, r.top, r.left + 1, r.bottom};
            FillRect(dc, &s, tl);
        }
        if (flags & BF_TOP) {
            s = RECT{r.left, r.top, r.right, r.top + 1};
            FillRect(dc, &s, tl);
        }
        if (flags & BF_RIGHT) {
            s = RECT{r.right - 1, r.top, r.right, r.bottom};
            FillRect(dc, &s, br);
        }
        if (flags & BF_BOTTOM) {
            s = RECT{r.left, r.bottom - 1, r.right, r.bottom};
            FillRect(dc, &s, br);
        }
        if (flags & BF_LEFT)
            ++r.left;
        if (flags & BF_TOP)
            ++r.top;
        if (flags & BF_RIGHT)
            --r.right;
        if (flags & BF_BOTTOM)
            --r.bottom;
    };
    // Outer then inner line; raised: light top-left, dark bottom-right.
    if (edge & BDR_RAISEDOUTER)
        side(soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    else if (edge & BDR_SUNKENOUTER)
        side(COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    // Works on the r that the outer line left behind; without an outer line, it starts at the
    // rectangle's own edge.
    if (edge & BDR_RAISEDINNER)
        side(soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    else if (edge & BDR_SUNKENINNER)
        side(COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    // Fills what the lines left over. With both lines on four sides, {0, 0, 20, 20} has shrunk to
    // {2, 2, 18, 18}, which BF_ADJUST also hands back to the caller.
    if (flags & BF_MIDDLE) {
        RECT m = r;
        FillRect(dc, &m, GetSysColorBrush(COLOR_BTNFACE));
    }
    if (flags & BF_ADJUST)
        *rect = r;
    return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return FALSE;
    // A negative size is allowed: x = 10 with width -4 gives the corners 10 and 6, which ToDevice
    // sorts.
    RECT r{x, y, x + width, y + height};
    PatFill(d, ToDevice(d, r), CurrentBrush(d), (BYTE)((rop >> 16) & 0xFF));
    return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return CLR_INVALID;
    QPoint p = ToDevice(d, x, y);
    QImage* t = DcTarget(d);
    if (!t || !DrawableRegion(d).contains(p))
        return CLR_INVALID;
    // Finishes the painter before the raw row is written. The point was checked against the
    // drawable region above, so the row and column exist.
    FlushDc(d);
    QRgb& px = reinterpret_cast<QRgb*>(t->scanLine(p.y()))[p.x()];
    Store(d, px, RgbOf(color) & 0xFFFFFF);
    // Returns the colour that was really stored, which on a monochrome target is black or white
    // and not the one asked for.
    return ColorRefOf(px);
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF color)
{
    return SetPixel(dc, x, y, color) != CLR_INVALID;
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return CLR_INVALID;
    QPoint p = ToDevice(d, x, y);
    // Uses DcPixels because reading must not mark the DC as drawn. The flush below then brings
    // pending drawing into the image before the pixel is read.
    QImage* t = DcPixels(d);
    if (!t || !t->rect().contains(p) || (d->state.hasClip && !d->state.clip.contains(p)))
        return CLR_INVALID;
    FlushDc(d);
    if (auto* b = GdiCast<HBITMAP__>(d->state.bitmap); b && d->kind == HDC__::Kind::Memory)
        PullDibSection(b);
    return ColorRefOf(t->pixel(p));
}

COLORREF GetNearestColor(HDC dc, COLORREF color)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return CLR_INVALID;
    return IsMonoTarget(d) ? ColorRefOf(MonoOf(RgbOf(color) & 0xFFFFFF)) : (color & 0xFFFFFF);
}

// ---------------------------------------------------------------------------
// Blits.

namespace {

bool UsesSource(DWORD rop)
{
    BYTE code = (BYTE)((rop >> 16) & 0xFF);
    // Compares the truth table's entries with source bit 0 against those with source bit 1; if
    // they match, the source has no influence. For 0xF0 both sides are 0x30, so no source is
    // needed; for 0xCC they are 0x33 and 0, so one is.
    return ((code >> 2) & 0x33) != (code & 0x33);
}

BOOL Blit(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
          DWORD rop, bool stretch)
{
    HDC__* d = DcOf(dest);
    if (!d)
        return FALSE;
    QRect device = ToDevice(d, RECT{x, y, x + width, y + height});
    // StretchBlt mirrors when the signs of the two widths (heights) differ.
    bool mirrorX = stretch && ((width < 0) != (srcWidth < 0));
    // The signs are compared before ToDevice sorts the corners, because they are lost afterwards.
    // A width of -10 with a source width of 10 mirrors; two negative widths cancel out.
    bool mirrorY = stretch && ((height < 0) != (srcHeight < 0));
    // Such a code is a plain brush fill, so it works even when the caller passes a null source DC.
    if (!UsesSource(rop)) {
        PatFill(d, device, BrushOf(d->state.brush), (BYTE)((rop >> 16) & 0xFF));
        return TRUE;
    }
    HDC__* s = DcOf(src);
    if (!s)
        return FALSE;
    QImage* st = DcPixels(s);
    if (!st)
        return FALSE;
    FlushDc(s);
    if (auto* b = GdiCast<HBITMAP__>(s->state.bitmap); b && s->kind == HDC__::Kind::Memory)
        PullDibSection(b);
    // A plain copy has one size for both sides. The source rectangle still goes through its own
    // DC's mapping, so the two can differ in device pixels, in which case BlitImage scales.
    if (!stretch) {
        srcWidth = width;
        srcHeight = height;
    }
    QRect srcDevice = ToDevice(s, RECT{srcX, srcY, srcX + srcWidth, srcY + srcHeight});
    QRect srcRect = srcDevice;
    // Moves the start to the far edge and negates the size, the form in which BlitImage reads
    // backwards: a source from 0 to 10 becomes left 10, width -10.
    if (mirrorX)
        srcRect = QRect(srcRect.left() + srcRect.width(), srcRect.top(), -srcRect.width(), srcRect.height());
    if (mirrorY)
        srcRect = QRect(srcRect.left(), srcRect.top() + srcRect.height(), srcRect.width(), -srcRect.height());
    // Blitting a DC onto itself reads a copy of the source pixels.
    QImage source = (st == DcPixels(d)) ? st->copy() : *st;
    bool srcMono = IsMonoTarget(s);
    // A plain copy ignores the DC's stretch mode and passes COLORONCOLOR, which keeps BlitImage
    // from averaging.
    BlitImage(d, device, source, srcRect, srcMono, s->state.bkColor, rop, stretch ? d->state.stretchMode : COLORONCOLOR);
    return TRUE;
}

} // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop)
{
    return Blit(dest, x, y, width, height, src, srcX, srcY, width, height, rop, false);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop)
{
    return Blit(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop, true);
}

BOOL MaskBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, HBITMAP mask, int maskX,
             int maskY, DWORD rop)
{
    auto* m = GdiCast<HBITMAP__>(mask);
    // With no usable mask the call is an ordinary copy with the foreground code; the background
    // code in the top byte is stripped.
    if (!m)
        return BitBlt(dest, x, y, width, height, src, srcX, srcY, rop & 0x00FFFFFFu);
    HDC__* d = DcOf(dest);
    HDC__* s = DcOf(src);
    if (!d || !s || !DcTarget(s))
        return FALSE;
    FlushBitmap(m);
    // Foreground code (high byte of rop) where the mask is 1, background
    // code (bits 24-31) where it is 0.
    DWORD fore = rop & 0x00FFFFFFu;
    // Moves the background code to the place where BlitImage looks for it. From 0xAACC0020 the
    // foreground is 0x00CC0020, a source copy, and the background is 0x00AA0000, which leaves the
    // destination as it is.
    DWORD back = ((rop >> 8) & 0x00FF0000u);
    QImage* st = DcTarget(s);
    FlushDc(s);
    QImage source = st->copy();
    QRect device = ToDevice(d, RECT{x, y, x + width, y + height});
    QImage* t = DcTarget(d);
    if (!t)
        return FALSE;
    FlushDc(d);
    // Both operations may depend on the old destination, so each has to start from it. The
    // foreground result is set aside, the old picture is put back, and the background operation
    // then runs on that.
    QImage before = t->copy();
    BlitImage(d, device, source, QRect(srcX, srcY, width, height), IsMonoTarget(s), s->state.bkColor, fore,
              COLORONCOLOR);
    QImage foreImage = t->copy();
    *t = before;
    BlitImage(d, device, source, QRect(srcX, srcY, width, height), IsMonoTarget(s), s->state.bkColor, back,
              COLORONCOLOR);
    // The target now shows the background result; pixels selected by the mask are replaced with
    // the foreground result. Positions outside the target are skipped.
    for (int yy = 0; yy < device.height(); ++yy)
        for (int xx = 0; xx < device.width(); ++xx) {
            int dx = device.left() + xx, dy = device.top() + yy;
            if (!t->rect().contains(dx, dy))
                continue;
            int mx = maskX + xx, my = maskY + yy;
            // The mask is read by its own pixel offsets. Where it does not reach, it counts as 0,
            // so the background result stays.
            bool on = mx >= 0 && my >= 0 && mx < m->image.width() && my < m->image.height() &&
                      (m->image.pixel(mx, my) & 0xFFFFFF) == 0xFFFFFF;
            if (on)
                t->setPixel(dx, dy, foreImage.pixel(dx, dy));
        }
    return TRUE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                    int srcHeight, UINT keyColor)
{
    HDC__* d = DcOf(dest);
    HDC__* s = DcOf(src);
    if (!d || !s || !DcTarget(s) || srcWidth <= 0 || srcHeight <= 0)
        return FALSE;
    FlushDc(s);
    // Works on a converted copy, so the key colour is cut out without changing the source bitmap.
    // The conversion also gives BlitImage an alpha channel to skip by.
    QImage source = DcTarget(s)->convertToFormat(QImage::Format_ARGB32);
    for (int yy = 0; yy < source.height(); ++yy) {
        auto* line = reinterpret_cast<QRgb*>(source.scanLine(yy));
        // Matching pixels become 0, so their alpha is 0 and BlitImage leaves the destination
        // there. The rest keep the opaque alpha of the conversion.
        for (int xx = 0; xx < source.width(); ++xx)
            if ((line[xx] & 0xFFFFFF) == (RgbOf(keyColor) & 0xFFFFFF))
                line[xx] = 0;
    }
    QRect device = ToDevice(d, RECT{x, y, x + width, y + height});
    BlitImage(d, device, source, ToDevice(s, RECT{srcX, srcY, srcX + srcWidth, srcY + srcHeight}), IsMonoTarget(s),
              s->state.bkColor, SRCCOPY, COLORONCOLOR);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Palettes in DCs.

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL)
{
    HDC__* d = DcOf(dc);
    if (!d || !GdiCast<HPALETTE__>(palette))
        return nullptr;
    // Selecting changes nothing but the DC's state; the colours reach the system palette when
    // RealizePalette is called. The third argument is ignored.
    HPALETTE old = d->state.palette;
    d->state.palette = palette;
    return old;
}

UINT RealizePalette(HDC dc)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return GDI_ERROR;
    auto* p = GdiCast<HPALETTE__>(d->state.palette);
    if (!p)
        return 0;
    // The system palette matters at a display depth of 8; at other depths the call just reports
    // the number of entries.
    if (DisplayDepth() == 8)
        SetSystemPalette(p->entries);
    return (UINT)p->entries.size();
}

UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries)
{
    if (!DcOf(dc) || DisplayDepth() != 8)
        return 0;
    std::vector<PALETTEENTRY> sys = SystemPalette();
    // With no buffer the call answers how many entries there are, so a caller can size one.
    if (!entries)
        return 256;
    UINT n = 0;
    // Stops at entry 256: start 250 with count 10 copies 6. Entries beyond the end of the stored
    // palette are returned as zeros.
    for (; n < count && start + n < 256; ++n)
        entries[n] = start + n < sys.size() ? sys[start + n] : PALETTEENTRY{0, 0, 0, 0};
    return n;
}
