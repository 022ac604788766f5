// The structure walks over a medium in memory: the first input byte chooses
// the walk (GIF with its decoder, TGA, TIFF, ZIP); the rest is the file,
// with unreadable sectors past its end.
#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "filetypes/GifReader.h"
#include "filetypes/TgaReader.h"
#include "filetypes/TiffCheck.h"
#include "filetypes/ZipCheck.h"
#include "fuzz/InputVolume.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    CEndedInputVolume volume(data + 1, size - 1);
    volume.m_fsCode = FS_NONE;
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(size - 1, 0, 0))
        return 0;
    DWORD length = 0;
    int ok = 0;
    switch (data[0] % 4) {
    case 0:
        GIFRead(&reader, &length);
        break;
    case 1:
        length = CheckTgaStructure(&reader, &ok);
        break;
    case 2:
        CheckTiffStructure(&reader, &length);
        MeasureTiffLength(&reader);
        break;
    default:
        CheckZipStructure(&reader, &length);
        break;
    }
    // GIF and TGA count only bytes they read. Sectors past the medium read
    // as zeros: a GIF walk ends at the first zero where a block starts (after
    // at most one sub-block), a TGA row takes at most 5 bytes a pixel and one
    // packet more.
    ULONGLONG medium = (size - 1 + 511) / 512 * 512;
    if (data[0] % 4 == 0 && length > medium + 512)
        std::abort();
    if (data[0] % 4 == 1 && size - 1 >= 18) {
        ULONGLONG w = data[13] | data[14] << 8, h = data[15] | data[16] << 8;
        if (length > 18 + 255 + 1024 + h * (w * 5 + 129))
            std::abort();
    }
    return 0;
}
