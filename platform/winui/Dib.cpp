// DIB header parsing and pixel decoding.
#include "platform/winui/Dib.h"

#include <climits>

namespace winui {

namespace {

constexpr DWORD kBiRgb = 0;
constexpr DWORD kBiRle8 = 1;
constexpr DWORD kBiRle4 = 2;
constexpr DWORD kBiBitfields = 3;
constexpr DWORD kBiAlphaBitfields = 6;

WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

// Widening each byte before the shift matters for the top one: 0x80 << 24 would overflow a signed
// int. Reading byte by byte also works at unaligned addresses.
DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

// Returns false so that callers can record a reason and leave in one statement. The reason may be
// null, and it is not touched on success.
bool Fail(std::string* reason, const char* text)
{
    if (reason)
        *reason = text;
    return false;
}

// One channel through a mask, widened to 8 bits by repeating its bits.
struct Channel {
    int shift = 0;
    int bits = 0;
    // Counts the zeros below the mask, then the first run of ones: 0x03E0 gives shift 5 and bits
    // 5. A zero mask must return early, since the first loop would never end; Get then yields 0.
    explicit Channel(DWORD mask)
    {
        if (!mask)
            return;
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1) {
            mask >>= 1;
            ++bits;
        }
    }
    uint32_t Get(DWORD v) const
    {
        if (bits == 0)
            return 0;
        // A 32-bit channel needs its own case because shifting 1u by 32 is undefined.
        uint32_t x = (v >> shift) & ((bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1));
        // Wide channels keep their top 8 bits, so the 10-bit value 0x3FF becomes 0xFF.
        if (bits >= 8)
            return x >> (bits - 8);
        uint32_t out = 0;
        int have = 0;
        // Repeats the value from its top bit until 8 bits are filled, so full scale maps to 255.
        // The 5-bit value 10110 is followed by its top three bits 101, giving 10110101, or 181.
        while (have < 8) {
            int take = bits < 8 - have ? bits : 8 - have;
            out = (out << take) | (x >> (bits - take));
            have += take;
        }
        return out;
    }
};

// With the trailing zeros gone, a solid run plus one shares no bit with itself: 0x1F & 0x20 is 0,
// while 0x5 & 0x6 is 4. A zero mask passes and decodes as a channel of 0.
bool MaskContiguous(DWORD mask)
{
    if (!mask)
        return true;
    while (!(mask & 1))
        mask >>= 1;
    return (mask & (mask + 1)) == 0;
}

} // namespace

// Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, which round up to 3 DWORDs or 12
// bytes. The sum is done in 64 bits so a large width cannot wrap, and 0 reports bad arguments or a
// row above INT_MAX.
size_t DibStride(int width, int bitCount)
{
    if (width <= 0 || bitCount <= 0 || bitCount > 32)
        return 0;
    unsigned long long bitsPerRow = (unsigned long long)width * (unsigned)bitCount;
    unsigned long long stride = ((bitsPerRow + 31) / 32) * 4;
    if (stride > (unsigned long long)INT_MAX)
        return 0;
    return (size_t)stride;
}

// Reads header, masks and colour table in storage order, with pos marking the end of what has been
// consumed. That end becomes infoSize, where the pixels of a packed DIB begin. On failure out may
// be partly filled and should not be used.
bool ParseDibInfo(const BYTE* info, size_t infoLength, bool paletteIndices, DibInfo& out, std::string* reason)
{
    out = DibInfo{};
    out.paletteIndices = paletteIndices;
    if (!info || infoLength < 12)
        return Fail(reason, "header shorter than 12 bytes");
    DWORD size = Le32(info);
    if (size > infoLength)
        return Fail(reason, "header size beyond the info block");
    long long width = 0, height = 0;
    WORD planes = 0;
    if (size == 12) {
        out.core = true;
        width = Le16(info + 4);
        height = (short)Le16(info + 6);
        planes = Le16(info + 8);
        out.bitCount = Le16(info + 10);
        if (height < 0)
            return Fail(reason, "core header with negative height");
    } else if (size >= 40 || size == 16) {
        // The 16-byte header stops after the bit count, so compression and image size keep their
        // reset values.
        if (size == 16) {
            // Short OS/2 2.x header: width, height, planes, bit count.
            width = (LONG)Le32(info + 4);
            height = (LONG)Le32(info + 8);
            planes = Le16(info + 12);
            out.bitCount = Le16(info + 14);
        } else {
            width = (LONG)Le32(info + 4);
            height = (LONG)Le32(info + 8);
            planes = Le16(info + 12);
            out.bitCount = Le16(info + 14);
            out.compression = Le32(info + 16);
            out.sizeImage = Le32(info + 20);
        }
    } else {
        return Fail(reason, "unknown header size");
    }
    out.headerSize = size;
    if (planes != 1)
        return Fail(reason, "planes is not 1");
    if (width <= 0)
        return Fail(reason, "width not positive");
    // INT32_MIN is refused along with 0 because its magnitude, 2147483648, does not fit in an int.
    if (height == 0 || height == INT32_MIN)
        return Fail(reason, "height is 0");
    // A negative height means the top row is stored first: -5 becomes five top-down rows.
    out.topDown = height < 0;
    out.width = (int)width;
    out.height = (int)(height < 0 ? -height : height);
    if ((long long)out.width * out.height > kMaxDibPixels)
        return Fail(reason, "more pixels than the decoder takes");
    switch (out.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return Fail(reason, "bit count not 1, 4, 8, 16, 24 or 32");
    }
    switch (out.compression) {
    case kBiRgb: break;
    case kBiRle8:
        if (out.bitCount != 8)
            return Fail(reason, "RLE8 needs 8 bpp");
        break;
    case kBiRle4:
        if (out.bitCount != 4)
            return Fail(reason, "RLE4 needs 4 bpp");
        break;
    case kBiBitfields:
    case kBiAlphaBitfields:
        if (out.bitCount != 16 && out.bitCount != 32)
            return Fail(reason, "bit fields need 16 or 32 bpp");
        break;
    default: return Fail(reason, "unsupported compression");
    }
    // DecodeRle counts rows from the bottom only, so a top-down RLE bitmap has no decoding path.
    if ((out.compression == kBiRle8 || out.compression == kBiRle4) && out.topDown)
        return Fail(reason, "RLE bitmaps cannot be top-down");
    if (out.core && out.compression != kBiRgb)
        return Fail(reason, "core header with compression");

    size_t pos = size;
    // Bit fields: inside a version 4/5 header, else three (or four) DWORDs after it.
    if (out.compression == kBiBitfields || out.compression == kBiAlphaBitfields) {
        int count = out.compression == kBiAlphaBitfields ? 4 : 3;
        // Masks start at byte 40, so three end at 52 and four at 56. A header at least that long
        // contains them, and pos stays put. After a 40-byte header they are separate data, and pos
        // must move past them or the colour table would be read from the masks.
        if (size >= 52 + (count == 4 ? 4 : 0)) {
            for (int i = 0; i < count; ++i)
                out.masks[i] = Le32(info + 40 + 4 * i);
        } else {
            if (pos + 4u * count > infoLength)
                return Fail(reason, "bit fields beyond the info block");
            for (int i = 0; i < count; ++i)
                out.masks[i] = Le32(info + pos + 4 * i);
            pos += 4u * count;
        }
        if (size >= 56 && count == 3)
            out.masks[3] = Le32(info + 52);
        for (int i = 0; i < 3; ++i)
            if (!MaskContiguous(out.masks[i]))
                return Fail(reason, "bit field mask not contiguous");
    } else if (out.bitCount == 16) {
        // Without explicit masks, 16-bit pixels are 5-5-5 with the top bit ignored.
        out.masks[0] = 0x7C00;
        out.masks[1] = 0x03E0;
        out.masks[2] = 0x001F;
    } else if (out.bitCount == 32) {
        out.masks[0] = 0xFF0000;
        out.masks[1] = 0x00FF00;
        out.masks[2] = 0x0000FF;
    }

    // Colour table.
    DWORD used = (!out.core && size >= 36) ? Le32(info + 32) : 0;
    size_t entrySize = paletteIndices ? 2 : (out.core ? 3 : 4);
    if (out.bitCount <= 8) {
        DWORD max = 1u << out.bitCount;
        // Zero or an oversized count means a full table: a 4 bpp image claiming 300 colours gets
        // 16. A smaller count is kept, and Indexed covers pixels beyond it.
        DWORD count = used == 0 || used > max ? max : used;
        if (pos + (size_t)count * entrySize > infoLength)
            return Fail(reason, "colour table beyond the info block");
        out.colors.resize(count);
        for (DWORD i = 0; i < count; ++i) {
            const BYTE* e = info + pos + i * entrySize;
            // Colour entries are stored blue, green, red and become 0xRRGGBB. With paletteIndices
            // the raw 16-bit index is kept instead, so the entries must be replaced by colours
            // before Indexed can give meaningful pixels.
            out.colors[i] = paletteIndices ? Le16(e) : ((uint32_t)e[2] << 16) | ((uint32_t)e[1] << 8) | e[0];
        }
        pos += (size_t)count * entrySize;
    } else if (used) {
        // An optional table of a true-colour DIB is skipped.
        if (used > (1u << 24) || pos + (size_t)used * entrySize > infoLength)
            return Fail(reason, "colour table beyond the info block");
        // The limit of 1 << 24 entries, at up to 4 bytes each, keeps the product at 64 MB or less,
        // so it cannot wrap even a 32-bit size_t.
        pos += (size_t)used * entrySize;
    }
    out.infoSize = pos;
    if (DibStride(out.width, out.bitCount) == 0)
        return Fail(reason, "row too long");
    return true;
}

// Compressed length cannot be worked out from the dimensions, so RLE relies on the header's
// sizeImage, which may be 0.
size_t DibBitsNeeded(const DibInfo& info)
{
    if (info.compression == kBiRle8 || info.compression == kBiRle4)
        return info.sizeImage;
    size_t stride = DibStride(info.width, info.bitCount);
    return stride * (size_t)info.height;
}

namespace {

// An index past the table gives opaque black instead of failing the image.
uint32_t Indexed(const DibInfo& info, unsigned index)
{
    if (index < info.colors.size())
        return 0xFF000000u | (info.colors[index] & 0xFFFFFF);
    return 0xFF000000u;
}

// Reads byte pairs: a nonzero first byte is a run, a zero one introduces an escape. Pixels that
// the data skips keep the 0 the caller filled in, which is fully transparent, unlike a decoded
// black. Lines do not wrap by themselves; only an end-of-line or delta code changes y.
bool DecodeRle(const DibInfo& info, const BYTE* bits, size_t length, std::vector<uint32_t>& pixels,
               std::string* reason)
{
    const bool four = info.compression == kBiRle4;
    const int w = info.width;
    const int h = info.height;
    // Rows are stored bottom row first; y counts from the bottom.
    int x = 0, y = 0;
    size_t p = 0;
    auto put = [&](unsigned index) {
        if (x < w && y < h)
            pixels[(size_t)(h - 1 - y) * w + x] = Indexed(info, index);
        ++x;
    };
    while (y < h) {
        if (p + 2 > length)
            return Fail(reason, "RLE data ends before its end mark");
        BYTE count = bits[p];
        BYTE value = bits[p + 1];
        p += 2;
        if (count > 0) {
            // RLE4 runs alternate the two nibbles, high one first: count 3 with value 0x12 gives
            // 1, 2, 1.
            for (int i = 0; i < count && x < w; ++i)
                put(four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return true;
        } else if (value == 2) { // delta
            if (p + 2 > length)
                return Fail(reason, "RLE delta cut short");
            x += bits[p];
            y += bits[p + 1];
            p += 2;
        } else { // absolute run of value pixels, padded to 16 bits
            // Five RLE4 pixels take 3 bytes, padded to 4. Only the 3 data bytes are required to be
            // present.
            size_t bytes = four ? (value + 1u) / 2 : value;
            size_t padded = (bytes + 1) & ~(size_t)1;
            if (p + bytes > length)
                return Fail(reason, "RLE absolute run cut short");
            for (int i = 0; i < value; ++i) {
                if (x >= w)
                    break;
                BYTE b = bits[p + (four ? i / 2 : i)];
                put(four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            // When the pad byte is absent, p stops at length instead of passing it, and the next
            // read then fails for want of an end mark.
            p += padded > length - p ? length - p : padded;
        }
    }
    // Reached when a line or delta code moves past the last row, so a stream that covers all rows
    // needs no end-of-bitmap mark.
    return true;
}

} // namespace

// Produces 0xAARRGGBB pixels, top row first, whatever the storage order. Alpha is set to 0xFF for
// uncompressed images, and the fourth mask is not consulted. Dimensions are checked again because
// the caller may pass a DibInfo that did not come from ParseDibInfo.
bool DecodeDibBits(const DibInfo& info, const BYTE* bits, size_t bitsLength, std::vector<uint32_t>& pixels,
                   std::string* reason)
{
    if (info.width <= 0 || info.height <= 0 || (long long)info.width * info.height > kMaxDibPixels)
        return Fail(reason, "bad dimensions");
    const size_t w = (size_t)info.width;
    const size_t h = (size_t)info.height;
    if (info.compression == kBiRle8 || info.compression == kBiRle4) {
        size_t length = bitsLength;
        // A nonzero sizeImage limits how much RLE data is read; zero means the whole block is
        // used.
        if (info.sizeImage) {
            if (info.sizeImage > bitsLength)
                return Fail(reason, "image size beyond the bits block");
            length = info.sizeImage;
        }
        if (!bits && length)
            return Fail(reason, "no bits");
        pixels.assign(w * h, 0);
        return DecodeRle(info, bits, length, pixels, reason);
    }
    size_t stride = DibStride(info.width, info.bitCount);
    if (stride == 0 || !bits || stride * h > bitsLength)
        return Fail(reason, "pixel rows beyond the bits block");
    pixels.assign(w * h, 0);
    Channel r(info.masks[0]), g(info.masks[1]), b(info.masks[2]);
    for (size_t row = 0; row < h; ++row) {
        // For bottom-up data, output row 0 comes from the last stored row.
        const BYTE* src = bits + (info.topDown ? row : h - 1 - row) * stride;
        uint32_t* dst = pixels.data() + row * w;
        switch (info.bitCount) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 with a shift of 5.
            for (size_t x = 0; x < w; ++x)
                dst[x] = Indexed(info, (src[x >> 3] >> (7 - (x & 7))) & 1);
            break;
        case 4:
            for (size_t x = 0; x < w; ++x)
                dst[x] = Indexed(info, (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4));
            break;
        case 8:
            for (size_t x = 0; x < w; ++x)
                dst[x] = Indexed(info, src[x]);
            break;
        case 16:
            for (size_t x = 0; x < w; ++x) {
                DWORD v = Le16(src + 2 * x);
                dst[x] = 0xFF000000u | (r.Get(v) << 16) | (g.Get(v) << 8) | b.Get(v);
            }
            break;
        case 24:
            for (size_t x = 0; x < w; ++x) {
                const BYTE* s = src + 3 * x;
                dst[x] = 0xFF000000u | ((uint32_t)s[2] << 16) | ((uint32_t)s[1] << 8) | s[0];
            }
            break;
        case 32:
            for (size_t x = 0; x < w; ++x) {
                DWORD v = Le32(src + 4 * x);
                dst[x] = 0xFF000000u | (r.Get(v) << 16) | (g.Get(v) << 8) | b.Get(v);
            }
            break;
        default: return Fail(reason, "bad bit count");
        }
    }
    return true;
}

bool DecodePackedDib(const BYTE* data, size_t length, DibInfo& info, std::vector<uint32_t>& pixels,
                     std::string* reason)
{
    if (!ParseDibInfo(data, length, false, info, reason))
        return false;
    // A successful parse keeps infoSize within length, so the subtraction cannot wrap.
    return DecodeDibBits(info, data + info.infoSize, length - info.infoSize, pixels, reason);
}

bool DecodeBmpFile(const BYTE* data, size_t length, DibInfo& info, std::vector<uint32_t>& pixels, std::string* reason)
{
    // 14 bytes of file header plus the smallest DIB header, 12 bytes, are the least that can be
    // parsed.
    if (!data || length < 14 + 12 || data[0] != 'B' || data[1] != 'M')
        return Fail(reason, "not a BMP file");
    DWORD offBits = Le32(data + 10);
    if (!ParseDibInfo(data + 14, length - 14, false, info, reason))
        return false;
    // A zero offset is taken to mean that pixels follow the tables directly, at 14 + 40 = 54 for a
    // plain 24 bpp file.
    if (offBits == 0)
        offBits = (DWORD)(14 + info.infoSize);
    // The offset must lie past the DIB header but may fall inside the colour table. Refusing one
    // beyond length keeps the remaining size from wrapping.
    if (offBits < 14 + info.headerSize || offBits > length)
        return Fail(reason, "pixel offset outside the file");
    return DecodeDibBits(info, data + offBits, length - offBits, pixels, reason);
}

} // namespace winui
