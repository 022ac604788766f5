// make-assets: writes the program's generated resource files (bitmaps,
// icons, cursors, sounds, RTF page texts) into a folder, from a list.
//   make-assets <list> <out-dir> <stamp>
// List lines (# starts a comment):
//   label <name> <utf-8 text>                     (the text of skins <name>_?.bmp)
//   skin <file> <w> <h> <up|down|hover|disabled> <rrggbb>
//                                                 (on the page grey, 24 bits)
//   background <file> <w> <h> <rrggbb> <title rrggbb> <utf-8 title>
//   picture <file> <w> <h> <rrggbb> [bits]        (bits 8 or 24, 8 default)
//   logo <file> <w> <h> <rrggbb> <name>|<line>    (the program's logo, 24 bits)
//   checks <file>                                 (39 x 13, three cells)
//   icon <file> <rrggbb> <shape> [theme names]    (16 and 32 pixels; the desktop
//                                                 theme's icon of the first name
//                                                 it has, else a drawn one)
//   iconbutton <file> <w> <h> <up|down> <rrggbb> <shape> <theme names>
//                                                 (a small image button: the icon
//                                                 on a raised or pressed face)
//   iconstrip <file> <cell> <mask rrggbb> <face rrggbb> [grey] <names>...
//                                                 (a toolbar strip: per cell the
//                                                 theme icon of names a|b|...)
//   scanframe <file> <size> <index> <count> <rrggbb>
//                                                 (one frame of the scan animation)
//   cursor <file>                                 (hand, hot spot at the finger)
//   frames <file> <cell> <count> <rrggbb>         (an animation's square frames)
//   wave <file> <hz> <ms>
//   rtf <file> <utf-8 text file>                  (\n in the text: paragraphs)
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QStringList>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <map>
#include <cstdio>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

Rgb ParseRgb(const std::string& s)
{
    unsigned v = (unsigned)std::stoul(s, nullptr, 16);
    return {(uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
}

void Put16(std::string& b, uint16_t v)
{
    b += (char)(v & 0xFF);
    b += (char)(v >> 8);
}

void Put32(std::string& b, uint32_t v)
{
    Put16(b, (uint16_t)(v & 0xFFFF));
    Put16(b, (uint16_t)(v >> 16));
}

// A top-down RGB image.
struct Image {
    int w = 0, h = 0;
    std::vector<Rgb> px;
    Image(int width, int height, Rgb fill)
        : w(width), h(height), px((size_t)width * (size_t)height, fill)
    {
    }
    Rgb& At(int x, int y) { return px[(size_t)y * (size_t)w + (size_t)x]; }
};

Rgb Mix(Rgb a, Rgb b, double t)
{
    auto m = [t](uint8_t x, uint8_t y) { return (uint8_t)std::lround(x + (y - x) * t); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

Rgb Scale(Rgb c, double f)
{
    auto s = [f](uint8_t x) { return (uint8_t)std::min(255.0, std::max(0.0, x * f)); };
    return {s(c.r), s(c.g), s(c.b)};
}

// 8-bit palette: a 6x6x6 cube plus greys; the exact colours used first.
std::string Bmp(const Image& img, int bits)
{
    std::string out;
    std::vector<Rgb> palette;
    std::vector<uint8_t> index;
    if (bits == 8) {
        for (const Rgb& c : img.px) {
            bool found = false;
            for (const Rgb& p : palette)
                found = found || (p.r == c.r && p.g == c.g && p.b == c.b);
            if (!found && palette.size() < 256)
                palette.push_back(c);
            if (palette.size() >= 256)
                break;
        }
        index.resize(img.px.size());
        for (size_t i = 0; i < img.px.size(); ++i) {
            const Rgb& c = img.px[i];
            int best = 0;
            int bestD = 1 << 30;
            for (size_t k = 0; k < palette.size(); ++k) {
                int d = (c.r - palette[k].r) * (c.r - palette[k].r) + (c.g - palette[k].g) * (c.g - palette[k].g) +
                        (c.b - palette[k].b) * (c.b - palette[k].b);
                if (d < bestD) {
                    bestD = d;
                    best = (int)k;
                }
            }
            index[i] = (uint8_t)best;
        }
        palette.resize(256, Rgb{0, 0, 0});
    }
    uint32_t stride = (uint32_t)((img.w * bits / 8 + 3) & ~3);
    uint32_t paletteBytes = bits == 8 ? 256 * 4 : 0;
    uint32_t offset = 14 + 40 + paletteBytes;
    uint32_t size = offset + stride * (uint32_t)img.h;
    out += "BM";
    Put32(out, size);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, (uint32_t)img.w);
    Put32(out, (uint32_t)img.h);
    Put16(out, 1);
    Put16(out, (uint16_t)bits);
    Put32(out, 0);
    Put32(out, stride * (uint32_t)img.h);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, bits == 8 ? 256 : 0);
    Put32(out, 0);
    for (uint32_t i = 0; i < paletteBytes / 4; ++i) {
        out += (char)palette[i].b;
        out += (char)palette[i].g;
        out += (char)palette[i].r;
        out += (char)0;
    }
    for (int y = img.h - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < img.w; ++x) {
            size_t i = (size_t)y * (size_t)img.w + (size_t)x;
            if (bits == 8) {
                row += (char)index[i];
            } else {
                row += (char)img.px[i].b;
                row += (char)img.px[i].g;
                row += (char)img.px[i].r;
            }
        }
        row.resize(stride, 0);
        out += row;
    }
    return out;
}

// The page grey: the wizard's background, and so the skins' key colour.
const Rgb kPageGrey{0xE6, 0xE6, 0xE6};

bool Same(Rgb a, Rgb b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Text drawn over an image in the program's Japanese face, centred in
// (x, y, w, h); anti-aliased, so the image is written with 24 bits.
void DrawText(Image& img, const std::string& utf8, Rgb colour, int x, int y, int w, int h, int pixelSize,
              bool bold, Qt::Alignment align)
{
    QImage q(img.w, img.h, QImage::Format_RGB32);
    for (int yy = 0; yy < img.h; ++yy)
        for (int xx = 0; xx < img.w; ++xx) {
            Rgb c = img.At(xx, yy);
            q.setPixel(xx, yy, qRgb(c.r, c.g, c.b));
        }
    {
        QPainter painter(&q);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        QFont font("IPAPGothic");
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        painter.setFont(font);
        painter.setPen(QColor(colour.r, colour.g, colour.b));
        painter.drawText(QRect(x, y, w, h), (int)align, QString::fromUtf8(utf8.c_str()));
    }
    for (int yy = 0; yy < img.h; ++yy)
        for (int xx = 0; xx < img.w; ++xx) {
            QRgb c = q.pixel(xx, yy);
            img.At(xx, yy) = Rgb{(uint8_t)qRed(c), (uint8_t)qGreen(c), (uint8_t)qBlue(c)};
        }
}

// Rounded, shaded button face on the key colour, anti-aliased, with a gloss
// on its upper half; "down" is darker and shifted, "hover" lighter.
Image Skin(int w, int h, const std::string& state, Rgb face, const std::string& label)
{
    const Rgb key = kPageGrey;
    double f = state == "down" ? 0.75 : state == "hover" ? 1.15 : 1.0;
    Rgb base = state == "disabled" ? Rgb{176, 176, 176} : Scale(face, f);
    QColor c(base.r, base.g, base.b);
    double r = std::min(8, std::min(w, h) / 4);
    int shift = state == "down" ? 1 : 0;
    QImage q(w, h, QImage::Format_RGB32);
    q.fill(QColor(key.r, key.g, key.b));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0.5, 0.5, w - 1.0, h - 1.0), r, r);
    {
        QPainter p(&q);
        p.setRenderHint(QPainter::Antialiasing, true);
        QLinearGradient g(0, shift, 0, h + shift);
        g.setColorAt(0, c.lighter(125));
        g.setColorAt(0.5, c);
        g.setColorAt(1, c.darker(125));
        p.setPen(QPen(c.darker(185), 1.0));
        p.setBrush(g);
        p.drawPath(shape);
        if (state != "down" && state != "disabled") {
            QPainterPath gloss;
            gloss.addRoundedRect(QRectF(2, 1.5, w - 4.0, h / 2.0 - 1), r - 1, r - 1);
            QLinearGradient shine(0, 0, 0, h / 2.0);
            shine.setColorAt(0, QColor(255, 255, 255, 95));
            shine.setColorAt(1, QColor(255, 255, 255, 15));
            p.setPen(Qt::NoPen);
            p.setBrush(shine);
            p.drawPath(gloss);
        }
    }
    Image img(w, h, key);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            QRgb px = q.pixel(x, y);
            img.At(x, y) = Rgb{(uint8_t)qRed(px), (uint8_t)qGreen(px), (uint8_t)qBlue(px)};
        }
    if (!label.empty()) {
        int size = std::max(10, std::min(20, h * 2 / 5));
        Rgb ink = state == "disabled" ? Rgb{120, 120, 120} : Rgb{255, 255, 255};
        DrawText(img, label, ink, 4 + shift, shift, w - 8, h, size, true, Qt::AlignCenter);
    }
    // The key colour stays outside the face only: a face pixel that came out
    // in it is changed by one step of blue.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb& px = img.At(x, y);
            bool inside = shape.contains(QPointF(x + 0.5, y + 0.5));
            if (inside && Same(px, key))
                px.b ^= 1;
        }
    return img;
}

// The page background: the page grey, a title at the top left and a line
// under it, clear of every button.
Image Background(int w, int h, Rgb fill, Rgb ink, const std::string& title)
{
    Image img(w, h, fill);
    for (int x = 20; x < w - 20; ++x)
        img.At(x, 56) = Mix(fill, ink, 0.5);
    DrawText(img, title, ink, 24, 8, 440, 44, 22, true, Qt::AlignLeft | Qt::AlignVCenter);
    return img;
}

Image Picture(int w, int h, Rgb colour)
{
    Image img(w, h, colour);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double t = (double)y / (double)std::max(1, h - 1);
            img.At(x, y) = Mix(Scale(colour, 1.1), Scale(colour, 0.9), t);
        }
    }
    for (int x = 0; x < w; ++x) {
        img.At(x, 0) = Scale(colour, 0.6);
        img.At(x, h - 1) = Scale(colour, 0.6);
    }
    for (int y = 0; y < h; ++y) {
        img.At(0, y) = Scale(colour, 0.6);
        img.At(w - 1, y) = Scale(colour, 0.6);
    }
    return img;
}

// count square frames of cell pixels side by side on the page grey: a ring
// of eight dots of which one, a step further in every frame, is lit (the
// wait animation's frames).
Image Frames(int cell, int count, Rgb colour)
{
    Image img(cell * count, cell, Rgb{212, 208, 200});
    const double r = cell * 0.36, dot = cell * 0.09;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 8; ++k) {
            const double a = 2 * 3.14159265358979 * k / 8;
            const double cx = i * cell + cell / 2.0 + r * std::cos(a), cy = cell / 2.0 + r * std::sin(a);
            const Rgb ink = k == i % 8 ? colour : Scale(colour, 0.35);
            for (int y = 0; y < cell; ++y)
                for (int x = i * cell; x < (i + 1) * cell; ++x)
                    if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= dot * dot)
                        img.At(x, y) = ink;
        }
    return img;
}

// 39 x 13: mask-filled cell, unchecked (white in a blue frame), checked.
Image Checks()
{
    const Rgb mask{255, 0, 255};
    Image img(39, 13, mask);
    for (int cell = 1; cell < 3; ++cell) {
        int ox = cell * 13;
        for (int y = 0; y < 13; ++y) {
            for (int x = 0; x < 13; ++x) {
                bool frame = x == 0 || y == 0 || x == 12 || y == 12;
                img.At(ox + x, y) = frame ? Rgb{28, 81, 128} : Rgb{255, 255, 255};
            }
        }
        if (cell == 2) {
            const int mark[][2] = {{3, 6}, {4, 7}, {5, 8}, {6, 7}, {7, 6}, {8, 5}, {9, 4}, {3, 7}, {4, 8}, {5, 9}, {6, 8}, {7, 7}, {8, 6}, {9, 5}};
            for (const auto& m : mark)
                img.At(ox + m[0], m[1]) = Rgb{33, 161, 33};
        }
    }
    return img;
}

// 16 x 16 on the mask colour: a paper clip in the ink colour.
Image Clip(Rgb mask, Rgb ink)
{
    Image img(16, 16, mask);
    auto line = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                img.At(x, y) = ink;
    };
    // Outer loop: x 4..11, y 1..14; inner loop: x 6..9, y 3..11.
    line(4, 3, 4, 12);
    line(11, 3, 11, 12);
    line(5, 1, 10, 1);
    line(5, 14, 10, 14);
    img.At(4, 2) = img.At(11, 2) = img.At(4, 13) = img.At(11, 13) = ink;
    line(6, 5, 6, 11);
    line(9, 3, 9, 12);
    line(7, 12, 8, 12);
    return img;
}

// One 32-bpp icon image (BITMAPINFOHEADER with doubled height, colour
// rows then the AND mask), shape 0 square, 1 circle, 2 folder, 3 page.
std::string IconImage(int size, Rgb colour, int shape)
{
    std::string b;
    Put32(b, 40);
    Put32(b, (uint32_t)size);
    Put32(b, (uint32_t)size * 2);
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, 0);
    uint32_t maskStride = (uint32_t)(((size + 31) / 32) * 4);
    Put32(b, (uint32_t)(size * size * 4) + maskStride * (uint32_t)size);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    std::vector<bool> inside((size_t)size * (size_t)size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double u = (x + 0.5) / size - 0.5, v = (y + 0.5) / size - 0.5;
            bool in = false;
            switch (shape) {
            case 1: in = u * u + v * v < 0.2; break;
            case 2: in = (v > -0.3 && v < 0.38 && std::fabs(u) < 0.45) || (v > -0.4 && v <= -0.3 && u > -0.45 && u < 0.0); break;
            case 3: in = std::fabs(u) < 0.33 && std::fabs(v) < 0.45; break;
            default: in = std::fabs(u) < 0.42 && std::fabs(v) < 0.42; break;
            }
            inside[(size_t)y * (size_t)size + (size_t)x] = in;
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            bool in = inside[(size_t)y * (size_t)size + (size_t)x];
            bool edge = in && (x == 0 || y == 0 || x == size - 1 || y == size - 1 ||
                               !inside[(size_t)y * (size_t)size + (size_t)x - 1] || !inside[(size_t)y * (size_t)size + (size_t)x + 1] ||
                               !inside[(size_t)(y - 1) * (size_t)size + (size_t)x] || !inside[(size_t)(y + 1) * (size_t)size + (size_t)x]);
            Rgb c = edge ? Scale(colour, 0.5) : colour;
            b += (char)(in ? c.b : 0);
            b += (char)(in ? c.g : 0);
            b += (char)(in ? c.r : 0);
            b += (char)(in ? 255 : 0);
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        std::string row(maskStride, 0);
        for (int x = 0; x < size; ++x) {
            if (!inside[(size_t)y * (size_t)size + (size_t)x])
                row[(size_t)x / 8] = (char)(row[(size_t)x / 8] | (0x80 >> (x % 8)));
        }
        b += row;
    }
    return b;
}

// One 32-bpp icon image from an image with alpha; the AND mask leaves out
// what is mostly transparent.
std::string IconImageFrom(const QImage& source, int size)
{
    QImage img = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32);
    std::string b;
    Put32(b, 40);
    Put32(b, (uint32_t)size);
    Put32(b, (uint32_t)size * 2);
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, 0);
    uint32_t maskStride = (uint32_t)(((size + 31) / 32) * 4);
    Put32(b, (uint32_t)(size * size * 4) + maskStride * (uint32_t)size);
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    auto pixel = [&](int x, int y) { return x < img.width() && y < img.height() ? img.pixel(x, y) : 0u; };
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            QRgb c = pixel(x, y);
            b += (char)qBlue(c);
            b += (char)qGreen(c);
            b += (char)qRed(c);
            b += (char)qAlpha(c);
        }
    for (int y = size - 1; y >= 0; --y) {
        std::string row(maskStride, 0);
        for (int x = 0; x < size; ++x)
            if (qAlpha(pixel(x, y)) < 128)
                row[(size_t)x / 8] = (char)(row[(size_t)x / 8] | (0x80 >> (x % 8)));
        b += row;
    }
    return b;
}

// The desktop icon theme's icon of the first name it has; null when none.
QImage ThemeIcon(const std::vector<std::string>& names, int size)
{
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        QStringList paths = QIcon::themeSearchPaths();
        QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
        for (const QString& dir : dataDirs.split(':', Qt::SkipEmptyParts))
            paths << dir + "/icons";
        QIcon::setThemeSearchPaths(paths);
        QIcon::setFallbackThemeName("hicolor");
        if (QIcon::themeName().isEmpty())
            QIcon::setThemeName("Adwaita");
    }
    for (const std::string& name : names) {
        QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
        QImage img = icon.isNull() ? QImage() : icon.pixmap(size, size).toImage();
        if (!img.isNull())
            return img;
    }
    return QImage();
}

// Drawn icons, anti-aliased with a light from the top: 0 a tile, 1 a ball,
// 2 a folder, 3 a page, 4 the program (a disk with a recovery arrow),
// 5 OK (a check mark), 6 Cancel (a cross).
QImage DrawnIcon(int size, Rgb colour, int shape)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(size / 32.0, size / 32.0);
    QColor base(colour.r, colour.g, colour.b);
    auto shaded = [&](const QRectF& r, QColor c) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, c.lighter(135));
        g.setColorAt(1, c.darker(115));
        return QBrush(g);
    };
    QPen outline(base.darker(170), 1.2);
    switch (shape) {
    case 1:
        p.setPen(outline);
        p.setBrush(shaded(QRectF(4, 4, 24, 24), base));
        p.drawEllipse(QRectF(4, 4, 24, 24));
        break;
    case 2: {
        QColor folder(0xE8, 0xB8, 0x4A);
        p.setPen(QPen(folder.darker(160), 1.2));
        p.setBrush(folder.darker(110));
        p.drawRoundedRect(QRectF(2.5, 6.5, 12, 6), 1.5, 1.5);
        p.setBrush(shaded(QRectF(2.5, 9.5, 27, 18), folder));
        p.drawRoundedRect(QRectF(2.5, 9.5, 27, 18), 2, 2);
        break;
    }
    case 3: {
        QPainterPath page;
        page.moveTo(7.5, 2.5);
        page.lineTo(20.5, 2.5);
        page.lineTo(25.5, 7.5);
        page.lineTo(25.5, 29.5);
        page.lineTo(7.5, 29.5);
        page.closeSubpath();
        p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1.2));
        p.setBrush(shaded(QRectF(7, 2, 19, 28), QColor(0xF4, 0xF4, 0xF4)));
        p.drawPath(page);
        p.setBrush(QColor(0xD8, 0xD8, 0xD8));
        QPainterPath fold;
        fold.moveTo(20.5, 2.5);
        fold.lineTo(20.5, 7.5);
        fold.lineTo(25.5, 7.5);
        fold.closeSubpath();
        p.drawPath(fold);
        p.setPen(QPen(base, 1.6));
        for (int y = 12; y <= 24; y += 4)
            p.drawLine(QPointF(11, y), QPointF(22, y));
        break;
    }
    case 4: {
        // A hard disk under a green arrow turning back.
        QColor disk(0x9A, 0xA4, 0xB0);
        p.setPen(QPen(disk.darker(180), 1.2));
        p.setBrush(shaded(QRectF(3, 15, 26, 13), disk));
        p.drawRoundedRect(QRectF(3.5, 15.5, 25, 12), 2.5, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x40, 0xE0, 0x60));
        p.drawEllipse(QRectF(22, 23, 3, 3));
        QPen arrow(QColor(0x2E, 0x8B, 0x3A), 3.2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(arrow);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(8, 2, 16, 16), 200 * 16, -220 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0x8B, 0x3A));
        QPolygonF head;
        head << QPointF(4.5, 9.5) << QPointF(11.5, 9.0) << QPointF(7.5, 15.5);
        p.drawPolygon(head);
        break;
    }
    case 5: {
        QPen mark(QColor(0x23, 0x9B, 0x2E), 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(mark);
        QPolygonF check;
        check << QPointF(6, 17) << QPointF(13, 24) << QPointF(26, 8);
        p.drawPolyline(check);
        break;
    }
    case 6: {
        QPen cross(QColor(0xC8, 0x2A, 0x2A), 4.2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(cross);
        p.drawLine(QPointF(8, 8), QPointF(24, 24));
        p.drawLine(QPointF(24, 8), QPointF(8, 24));
        break;
    }
    default:
        p.setPen(outline);
        p.setBrush(shaded(QRectF(3, 3, 26, 26), base));
        p.drawRoundedRect(QRectF(3.5, 3.5, 25, 25), 5, 5);
        break;
    }
    return img;
}

Image FromQImage(const QImage& q)
{
    Image img(q.width(), q.height(), Rgb{0, 0, 0});
    for (int y = 0; y < q.height(); ++y)
        for (int x = 0; x < q.width(); ++x) {
            const QRgb c = q.pixel(x, y);
            img.At(x, y) = Rgb{(uint8_t)qRed(c), (uint8_t)qGreen(c), (uint8_t)qBlue(c)};
        }
    return img;
}

std::vector<std::string> SplitNames(const std::string& names)
{
    std::vector<std::string> out;
    std::istringstream in(names);
    for (std::string name; std::getline(in, name, '|');)
        if (!name.empty())
            out.push_back(name);
    return out;
}

// The theme icon of the first of the names it has, else the drawn one.
QImage IconOf(const std::vector<std::string>& names, int size, Rgb colour, int shape)
{
    QImage themed = names.empty() ? QImage() : ThemeIcon(names, size);
    if (themed.isNull())
        return DrawnIcon(size, colour, shape);
    return themed.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

// A small image button on the dialog face: the icon centred on a raised
// face, or on a sunken one a pixel lower right when pressed.
Image IconButton(int w, int h, const std::string& state, Rgb face, const QImage& icon)
{
    const bool down = state == "down";
    QImage q(w, h, QImage::Format_RGB32);
    q.fill(QColor(face.r, face.g, face.b));
    {
        QPainter p(&q);
        const QColor light(255, 255, 255), shadow(128, 128, 128), dark(64, 64, 64);
        p.setPen(down ? dark : light);
        p.drawLine(0, 0, w - 1, 0);
        p.drawLine(0, 0, 0, h - 1);
        p.setPen(down ? light : dark);
        p.drawLine(0, h - 1, w - 1, h - 1);
        p.drawLine(w - 1, 0, w - 1, h - 1);
        p.setPen(shadow);
        if (down) {
            p.drawLine(1, 1, w - 2, 1);
            p.drawLine(1, 1, 1, h - 2);
        } else {
            p.drawLine(1, h - 2, w - 2, h - 2);
            p.drawLine(w - 2, 1, w - 2, h - 2);
        }
        const int shift = down ? 1 : 0;
        p.drawImage((w - icon.width()) / 2 + shift, (h - icon.height()) / 2 + shift, icon);
    }
    return FromQImage(q);
}

// Toolbar images side by side: each icon over the button face where it is
// mostly opaque, the mask colour elsewhere; greyed for a disabled strip.
Image IconStrip(int cell, Rgb mask, Rgb face, bool grey, const std::vector<QImage>& icons)
{
    Image img(cell * (int)icons.size(), cell, mask);
    for (size_t i = 0; i < icons.size(); ++i) {
        const QImage& icon = icons[i];
        const int ox = (int)i * cell + (cell - icon.width()) / 2, oy = (cell - icon.height()) / 2;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QRgb c = icon.pixel(x, y);
                const int a = qAlpha(c);
                if (a < 128 || ox + x < 0 || oy + y < 0 || ox + x >= img.w || oy + y >= cell)
                    continue;
                Rgb over = Mix(face, Rgb{(uint8_t)qRed(c), (uint8_t)qGreen(c), (uint8_t)qBlue(c)}, a / 255.0);
                if (grey) {
                    const uint8_t l = (uint8_t)std::lround(0.3 * over.r + 0.59 * over.g + 0.11 * over.b);
                    over = Mix(Rgb{l, l, l}, face, 0.45);
                }
                // A pixel of the mask colour itself would turn transparent.
                if (over.r == mask.r && over.g == mask.g && over.b == mask.b)
                    over.g = (uint8_t)(over.g ^ 1);
                img.At(ox + x, oy + y) = over;
            }
    }
    return img;
}

// One frame of the scan animation on the page grey: a hard disk with a
// magnifying glass that goes round it, a step further in every frame.
Image ScanFrame(int size, int index, int count, Rgb colour)
{
    QImage q(size, size, QImage::Format_RGB32);
    q.fill(QColor(kPageGrey.r, kPageGrey.g, kPageGrey.b));
    {
        QPainter p(&q);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.scale(size / 60.0, size / 60.0);
        QColor base(colour.r, colour.g, colour.b);
        // The disk: a shaded body with a platter seen from above.
        QLinearGradient body(0, 30, 0, 50);
        body.setColorAt(0, QColor(0xC8, 0xCE, 0xD6));
        body.setColorAt(1, QColor(0x86, 0x8E, 0x9A));
        p.setPen(QPen(QColor(0x50, 0x56, 0x60), 1.2));
        p.setBrush(body);
        p.drawRoundedRect(QRectF(6.5, 30.5, 47, 18), 4, 4);
        p.setBrush(QColor(0x40, 0xD0, 0x60));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(44, 42, 4, 4));
        QRadialGradient platter(QPointF(30, 22), 18);
        platter.setColorAt(0, base.lighter(170));
        platter.setColorAt(1, base);
        p.setPen(QPen(base.darker(160), 1.2));
        p.setBrush(platter);
        p.drawEllipse(QRectF(12, 12, 36, 20));
        p.setBrush(base.darker(130));
        p.drawEllipse(QRectF(27, 19.5, 6, 5));
        // The glass, round the platter.
        const double a = 2 * 3.14159265358979 * index / std::max(1, count);
        const QPointF lens(30 + 14 * std::cos(a), 22 + 8 * std::sin(a));
        QPen handle(QColor(0x6A, 0x48, 0x20), 4.2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(handle);
        p.drawLine(lens + QPointF(5.5, 5.5), lens + QPointF(12, 12));
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2.2));
        p.setBrush(QColor(255, 255, 255, 110));
        p.drawEllipse(lens, 7.5, 7.5);
    }
    return FromQImage(q);
}

// The program's logo: a shaded panel with the program's icon, its name and
// a line under it ("name|line" in the text).
Image Logo(int w, int h, Rgb colour, const std::string& text)
{
    QImage q(w, h, QImage::Format_RGB32);
    {
        QPainter p(&q);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        QColor base(colour.r, colour.g, colour.b);
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, base.lighter(140));
        g.setColorAt(0.5, base);
        g.setColorAt(1, base.darker(140));
        p.fillRect(0, 0, w, h, g);
        // A soft gloss over the upper half.
        QLinearGradient gloss(0, 0, 0, h / 2.0);
        gloss.setColorAt(0, QColor(255, 255, 255, 70));
        gloss.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(0, 0, w, h / 2, gloss);
        int iconSize = std::min(h - 16, 64);
        QImage icon = DrawnIcon(iconSize, colour, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 210));
        p.drawRoundedRect(QRectF(10, (h - iconSize) / 2.0 - 2, iconSize + 4, iconSize + 4), 8, 8);
        p.drawImage(12, (h - iconSize) / 2, icon);
        size_t bar = text.find('|');
        QString name = QString::fromUtf8(text.substr(0, bar).c_str());
        QString line = bar == std::string::npos ? QString() : QString::fromUtf8(text.substr(bar + 1).c_str());
        int left = iconSize + 26;
        QFont big("IPAPGothic");
        big.setBold(true);
        // The name fits the room right of the icon.
        for (int px = std::max(12, h * 3 / 8); px > 10; --px) {
            big.setPixelSize(px);
            if (QFontMetrics(big).horizontalAdvance(name) <= w - left - 8)
                break;
        }
        p.setFont(big);
        p.setPen(QColor(0, 0, 0, 90));
        p.drawText(QRect(left + 1, 5, w - left - 6, h / 2 + 2), Qt::AlignLeft | Qt::AlignBottom, name);
        p.setPen(Qt::white);
        p.drawText(QRect(left, 4, w - left - 6, h / 2 + 2), Qt::AlignLeft | Qt::AlignBottom, name);
        QFont small("IPAPGothic");
        small.setPixelSize(std::max(10, h / 6));
        p.setFont(small);
        p.setPen(QColor(0xE8, 0xF0, 0xFF));
        p.drawText(QRect(left, h / 2 + 8, w - left - 6, h / 2 - 10), Qt::AlignLeft | Qt::AlignTop, line);
        p.setPen(base.darker(170));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    }
    Image img(w, h, colour);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            QRgb c = q.pixel(x, y);
            img.At(x, y) = Rgb{(uint8_t)qRed(c), (uint8_t)qGreen(c), (uint8_t)qBlue(c)};
        }
    return img;
}

std::string IconFile(const std::vector<std::string>& images, const std::vector<int>& sizes, bool cursor, int hotX, int hotY)
{
    std::string out;
    Put16(out, 0);
    Put16(out, cursor ? 2 : 1);
    Put16(out, (uint16_t)images.size());
    uint32_t offset = 6 + 16 * (uint32_t)images.size();
    for (size_t i = 0; i < images.size(); ++i) {
        out += (char)sizes[i];
        out += (char)sizes[i];
        out += (char)0;
        out += (char)0;
        Put16(out, cursor ? (uint16_t)hotX : 1);
        Put16(out, cursor ? (uint16_t)hotY : 32);
        Put32(out, (uint32_t)images[i].size());
        Put32(out, offset);
        offset += (uint32_t)images[i].size();
    }
    for (const auto& img : images)
        out += img;
    return out;
}

// Hand cursor: 32 x 32, pointing finger.
std::string HandCursor()
{
    Rgb white{255, 255, 255};
    std::string img = IconImage(32, white, 3);
    return IconFile({img}, {32}, true, 10, 2);
}

std::string Wave(int hz, int ms)
{
    const int rate = 22050;
    int n = rate * ms / 1000;
    std::string pcm;
    for (int i = 0; i < n; ++i) {
        double t = (double)i / rate;
        double env = std::exp(-t * 1000.0 / (ms / 3.0 + 1));
        int16_t s = (int16_t)std::lround(std::sin(2 * M_PI * hz * t) * env * 12000.0);
        Put16(pcm, (uint16_t)s);
    }
    std::string out = "RIFF";
    Put32(out, 36 + (uint32_t)pcm.size());
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, rate);
    Put32(out, rate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out += "data";
    Put32(out, (uint32_t)pcm.size());
    return out + pcm;
}

bool ToCp932(const std::string& utf8, std::string& out)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == (iconv_t)-1)
        return false;
    std::vector<char> buf(utf8.size() * 2 + 16);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = buf.data();
    size_t oLeft = buf.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    iconv_close(cd);
    if (r == (size_t)-1)
        return false;
    out.assign(buf.data(), (size_t)(o - buf.data()));
    return true;
}

// RTF in code page 932; bytes above 0x7F as \'hh.
bool Rtf(const std::string& utf8, std::string& out)
{
    std::string text;
    if (!ToCp932(utf8, text))
        return false;
    out = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 MS UI Gothic;}}\n"
          "{\\colortbl;\\red0\\green0\\blue0;\\red46\\green90\\blue132;}\n"
          "\\f0\\fs20\\cf1 ";
    bool lineStart = true;
    bool firstLine = true;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = (unsigned char)text[i];
        if (c == '\n') {
            if (firstLine)
                out += "\\b0\\cf1";
            out += "\\par\n";
            lineStart = true;
            firstLine = false;
            continue;
        }
        if (lineStart && firstLine)
            out += "\\b\\cf2 ";
        lineStart = false;
        // A double-byte character goes out as two \'hh escapes, so a trail
        // byte of '\\', '{' or '}' is never written as a control symbol.
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (lead && i + 1 < text.size()) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\'%02x\\'%02x", c, (unsigned char)text[i + 1]);
            out += buf;
            ++i;
        } else if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += (char)c;
        } else if (c >= 0x80) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\'%02x", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    out += "\\par\n}\n";
    return true;
}

bool Write(const std::string& path, const std::string& data)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << data;
    return (bool)f;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: make-assets <list> <out-dir> <stamp>\n";
        return 2;
    }
    std::string listPath = argv[1], outDir = argv[2];
    std::string listDir = listPath.substr(0, listPath.find_last_of('/'));
    std::ifstream list(listPath);
    if (!list) {
        std::cerr << listPath << ": cannot read\n";
        return 1;
    }
    // Text needs the font machinery, without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    std::map<std::string, std::string> labels;
    auto rest = [](std::istringstream& in) {
        std::string text;
        std::getline(in, text);
        size_t start = text.find_first_not_of(' ');
        return start == std::string::npos ? std::string() : text.substr(start);
    };
    std::string line;
    int lineNo = 0;
    std::vector<std::string> deps;
    while (std::getline(list, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        std::string kind, file;
        in >> kind >> file;
        std::string path = outDir + "/" + file;
        std::string data;
        try {
            if (kind == "label") {
                labels[file] = rest(in);
                continue;
            } else if (kind == "skin") {
                int w, h;
                std::string state, rgb;
                in >> w >> h >> state >> rgb;
                size_t cut = file.rfind('_');
                auto found = labels.find(cut == std::string::npos ? file : file.substr(0, cut));
                std::string label = found == labels.end() ? std::string() : found->second;
                data = Bmp(Skin(w, h, state, ParseRgb(rgb), label), 24);
            } else if (kind == "background") {
                int w, h;
                std::string rgb, ink;
                in >> w >> h >> rgb >> ink;
                std::string title = rest(in);
                data = Bmp(Background(w, h, ParseRgb(rgb), ParseRgb(ink), title), 24);
                in.clear();
            } else if (kind == "picture") {
                int w, h, bits = 8;
                std::string rgb;
                in >> w >> h >> rgb;
                if (!(in >> bits))
                    bits = 8;
                data = Bmp(Picture(w, h, ParseRgb(rgb)), bits == 24 ? 24 : 8);
            } else if (kind == "logo") {
                int w, h;
                std::string rgb;
                in >> w >> h >> rgb;
                std::string text = rest(in);
                data = Bmp(Logo(w, h, ParseRgb(rgb), text), 24);
                in.clear();
            } else if (kind == "clip") {
                std::string mask, ink;
                in >> mask >> ink;
                data = Bmp(Clip(ParseRgb(mask), ParseRgb(ink)), 24);
            } else if (kind == "frames") {
                int cell, count;
                std::string rgb;
                in >> cell >> count >> rgb;
                data = Bmp(Frames(cell, count, ParseRgb(rgb)), 24);
            } else if (kind == "checks") {
                data = Bmp(Checks(), 24);
            } else if (kind == "icon") {
                std::string rgb;
                int shape = 0;
                in >> rgb >> shape;
                Rgb c = ParseRgb(rgb);
                // Theme icon names may follow; the drawn icon stands in without them.
                std::vector<std::string> names;
                for (std::string name; in >> name;)
                    names.push_back(name);
                in.clear();
                std::vector<std::string> images;
                for (int size : {16, 32}) {
                    QImage themed = names.empty() ? QImage() : ThemeIcon(names, size);
                    images.push_back(IconImageFrom(themed.isNull() ? DrawnIcon(size, c, shape) : themed, size));
                }
                data = IconFile(images, {16, 32}, false, 0, 0);
            } else if (kind == "iconbutton") {
                int w, h, shape;
                std::string state, rgb, names;
                in >> w >> h >> state >> rgb >> shape >> names;
                const int side = std::min(w, h) - 4;
                data = Bmp(IconButton(w, h, state, ParseRgb(rgb), IconOf(SplitNames(names), side, Rgb{232, 184, 74}, shape)),
                           24);
            } else if (kind == "iconstrip") {
                int cell;
                std::string mask, face;
                in >> cell >> mask >> face;
                std::vector<std::string> cells;
                bool grey = false;
                for (std::string names; in >> names;) {
                    if (names == "grey")
                        grey = true;
                    else
                        cells.push_back(names);
                }
                in.clear();
                std::vector<QImage> icons;
                for (const std::string& names : cells)
                    icons.push_back(IconOf(SplitNames(names), cell - 2, Rgb{0x3C, 0x78, 0xB4}, 0));
                data = Bmp(IconStrip(cell, ParseRgb(mask), ParseRgb(face), grey, icons), 24);
            } else if (kind == "scanframe") {
                int size, index, count;
                std::string rgb;
                in >> size >> index >> count >> rgb;
                data = Bmp(ScanFrame(size, index, count, ParseRgb(rgb)), 24);
            } else if (kind == "cursor") {
                data = HandCursor();
            } else if (kind == "wave") {
                int hz, ms;
                in >> hz >> ms;
                data = Wave(hz, ms);
            } else if (kind == "rtf") {
                std::string textFile;
                in >> textFile;
                std::ifstream t(listDir + "/" + textFile, std::ios::binary);
                std::string text((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
                if (!t.good() && !t.eof()) {
                    std::cerr << listPath << ":" << lineNo << ": cannot read " << textFile << "\n";
                    return 1;
                }
                if (!Rtf(text, data)) {
                    std::cerr << listPath << ":" << lineNo << ": " << textFile << " is not code page 932 text\n";
                    return 1;
                }
            } else {
                std::cerr << listPath << ":" << lineNo << ": unknown kind '" << kind << "'\n";
                return 1;
            }
        } catch (const std::exception& e) {
            std::cerr << listPath << ":" << lineNo << ": bad line\n";
            return 1;
        }
        if (!in && kind != "checks" && kind != "cursor" && kind != "picture" && kind != "icon") {
            std::cerr << listPath << ":" << lineNo << ": missing fields\n";
            return 1;
        }
        if (!Write(path, data)) {
            std::cerr << path << ": cannot write\n";
            return 1;
        }
    }
    return Write(argv[3], "done\n") ? 0 : 1;
}
