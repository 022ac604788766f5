#include "filetypes/TiffCheck.h"

#include "engine/EntryReader.h"
#include "filetypes/StructureBytes.h"

#include <algorithm>
#include <set>
#include <vector>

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

namespace {
// Entries of one directory, and offsets of one strip or tile list, walked.
const DWORD kMaxTiffEntries = 4096;
const DWORD kMaxTiffParts = 1u << 20;

// Bytes of one value of any classic field type; 0 for unknown ones.
int TiffAnyTypeSize(DWORD type)
{
    static const int kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < sizeof kSizes / sizeof kSizes[0] ? kSizes[type] : 0;
}

// Value i of a SHORT or LONG field.
bool ReadTiffIndexed(CStructureBytes& bytes, WORD order, const CTiffEntry& entry, DWORD entryOffset, DWORD i,
                     DWORD& out)
{
    int size = entry.m_type == 3 ? 2 : entry.m_type == 4 ? 4 : 0;
    if (!size)
        return false;
    ULONGLONG at = (ULONGLONG)entry.m_count * size <= 4 ? (ULONGLONG)entryOffset + 8 : entry.m_value;
    at += (ULONGLONG)i * size;
    if (at > 0xFFFFFFFFull - 4)
        return false;
    return size == 2 ? ReadShort(bytes, order, (DWORD)at, out) : ReadLong(bytes, order, (DWORD)at, out);
}

// The furthest end of the parts whose offsets and byte counts two fields give.
bool ExtendByParts(CStructureBytes& bytes, WORD order, const CTiffEntry& offsets, DWORD offsetsAt,
                   const CTiffEntry& counts, DWORD countsAt, ULONGLONG& end)
{
    if (offsets.m_count != counts.m_count || offsets.m_count == 0 || offsets.m_count > kMaxTiffParts)
        return false;
    for (DWORD i = 0; i < offsets.m_count; ++i) {
        DWORD offset = 0, count = 0;
        if (!ReadTiffIndexed(bytes, order, offsets, offsetsAt, i, offset) ||
            !ReadTiffIndexed(bytes, order, counts, countsAt, i, count))
            return false;
        end = std::max(end, (ULONGLONG)offset + count);
    }
    return true;
}
}

ULONGLONG MeasureTiffLength(CEntryReader* reader)
{
    if (!reader)
        return 0;
    CStructureBytes bytes(reader);
    CTiffHeader header;
    if (!header.Read(bytes) || !IsValidTiffHeader(header.m_raw) || header.m_magic != 42)
        return 0;
    const WORD order = header.m_byteOrder;
    ULONGLONG end = 8;
    bool image = false;
    std::set<DWORD> visited;
    std::vector<DWORD> pending{header.m_firstDirectory};
    while (!pending.empty()) {
        DWORD directory = pending.back();
        pending.pop_back();
        if (directory < 8 || !visited.insert(directory).second)
            continue;
        if ((int)visited.size() > TIFF_MAX_DIRECTORIES)
            return 0;
        DWORD count = 0;
        if (!ReadShort(bytes, order, directory, count) || count == 0 || count > kMaxTiffEntries)
            return 0;
        // Strip (273, 279), tile (324, 325) and thumbnail (513, 514) fields.
        CTiffEntry parts[6];
        DWORD partsAt[6] = {};
        static const WORD kPartTags[6] = {273, 279, 324, 325, 513, 514};
        for (DWORD i = 0; i < count; ++i) {
            ULONGLONG at = (ULONGLONG)directory + 2 + 12ull * i;
            CTiffEntry entry;
            if (at > 0xFFFFFFFFull - 12 || !ReadTiffEntry(bytes, order, (DWORD)at, entry))
                return 0;
            int size = TiffAnyTypeSize(entry.m_type);
            ULONGLONG data = (ULONGLONG)entry.m_count * (size ? size : 1);
            // A value of up to four bytes sits in the entry; a SHORT of a
            // big-endian file in the value field's first half.
            DWORD value = entry.m_value;
            if (order == TIFF_BIG_ENDIAN && entry.m_type == 3 && entry.m_count == 1)
                value >>= 16;
            if (size && data > 4)
                end = std::max(end, (ULONGLONG)entry.m_value + data);
            for (int k = 0; k < 6; ++k)
                if (entry.m_tag == kPartTags[k]) {
                    parts[k] = entry;
                    parts[k].m_value = data > 4 ? entry.m_value : value;
                    partsAt[k] = (DWORD)at;
                }
            // SubIFDs and the Exif directory are walked as well.
            if ((entry.m_tag == 330 || entry.m_tag == 34665) && (entry.m_type == 4 || entry.m_type == 13)) {
                for (DWORD k = 0; k < entry.m_count && k < 64; ++k) {
                    DWORD sub = 0;
                    CTiffEntry asLong = entry;
                    asLong.m_type = 4;
                    if (ReadTiffIndexed(bytes, order, asLong, (DWORD)at, k, sub))
                        pending.push_back(sub);
                }
            }
        }
        ULONGLONG after = (ULONGLONG)directory + 2 + 12ull * count;
        DWORD next = 0;
        if (after > 0xFFFFFFFFull - 4 || !ReadLong(bytes, order, (DWORD)after, next))
            return 0;
        end = std::max(end, after + 4);
        for (int k = 0; k < 4; k += 2)
            if (parts[k].m_count && parts[k + 1].m_count) {
                if (!ExtendByParts(bytes, order, parts[k], partsAt[k], parts[k + 1], partsAt[k + 1], end))
                    return 0;
                image = true;
            }
        if (parts[4].m_count == 1 && parts[5].m_count == 1)
            end = std::max(end, (ULONGLONG)parts[4].m_value + parts[5].m_value);
        if (next)
            pending.push_back(next);
    }
    return image && end <= 0xFFFFFFFFull ? end : 0;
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
