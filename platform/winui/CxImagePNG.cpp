/*
 * Decodes a PNG from a CxFile into the picture's 32-bit buffer. Decode registers ReadFromFile as
 * the source of bytes, asks libpng to turn the colour types into four bytes per pixel, and lets it
 * write straight into m_pixels through a table of row pointers. A failure inside libpng jumps back
 * to the setjmp, after which the common exit frees the reader and drops the picture.
 */
#include "platform/winui/CxFile.h"
#include "platform/winui/CxImage.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace {

// libpng leaves the read through longjmp: this frame and the callbacks hold
// nothing that needs destroying.
void ReadFromFile(png_structp png, png_bytep data, png_size_t length)
{
    auto* file = static_cast<CxFile*>(png_get_io_ptr(png));
    if (!file || file->Read(data, 1, length) != length)
        png_error(png, "short read");
}

// libpng requires that an error handler does not return, so this one jumps to the setjmp in
// Decode.
void QuietError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void QuietWarning(png_structp, png_const_charp) {}

// Declared in Decode before the setjmp, so a jump does not skip the destructor of rows.
struct PngDecode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;
};

} // namespace

bool CxImagePNG::Decode(CxFile* file)
{
    Destroy();
    if (!file)
        return false;
    PngDecode d;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (!d.png)
        return false;
    d.info = png_create_info_struct(d.png);
    if (!d.info) {
        png_destroy_read_struct(&d.png, nullptr, nullptr);
        return false;
    }
    // volatile keeps the value defined after a longjmp; an ordinary local changed since setjmp
    // would not be.
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(d.png)) == 0) {
        png_set_read_fn(d.png, file, ReadFromFile);
        png_set_user_limits(d.png, kMaxSide, kMaxSide);
        png_read_info(d.png, d.info);
        const png_uint_32 width = png_get_image_width(d.png, d.info);
        const png_uint_32 height = png_get_image_height(d.png, d.info);
        const int type = png_get_color_type(d.png, d.info);
        const int depth = png_get_bit_depth(d.png, d.info);
        if (type == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(d.png);
        if ((type & PNG_COLOR_MASK_COLOR) == 0) {
            if (depth < 8)
                png_set_expand_gray_1_2_4_to_8(d.png);
            png_set_gray_to_rgb(d.png);
        }
        const bool transparency = png_get_valid(d.png, d.info, PNG_INFO_tRNS) != 0;
        if (transparency)
            png_set_tRNS_to_alpha(d.png);
        if (depth == 16)
            png_set_scale_16(d.png);
        // Blue, green, red, alpha in memory: 0xAARRGGBB pixels.
        png_set_bgr(d.png);
        m_hasAlpha = transparency || (type & PNG_COLOR_MASK_ALPHA) != 0;
        if (!m_hasAlpha)
            png_set_filler(d.png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(d.png);
        png_read_update_info(d.png, d.info);
        // Allocate runs Destroy, which clears m_hasAlpha, so the flag is carried across in a
        // local.
        const bool alpha = m_hasAlpha;
        // libpng writes whole rows into m_pixels, so a row that is not four bytes per pixel is
        // refused before reading.
        if (png_get_rowbytes(d.png, d.info) == (png_size_t)width * 4 && Allocate(width, height)) {
            m_hasAlpha = alpha;
            d.rows.resize(height);
            for (png_uint_32 y = 0; y < height; ++y)
                d.rows[y] = reinterpret_cast<png_bytep>(m_pixels.get() + (size_t)y * width);
            png_read_image(d.png, d.rows.data());
            ok = true;
        }
    }
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    if (!ok)
        Destroy();
    return ok;
}
