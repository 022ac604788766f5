// The length measures of found pictures over a medium in memory: the first
// input byte chooses the measure (JPEG, PCX, Photoshop, Paint Shop Pro); the
// rest is the file, with unreadable sectors past its end.
#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "fuzz/InputVolume.h"
#include "preview/PictureMeasures.h"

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
    const ULONGLONG medium = (size - 1 + 511) / 512 * 512;
    int complete = 0, valid = 0;
    unsigned length = 0;
    switch (data[0] % 4) {
    case 0: {
        MeasureJpegLength(&reader, &complete);
        int w = 0, h = 0;
        if (JpegImageSize(&reader, &w, &h) && (w <= 0 || h <= 0))
            std::abort();
        break;
    }
    case 1:
        // The PCX walk counts only bytes it read.
        MeasurePcxLength(&reader, &length);
        if (length > medium)
            std::abort();
        break;
    case 2:
        CPsdReader::MeasureLength(&reader, &valid);
        if (valid != 1)
            std::abort();
        break;
    default:
        MeasurePspLength(&reader, &length);
        break;
    }
    return 0;
}
