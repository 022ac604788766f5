#include "preview/PcxReader.h"

#include "engine/EntryReader.h"
#include "preview/PictureMeasures.h"

#include <cstring>
#include <vector>

namespace {
WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

struct CReverseTables {
    BYTE fields[3][256];
    CReverseTables()
    {
        const DWORD widths[3] = {1, 2, 4};
        for (int t = 0; t < 3; ++t) {
            const DWORD bits = widths[t], mask = (1u << bits) - 1;
            for (DWORD b = 0; b < 256; ++b) {
                DWORD out = 0;
                for (DWORD at = 0; at < 8; at += bits)
                    out |= ((b >> at) & mask) << (8 - bits - at);
                fields[t][b] = (BYTE)out;
            }
        }
    }
};
const CReverseTables g_reverse;
}

BYTE ReverseBitFields(BYTE value, DWORD bits)
{
    switch (bits) {
    case 1:
        return g_reverse.fields[0][value];
    case 2:
        return g_reverse.fields[1][value];
    case 4:
        return g_reverse.fields[2][value];
    default:
        return value;
    }
}

void CPcxHeader::Parse(const BYTE* h)
{
    m_manufacturer = h[0];
    m_version = h[1];
    m_encoding = h[2];
    m_bitsPerPlane = h[3];
    m_xMin = Le16(h + 4);
    m_yMin = Le16(h + 6);
    m_xMax = Le16(h + 8);
    m_yMax = Le16(h + 10);
    m_hRes = Le16(h + 12);
    m_vRes = Le16(h + 14);
    memcpy(m_palette, h + 16, 48);
    m_reserved = h[64];
    m_planes = h[65];
    m_bytesPerLine = Le16(h + 66);
    m_paletteInfo = Le16(h + 68);
    m_hScreen = Le16(h + 70);
    m_vScreen = Le16(h + 72);
}

ULONGLONG CPcxHeader::RowBytes() const
{
    LONG w = Width();
    return (ULONGLONG)((Bits() * Planes() + 7) / 8) * (ULONGLONG)(w > 0 ? w : 0);
}

bool CPcxHeader::SizesUsable() const
{
    LONG w = Width(), h = Height();
    ULONGLONG row = RowBytes();
    return w > 0 && w <= 65535 && h > 0 && h <= 65535 && row > 0 && row < 65536;
}

CPcxPalette::CPcxPalette(const CPcxHeader& header, CStructureBytes& bytes, bool seek, ULONGLONG size,
                         DWORD* consumed)
{
    const DWORD bits = header.Bits(), planes = header.Planes();
    if (bits < 8) {
        const DWORD count = 1u << (bits * planes < 8 ? bits * planes : 8);
        if (count == 2 && memcmp(header.m_palette, header.m_palette + 3, 3) == 0) {
            // Two equal header entries (an empty palette): black and white.
            memset(m_table + 4, 255, 3);
        } else {
            for (int i = 0; i < 16; ++i)
                memcpy(m_table + i * 4, header.m_palette + i * 3, 3);
        }
        m_count = count;
        return;
    }
    if (bits != 8 || planes != 1)
        return;
    if (seek) {
        if (size < PCX_PALETTE_BLOCK_BYTES)
            return;
        bytes.Seek(size - PCX_PALETTE_BLOCK_BYTES);
    }
    BYTE marker;
    if (!bytes.ReadByte(marker))
        return;
    if (consumed)
        ++*consumed;
    for (int i = 0; i < 256; ++i) {
        if (bytes.Read(m_table + i * 4, 3) != 3) {
            memset(m_table, 0, sizeof m_table);
            return;
        }
        if (consumed)
            *consumed += 3;
    }
    m_count = 256;
}

CPcxRowReader::CPcxRowReader(const CPcxHeader& header, CStructureBytes& bytes)
    : CImageRowReader(0), m_bits(header.Bits()), m_planes(header.Planes()), m_bytesPerLine(header.m_bytesPerLine),
      m_bytes(bytes), m_mask(m_bits >= 8 ? 0xFF : (1u << m_bits) - 1)
{
}

int CPcxRowReader::BeginImage()
{
    m_runLeft = 0;
    m_runValue = 0;
    m_error = 0;
    m_consumed = 0;
    m_bytes.Seek(PCX_HEADER_BYTES);
    return IsOk();
}

template <class Put>
int CPcxRowReader::WalkRow(Put put)
{
    const ULONGLONG total = (ULONGLONG)m_planes * m_bytesPerLine;
    ULONGLONG at = 0;
    while (at < total) {
        if (m_runLeft == 0) {
            BYTE c;
            if (!m_bytes.ReadByte(c))
                return 0;
            ++m_consumed;
            if ((c & 0xC0) == 0xC0) {
                m_runLeft = c & 0x3F;
                if (!m_bytes.ReadByte(m_runValue))
                    return 0;
                ++m_consumed;
            } else {
                m_runLeft = 1;
                m_runValue = c;
            }
            if (m_runLeft == 0)
                continue;
        }
        for (; m_runLeft > 0 && at < total; --m_runLeft, ++at)
            put((DWORD)(at / m_bytesPerLine), (DWORD)(at % m_bytesPerLine), m_runValue);
        if (m_runLeft > 0) {
            // The run goes past the row's end: the rest is dropped.
            m_runLeft = 0;
            return 0;
        }
    }
    return 1;
}

int CPcxRowReader::ReadRow(BYTE* buffer, int width)
{
    if (!buffer || width <= 0)
        return 0;
    return m_bits == 8 ? ReadByteRow(buffer, width) : ReadPackedRow(buffer, width);
}

int CPcxRowReader::ReadByteRow(BYTE* buffer, int width)
{
    const DWORD planes = m_planes;
    memset(buffer, 0, (size_t)width * planes);
    return WalkRow([&](DWORD plane, DWORD j, BYTE value) {
        if (j < (DWORD)width)
            buffer[(size_t)j * planes + plane] = value;
    });
}

int CPcxRowReader::ReadPackedRow(BYTE* buffer, int width)
{
    memset(buffer, 0, (size_t)width);
    const DWORD perByte = m_bits < 8 ? 8 / m_bits : 1;
    // Samples of 8 bits or more: one per byte, and nothing after it.
    const DWORD step = m_bits < 8 ? m_bits : 8;
    return WalkRow([&](DWORD plane, DWORD j, BYTE value) {
        DWORD v = ReverseBitFields(value, m_bits);
        const DWORD shift = plane * m_bits;
        for (DWORD s = 0; s < perByte; ++s, v >>= step) {
            const DWORD x = j * perByte + s;
            if (x < (DWORD)width && shift < 8)
                buffer[x] |= (BYTE)((v & m_mask) << shift);
        }
    });
}

int MeasurePcxLength(CEntryReader* reader, unsigned* length)
{
    if (!reader || !length)
        return 0;
    CStructureBytes bytes(reader);
    BYTE h[PCX_HEADER_BYTES];
    if (bytes.Read(h, PCX_HEADER_BYTES) != PCX_HEADER_BYTES)
        return 0;
    CPcxHeader header;
    header.Parse(h);
    if (header.m_manufacturer != 10 || header.m_version != 5) {
        *length = PCX_HEADER_BYTES;
        return 0;
    }
    if (!header.SizesUsable()) {
        *length = 0;
        return 0;
    }
    const LONG width = header.Width(), height = header.Height();
    std::vector<BYTE> row((size_t)(header.RowBytes() > (ULONGLONG)width * header.Planes()
                                       ? header.RowBytes()
                                       : (ULONGLONG)width * header.Planes()));
    CPcxRowReader rows(header, bytes);
    rows.BeginImage();
    for (LONG y = 0; y < height; ++y)
        if (!rows.ReadRow(row.data(), width))
            break;
    DWORD consumed = PCX_HEADER_BYTES + rows.GetConsumed();
    CPcxPalette palette(header, bytes, false, 0, &consumed);
    rows.EndImage();
    *length = consumed;
    return 1;
}
