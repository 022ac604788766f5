// The photo metadata parser over a medium in memory: the input is the
// file, with unreadable sectors past its end.
#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "fuzz/InputVolume.h"
#include "preview/PhotoMetaParser.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    CEndedInputVolume volume(data, size);
    volume.m_fsCode = FS_NONE;
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(size, 0, 0))
        return 0;
    CPhotoMetaParser parser;
    ULONGLONG length = 0;
    if (parser.MeasureLength(&reader, &length) && length == 0)
        std::abort();
    CPhotoMetaInfo info;
    parser.GetInfo(&info);
    if (strnlen(info.m_make, sizeof info.m_make) == sizeof info.m_make ||
        strnlen(info.m_model, sizeof info.m_model) == sizeof info.m_model)
        std::abort();
    return 0;
}
