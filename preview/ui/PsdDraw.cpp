#include "preview/ui/PsdDraw.h"

#include "engine/EntryReader.h"
#include "filetypes/StructureBytes.h"
#include "platform/afx/ui/Dc.h"
#include "platform/winui/Gdi.h"
#include "preview/PsdReader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {
// Sections longer than this are not drawn.
const DWORD kSectionLimit = 9900000;
// Spare rows under each plane that take a run's overshoot.
const DWORD kSpareRows = 10;

struct Rgb {
    BYTE r, g, b;
};

// PackBits into every step-th byte of out, count values at most; the budget
// is shared by the channels and ends where the compressed data ends.
void UnpackPackBits(long long& budget, const BYTE*& in, const BYTE* end, long long count, BYTE* out, BYTE* outEnd,
                    size_t step)
{
    auto put = [&](BYTE v) {
        if (out < outEnd)
            *out = v;
        out = (size_t)(outEnd - out) > step ? out + step : outEnd;
    };
    while (budget > 0 && count >= 1 && in < end) {
        int n = (signed char)*in++;
        if (n >= 0) {
            for (int i = 0; i <= n && in < end; ++i)
                put(*in++);
            budget -= n + 2;
            count -= n + 1;
        } else if (n == -128) {
            // A no-op of one byte (writers end rows with it).
            budget -= 1;
        } else {
            if (in >= end)
                break;
            BYTE v = *in++;
            for (int i = 0; i < 1 - n; ++i)
                put(v);
            budget -= 2;
            count -= 1 - n;
        }
    }
}
}

int DrawPsdToBitmap(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height)
{
    if (!reader || !dc || !bitmap || width <= 0 || height <= 0)
        return 0;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;

    reader->Seek(0);
    CStructureBytes bytes(reader);
    BYTE signature[4], reserved[6];
    if (bytes.Read(signature, 4) != 4)
        return 0;
    WORD version = CPsdReader::ReadWord(bytes);
    if (bytes.Read(reserved, 6) != 6)
        return 0;
    const DWORD channels = CPsdReader::ReadWord(bytes);
    const DWORD rows = CPsdReader::ReadDword(bytes);
    const DWORD columns = CPsdReader::ReadDword(bytes);
    const WORD depth = CPsdReader::ReadWord(bytes);
    const WORD mode = CPsdReader::ReadWord(bytes);
    if (rows == 0 || columns == 0 || rows > PSD_MAX_SIDE || columns > PSD_MAX_SIDE)
        return 0;

    Rgb table[256] = {};
    const DWORD modeLength = CPsdReader::ReadDword(bytes);
    const DWORD entries = modeLength / 3;
    if (entries > 256)
        return 0;
    for (int part = 0; part < 3 && modeLength; ++part)
        for (DWORD i = 0; i < entries; ++i) {
            BYTE v;
            if (!bytes.ReadByte(v))
                return 0;
            (part == 0 ? table[i].r : part == 1 ? table[i].g : table[i].b) = v;
        }
    for (int section = 0; section < 2; ++section) {
        DWORD length = CPsdReader::ReadDword(bytes);
        if (length > kSectionLimit)
            return 0;
        bytes.Skip(length);
    }
    const WORD compression = CPsdReader::ReadWord(bytes);
    std::vector<DWORD> counts;
    ULONGLONG total = 0;
    if (compression == 1) {
        if (!CPsdReader::ReadRowByteCounts(bytes, (ULONGLONG)rows * channels, &counts, total))
            return 0;
        if (memcmp(signature, "8BPS", 4) != 0 || version != 1)
            return 0;
    }
    if (mode == 4 && channels != 4 && channels != 5)
        return -1;
    if ((mode < 1 || mode > 4) || depth != 8 || channels == 0)
        return 0;

    // Only the channels drawn are kept: grey or indexed from channel 0,
    // colour from channels 0 to 2.
    const size_t kept = channels >= 3 ? 3 : 1;
    const size_t plane = (size_t)rows * columns;
    const size_t bufferBytes = kept * columns * (rows + kSpareRows);
    std::vector<BYTE> pixels, line;
    try {
        pixels.assign(bufferBytes, 0);
        line.assign((size_t)((24 * width + 31) / 32) * 4, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (compression == 1) {
        // The compressed data ends with the last row's byte count, or
        // earlier where the entry's data ends.
        // Read in pieces: the buffer grows only with data that is there.
        std::vector<BYTE> packed;
        try {
            while (packed.size() < total) {
                size_t at = packed.size();
                size_t want = (size_t)std::min<unsigned long long>(total - at, 1 << 20);
                packed.resize(at + want);
                size_t n = bytes.Read(packed.data() + at, want);
                packed.resize(at + n);
                if (n < want)
                    break;
            }
        } catch (const std::bad_alloc&) {
            return 0;
        }
        const size_t got = packed.size();
        if (got == 0)
            return 0;
        long long budget = (long long)got;
        const BYTE* end = packed.data() + got;
        unsigned long long start = 0;
        for (size_t c = 0; c < kept; ++c) {
            if (start >= got)
                break;
            const BYTE* in = packed.data() + start;
            UnpackPackBits(budget, in, end, (long long)plane, pixels.data() + c, pixels.data() + pixels.size(), kept);
            for (DWORD y = 0; y < rows; ++y)
                start += counts[c * rows + y];
        }
    } else {
        // Planar: plane c at c x rows x columns; the drawn planes are
        // gathered pixel by pixel.
        std::vector<BYTE> planeBytes(plane);
        const ULONGLONG first = bytes.GetPosition();
        for (size_t c = 0; c < kept; ++c) {
            memset(planeBytes.data(), 0, plane);
            bytes.ReadAt(planeBytes.data(), first + c * plane, plane);
            for (size_t i = 0; i < plane; ++i)
                pixels[i * kept + c] = planeBytes[i];
        }
    }

    const DWORD drawnRows = rows < (DWORD)height ? rows : (DWORD)height;
    const DWORD drawnColumns = columns < (DWORD)width ? columns : (DWORD)width;
    for (DWORD y = 0; y < drawnRows; ++y) {
        for (DWORD x = 0; x < drawnColumns; ++x) {
            const BYTE* p = &pixels[((size_t)y * columns + x) * kept];
            Rgb c;
            if (kept == 1)
                c = modeLength ? table[p[0]] : Rgb{p[0], p[0], p[0]};
            else
                c = {p[0], p[1], p[2]};
            line[x * 3] = c.b;
            line[x * 3 + 1] = c.g;
            line[x * 3 + 2] = c.r;
        }
        SetDIBits(dc->GetSafeHdc(), (HBITMAP)*bitmap, (UINT)(height - 1 - (int)y), 1, line.data(), &info,
                  DIB_RGB_COLORS);
    }
    return 1;
}
