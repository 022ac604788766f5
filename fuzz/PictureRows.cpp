// The row readers over a medium in memory: the first input byte chooses the
// reader (GIF records and LZW rows of the first image, or the first TIFF
// directory's entries, values and strips); the rest is the file.
#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "filetypes/GifLzwReader.h"
#include "filetypes/GifReader.h"
#include "filetypes/StructureBytes.h"
#include "filetypes/TiffCheck.h"
#include "fuzz/InputVolume.h"

#include <cstdlib>
#include <vector>

namespace {
void SkipBlocks(CStructureBytes& bytes)
{
    BYTE n;
    while (bytes.ReadByte(n) && n)
        bytes.Skip(n);
}

void GifRows(CStructureBytes& bytes)
{
    CGifSignature signature;
    CGifScreenDescriptor screen;
    if (!signature.Read(bytes) || !screen.Read(bytes))
        return;
    if (screen.HasGlobalColorTable())
        bytes.Skip((ULONGLONG)screen.GlobalColorTableSize() * 3);
    BYTE block;
    while (bytes.ReadByte(block) && block == 0x21) {
        BYTE label = 0;
        bytes.ReadByte(label);
        CGifGraphicControlBlock control;
        CGifPlainTextBlock text;
        CGifApplicationBlock application;
        if (label == 0xF9)
            control.Read(bytes);
        else if (label == 0x01)
            text.Read(bytes);
        else if (label == 0xFF)
            application.Read(bytes);
        SkipBlocks(bytes);
    }
    CGifImageDescriptor image;
    if (block != 0x2C || !image.Read(bytes))
        return;
    bytes.Skip((ULONGLONG)image.LocalColorTableSize() * 3);
    BYTE n = 0;
    if (!bytes.ReadByte(n))
        return;
    int width = image.m_width;
    CGifLzwReader rows(bytes, n, width);
    std::vector<BYTE> row((size_t)width + 1);
    if (!rows.BeginImage())
        return;
    for (int y = 0; y < image.m_height && !rows.AtEnd(); ++y)
        if (!rows.ReadRow(row.data(), width))
            break;
    rows.EndImage();
}

void TiffRows(CStructureBytes& bytes, size_t size)
{
    CTiffHeader header;
    if (!header.Read(bytes))
        return;
    BYTE n[2];
    DWORD dir = header.m_firstDirectory;
    if (!ReadTiffValues(bytes, header.m_byteOrder, dir, 1, 3, n, 2))
        return;
    int count = n[0] | n[1] << 8;
    CTiffImageInfo info;
    for (int i = 0; i < count && i < 100; ++i) {
        CTiffEntry e;
        DWORD at = dir + 2 + 12 * (DWORD)i;
        if (!ReadTiffEntry(bytes, header.m_byteOrder, at, e))
            return;
        int unit = TiffTypeSize(e.m_type);
        // Never more values than the file holds.
        if (!unit || (ULONGLONG)e.m_count * unit > size)
            continue;
        std::vector<BYTE> values((size_t)e.m_count * unit);
        DWORD where = values.size() <= 4 ? at + 8 : e.m_value;
        if (ReadTiffValues(bytes, header.m_byteOrder, where, e.m_count, e.m_type, values.data(), values.size()) &&
            e.m_tag == 256)
            info.m_width = values[0];
    }
    TiffRowBytes(info);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    CEndedInputVolume volume(data + 1, size - 1);
    volume.m_fsCode = FS_NONE;
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(size - 1, 0, 0))
        return 0;
    CStructureBytes bytes(&reader);
    if (data[0] % 2 == 0)
        GifRows(bytes);
    else
        TiffRows(bytes, size);
    return 0;
}
