#include "filetypes/TiffCheck.h"

#include "engine/EntryReader.h"
#include "filetypes/StructureBytes.h"

#include <set>

namespace {
class CTiffWalk {
public:
    explicit CTiffWalk(CEntryReader* reader) : m_bytes(reader) {}

    bool ReadShort(ULONGLONG offset, DWORD& out)
    {
        BYTE b[2];
        if (m_bytes.ReadAt(b, offset, 2) != 2)
            return false;
        out = m_bigEndian ? (DWORD)(b[0] << 8 | b[1]) : (DWORD)(b[0] | b[1] << 8);
        return true;
    }

    bool ReadLong(ULONGLONG offset, DWORD& out)
    {
        BYTE b[4];
        if (m_bytes.ReadAt(b, offset, 4) != 4)
            return false;
        out = m_bigEndian ? ((DWORD)b[0] << 24 | (DWORD)b[1] << 16 | (DWORD)b[2] << 8 | b[3])
                          : ((DWORD)b[3] << 24 | (DWORD)b[2] << 16 | (DWORD)b[1] << 8 | b[0]);
        return true;
    }

    CStructureBytes m_bytes;
    bool m_bigEndian = false;
};
}

bool IsValidTiffHeader(const BYTE* header)
{
    if (!header)
        return false;
    WORD order = (WORD)(header[0] | header[1] << 8);
    WORD magic = (WORD)(header[2] | header[3] << 8);
    return (order == 0x4949 || order == 0x4D4D) && (magic == 0x002A || magic == 0x2A00);
}

int CheckTiffStructure(CEntryReader* reader, DWORD* length)
{
    DWORD found = 0;
    if (length)
        *length = 0;
    if (!reader)
        return 0;
    CTiffWalk walk(reader);
    LONG slots[500] = {};
    DWORD order, magic, directory;
    if (!walk.ReadShort(0, order) || !walk.ReadShort(2, magic) || !walk.ReadLong(4, directory))
        return 0;
    if (order != 0x4949 && order != 0x4D4D)
        return 0;
    walk.m_bigEndian = order == 0x4D4D;
    if (walk.m_bigEndian && !walk.ReadLong(4, directory))
        return 0;
    ULONGLONG total = 0;
    std::set<DWORD> visited;
    bool stop = false;
    while (directory && !stop) {
        if (!visited.insert(directory).second || (int)visited.size() > TIFF_MAX_DIRECTORIES)
            break;
        DWORD count;
        if (!walk.ReadShort(directory, count))
            return 0;
        if (count > 100)
            return 0;
        if (!count)
            break;
        ULONGLONG p = (ULONGLONG)directory + 2;
        for (DWORD i = 0; i < count; ++i) {
            DWORD tag, type, n, value;
            if (!walk.ReadShort(p, tag) || !walk.ReadShort(p + 2, type) || !walk.ReadLong(p + 4, n) ||
                !walk.ReadLong(p + 8, value))
                return 0;
            p += 12;
            if (tag > 320) {
                stop = true;
                break;
            }
            // A big-endian SHORT sits in the value field's first half.
            if (walk.m_bigEndian && type == 3)
                value >>= 16;
            if (tag >= 255)
                slots[tag - 255] = (LONG)value;
        }
        if (stop)
            break;
        total += p;
        DWORD next;
        if (!walk.ReadLong(p, next))
            return 0;
        directory = next;
    }
    ULONGLONG width = (DWORD)slots[1], height = (DWORD)slots[2];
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
