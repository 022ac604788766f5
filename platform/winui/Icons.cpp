// Icons and cursors: objects from resource images, .ico/.cur and .bmp
// files, the standard icons, LoadImage, GetIconInfo, CreateIconIndirect,
// CopyIcon, DestroyIcon, DrawIcon, DrawIconEx and DrawState.
#include "platform/winui/DcImpl.h"
#include "platform/winui/Dib.h"
#include "platform/winui/WinResources.h"

#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QStyle>
#include <QPolygon>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace winui {

namespace {

// Longest side an icon may have. LoadImage accepts requests up to 32 times this (32768) because
// bitmaps share its size check, and DrawIconEx and DrawState accept drawing sizes up to 8 times
// this (8192).
constexpr int kMaxIconSide = 1024;
// ReadWholeFile refuses larger files. IconFromResourceImage applies the same limit to PNG data,
// which also keeps its cast of the size to int in range.
constexpr DWORD kMaxImageFile = 64u * 1024 * 1024;

WORD Le16(const BYTE* p) { return (WORD)(p[0] | (p[1] << 8)); }
// Each byte is widened to DWORD before the shift: as a promoted int, a top byte of 0x80 or more
// shifted by 24 would run into the sign bit. Reading byte by byte also makes the result
// independent of the pointer's alignment.
DWORD Le32(const BYTE* p) { return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24); }

// Expects pixels to hold at least width * height values, top row first, already in QImage's
// 0xAARRGGBB order. The result is a null image when Qt can't create one of that size, so callers
// test for that.
QImage ImageOfPixels(int width, int height, const std::vector<uint32_t>& pixels)
{
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    // Rows are copied one at a time into the scan lines Qt hands out. The size_t casts keep the
    // offset and byte count from being computed in int.
    for (int y = 0; y < height; ++y)
        memcpy(image.scanLine(y), pixels.data() + (size_t)y * width, (size_t)width * 4);
    return image;
}

// The mask of an image with alpha: white where nothing is drawn.
QImage MaskOfAlpha(const QImage& color)
{
    QImage mask(color.size(), QImage::Format_RGB32);
    for (int y = 0; y < color.height(); ++y) {
        const auto* c = reinterpret_cast<const QRgb*>(color.constScanLine(y));
        auto* m = reinterpret_cast<QRgb*>(mask.scanLine(y));
        // Any alpha above 0 counts as drawn, so a pixel with alpha 1 is black in the mask just
        // like one with alpha 255.
        for (int x = 0; x < color.width(); ++x)
            m[x] = qAlpha(c[x]) ? 0xFF000000u : 0xFFFFFFFFu;
    }
    return mask;
}

// Every icon and cursor object in this code is made here and registered. DestroyIcon is the
// counterpart that unregisters and deletes it. An icon ignores the hot spot passed in and uses its
// centre, so a 32x32 icon gets (16, 16); only cursors keep hx and hy.
HICON__* NewIconObject(const QImage& color, const QImage& mask, bool alpha, bool isIcon, DWORD hx, DWORD hy)
{
    auto* o = new HICON__;
    o->color = color;
    o->mask = mask;
    o->alpha = alpha;
    o->isIcon = isIcon;
    o->xHotspot = isIcon ? (DWORD)(color.width() / 2) : hx;
    o->yHotspot = isIcon ? (DWORD)(color.height() / 2) : hy;
    RegisterGdiObject(o);
    return o;
}

// Scales an icon to width x height (a new object, not shared).
HICON ScaledIcon(const HICON__* o, int width, int height)
{
    // This limit is tighter than the one in LoadImage, so a request for a 2000-pixel icon passes
    // there and ends here with null.
    if (width <= 0 || height <= 0 || width > kMaxIconSide || height > kMaxIconSide)
        return nullptr;
    QImage color = o->color, mask = o->mask;
    DWORD hx = o->xHotspot, hy = o->yHotspot;
    if (color.width() != width || color.height() != height) {
        // Smooth scaling invents in-between values, which suits alpha. An icon with a plain mask
        // needs each pixel to stay wholly drawn or wholly screen, so it is scaled by picking
        // existing pixels.
        auto mode = o->alpha ? Qt::SmoothTransformation : Qt::FastTransformation;
        color = color.scaled(width, height, Qt::IgnoreAspectRatio, mode);
        // With alpha, the mask is derived again from the scaled colours so that the two agree on
        // which pixels are drawn. Without it, mask and colour are scaled in the same fast mode and
        // stay in step.
        mask = o->alpha ? MaskOfAlpha(color) : mask.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (o->color.width() > 0 && o->color.height() > 0) {
            // The hot spot moves with the picture: x = 10 in a 32-wide cursor scaled to 48 becomes
            // 10 * 48 / 32 = 15. For icons NewIconObject replaces the value with the centre
            // anyway.
            hx = hx * (DWORD)width / (DWORD)o->color.width();
            hy = hy * (DWORD)height / (DWORD)o->color.height();
        }
    }
    HICON__* n = NewIconObject(color, mask, o->alpha, o->isIcon, hx, hy);
    // The shared flag and standardId are deliberately absent from what is carried over: the copy
    // belongs to whoever asked for it, and DestroyIcon must be able to free it.
    n->bitCount = o->bitCount;
    n->resourceImage = o->resourceImage;
    n->resourceImageSize = o->resourceImageSize;
    return n;
}

// The image of a standard icon or cursor: shapes only (no text), so it
// draws the same everywhere.
QImage StandardImage(WORD id, bool cursor, DWORD* hx, DWORD* hy)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage has undefined contents. Pixels no shape touches must have alpha 0, because
    // StandardIconObject passes this image to NewIcon without a mask and the mask is then derived
    // from alpha.
    image.fill(0);
    QPainter p(&image);
    // Without antialiasing a pixel is either painted or left transparent, which keeps the outlines
    // hard and the derived mask exact.
    p.setRenderHint(QPainter::Antialiasing, false);
    *hx = 16;
    *hy = 16;
    if (cursor) {
        if (id == 32512 || id == 32650 || id == 32651 || id == 32516 || id == 32648) { // arrow-like
            QPolygon arrow;
            // The first point is the tip of the arrow, and the hot spot below is set to that same
            // point.
            arrow << QPoint(0, 0) << QPoint(0, 16) << QPoint(4, 12) << QPoint(7, 19) << QPoint(9, 18)
                  << QPoint(6, 11) << QPoint(11, 11);
            p.setPen(Qt::black);
            p.setBrush(Qt::white);
            p.drawPolygon(arrow);
            *hx = 0;
            *hy = 0;
        } else if (id == 32513) { // I-beam
            p.setPen(Qt::black);
            p.drawLine(16, 6, 16, 25);
            p.drawLine(13, 6, 19, 6);
            p.drawLine(13, 25, 19, 25);
        } else if (id == 32514) { // wait
            p.setPen(Qt::black);
            p.setBrush(Qt::white);
            p.drawEllipse(QRect(8, 8, 16, 16));
            p.drawLine(16, 16, 16, 10);
            p.drawLine(16, 16, 20, 16);
        } else { // cross, sizes, hand: a cross-hair at the hot spot
            p.setPen(Qt::black);
            p.drawLine(16, 4, 16, 28);
            p.drawLine(4, 16, 28, 16);
        }
        return image;
    }
    QColor disc;
    switch (id) {
    case 32513: disc = QColor(0xCC, 0x00, 0x00); break; // hand (error)
    case 32514: disc = QColor(0x00, 0x33, 0x99); break; // question
    case 32516: disc = QColor(0x00, 0x55, 0xCC); break; // asterisk (information)
    default: break;
    }
    // A default-constructed QColor is invalid, so ids without a disc go on to the other shapes.
    if (disc.isValid()) {
        p.setPen(Qt::black);
        p.setBrush(disc);
        p.drawEllipse(QRect(2, 2, 27, 27));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        if (id == 32513) {
            p.setPen(QPen(Qt::white, 3));
            p.drawLine(10, 10, 21, 21);
            p.drawLine(21, 10, 10, 21);
        } else if (id == 32514) {
            p.drawRect(12, 8, 8, 3);
            p.drawRect(17, 11, 3, 5);
            p.drawRect(14, 15, 3, 4);
            p.drawRect(14, 21, 3, 3);
        } else {
            p.drawRect(14, 8, 4, 4);
            p.drawRect(14, 14, 4, 10);
        }
    } else if (id == 32515) { // exclamation
        QPolygon triangle;
        triangle << QPoint(16, 2) << QPoint(30, 28) << QPoint(2, 28);
        p.setPen(Qt::black);
        p.setBrush(QColor(0xFF, 0xCC, 0x00));
        p.drawPolygon(triangle);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRect(15, 10, 3, 10);
        p.drawRect(15, 22, 3, 3);
    } else if (id == 32517) { // windows logo: four panes
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xCC, 0x00, 0x00));
        p.drawRect(3, 3, 12, 12);
        p.setBrush(QColor(0x00, 0x99, 0x00));
        p.drawRect(17, 3, 12, 12);
        p.setBrush(QColor(0x00, 0x33, 0xCC));
        p.drawRect(3, 17, 12, 12);
        p.setBrush(QColor(0xFF, 0xCC, 0x00));
        p.drawRect(17, 17, 12, 12);
    } else if (id == 32518) { // shield
        QPolygon shield;
        shield << QPoint(4, 3) << QPoint(27, 3) << QPoint(27, 16) << QPoint(16, 29) << QPoint(4, 16);
        p.setPen(Qt::black);
        p.setBrush(QColor(0x00, 0x33, 0x99));
        p.drawPolygon(shield);
    } else { // application: a window with a title bar
        // Ids with no shape of their own also end here, so an unknown id still gets a visible
        // icon.
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(2, 4, 27, 23);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x00, 0x00, 0x80));
        p.drawRect(3, 5, 26, 5);
    }
    return image;
}

// Reads a file through the layer's file API, at most kMaxImageFile bytes.
bool ReadWholeFile(LPCSTR path, std::vector<BYTE>& out)
{
    // If the open fails, the last error is whatever CreateFile left. Failures after this point are
    // reported as ERROR_INVALID_DATA.
    HANDLE f = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD high = 0;
    DWORD size = GetFileSize(f, &high);
    // A non-zero high part means 4 GB or more, where the low part alone could look small enough.
    // The limit is checked before the buffer is allocated.
    bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= kMaxImageFile;
    if (ok) {
        out.resize(size);
        DWORD read = 0;
        // An empty file succeeds with an empty vector and no read; rejecting it is left to the
        // decoders. A read that returns fewer bytes than the size counts as a failure.
        ok = size == 0 || (ReadFile(f, out.data(), size, &read, nullptr) && read == size);
    }
    // The file is closed on both paths, and before the error is set, so closing can't replace the
    // error the caller sees.
    CloseHandle(f);
    if (!ok)
        SetLastError(ERROR_INVALID_DATA);
    return ok;
}

HICON__* IconObject(HICON icon)
{
    return GdiCast<HICON__>(icon);
}

// Draws an icon image (already of the device size) through the DC:
// alpha-blended, or the AND mask then the XOR colour.
void DrawIconImage(HDC__* d, const QRect& device, const HICON__* o, const QImage& color, const QImage& mask,
                   UINT flags)
{
    const QRect src(0, 0, color.width(), color.height());
    const bool image = (flags & DI_IMAGE) != 0, masked = (flags & DI_MASK) != 0;
    // The blending path is taken only when both parts are asked for. With DI_IMAGE or DI_MASK
    // alone, an alpha icon goes through the plain copies at the end, like any other.
    if (image && masked && o->alpha) {
        // Blend over the pixels there now; fully transparent pixels stay.
        QImage* t = DcTarget(d);
        if (!t)
            return;
        // Drawing still pending in the DC has to reach the target image first, since the loop
        // below reads those pixels as the background.
        FlushDc(d);
        QImage scaled = color.scaled(device.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImage blended(device.size(), QImage::Format_ARGB32);
        for (int y = 0; y < device.height(); ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
            auto* b = reinterpret_cast<QRgb*>(blended.scanLine(y));
            const int ty = device.top() + y;
            for (int x = 0; x < device.width(); ++x) {
                const int tx = device.left() + x;
                const int a = qAlpha(s[x]);
                // The rectangle may extend past the target. Those positions have no pixel to read,
                // so opaque black stands in for them.
                QRgb under = tx >= 0 && ty >= 0 && tx < t->width() && ty < t->height()
                                 ? reinterpret_cast<const QRgb*>(t->constScanLine(ty))[tx]
                                 : 0xFF000000u;
                if (a == 0) {
                    b[x] = 0; // leave
                    continue;
                }
                // Adding 127 rounds the division instead of truncating it. Colour 200 over 100 at
                // alpha 128 gives (25600 + 12700 + 127) / 255 = 150.
                auto mix = [a](int c, int u) { return (c * a + u * (255 - a) + 127) / 255; };
                // The result is written as opaque because the background is already mixed in;
                // keeping the alpha would apply it twice.
                b[x] = qRgba(mix(qRed(s[x]), qRed(under)), mix(qGreen(s[x]), qGreen(under)),
                             mix(qBlue(s[x]), qBlue(under)), 255);
            }
        }
        // Scaling and blending were done at device size, so source and destination rectangles
        // match and the blit has nothing left to stretch.
        BlitImage(d, device, blended, QRect(QPoint(0, 0), device.size()), false, RGB(255, 255, 255), SRCCOPY, COLORONCOLOR);
        return;
    }
    // The XOR step needs the RGB values of every pixel, including those with alpha 0, so the alpha
    // that NewIcon put there is dropped.
    QImage xorImage = color.convertToFormat(QImage::Format_RGB32);
    if (image && masked) {
        // The AND must come first: black mask pixels clear the target and white ones keep it. XOR
        // then puts the colour on the cleared pixels. Where the mask is white, a black colour
        // leaves the screen as it is and a white one inverts it.
        BlitImage(d, device, mask, src, false, RGB(255, 255, 255), SRCAND, COLORONCOLOR);
        BlitImage(d, device, xorImage, src, false, RGB(255, 255, 255), SRCINVERT, COLORONCOLOR);
    } else if (masked) {
        BlitImage(d, device, mask, src, false, RGB(255, 255, 255), SRCCOPY, COLORONCOLOR);
    } else if (image) {
        BlitImage(d, device, xorImage, src, false, RGB(255, 255, 255), SRCCOPY, COLORONCOLOR);
    }
}

} // namespace

// There are two kinds of icon. A null mask means the alpha channel decides what is drawn, and the
// mask is derived from it. A given mask, of exactly the same size, makes an icon drawn with AND
// and XOR, and its colours' old alpha is overwritten.
HICON NewIcon(const QImage& color, const QImage& mask, bool isIcon, DWORD xHotspot, DWORD yHotspot)
{
    if (color.isNull() || color.width() > kMaxIconSide || color.height() > kMaxIconSide)
        return nullptr;
    if (mask.isNull()) {
        QImage c = color.convertToFormat(QImage::Format_ARGB32);
        return NewIconObject(c, MaskOfAlpha(c), true, isIcon, xHotspot, yHotspot);
    }
    if (mask.size() != color.size())
        return nullptr;
    QImage m = mask.convertToFormat(QImage::Format_RGB32);
    QImage c = color.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < c.height(); ++y) {
        auto* cl = reinterpret_cast<QRgb*>(c.scanLine(y));
        auto* ml = reinterpret_cast<QRgb*>(m.scanLine(y));
        for (int x = 0; x < c.width(); ++x) {
            // Only pure white counts as screen; every other mask value becomes black. After this
            // the mask holds just two values, as the AND step requires.
            const bool screen = (ml[x] & 0xFFFFFF) == 0xFFFFFF;
            ml[x] = screen ? 0xFFFFFFFFu : 0xFF000000u;
            // Alpha follows the mask so that code using the colour image alone, such as DrawState,
            // sees the right shape. The RGB part stays: red under a white mask becomes 0x00FF0000,
            // and the XOR step still needs that red.
            cl[x] = (cl[x] & 0x00FFFFFFu) | (screen ? 0u : 0xFF000000u);
        }
    }
    return NewIconObject(c, m, false, isIcon, xHotspot, yHotspot);
}

// Takes one image as stored in a resource or an .ico/.cur file: either a complete PNG or a DIB
// without a file header whose colour rows are followed by a 1-bpp mask. The returned icon is a new
// object that the caller owns.
HICON IconFromResourceImage(const BYTE* data, size_t size, bool isIcon, DWORD xHotspot, DWORD yHotspot)
{
    if (!data || size < 12)
        return nullptr;
    static const BYTE png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= sizeof png && memcmp(data, png, sizeof png) == 0) {
        if (size > kMaxImageFile)
            return nullptr;
        QImage image = QImage::fromData(data, (int)size, "PNG");
        if (image.isNull() || image.width() > kMaxIconSide || image.height() > kMaxIconSide)
            return nullptr;
        // A PNG has no separate mask, so the null mask selects the alpha kind of icon.
        return NewIcon(image.convertToFormat(QImage::Format_ARGB32), QImage(), isIcon, xHotspot, yHotspot);
    }
    DibInfo info;
    if (!ParseDibInfo(data, size, false, info, nullptr))
        return nullptr;
    // The header's height covers the XOR and the AND bitmaps.
    if (info.compression != 0 && info.compression != 3)
        return nullptr;
    // A 32x32 icon has a header height of 64: 32 colour rows and 32 mask rows.
    const int height = info.height / 2;
    if (height <= 0 || info.width > kMaxIconSide || height > kMaxIconSide)
        return nullptr;
    DibInfo xorInfo = info;
    // The decoder gets a copy with the halved height, so that it reads the colour rows and doesn't
    // take the mask rows for more of them.
    xorInfo.height = height;
    const BYTE* bits = data + info.infoSize;
    const size_t bitsLength = size - info.infoSize;
    std::vector<uint32_t> pixels;
    if (!DecodeDibBits(xorInfo, bits, bitsLength, pixels, nullptr))
        return nullptr;
    const size_t xorStride = DibStride(info.width, info.bitCount);
    const size_t xorBytes = xorStride * (size_t)height;
    QImage color = ImageOfPixels(info.width, height, pixels);
    if (color.isNull())
        return nullptr;
    // 32-bpp images may carry alpha in the fourth byte.
    bool alpha = false;
    if (info.bitCount == 32 && info.compression == 0) {
        for (int row = 0; row < height; ++row) {
            // Rows are stored bottom first unless topDown is set: with 32 rows, image row 0 comes
            // from stored row 31.
            const BYTE* src = bits + (size_t)(info.topDown ? row : height - 1 - row) * xorStride;
            auto* line = reinterpret_cast<QRgb*>(color.scanLine(row));
            for (int x = 0; x < info.width; ++x) {
                BYTE a = src[4 * x + 3];
                // One non-zero byte anywhere is enough to treat the fourth byte as alpha. If all
                // are 0 the byte carries nothing, since the icon would be invisible, and the mask
                // is used instead; NewIcon then rewrites the zero alpha stored here.
                alpha = alpha || a != 0;
                line[x] = (line[x] & 0x00FFFFFFu) | ((QRgb)a << 24);
            }
        }
    }
    const size_t maskStride = DibStride(info.width, 1);
    // The mask starts straight after the colour rows. For 32x32 it takes 4 bytes a row, 128 bytes
    // in all.
    const bool hasMask = maskStride && bitsLength - xorBytes >= maskStride * (size_t)height;
    // Real alpha makes the stored mask redundant, so an image with alpha is accepted even when its
    // mask is missing.
    if (alpha) {
        HICON icon = NewIcon(color, QImage(), isIcon, xHotspot, yHotspot);
        if (icon)
            icon->bitCount = (WORD)info.bitCount;
        return icon;
    }
    // With neither alpha nor a mask, nothing says which pixels are transparent.
    if (!hasMask)
        return nullptr;
    QImage mask(info.width, height, QImage::Format_RGB32);
    const BYTE* maskBits = bits + xorBytes;
    for (int row = 0; row < height; ++row) {
        const BYTE* src = maskBits + (size_t)(info.topDown ? row : height - 1 - row) * maskStride;
        auto* line = reinterpret_cast<QRgb*>(mask.scanLine(row));
        // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1, bit 7 - 2 = 5. A
        // set bit means screen and becomes white, which is what NewIcon expects.
        for (int x = 0; x < info.width; ++x)
            line[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
    }
    HICON icon = NewIcon(color, mask, isIcon, xHotspot, yHotspot);
    if (icon)
        icon->bitCount = (WORD)info.bitCount;
    return icon;
}

// An invalid handle gives a null image. QImage shares its pixels until one side changes them, so
// returning it by value is cheap.
QImage IconImage(HICON icon)
{
    HICON__* o = IconObject(icon);
    return o ? o->color : QImage();
}

namespace {
// The theme looked up when the desktop names none.
QString t_defaultTheme;
}

// Tries the names in order and takes the first the theme can draw, then the style's standard
// pixmap. A negative styleFallback turns that last step off, and a null image then tells the
// caller nothing was found.
QImage ThemeIconImage(std::initializer_list<const char*> names, int size, int styleFallback)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Returning before the one-time set-up leaves it to a later call, made once a QApplication
    // exists.
    if (!app)
        return QImage();
    // Without a desktop session (offscreen, a bare X server) Qt knows no
    // theme and no place to look: the freedesktop folders and default theme.
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        QStringList paths = QIcon::themeSearchPaths();
        // The variable is a colon-separated list. With the default value, /usr/local/share/icons
        // and /usr/share/icons are added behind the paths Qt already knows.
        QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
        for (const QString& dir : dataDirs.split(':', Qt::SkipEmptyParts))
            if (!paths.contains(dir + "/icons"))
                paths << dir + "/icons";
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::fallbackThemeName().isEmpty())
            QIcon::setFallbackThemeName("hicolor");
        // hicolor is the bare fallback theme, so having only that counts as having no theme. A
        // theme the desktop has chosen leaves t_defaultTheme empty and stays in use.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") {
            for (const QString& dir : paths)
                if (QFileInfo::exists(dir + "/Adwaita/index.theme")) {
                    t_defaultTheme = "Adwaita";
                    break;
                }
        }
    }
    // The default theme serves these look-ups only, so the style keeps its
    // own standard pixmaps.
    const QString previous = QIcon::themeName();
    if (!t_defaultTheme.isEmpty())
        QIcon::setThemeName(t_defaultTheme);
    QImage found;
    for (const char* name : names) {
        QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull()) {
            QImage image = icon.pixmap(size, size).toImage();
            if (!image.isNull()) {
                // Qt may return a pixmap smaller than asked, so it is scaled to fit. The aspect
                // ratio is kept, which means one side can end up shorter than size.
                found = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32);
                break;
            }
        }
    }
    // The theme name is global to the application, so it must be put back on the way out, whether
    // or not an icon was found. The loop above leaves with break, not return, for that reason.
    if (!t_defaultTheme.isEmpty())
        QIcon::setThemeName(previous);
    if (!found.isNull())
        return found;
    if (styleFallback < 0 || !QApplication::style())
        return QImage();
    QIcon icon = QApplication::style()->standardIcon((QStyle::StandardPixmap)styleFallback);
    return icon.isNull() ? QImage() : icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Makes a new object on each call, marked shared so that DestroyIcon reports success without
// freeing it. The standardId lets LoadImage tell a standard object from one loaded under the same
// kind of name.
HICON StandardIconObject(WORD id, bool cursor)
{
    DWORD hx = 0, hy = 0;
    QImage image;
    if (!cursor) {
        // The message icons: the Qt style's standard pixmaps.
        switch (id) {
        // The empty name list means no theme icon is looked up, so the picture comes from the
        // widget style.
        case 32513: image = ThemeIconImage({}, 32, QStyle::SP_MessageBoxCritical); break;
        case 32514: image = ThemeIconImage({}, 32, QStyle::SP_MessageBoxQuestion); break;
        case 32515: image = ThemeIconImage({}, 32, QStyle::SP_MessageBoxWarning); break;
        case 32516: image = ThemeIconImage({}, 32, QStyle::SP_MessageBoxInformation); break;
        default: break;
        }
    }
    // Reached for every cursor, for icons without a message pixmap, and for message icons when the
    // style has none or no QApplication exists. Only this path sets a hot spot; the zeros left
    // otherwise don't matter, since icons use their centre.
    if (image.isNull())
        image = StandardImage(id, cursor, &hx, &hy);
    HICON icon = NewIcon(image, QImage(), !cursor, hx, hy);
    if (icon) {
        icon->shared = true;
        icon->standardId = id;
    }
    return icon;
}

namespace {

HBITMAP BitmapFromDecoded(const DibInfo& info, const std::vector<uint32_t>& pixels)
{
    QImage image = ImageOfPixels(info.width, info.height, pixels);
    if (image.isNull())
        return nullptr;
    // RLE skips (alpha 0) read as the first colour, as a fresh bitmap shows them.
    const QRgb skipped = info.colors.empty() ? 0xFF000000u : (0xFF000000u | info.colors[0]);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The decoder marks skipped pixels with alpha 0. A bitmap has no transparency, so they
        // must be made opaque here.
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) == 0)
                line[x] = skipped;
    }
    // Pixels are kept as monochrome or 32-bit only, while reportedBitsPixel remembers the original
    // depth: an 8-bpp file is held at 32 and still recorded as 8.
    HBITMAP b = NewBitmap(image, info.bitCount == 1 ? 1 : 32);
    if (b)
        b->reportedBitsPixel = info.bitCount;
    return b;
}

} // namespace

HBITMAP BitmapFromPackedDib(const BYTE* data, size_t size)
{
    DibInfo info;
    std::vector<uint32_t> pixels;
    if (!DecodePackedDib(data, size, info, pixels, nullptr))
        return nullptr;
    return BitmapFromDecoded(info, pixels);
}

HBITMAP BitmapFromBmpFile(const BYTE* data, size_t size)
{
    DibInfo info;
    std::vector<uint32_t> pixels;
    if (!DecodeBmpFile(data, size, info, pixels, nullptr))
        return nullptr;
    return BitmapFromDecoded(info, pixels);
}

// Picks the entry closest to the wanted size, builds an icon from it and scales it if the size
// still differs. A width or height of 0 accepts that side of the chosen image as it is. The caller
// owns the result.
HICON IconFromIcoFile(const BYTE* data, size_t size, bool isIcon, int width, int height)
{
    // ICONDIR: reserved 0, type (1 icon, 2 cursor), count; 16-byte entries.
    if (!data || size < 6 || Le16(data) != 0 || Le16(data + 2) != (isIcon ? 1 : 2))
        return nullptr;
    const WORD count = Le16(data + 4);
    // The whole directory must lie within the data before any entry is read. The size_t cast keeps
    // the sum exact for the largest count, 65535.
    if (count == 0 || 6 + (size_t)count * 16 > size)
        return nullptr;
    const int wantW = width > 0 ? width : 32, wantH = height > 0 ? height : 32;
    int best = -1;
    long long bestScore = 0;
    for (int i = 0; i < count; ++i) {
        const BYTE* e = data + 6 + (size_t)i * 16;
        // A side is stored in one byte, where 0 stands for 256.
        int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        // In a cursor entry these two bytes hold the hot spot's y, so they mustn't count as a
        // colour depth.
        WORD bits = isIcon ? Le16(e + 6) : 0;
        DWORD bytes = Le32(e + 8), offset = Le32(e + 12);
        // The offset is tested first so that size - offset can't wrap around.
        if (offset > size || bytes > size - offset || bytes == 0)
            continue; // an entry beyond the file is never read
        // Each pixel of size difference costs 1024, so size outweighs the usual depths and depth
        // separates equal sizes. When 32x32 is wanted, 32x32 at 32 bpp scores 32, the same size at
        // 8 bpp scores 8, and 48x48 at 32 bpp scores -32 * 1024 + 32 = -32736. The first entry
        // wins a tie.
        long long score = -(long long)(std::abs(w - wantW) + std::abs(h - wantH)) * 1024 + bits;
        if (best < 0 || score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    if (best < 0)
        return nullptr;
    const BYTE* e = data + 6 + (size_t)best * 16;
    DWORD hx = isIcon ? 0 : Le16(e + 4), hy = isIcon ? 0 : Le16(e + 6);
    HICON icon = IconFromResourceImage(data + Le32(e + 12), Le32(e + 8), isIcon, hx, hy);
    if (!icon || ((width <= 0 || width == icon->color.width()) && (height <= 0 || height == icon->color.height())))
        return icon;
    HICON scaled = ScaledIcon(icon, width > 0 ? width : icon->color.width(), height > 0 ? height : icon->color.height());
    // ScaledIcon made a separate object, so the unscaled one is released even when scaling failed
    // and null is returned.
    DestroyIcon(icon);
    return scaled;
}

} // namespace winui

using namespace winui;

HANDLE LoadImage(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags)
{
    if (!name || cx < 0 || cy < 0 || cx > kMaxIconSide * 32 || cy > kMaxIconSide * 32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (type != IMAGE_BITMAP && type != IMAGE_ICON && type != IMAGE_CURSOR) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool isIcon = type == IMAGE_ICON;
    // LR_DEFAULTSIZE fills in only the sides left at 0; a size given by the caller still counts.
    // For bitmaps 0 goes on meaning the bitmap's own size.
    if ((flags & LR_DEFAULTSIZE) && type != IMAGE_BITMAP) {
        if (cx == 0)
            cx = 32;
        if (cy == 0)
            cy = 32;
    }
    // With this flag the name is a file path, and neither the instance nor the shared objects play
    // a part.
    if (flags & LR_LOADFROMFILE) {
        std::vector<BYTE> bytes;
        if (!ReadWholeFile(name, bytes))
            return nullptr;
        HANDLE result = nullptr;
        if (type == IMAGE_BITMAP) {
            HBITMAP b = BitmapFromBmpFile(bytes.data(), bytes.size());
            if (b && (cx || cy) && (cx != b->image.width() || cy != b->image.height())) {
                // A side of 0 keeps its own length and the aspect ratio isn't preserved: asking
                // 64x0 of a 32x32 bitmap gives 64x32.
                QImage scaled = b->image.scaled(cx ? cx : b->image.width(), cy ? cy : b->image.height());
                HBITMAP s = NewBitmap(scaled, b->bitsPixel);
                if (s)
                    s->reportedBitsPixel = b->reportedBitsPixel;
                // The unscaled bitmap is released whether or not the scaled one could be made, so
                // a failure leaves b null and sets the error below.
                DeleteObject(b);
                b = s;
            }
            result = b;
        } else {
            result = IconFromIcoFile(bytes.data(), bytes.size(), isIcon, cx, cy);
        }
        if (!result)
            SetLastError(ERROR_INVALID_DATA);
        return result;
    }
    if (type == IMAGE_BITMAP) {
        HBITMAP b = LoadBitmap(instance, name);
        if (b && (cx || cy) && (cx != b->image.width() || cy != b->image.height())) {
            HBITMAP s = NewBitmap(b->image.scaled(cx ? cx : b->image.width(), cy ? cy : b->image.height()),
                                  b->bitsPixel);
            if (s)
                s->reportedBitsPixel = b->reportedBitsPixel;
            DeleteObject(b);
            b = s;
        }
        return b;
    }
    // Icons and cursors. LR_SHARED answers the object LoadIcon shares
    // (at its size); otherwise every call makes a new object from the group
    // image closest to the size asked, or from the standard object.
    if (flags & LR_SHARED) {
        HICON shared = isIcon ? LoadIcon(instance, name) : LoadCursor(instance, name);
        auto* o = IconObject(shared);
        if (!o || ((cx == 0 || cx == o->color.width()) && (cy == 0 || cy == o->color.height())))
            return shared;
        HICON scaled = ScaledIcon(o, cx ? cx : o->color.width(), cy ? cy : o->color.height());
        if (scaled)
            scaled->shared = true; // never destroyed, like the object it was made from
        return scaled;
    }
    HICON icon = LoadGroupIconSized(name, !isIcon, cx, cy);
    if (!icon) {
        // The look-up of a standard object may overwrite the last error, so the error of the
        // failed resource look-up is kept and restored if there is no standard object either.
        const DWORD error = GetLastError();
        HICON standard = isIcon ? LoadIcon(nullptr, name) : LoadCursor(nullptr, name);
        auto* o = IconObject(standard);
        // Without an instance LoadIcon and LoadCursor are wanted only for the standard objects, so
        // a result without a standardId is turned down.
        if (!o || !o->standardId) {
            SetLastError(error);
            return nullptr;
        }
        // A copy is made even when the size already fits: the standard object is shared, while the
        // caller of LoadImage without LR_SHARED may destroy what it gets.
        return ScaledIcon(o, cx ? cx : o->color.width(), cy ? cy : o->color.height());
    }
    if ((cx && cx != icon->color.width()) || (cy && cy != icon->color.height())) {
        HICON scaled = ScaledIcon(icon, cx ? cx : icon->color.width(), cy ? cy : icon->color.height());
        DestroyIcon(icon);
        icon = scaled;
    }
    return icon;
}

// The two bitmaps are new objects that the caller must delete. The colour bitmap is given for
// every icon, at 32 bits and without alpha, so transparency can be read only from the mask bitmap.
BOOL GetIconInfo(HICON icon, ICONINFO* info)
{
    HICON__* o = IconObject(icon);
    if (!o || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->fIcon = o->isIcon ? TRUE : FALSE;
    info->xHotspot = o->xHotspot;
    info->yHotspot = o->yHotspot;
    info->hbmMask = NewBitmap(o->mask, 1);
    info->hbmColor = NewBitmap(o->color.convertToFormat(QImage::Format_RGB32), 32);
    // The caller gets both bitmaps or neither, so it has nothing to clean up after FALSE.
    if (!info->hbmMask || !info->hbmColor) {
        DeleteObject(info->hbmMask);
        DeleteObject(info->hbmColor);
        info->hbmMask = info->hbmColor = nullptr;
        return FALSE;
    }
    return TRUE;
}

HICON CreateIconIndirect(ICONINFO* info)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* mask = GdiCast<HBITMAP__>(info->hbmMask);
    auto* color = GdiCast<HBITMAP__>(info->hbmColor);
    // The mask is required even when a colour bitmap is given; only the colour bitmap is optional.
    if (!mask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Pending drawing and pixels written directly to a DIB section must be in mask->image before
    // it is read below. The colour bitmap gets the same two calls in the same order.
    FlushBitmap(mask);
    PullDibSection(mask);
    QImage maskImage = mask->image, colorImage;
    if (color) {
        FlushBitmap(color);
        PullDibSection(color);
        colorImage = color->image;
        // NewIcon insists on equal sizes. A larger mask is cropped from the top left, and a
        // smaller one is extended by QImage::copy.
        if (maskImage.size() != colorImage.size())
            maskImage = maskImage.copy(0, 0, colorImage.width(), colorImage.height());
    } else {
        // Monochrome: the mask's top half is the AND mask, the bottom half the XOR image.
        const int h = maskImage.height() / 2;
        // A mask 32 wide and 64 high yields a 32x32 icon. A height below 2 leaves no rows for the
        // halves.
        if (h <= 0)
            return nullptr;
        colorImage = maskImage.copy(0, h, maskImage.width(), h);
        maskImage = maskImage.copy(0, 0, maskImage.width(), h);
    }
    // Colour pixels where the mask is set stay in the XOR image (NewIcon keeps RGB under alpha 0).
    HICON icon = NewIcon(colorImage, maskImage, info->fIcon != FALSE, info->xHotspot, info->yHotspot);
    if (!icon)
        SetLastError(ERROR_INVALID_PARAMETER);
    else if (color && color->bitsPixel == 1)
        icon->bitCount = 1;
    return icon;
}

BOOL DestroyIcon(HICON icon)
{
    HICON__* o = IconObject(icon);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Shared objects are used by others too, so the call succeeds and the object stays alive.
    if (o->shared)
        return TRUE;
    // The object is deleted only once it is off the register, so that a registered handle never
    // points at freed memory.
    if (!UnregisterGdiObject(o))
        return FALSE;
    delete o;
    return TRUE;
}

BOOL DestroyCursor(HCURSOR cursor)
{
    return DestroyIcon(cursor);
}

// The copy doesn't take over the shared flag, so a copy of a standard icon is the caller's own to
// destroy.
HICON CopyIcon(HICON icon)
{
    HICON__* o = IconObject(icon);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HICON__* n = NewIconObject(o->color, o->mask, o->alpha, o->isIcon, o->xHotspot, o->yHotspot);
    n->bitCount = o->bitCount;
    n->resourceImage = o->resourceImage;
    n->resourceImageSize = o->resourceImageSize;
    return n;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH flicker, UINT flags)
{
    HDC__* d = DcOf(dc);
    HICON__* o = IconObject(icon);
    if (!d || !o)
        return FALSE;
    // With neither DI_IMAGE nor DI_MASK set there would be nothing to draw, so both are assumed.
    if ((flags & DI_NORMAL) == 0)
        flags |= DI_NORMAL;
    // Each side is settled separately. A 48x48 icon with width and height 0 is drawn at 48x48, or
    // at 32x32 with DI_DEFAULTSIZE.
    if (width == 0)
        width = (flags & DI_DEFAULTSIZE) ? 32 : o->color.width();
    if (height == 0)
        height = (flags & DI_DEFAULTSIZE) ? 32 : o->color.height();
    if (width < 0 || height < 0 || width > kMaxIconSide * 8 || height > kMaxIconSide * 8)
        return FALSE;
    RECT r{x, y, x + width, y + height};
    // The flicker-free brush fills the rectangle first, as the off-screen
    // copy Windows draws through would.
    if (HBRUSH__* b = flicker ? BrushOf(flicker) : nullptr)
        PatFill(d, ToDevice(d, r), b, 0xF0);
    // The rectangle is in logical units until ToDevice maps it. The icon's images are passed
    // unscaled, and DrawIconImage fits them to the device rectangle.
    DrawIconImage(d, ToDevice(d, r), o, o->color, o->mask, flags);
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon)
{
    // The zero sizes together with DI_DEFAULTSIZE give 32x32, whatever size the icon itself has.
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

namespace {

// The shape a disabled or monochrome state draws: the pixels drawn that are
// not light (white and light grey parts vanish, as on a raised face).
QImage StateShape(const QImage& image, bool disabled)
{
    QImage shape(image.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(shape.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The shape has no partial transparency, so alpha is cut at the middle: 127 is dropped
            // and 128 is kept.
            bool drawn = qAlpha(s[x]) >= 128;
            // The grey limit drops light grey 0xC0C0C0 (exactly 192) and keeps mid grey 0x808080
            // (128). Only the disabled state does this; the others keep light parts.
            if (drawn && disabled)
                drawn = qGray(s[x]) < 192;
            o[x] = drawn ? 0xFF000000u : 0u;
        }
    }
    return shape;
}

// Fills the drawn pixels of shape (alpha) with colour at device offset.
void FillShape(HDC__* d, const QRect& device, const QImage& shape, QRgb color)
{
    // Writing to solid detaches it from the caller's image, so DrawState can fill the same shape
    // twice in different colours.
    QImage solid = shape;
    for (int y = 0; y < solid.height(); ++y) {
        auto* l = reinterpret_cast<QRgb*>(solid.scanLine(y));
        for (int x = 0; x < solid.width(); ++x)
            if (qAlpha(l[x]))
                l[x] = 0xFF000000u | (color & 0xFFFFFF);
    }
    BlitImage(d, device, solid, solid.rect(), false, RGB(255, 255, 255), SRCCOPY, COLORONCOLOR);
}

} // namespace

BOOL DrawState(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM wData, int x, int y, int width,
               int height, UINT flags)
{
    // The picture is first brought to one form, an image whose alpha marks what is drawn, whatever
    // the source. The state flags then decide how that one image reaches the DC.
    HDC__* d = DcOf(dc);
    if (!d)
        return FALSE;
    const UINT kind = flags & 0x000F;
    // The picture in its normal state, on a transparent background.
    QImage picture;
    HICON__* icon = nullptr;
    switch (kind) {
    case DST_ICON:
        icon = IconObject(reinterpret_cast<HICON>(data));
        if (!icon)
            return FALSE;
        // The alpha in an icon's colour image follows its mask, so it already shows which pixels
        // are drawn.
        picture = icon->color;
        break;
    case DST_BITMAP: {
        auto* b = GdiCast<HBITMAP__>(reinterpret_cast<HBITMAP>(data));
        if (!b)
            return FALSE;
        FlushBitmap(b);
        PullDibSection(b);
        picture = b->image.convertToFormat(QImage::Format_ARGB32);
        break;
    }
    case DST_TEXT:
    case DST_PREFIXTEXT:
    case DST_COMPLEX:
        break;
    default: return FALSE;
    }
    // Only the sides given as 0 are measured. A DST_COMPLEX picture can't be measured, so it needs
    // both sides from the caller and otherwise fails the range check below.
    if (width == 0 || height == 0) {
        if (!picture.isNull()) {
            width = width ? width : picture.width();
            height = height ? height : picture.height();
        } else if (kind != DST_COMPLEX && data) {
            SIZE extent{0, 0};
            // A wData of 0 means the text ends at its null character; otherwise it is the length
            // in characters.
            int n = wData ? (int)wData : (int)strlen(reinterpret_cast<LPCSTR>(data));
            GetTextExtentPoint32(dc, reinterpret_cast<LPCSTR>(data), n, &extent);
            width = width ? width : extent.cx;
            height = height ? height : extent.cy;
        }
    }
    if (width <= 0 || height <= 0 || width > kMaxIconSide * 8 || height > kMaxIconSide * 8)
        return FALSE;
    const QRect device = ToDevice(d, RECT{x, y, x + width, y + height});
    if (picture.isNull()) {
        // Text and complex pictures are drawn into a memory DC first.
        HDC mem = CreateCompatibleDC(dc);
        // The canvas starts out white because white is later read as not drawn.
        HBITMAP canvas = NewBitmap([&] {
            QImage white(width, height, QImage::Format_RGB32);
            white.fill(0xFFFFFFFFu);
            return white;
        }());
        if (!mem || !canvas) {
            DeleteDC(mem);
            DeleteObject(canvas);
            return FALSE;
        }
        HGDIOBJ oldBitmap = SelectObject(mem, canvas);
        // The text uses the font selected in the caller's DC, so its size agrees with the extent
        // measured above.
        HGDIOBJ oldFont = SelectObject(mem, GetCurrentObject(dc, OBJ_FONT));
        SetTextColor(mem, RGB(0, 0, 0));
        SetBkMode(mem, TRANSPARENT);
        bool drawn = false;
        if (kind == DST_COMPLEX) {
            drawn = proc && proc(mem, data, wData, width, height);
        } else if (data) {
            RECT r{0, 0, width, height};
            int n = wData ? (int)wData : -1;
            drawn = DrawText(mem, reinterpret_cast<LPCSTR>(data), n, &r,
                             DT_LEFT | DT_TOP | DT_SINGLELINE | (kind == DST_TEXT ? DT_NOPREFIX : 0u)) != 0;
        }
        // The canvas image is read directly on the next line, so pending drawing has to be in it
        // by then. The image is taken before the bitmap is deleted.
        FlushDc(DcOf(mem));
        QImage drawnImage = canvas->image;
        // The original objects go back in before the DC and the canvas are deleted, so the canvas
        // is no longer selected anywhere when it goes.
        SelectObject(mem, oldFont);
        SelectObject(mem, oldBitmap);
        DeleteDC(mem);
        DeleteObject(canvas);
        // A missing callback or one that returns FALSE fails the whole call. Text that could not
        // be drawn goes on with whatever is on the canvas.
        if (!drawn && kind == DST_COMPLEX)
            return FALSE;
        // Black pixels are the text; in the normal state they take the text colour.
        picture = QImage(drawnImage.size(), QImage::Format_ARGB32);
        const QRgb text = RgbOf(d->state.textColor);
        for (int yy = 0; yy < drawnImage.height(); ++yy) {
            const auto* s = reinterpret_cast<const QRgb*>(drawnImage.constScanLine(yy));
            auto* o = reinterpret_cast<QRgb*>(picture.scanLine(yy));
            // Pure white becomes transparent, including white that a callback painted itself. For
            // text every other pixel takes the full text colour, while a callback's picture keeps
            // its own colours.
            for (int xx = 0; xx < drawnImage.width(); ++xx)
                o[xx] = (s[xx] & 0xFFFFFF) == 0xFFFFFF ? 0u : (kind == DST_COMPLEX ? s[xx] | 0xFF000000u : text);
        }
    }
    // The mapping to device units can change the size. The fast mode keeps the edges hard for the
    // shapes made below.
    if (picture.size() != device.size())
        picture = picture.scaled(device.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (flags & DSS_DISABLED) {
        // Embossed: the shape in the highlight colour one pixel down and
        // right, then in the shadow colour in place.
        QImage shape = StateShape(picture, true);
        // The highlight goes first so that the shadow drawn in place covers it where they overlap,
        // leaving a light edge at the lower right.
        FillShape(d, device.translated(1, 1), shape, SysRgb(COLOR_3DHILIGHT));
        FillShape(d, device, shape, SysRgb(COLOR_3DSHADOW));
        return TRUE;
    }
    if (flags & DSS_MONO) {
        HBRUSH__* b = brush ? BrushOf(brush) : nullptr;
        // Without a usable brush the shape takes the DC's text colour.
        QRgb color = b ? RgbOf(b->color) : RgbOf(d->state.textColor);
        FillShape(d, device, StateShape(picture, false), color);
        return TRUE;
    }
    // An icon is drawn from its own images, not from picture, so partial alpha and inverted screen
    // pixels come out as in DrawIconEx.
    if (icon)
        DrawIconImage(d, device, icon, icon->color, icon->mask, DI_NORMAL);
    else
        BlitImage(d, device, picture, picture.rect(), false, RGB(255, 255, 255), SRCCOPY, COLORONCOLOR);
    if (flags & DSS_UNION) {
        // Every other pixel of the shape in the highlight colour.
        QImage shape = StateShape(picture, false);
        for (int yy = 0; yy < shape.height(); ++yy) {
            auto* l = reinterpret_cast<QRgb*>(shape.scanLine(yy));
            // Dropping pixels where x + y is odd leaves a checkerboard: (0, 0) and (1, 1) are
            // tinted, while (1, 0) and (0, 1) show the picture already drawn.
            for (int xx = 0; xx < shape.width(); ++xx)
                if ((xx + yy) & 1)
                    l[xx] = 0;
        }
        FillShape(d, device, shape, SysRgb(COLOR_HIGHLIGHT));
    }
    return TRUE;
}
