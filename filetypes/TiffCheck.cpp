#include "filetypes/TiffCheck.h"

#include "engine/EntryReader.h"
#include "filetypes/StructureBytes.h"

#include <set>

namespace {
DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

bool ReadShort(CStructureBytes& bytes, WORD order, DWORD offset, DWORD& out)
{
    BYTE b[2];
    if (!ReadTiffValues(bytes, order, offset, 1, 3, b, sizeof b))
        return false;
    out = (DWORD)(b[0] | b[1] << 8);
    return true;
}

bool ReadLong(CStructureBytes& bytes, WORD order, DWORD offset, DWORD& out)
{
    BYTE b[4];
    if (!ReadTiffValues(bytes, order, offset, 1, 4, b, sizeof b))
        return false;
    out = Le32(b);
    return true;
}
}

bool CTiffHeader::Read(CStructureBytes& bytes)
{
    if (bytes.Read(m_raw, 8) != 8)
        return false;
    m_byteOrder = (WORD)(m_raw[0] | m_raw[1] << 8);
    bool big = m_byteOrder == TIFF_BIG_ENDIAN;
    m_magic = big ? (WORD)(m_raw[2] << 8 | m_raw[3]) : (WORD)(m_raw[2] | m_raw[3] << 8);
    m_firstDirectory = big ? ((DWORD)m_raw[4] << 24 | (DWORD)m_raw[5] << 16 | (DWORD)m_raw[6] << 8 | m_raw[7])
                           : Le32(m_raw + 4);
    return true;
}

int TiffTypeSize(int type)
{
    switch (type) {
    case 1: case 2: return 1;
    case 3: return 2;
    case 4: return 4;
    case 5: return 8;
    default: return 0;
    }
}

bool ReadTiffValues(CStructureBytes& bytes, WORD byteOrder, DWORD offset, DWORD count, int type, void* buffer,
                    size_t bufferSize)
{
    int size = TiffTypeSize(type);
    if (!size || !buffer || (byteOrder != TIFF_LITTLE_ENDIAN && byteOrder != TIFF_BIG_ENDIAN))
        return false;
    ULONGLONG total = (ULONGLONG)count * (ULONGLONG)size;
    if (!total || total > bufferSize)
        return false;
    BYTE* out = (BYTE*)buffer;
    if (bytes.ReadAt(out, offset, (size_t)total) != (size_t)total)
        return false;
    if (byteOrder == TIFF_BIG_ENDIAN && size > 1) {
        // SHORTs swap their two bytes; LONGs and each half of a RATIONAL
        // reverse their four.
        int unit = size == 2 ? 2 : 4;
        for (size_t i = 0; i < (size_t)total; i += (size_t)unit)
            for (int a = 0, b = unit - 1; a < b; ++a, --b) {
                BYTE t = out[i + a];
                out[i + a] = out[i + b];
                out[i + b] = t;
            }
    }
    return true;
}

bool ReadTiffEntry(CStructureBytes& bytes, WORD byteOrder, DWORD offset, CTiffEntry& out)
{
    DWORD tag, type;
    if (offset > 0xFFFFFFFFu - 12 || !ReadShort(bytes, byteOrder, offset, tag) ||
        !ReadShort(bytes, byteOrder, offset + 2, type) || !ReadLong(bytes, byteOrder, offset + 4, out.m_count) ||
        !ReadLong(bytes, byteOrder, offset + 8, out.m_value))
        return false;
    out.m_tag = (WORD)tag;
    out.m_type = (WORD)type;
    return true;
}

ULONGLONG TiffRowBytes(const CTiffImageInfo& info)
{
    ULONGLONG bits = (ULONGLONG)info.m_width * info.m_bitsPerSample;
    if (info.m_planarConfiguration == 1)
        bits *= info.m_samplesPerPixel;
    return (bits + 7) / 8;
}

bool IsValidTiffHeader(const BYTE* header)
{
    if (!header)
        return false;
    WORD order = (WORD)(header[0] | header[1] << 8);
    WORD magic = (WORD)(header[2] | header[3] << 8);
    return (order == 0x4949 || order == 0x4D4D) && (magic == 0x002A || magic == 0x2A00);
}

int CheckTiffStructure(CEntryReader* reader, DWORD* length, DWORD* widthOut, DWORD* heightOut)
{
    DWORD found = 0;
    if (length)
        *length = 0;
    if (widthOut)
        *widthOut = 0;
    if (heightOut)
        *heightOut = 0;
    if (!reader)
        return 0;
    CStructureBytes bytes(reader);
    LONG slots[500] = {};
    DWORD order;
    if (!ReadShort(bytes, TIFF_LITTLE_ENDIAN, 0, order) || (order != TIFF_LITTLE_ENDIAN && order != TIFF_BIG_ENDIAN))
        return 0;
    DWORD magic, directory;
    if (!ReadShort(bytes, (WORD)order, 2, magic) || !ReadLong(bytes, (WORD)order, 4, directory))
        return 0;
    bool bigEndian = order == TIFF_BIG_ENDIAN;
    ULONGLONG total = 0;
    std::set<DWORD> visited;
    bool stop = false;
    while (directory && !stop) {
        if (!visited.insert(directory).second || (int)visited.size() > TIFF_MAX_DIRECTORIES)
            break;
        DWORD count;
        if (!ReadShort(bytes, (WORD)order, directory, count))
            return 0;
        if (count > 100)
            return 0;
        if (!count)
            break;
        ULONGLONG p = (ULONGLONG)directory + 2;
        for (DWORD i = 0; i < count; ++i) {
            CTiffEntry entry;
            if (p > 0xFFFFFFFFull || !ReadTiffEntry(bytes, (WORD)order, (DWORD)p, entry))
                return 0;
            p += 12;
            if (entry.m_tag > 320) {
                stop = true;
                break;
            }
            DWORD value = entry.m_value;
            // A big-endian SHORT sits in the value field's first half.
            if (bigEndian && entry.m_type == 3)
                value >>= 16;
            if (entry.m_tag >= 255)
                slots[entry.m_tag - 255] = (LONG)value;
        }
        if (stop)
            break;
        total += p;
        DWORD next;
        if (p > 0xFFFFFFFFull || !ReadLong(bytes, (WORD)order, (DWORD)p, next))
            return 0;
        directory = next;
    }
    ULONGLONG width = (DWORD)slots[1], height = (DWORD)slots[2];
    if (widthOut)
        *widthOut = (DWORD)width;
    if (heightOut)
        *heightOut = (DWORD)height;
    if (width >= 4001 || height >= 3001)
        return 0;
    ULONGLONG e = width * height * ((DWORD)slots[7] == 2 ? 3 : 1);
    e = e <= 0xA00000 ? e + e / 10 : e + e / 100;
    ULONGLONG size = total > e ? total : e;
    if (size < 8192)
        size = 8192;
    found = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)size;
    if (length)
        *length = found;
    return 1;
}

const char* GetTiffTagName(int tag)
{
    static const struct {
        int tag;
        const char* name;
    } kNames[] = {{255, "SubfileType"},       {256, "ImageWidth"},       {257, "ImageLength"},
                  {259, "Compression"},       {262, "PhotometricInterp"}, {263, "Threshholding"},
                  {264, "CellWidth"},         {265, "CellLength"},       {266, "FillOrder"},
                  {273, "StripOffsets"},      {274, "Orientation"},      {277, "SamplesPerPixel"},
                  {258, "BitsPerSample"},     {278, "RowsPerStrip"},     {279, "StripByteCounts"},
                  {280, "MinSampleValue"},    {281, "MaxSampleValue"},   {282, "XResolution"},
                  {283, "YResolution"},       {284, "PlanarConfiguration"}, {269, "DocumentName"},
                  {285, "PageName"},          {286, "XPosition"},        {287, "YPosition"},
                  {270, "ImageDescription"},  {271, "Make"},             {272, "Model"},
                  {288, "FreeOffsets"},       {289, "FreeByteCounts"}};
    for (const auto& n : kNames)
        if (n.tag == tag)
            return n.name;
    return "???";
}
