// Any bytes as a JPEG file on a medium in memory, drawn into a small memory
// DC both ways and sized; the first two bytes choose the bitmap's size. The
// drawing never reads past the medium nor writes past its bitmap.
#include "engine/EntryReader.h"
#include "fuzz/InputVolume.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/winui/Gdi.h"
#include "preview/PictureMeasures.h"
#include "preview/ui/JpegDraw.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int width = 1 + data[0] % 64;
    const int height = 1 + data[1] % 64;
    CInputVolume volume(data + 2, size - 2);
    volume.m_fsCode = FS_NONE;
    volume.m_sectorSize = 512;
    volume.m_clusterSize = 512;
    volume.m_sectorsPerCluster = 1;
    volume.m_totalSectors = volume.m_deviceSectors = volume.m_clusterCount = (size - 2 + 511) / 512;
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(size - 2, 0, 0))
        return 0;
    int w = 0, h = 0;
    if (JpegImageSize(&reader, &w, &h) && (w <= 0 || h <= 0))
        std::abort();

    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    CDC screen;
    screen.Attach(GetDC(nullptr));
    bitmap.CreateCompatibleBitmap(&screen, width, height);
    screen.Detach();
    dc.SelectObject(&bitmap);
    DrawJpegToBitmap(&reader, &dc, &bitmap, width, height, width, height);
    DrawJpegScaled(&reader, &dc, &bitmap, width, height);
    return 0;
}
