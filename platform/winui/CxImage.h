// The imaging kit's pictures: decoded from a CxFile into 32-bit pixels and
// drawn into a rectangle of a DC. CxImagePNG reads through libpng's read
// callbacks, CxImageTIF through libtiff's client open; both keep their
// decoder state per call, so pictures on different threads share nothing.
#pragma once

#include "platform/win32/Win32Types.h"
#include "platform/winui/Gdi.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class CxFile;

class CxImage {
public:
    // Sides longer than this are refused.
    static constexpr DWORD kMaxSide = 30720;

    virtual ~CxImage() = default;
    // Replaces the picture with the one read from the file's current
    // position; false (and no picture) when it cannot be decoded.
    virtual bool Decode(CxFile* file) = 0;
    bool IsValid() const { return m_width > 0 && m_height > 0; }
    DWORD GetWidth() const { return m_width; }
    DWORD GetHeight() const { return m_height; }
    // Pixels top row first, 0xAARRGGBB; null without a picture.
    const uint32_t* GetPixels() const { return m_pixels.get(); }
    // Stretches the picture onto (x, y, cx, cy) of dc, translucent pixels
    // laid over white; false without a picture.
    bool Draw(HDC dc, LONG x, LONG y, LONG cx, LONG cy) const;
    void Destroy();

protected:
    // Room for width x height pixels within the layer's bitmap budget; the
    // decoders write every pixel.
    bool Allocate(DWORD width, DWORD height);

    DWORD m_width = 0;
    DWORD m_height = 0;
    bool m_hasAlpha = false;
    std::unique_ptr<uint32_t[]> m_pixels;
};

class CxImagePNG : public CxImage {
public:
    bool Decode(CxFile* file) override;
};

class CxImageTIF : public CxImage {
public:
    bool Decode(CxFile* file) override;
    // Switches libtiff's warnings off for the whole process (its handler is
    // process-wide); they stay off.
    static void SwitchWarningsOff();
};
