// Image lists over QImages: each image keeps its colour pixels and, in a
// masked list, a mask (white where the background shows).
#include "platform/winui/ImageList.h"

#include "platform/winui/DcImpl.h"

#include "platform/win32/LastError.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

// Holds one image list; the functions below look it up by handle, check the index and then work on
// these fields. images and masks always have the same length, since one index is used for both, so
// code that adds or removes in one must do the same in the other. An unmasked list keeps null
// QImages in masks, and the drawing code chooses its path by that. Every stored image is exactly
// cx x cy in a 32-bit format, which the row copies and pixel loops rely on. bk is applied when
// drawing, except for icons put into an unmasked list.
struct _IMAGELIST {
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
    COLORREF bk = CLR_NONE;
    std::vector<QImage> images; // RGB32, cx x cy
    std::vector<QImage> masks;  // RGB32 black / white; empty images in an unmasked list
};

using namespace winui;

namespace {

// Largest width or height of one image, in pixels; creating and resizing a list check the same
// limit.
constexpr int kMaxSide = 4096;

std::mutex g_listsMutex;
// The live lists. Hold g_listsMutex around each use. The set is made on first use and never
// deleted, so it still works for calls made while static objects are being destroyed at exit.
std::unordered_set<const void*>& Lists()
{
    static auto* set = new std::unordered_set<const void*>;
    return *set;
}

// Turns a handle into a list, or nullptr when it isn't registered. The pointer is only compared,
// not followed, so a handle that was already destroyed can be passed in. The lock covers the
// lookup alone: using the list afterwards is left to the rule of one thread at a time per list.
_IMAGELIST* ListOf(HIMAGELIST list)
{
    std::lock_guard<std::mutex> lock(g_listsMutex);
    return list && Lists().count(list) ? list : nullptr;
}

bool Masked(const _IMAGELIST* l)
{
    return (l->flags & ILC_MASK) != 0;
}

// Makes a mask of one value: white, where the background shows everywhere, or with black set,
// where the whole image is drawn.
QImage WhiteMask(int cx, int cy, bool black)
{
    QImage m(cx, cy, QImage::Format_RGB32);
    m.fill(black ? 0xFF000000u : 0xFFFFFFFFu);
    return m;
}

// Appends the cx-wide slices of image (and of mask when given).
int AppendSlices(_IMAGELIST* l, const QImage& image, const QImage& mask)
{
    if (image.isNull() || image.height() < 1)
        return -1;
    // Only whole slices count: a bitmap 40 wide in a list of 16 gives 2 images and the last 8
    // columns are dropped. One narrower than cx gives none and fails.
    const int count = image.width() / l->cx;
    // Checked before anything is appended, so a bitmap with too many images leaves the list as it
    // was.
    if (count < 1 || l->images.size() + (size_t)count > IMAGELIST_MAX_IMAGES)
        return -1;
    const int first = (int)l->images.size();
    for (int i = 0; i < count; ++i) {
        QImage slice(l->cx, l->cy, QImage::Format_RGB32);
        slice.fill(0xFF000000u);
        // Starts out black, meaning drawn. Rows below a short bitmap therefore become solid black,
        // and slices that the mask bitmap doesn't fully cover are opaque.
        QImage maskSlice = WhiteMask(l->cx, l->cy, true);
        const int h = std::min(l->cy, image.height());
        for (int y = 0; y < h; ++y) {
            // Copies one row of slice i, at 4 bytes a pixel: for i = 2 and cx = 16 it starts at
            // byte 128.
            memcpy(slice.scanLine(y), image.constScanLine(y) + (size_t)i * l->cx * 4, (size_t)l->cx * 4);
            if (!mask.isNull() && y < mask.height() && (i + 1) * l->cx <= mask.width())
                memcpy(maskSlice.scanLine(y), mask.constScanLine(y) + (size_t)i * l->cx * 4, (size_t)l->cx * 4);
        }
        l->images.push_back(slice);
        // An unmasked list gets a null entry even when a mask was passed in, which keeps the two
        // vectors equally long.
        l->masks.push_back(Masked(l) ? maskSlice : QImage());
    }
    return first;
}

// The pixels an image draws as an ARGB image (alpha 0: left alone), for
// the blended and background-colour draws.
QImage Composite(const _IMAGELIST* l, int index, COLORREF bk, bool blend, int blendPercent, COLORREF fg)
{
    const QImage& image = l->images[(size_t)index];
    const QImage& mask = l->masks[(size_t)index];
    QImage out(image.size(), QImage::Format_ARGB32);
    // No colour given means the system highlight colour.
    const QRgb tint = RgbOf(fg == CLR_DEFAULT || fg == CLR_NONE ? GetSysColor(COLOR_HIGHLIGHT) : fg);
    const QRgb back = bk == CLR_NONE ? 0 : RgbOf(bk);
    for (int y = 0; y < image.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* m = mask.isNull() ? nullptr : reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Without a mask no pixel counts as background, so the whole image is drawn and bk has
            // no effect.
            const bool shows = m && (m[x] & 0xFFFFFF) == 0xFFFFFF;
            if (shows) {
                // With CLR_NONE the pixel gets alpha 0 and is left alone; any other background
                // colour is painted opaque and takes no part in the blend.
                o[x] = bk == CLR_NONE ? 0u : back | 0xFF000000u;
                continue;
            }
            QRgb c = s[x];
            if (blend) {
                // Weighted average of one colour channel, where the 50 rounds to nearest. At 25
                // percent, 0 mixed with 255 gives (0 + 6375 + 50) / 100 = 64.
                auto mix = [&](int a, int b) { return (a * (100 - blendPercent) + b * blendPercent + 50) / 100; };
                c = qRgb(mix(qRed(c), qRed(tint)), mix(qGreen(c), qGreen(tint)), mix(qBlue(c), qBlue(tint)));
            }
            o[x] = 0xFF000000u | c;
        }
    }
    return out;
}

} // namespace

// The last two parameters, the initial size and the growth, are ignored, since the vectors grow by
// themselves. The list is filled in before it is registered, so no lookup can find it half made.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int)
{
    if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* l = new _IMAGELIST;
    l->cx = cx;
    l->cy = cy;
    l->flags = flags;
    std::lock_guard<std::mutex> lock(g_listsMutex);
    Lists().insert(l);
    return l;
}

BOOL ImageList_Destroy(HIMAGELIST list)
{
    {
        std::lock_guard<std::mutex> lock(g_listsMutex);
        // Erasing from the set decides who may delete: a second call with the same handle finds
        // nothing and answers FALSE. From here on ListOf refuses the handle, and the memory is
        // freed outside the lock.
        if (!list || !Lists().erase(list))
            return FALSE;
    }
    delete list;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask)
{
    _IMAGELIST* l = ListOf(list);
    if (!l)
        return -1;
    QImage maskImage = mask ? BitmapImage(mask) : QImage();
    if (!maskImage.isNull()) {
        // Reduces the mask to pure black and white, because the draws AND it with the screen and
        // Composite looks for exact white. Writing through scanLine detaches the QImage, so the
        // caller's bitmap keeps its pixels.
        for (int y = 0; y < maskImage.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(maskImage.scanLine(y));
            for (int x = 0; x < maskImage.width(); ++x)
                line[x] = MonoOf(line[x]) ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    return AppendSlices(l, BitmapImage(image), maskImage);
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask)
{
    _IMAGELIST* l = ListOf(list);
    if (!l || index < 0 || (size_t)index >= l->images.size())
        return FALSE;
    // Appended as the last image, then moved into place.
    const size_t before = l->images.size();
    // Add may append several slices when the bitmap is wider than cx. Only the first one, at
    // position before, is used, and cutting both vectors back to their old length drops them all.
    // As this goes through Add, it also fails on a list that is already full.
    if (ImageList_Add(list, image, mask) < 0)
        return FALSE;
    l->images[(size_t)index] = l->images[before];
    l->masks[(size_t)index] = l->masks[before];
    l->images.resize(before);
    l->masks.resize(before);
    return TRUE;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor)
{
    _IMAGELIST* l = ListOf(list);
    if (!l)
        return -1;
    QImage colors = BitmapImage(image);
    if (colors.isNull())
        return -1;
    QImage mask = WhiteMask(colors.width(), colors.height(), true);
    // Compared without alpha, so only red, green and blue decide whether a pixel is transparent.
    const QRgb key = RgbOf(maskColor) & 0xFFFFFF;
    for (int y = 0; y < colors.height(); ++y) {
        auto* c = reinterpret_cast<QRgb*>(colors.scanLine(y));
        auto* m = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < colors.width(); ++x)
            if ((c[x] & 0xFFFFFF) == key) {
                m[x] = 0xFFFFFFFFu;
                // The masked draw ORs the image onto the screen, so a transparent pixel has to be
                // black; any other colour would tint the background.
                c[x] = 0xFF000000u;
            }
    }
    // colors has lost its key pixels by now, so the bitmap is read again.
    if (!Masked(l)) // an unmasked list keeps the colours as they were
        return AppendSlices(l, BitmapImage(image), QImage());
    return AppendSlices(l, colors, mask);
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon)
{
    _IMAGELIST* l = ListOf(list);
    auto* o = GdiCast<HICON__>(icon);
    if (!l || !o || index < -1 || (index >= 0 && (size_t)index >= l->images.size()))
        return -1;
    if (index == -1 && l->images.size() >= IMAGELIST_MAX_IMAGES)
        return -1;
    // Stretches the icon to the list's size without keeping its proportions. Icons with alpha are
    // smoothed; the others take the nearest pixel, so no mixed colours or half-transparent edges
    // appear.
    QImage color = o->color.scaled(l->cx, l->cy, Qt::IgnoreAspectRatio,
                                   o->alpha ? Qt::SmoothTransformation : Qt::FastTransformation);
    QImage mask(l->cx, l->cy, QImage::Format_RGB32);
    QImage image(l->cx, l->cy, QImage::Format_RGB32);
    for (int y = 0; y < l->cy; ++y) {
        const auto* c = reinterpret_cast<const QRgb*>(color.constScanLine(y));
        auto* m = reinterpret_cast<QRgb*>(mask.scanLine(y));
        auto* i = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < l->cx; ++x) {
            const int a = qAlpha(c[x]);
            // A mask pixel is all or nothing: any alpha above 0 counts as drawn.
            m[x] = a ? 0xFF000000u : 0xFFFFFFFFu;
            // Alpha pixels are kept blended over black (the masked draw ORs them in).
            i[x] = o->alpha ? qRgb(qRed(c[x]) * a / 255, qGreen(c[x]) * a / 255, qBlue(c[x]) * a / 255)
                            : (a ? c[x] | 0xFF000000u : 0xFF000000u);
        }
    }
    if (!Masked(l)) {
        // Without a mask the icon is drawn over the list's background colour.
        const QRgb back = l->bk == CLR_NONE ? 0xFF000000u : RgbOf(l->bk);
        for (int y = 0; y < l->cy; ++y) {
            auto* i = reinterpret_cast<QRgb*>(image.scanLine(y));
            const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
            for (int x = 0; x < l->cx; ++x)
                if ((m[x] & 0xFFFFFF) == 0xFFFFFF)
                    i[x] = back;
        }
    }
    if (index == -1) {
        l->images.push_back(image);
        l->masks.push_back(Masked(l) ? mask : QImage());
        return (int)l->images.size() - 1;
    }
    l->images[(size_t)index] = image;
    l->masks[(size_t)index] = Masked(l) ? mask : QImage();
    return index;
}

BOOL ImageList_Remove(HIMAGELIST list, int index)
{
    _IMAGELIST* l = ListOf(list);
    if (!l || index < -1 || (index >= 0 && (size_t)index >= l->images.size()))
        return FALSE;
    if (index == -1) {
        l->images.clear();
        l->masks.clear();
    } else {
        // Both vectors lose the same position, and the images after it move down by one index.
        l->images.erase(l->images.begin() + index);
        l->masks.erase(l->masks.begin() + index);
    }
    return TRUE;
}

BOOL ImageList_Copy(HIMAGELIST dstList, int dst, HIMAGELIST srcList, int src, UINT flags)
{
    _IMAGELIST* d = ListOf(dstList);
    _IMAGELIST* s = ListOf(srcList);
    // Sizes and masking have to match, because the images are taken over as they are, without
    // scaling or making a mask. Any flag other than ILCF_SWAP is refused.
    if (!d || !s || (flags & ~ILCF_SWAP) || d->cx != s->cx || d->cy != s->cy || Masked(d) != Masked(s))
        return FALSE;
    if (dst < 0 || src < 0 || (size_t)dst >= d->images.size() || (size_t)src >= s->images.size())
        return FALSE;
    if (flags & ILCF_SWAP) {
        std::swap(d->images[(size_t)dst], s->images[(size_t)src]);
        if (Masked(d))
            std::swap(d->masks[(size_t)dst], s->masks[(size_t)src]);
    } else {
        d->images[(size_t)dst] = s->images[(size_t)src].copy();
        if (Masked(d))
            d->masks[(size_t)dst] = s->masks[(size_t)src].copy();
    }
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list)
{
    _IMAGELIST* l = ListOf(list);
    return l ? (int)l->images.size() : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count)
{
    _IMAGELIST* l = ListOf(list);
    if (!l || count > IMAGELIST_MAX_IMAGES)
        return FALSE;
    // At most one of the two loops runs: the first drops images from the end, the second adds
    // blanks.
    while (l->images.size() > count) {
        l->images.pop_back();
        l->masks.pop_back();
    }
    while (l->images.size() < count) {
        QImage blank(l->cx, l->cy, QImage::Format_RGB32);
        blank.fill(0xFF000000u);
        l->images.push_back(blank);
        // A white mask over black pixels makes a new image invisible in a masked list until it is
        // replaced. In an unmasked list it draws as a black square.
        l->masks.push_back(Masked(l) ? WhiteMask(l->cx, l->cy, false) : QImage());
    }
    return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy)
{
    _IMAGELIST* l = ListOf(list);
    if (!l || !cx || !cy)
        return FALSE;
    *cx = l->cx;
    *cy = l->cy;
    return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy)
{
    _IMAGELIST* l = ListOf(list);
    if (!l || cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide)
        return FALSE;
    l->cx = cx;
    l->cy = cy;
    // The stored pixels have the old size and would break the rule that every image is cx x cy, so
    // they are dropped even if the size stays the same. The flags and the background colour
    // remain.
    l->images.clear();
    l->masks.clear();
    return TRUE;
}

// Answers the previous colour, or CLR_NONE for an unknown list, which is also what a new list
// starts with.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color)
{
    _IMAGELIST* l = ListOf(list);
    if (!l)
        return CLR_NONE;
    COLORREF old = l->bk;
    l->bk = color;
    return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list)
{
    _IMAGELIST* l = ListOf(list);
    return l ? l->bk : CLR_NONE;
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT)
{
    _IMAGELIST* l = ListOf(list);
    if (!l || index < 0 || (size_t)index >= l->images.size())
        return nullptr;
    const QImage& mask = l->masks[(size_t)index];
    // An unmasked image gets an all-black mask, so the icon is opaque over its whole area.
    return NewIcon(l->images[(size_t)index], mask.isNull() ? WhiteMask(l->cx, l->cy, true) : mask, true, 0, 0);
}

BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg,
                      UINT style)
{
    _IMAGELIST* l = ListOf(list);
    HDC__* d = DcOf(dc);
    if (!l || !d || index < 0 || (size_t)index >= l->images.size())
        return FALSE;
    // dx and dy crop rather than stretch: 8 in a list of 16 draws the left 8 columns. 0 or less,
    // or more than the image has, means the full size.
    const int w = dx > 0 ? std::min(dx, l->cx) : l->cx;
    const int h = dy > 0 ? std::min(dy, l->cy) : l->cy;
    const QRect device = ToDevice(d, RECT{x, y, x + w, y + h});
    const QRect src(0, 0, w, h);
    const QImage& image = l->images[(size_t)index];
    const QImage& mask = l->masks[(size_t)index];
    const COLORREF white = RGB(255, 255, 255);
    // Comes before the background and blend choices, which therefore don't affect it. An unmasked
    // list draws a black rectangle.
    if (style & ILD_MASK) {
        BlitImage(d, device, mask.isNull() ? WhiteMask(l->cx, l->cy, true) : mask, src, false, white, SRCCOPY,
                  COLORONCOLOR);
        return TRUE;
    }
    if (bk == CLR_DEFAULT)
        bk = l->bk;
    // ILD_TRANSPARENT wins over a background colour, whether passed in or set on the list. For an
    // unmasked image the 0 is only a placeholder, as it has no background pixels to fill.
    if ((style & ILD_TRANSPARENT) || mask.isNull())
        bk = mask.isNull() ? 0 : CLR_NONE;
    const bool blend = (style & (ILD_BLEND25 | ILD_BLEND50)) != 0;
    if (!mask.isNull() && bk == CLR_NONE && !blend) {
        // The masked draw: the mask ANDed in, then the image ORed in.
        BlitImage(d, device, mask, src, false, white, SRCAND, COLORONCOLOR);
        // The AND has turned the image's pixels black on the screen and kept the rest. The OR then
        // puts the colours into the black part, and the image's black background pixels change
        // nothing.
        BlitImage(d, device, image, src, false, white, SRCPAINT, COLORONCOLOR);
        return TRUE;
    }
    if (mask.isNull() && !blend) {
        BlitImage(d, device, image, src, false, white, SRCCOPY, COLORONCOLOR);
        return TRUE;
    }
    if (!mask.isNull() && bk == CLR_NONE)
        BlitImage(d, device, mask, src, false, white, SRCAND, COLORONCOLOR); // background pixels kept
    // What remains is a blend, or a masked image over a background colour. If both blend flags are
    // set, 50 percent wins.
    QImage drawn = Composite(l, index, bk, blend, (style & ILD_BLEND50) ? 50 : 25, fg);
    BlitImage(d, device, drawn, src, false, white, SRCCOPY, COLORONCOLOR);
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style)
{
    // Zero for dx and dy draws the full image, and CLR_DEFAULT stands for the list's own
    // background and the highlight colour.
    return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}
