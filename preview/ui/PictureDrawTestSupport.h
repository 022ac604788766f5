// What the picture drawing tests share: pictures placed as an entry on a
// medium in memory, drawn into a white bitmap selected into a memory DC and
// read back as R, G, B bytes, and ImageMagick's decoding to compare with.
#pragma once

#include "filetypes/FileTypeTestSupport.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "preview/PictureTestSupport.h"
#include "testsupport/TempDir.h"

#include <fstream>
#include <iterator>
#include <string>

namespace picturetest {

// A white bitmap selected into a memory DC.
struct Canvas {
    CDC dc;
    CBitmap bitmap;
    int width, height;
    Canvas(int w, int h) : width(w), height(h)
    {
        CDC screen;
        screen.Attach(GetDC(nullptr));
        dc.CreateCompatibleDC(&screen);
        bitmap.CreateCompatibleBitmap(&screen, w, h);
        screen.Detach();
        dc.SelectObject(&bitmap);
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        RECT r{0, 0, w, h};
        FillRect(dc.GetSafeHdc(), &r, white);
        DeleteObject(white);
    }
    // Pixels as R, G, B bytes, top row first.
    std::string Rgb()
    {
        std::string out;
        out.reserve((size_t)width * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                COLORREF c = GetPixel(dc.GetSafeHdc(), x, y);
                out += (char)GetRValue(c);
                out += (char)GetGValue(c);
                out += (char)GetBValue(c);
            }
        return out;
    }
};

struct Drawn {
    int result;
    std::string rgb;
};

typedef int (*DrawRoutine)(CEntryReader*, CDC*, CBitmap*, int, int);

// The bytes as an entry at the start of a medium, drawn into a white
// width x height bitmap by routine. Reads past the entry find zeros, or the
// medium's end when endsTheMedium (and the bytes fill whole sectors).
inline Drawn DrawEntry(DrawRoutine routine, const std::string& bytes, int width, int height,
                       bool endsTheMedium = false)
{
    filetypetest::MemoryMedium m((bytes.size() + 511) / 512 + (endsTheMedium ? 0 : 1));
    m.Put(0, bytes);
    CEntryReader reader(&m.volume);
    Drawn d{0, {}};
    if (!reader.OpenAtCluster(bytes.size(), 0, 0))
        return d;
    Canvas canvas(width, height);
    d.result = routine(&reader, &canvas.dc, &canvas.bitmap, width, height);
    d.rgb = canvas.Rgb();
    return d;
}

// ImageMagick's pixels of the first image of path.
inline std::string Decoded(const TempDir& dir, const std::string& path, const char* options = "")
{
    std::string out = dir.File("decoded.rgb");
    if (RunTool("convert '" + path + "[0]' " + options + " -depth 8 'rgb:" + out + "' 2>/dev/null") != 0)
        return {};
    return ReadAll(out);
}

// Pixels that differ; all of them when the sizes differ.
inline size_t Differing(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return (size_t)-1;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i += 3)
        n += a.compare(i, 3, b, i, 3) != 0;
    return n;
}

// The image's width and height as ImageMagick reads them.
inline bool ImageSize(const std::string& path, int& width, int& height)
{
    TempDir dir;
    const std::string out = dir.File("size.txt");
    if (RunTool("identify -format '%w %h' '" + path + "[0]' > '" + out + "' 2>/dev/null") != 0)
        return false;
    std::ifstream in(out);
    return (bool)(in >> width >> height);
}

} // namespace picturetest
