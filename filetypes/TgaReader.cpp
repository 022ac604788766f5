#include "filetypes/TgaReader.h"

#include "engine/EntryReader.h"
#include "filetypes/StructureBytes.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {
WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}
}

CTgaHeader::CTgaHeader(WORD width, WORD height, BYTE depth)
    : m_colorMapType(depth == 8 ? 1 : 0), m_imageType(depth == 8 ? 1 : 2), m_width(width), m_height(height),
      m_pixelDepth(depth), m_descriptor(0x20)
{
}

int CTgaHeader::Read(CStructureBytes& bytes, DWORD& count)
{
    BYTE b[18];
    if (bytes.Read(b, 18) != 18)
        return 0;
    count += 18;
    m_idLength = b[0];
    m_colorMapType = b[1];
    m_imageType = b[2];
    m_colorMapFirst = Le16(b + 3);
    m_colorMapLength = Le16(b + 5);
    m_colorMapEntrySize = b[7];
    m_xOrigin = Le16(b + 8);
    m_yOrigin = Le16(b + 10);
    m_width = Le16(b + 12);
    m_height = Le16(b + 14);
    m_pixelDepth = b[16];
    m_descriptor = b[17];
    if (m_colorMapLength > 256)
        return 0;
    if (m_colorMapEntrySize != 0 && m_colorMapEntrySize != 24 && m_colorMapEntrySize != 32)
        return 0;
    switch (m_imageType) {
    case 1: case 2: case 3: case 9: case 10: case 11: case 32: case 33:
        return 1;
    default:
        return 0;
    }
}

bool CTgaHeader::IsSupported() const
{
    bool type = m_imageType <= 3 || (m_imageType >= 9 && m_imageType <= 11);
    auto size = [](int bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; };
    return type && m_colorMapType < 2 && (m_colorMapEntrySize == 0 || size(m_colorMapEntrySize)) &&
           size(m_pixelDepth);
}

int CTgaHeader::ReadColorMap(CStructureBytes& bytes, DWORD& count, BYTE* map)
{
    if (!m_colorMapLength)
        return 0;
    if (!map)
        return m_colorMapLength;
    int e = m_colorMapEntrySize == 32 ? 4 : m_colorMapEntrySize == 24 ? 3 : 2;
    int b = e == 2 ? 5 : 8;
    DWORD mask = (1u << b) - 1;
    for (int i = 0; i < m_colorMapLength; ++i) {
        BYTE raw[4] = {};
        if (bytes.Read(raw, (size_t)e) != (size_t)e)
            return 0;
        count += (DWORD)e;
        DWORD v = raw[0] | raw[1] << 8 | raw[2] << 16 | (DWORD)raw[3] << 24;
        map[4 * i + 2] = (BYTE)(v & mask);
        map[4 * i + 1] = (BYTE)((v >> b) & mask);
        map[4 * i] = (BYTE)((v >> 2 * b) & mask);
    }
    return m_colorMapLength;
}

bool IsTgaHeaderPlausible(const BYTE* head)
{
    if (!head || (signed char)head[1] > 1)
        return false;
    const BYTE type = head[2], entry = head[7], depth = head[16];
    const bool typeOk = type <= 3 || (type >= 9 && type <= 11);
    const bool entryOk = entry == 0 || entry == 8 || entry == 15 || entry == 16 || entry == 24 || entry == 32;
    const bool depthOk = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    return typeOk && entryOk && depthOk;
}

const char* GetTgaImageTypeName(int type)
{
    switch (type) {
    case 0: return "No Image Data";
    case 1: return "Uncompressed, Color Mapped";
    case 2: return "Uncompressed, RGB";
    case 3: return "Uncompressed, Gray Scale";
    case 9: return "Run-Length Encoded, Color Mapped";
    case 10: return "Run-Length Encoded, RGB";
    case 11: return "Run-Length Encoded, Gray Scale";
    case 32: return "Huffman Encoded, Color Mapped";
    case 33: return "Huffman Encoded, 4-Pass, Color Mapped";
    default: return "Unknown or Invalid";
    }
}

CTgaRowReader::CTgaRowReader(CStructureBytes& bytes, const CTgaHeader& header, DWORD& count)
    : CImageRowReader(0), m_bytes(bytes), m_count(count), m_width(header.m_width), m_height(header.m_height),
      m_depth(header.m_pixelDepth), m_colorMapped(header.m_colorMapType),
      m_rightToLeft((header.m_descriptor & 0x10) != 0)
{
    m_bytesPerPixel = m_depth > 32 ? 4 : (m_depth + 7) / 8;
    switch (header.m_imageType) {
    case 9: case 10: case 11:
        m_runLength = true;
        break;
    case 1: case 2: case 3:
        break;
    default:
        m_status = STATUS_UNSUPPORTED;
    }
}

bool CTgaRowReader::ReadPixel(DWORD& value)
{
    BYTE raw[4] = {};
    if (m_bytes.Read(raw, (size_t)m_bytesPerPixel) != (size_t)m_bytesPerPixel)
        return false;
    m_count += (DWORD)m_bytesPerPixel;
    value = raw[0] | raw[1] << 8 | raw[2] << 16 | (DWORD)raw[3] << 24;
    return true;
}

int CTgaRowReader::ReadRow(BYTE* row, int n)
{
    if (!IsOk() || n < 0)
        return 0;
    auto read = [&](BYTE* out, size_t count) {
        if (m_bytes.Read(out, count) != count)
            return false;
        m_count += (DWORD)count;
        return true;
    };
    auto reversePixels = [&]() {
        for (int i = 0, j = n - 1; i < j; ++i, --j)
            for (int k = 0; k < 3; ++k)
                std::swap(row[i * 3 + k], row[j * 3 + k]);
    };
    if (m_colorMapped) {
        size_t bytes;
        if (!m_runLength) {
            bytes = (size_t)n * m_bytesPerPixel;
            if (!read(row, bytes))
                return 0;
        } else {
            size_t filled = 0;
            bytes = (size_t)n;
            while (filled < bytes) {
                BYTE h;
                if (!read(&h, 1))
                    return 0;
                if (h < 128) {
                    if (!read(row + filled, (size_t)h + 1))
                        return 0;
                    filled += (size_t)h + 1;
                } else {
                    BYTE v;
                    if (!read(&v, 1))
                        return 0;
                    for (int i = 0; i <= (h & 0x7F); ++i)
                        row[filled++] = v;
                }
            }
        }
        if (m_rightToLeft)
            std::reverse(row, row + bytes);
        return 1;
    }
    if (!m_runLength) {
        if (m_bytesPerPixel == 2)
            return read(row, (size_t)n * 2) ? 1 : 0;
        for (int i = 0; i < n; ++i) {
            DWORD v;
            if (!ReadPixel(v))
                return 0;
            row[i * 3] = (BYTE)(v >> 16);
            row[i * 3 + 1] = (BYTE)(v >> 8);
            row[i * 3 + 2] = (BYTE)v;
        }
        if (m_rightToLeft)
            reversePixels();
        return 1;
    }
    if (m_bytesPerPixel > 3)
        return 0;
    size_t fill = (size_t)n * m_bytesPerPixel, filled = 0;
    auto write = [&](DWORD v) {
        if (m_bytesPerPixel == 1) {
            row[filled] = (BYTE)v;
        } else if (m_bytesPerPixel == 2) {
            row[filled] = (BYTE)v;
            row[filled + 1] = (BYTE)(v >> 8);
        } else {
            row[filled] = (BYTE)(v >> 16);
            row[filled + 1] = (BYTE)(v >> 8);
            row[filled + 2] = (BYTE)v;
        }
        filled += (size_t)m_bytesPerPixel;
    };
    while (filled < fill && m_bytesPerPixel > 0) {
        BYTE h;
        if (!read(&h, 1))
            return 0;
        int run = (h & 0x7F) + 1;
        if (h & 0x80) {
            DWORD v;
            if (!ReadPixel(v))
                return 0;
            for (int i = 0; i < run && filled < fill; ++i)
                write(v);
        } else {
            for (int i = 0; i < run && filled < fill; ++i) {
                DWORD v;
                if (!ReadPixel(v))
                    return 0;
                write(v);
            }
        }
    }
    if (m_rightToLeft && m_bytesPerPixel == 3)
        reversePixels();
    return 1;
}

DWORD CheckTgaStructure(CEntryReader* reader, int* ok)
{
    int scratch;
    int& result = ok ? *ok : scratch;
    result = 0;
    if (!reader)
        return 0;
    CStructureBytes bytes(reader);
    DWORD count = 0;
    CTgaHeader header;
    if (!header.Read(bytes, count))
        return 0;
    result = 1;
    if (header.m_idLength) {
        BYTE id[255];
        count += (DWORD)bytes.Read(id, header.m_idLength);
    }
    BYTE map[1024];
    header.ReadColorMap(bytes, count, map);
    if (header.m_width > TGA_MAX_SIDE || header.m_height > TGA_MAX_SIDE) {
        result = 0;
        return 0;
    }
    // One row at a time, with room for one packet beyond it.
    std::unique_ptr<BYTE[]> row(new (std::nothrow) BYTE[(size_t)header.m_width * 4 + 256]);
    if (!row) {
        result = 0;
        return 0;
    }
    CTgaRowReader rows(bytes, header, count);
    rows.BeginImage();
    for (int y = 0; y < header.m_height; ++y)
        if (!rows.ReadRow(row.get(), header.m_width))
            break;
    rows.EndImage();
    return count;
}
