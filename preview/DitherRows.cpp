#include "preview/DitherRows.h"

#include <cstring>

namespace {
const BYTE kThreshold[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

inline DWORD Pack(int r, int g, int b)
{
    return (DWORD)(r & 0xFF) | (DWORD)(g & 0xFF) << 8 | (DWORD)(b & 0xFF) << 16;
}

inline long Brightness(DWORD c)
{
    long r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
    return r * r + g * g + b * b;
}

inline void Put(BYTE* out, DWORD c)
{
    out[0] = (BYTE)(c >> 16);
    out[1] = (BYTE)(c >> 8);
    out[2] = (BYTE)c;
}
}

CDitherPalette::CDitherPalette(const DitherPaletteEntry* entries, int count)
    : m_count(count < 1 ? 1 : count > 256 ? 256 : count), m_cache(new Plan[CACHE_KEYS]())
{
    if (entries)
        memcpy(m_entries, entries, sizeof(DitherPaletteEntry) * (size_t)m_count);
}

DWORD DitherColor(int red, int green, int blue, int x, int y, CDitherPalette* palette)
{
    if (!palette)
        return Pack(red, green, blue);
    CDitherPalette::Plan& plan = palette->PlanOf(DitherCacheKey(red, green, blue));
    if (!plan.valid) {
        const DitherPaletteEntry* e = palette->GetEntries();
        const int count = palette->GetCount();
        DWORD colors[CDitherPalette::PLAN_COLORS];
        long er = 0, eg = 0, eb = 0;
        for (int i = 0; i < CDitherPalette::PLAN_COLORS; ++i) {
            const long tr = red - er, tg = green - eg, tb = blue - eb;
            auto distance = [&](int k) {
                long dr = e[k].red - tr, dg = e[k].green - tg, db = e[k].blue - tb;
                return dr * dr + dg * dg + db * db;
            };
            int best = 0;
            long bestDistance = distance(0);
            for (int k = 1; k < count && bestDistance != 0; ++k) {
                long d = distance(k);
                if (d < bestDistance) {
                    best = k;
                    bestDistance = d;
                }
            }
            if (e[best].red == red && e[best].green == green && e[best].blue == blue)
                return Pack(red, green, blue);
            colors[i] = Pack(e[best].red, e[best].green, e[best].blue);
            er += e[best].red - red;
            eg += e[best].green - green;
            eb += e[best].blue - blue;
            if (er * er + eg * eg + eb * eb < 48) {
                for (int j = i + 1; j < CDitherPalette::PLAN_COLORS; ++j)
                    colors[j] = colors[j % (i + 1)];
                break;
            }
        }
        for (int i = 0; i < CDitherPalette::PLAN_COLORS; ++i) {
            int smallest = i;
            for (int j = i + 1; j < CDitherPalette::PLAN_COLORS; ++j)
                if (Brightness(colors[j]) < Brightness(colors[smallest]))
                    smallest = j;
            DWORD t = colors[i];
            colors[i] = colors[smallest];
            colors[smallest] = t;
        }
        memcpy(plan.colors, colors, sizeof colors);
        plan.valid = 1;
    }
    return plan.colors[kThreshold[(x & 3) + 4 * (y & 3)]];
}

void DitherBgrRow(const BYTE* source, BYTE* destination, int count, int y, CDitherPalette* palette)
{
    if (count <= 0)
        return;
    if (!palette) {
        memmove(destination, source, (size_t)count * 3);
        return;
    }
    for (int x = 0; x < count; ++x, source += 3, destination += 3)
        Put(destination, DitherColor(source[2], source[1], source[0], x, y, palette));
}

void DitherRgbRow(const BYTE* source, BYTE* destination, int count, int y, CDitherPalette* palette)
{
    for (int x = 0; x < count; ++x, source += 3, destination += 3) {
        if (!palette) {
            BYTE r = source[0], g = source[1], b = source[2];
            destination[0] = b;
            destination[1] = g;
            destination[2] = r;
        } else {
            Put(destination, DitherColor(source[0], source[1], source[2], x, y, palette));
        }
    }
}

void DitherGreyRow(const BYTE* source, BYTE* destination, int count, int y, CDitherPalette* palette)
{
    for (int x = 0; x < count; ++x, destination += 3) {
        BYTE v = source[x];
        if (!palette)
            destination[0] = destination[1] = destination[2] = v;
        else
            Put(destination, DitherColor(v, v, v, x, y, palette));
    }
}

void DitherIndexedRow(const BYTE* source, const BYTE* table, BYTE* destination, int count, int y,
                      CDitherPalette* palette)
{
    for (int x = 0; x < count; ++x, destination += 3) {
        const BYTE* c = table + (size_t)source[x] * 4;
        if (!palette) {
            destination[0] = c[2];
            destination[1] = c[1];
            destination[2] = c[0];
        } else {
            Put(destination, DitherColor(c[0], c[1], c[2], x, y, palette));
        }
    }
}

void DitherRgb555Row(const BYTE* source, BYTE* destination, int count, int y, CDitherPalette* palette)
{
    for (int x = 0; x < count; ++x, source += 2, destination += 3) {
        const unsigned v = source[0] | (unsigned)source[1] << 8;
        const int r = (v >> 10 & 31) << 3, g = (v >> 5 & 31) << 3, b = (v & 31) << 3;
        Put(destination, palette ? DitherColor(r, g, b, x, y, palette) : Pack(r, g, b));
    }
}

void StretchRowReversed(const BYTE* source, BYTE* destination, int sourceWidth, int count)
{
    for (int i = 0; i < count; ++i, destination += 3) {
        const BYTE* p = source + (size_t)((long long)sourceWidth * i / count) * 3;
        destination[0] = p[2];
        destination[1] = p[1];
        destination[2] = p[0];
    }
}

void StretchGreyRow(const BYTE* source, BYTE* destination, int sourceWidth, int count)
{
    for (int i = 0; i < count; ++i, destination += 3)
        destination[0] = destination[1] = destination[2] = source[(size_t)((long long)sourceWidth * i / count)];
}
