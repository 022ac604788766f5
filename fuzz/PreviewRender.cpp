// The preview's kind test and its view render over the input as a found
// record (every kind is reachable from the input's first bytes), into a
// bitmap compatible with a memory DC; the Office, HWP and MPEG services are
// registered as the program registers them.
#include "core/DiskVolume.h"
#include "doctext/PreviewDocumentServices.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "fuzz/InputVolume.h"
#include "office/Ole2DocumentChecks.h"
#include "platform/afx/ui/Dc.h"
#include "preview/ui/PreviewWnd.h"
#ifdef CORVESSA_MPEG
#include "preview/mpeg/MpegDecode.h"
#endif

#include <vector>

namespace {
// Pictures larger than this are sniffed, not drawn: a fuzz run stays small.
const long long kMaxDrawnPixels = 4ll << 20;
// A camera raw frame runs the whole pipeline on a thread per row band, each
// thread beating on the same coverage counters; the camera raw target covers
// the decoder on one thread. Only frames this small are drawn here.
const long long kMaxDrawnRawPixels = 400000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = [] {
        RegisterPreviewServices();
        RegisterOle2DocumentChecks();
#ifdef CORVESSA_MPEG
        RegisterMpegDecodeModule();
#endif
        return true;
    }();
    (void)registered;
    if (size == 0)
        return 0;
    // The input from sector 1 on: cluster 0 would be a hole in the list.
    CInputVolume volume(data, size, 1);
    volume.m_fsCode = FS_NONE;
    volume.m_sectorSize = 512;
    volume.m_clusterSize = 512;
    volume.m_sectorsPerCluster = 1;
    volume.m_totalSectors = volume.m_deviceSectors = volume.m_clusterCount = (size + 511) / 512 + 1;
    CCorvessaDoc doc;
    doc.m_volume = &volume;
    doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\found.img");
    CFileRecord record;
    record.m_status = RECORD_STATUS_NORMAL;
    record.m_size = size;
    std::vector<DWORD> clusters;
    for (DWORD s = 1; s <= (size + 511) / 512; ++s)
        clusters.push_back(s);

    CPreviewWnd wnd;
    wnd.m_document = &doc;
    wnd.m_record = &record;
    wnd.m_extentCount = (int)clusters.size();
    wnd.m_extents = clusters.data();
    CEntryReader reader(&volume);
    if (!reader.OpenClusterList(&record, (DWORD)clusters.size(), clusters.data(), TRUE))
        return 0;
    int width = 0, height = 0;
    const int kind = wnd.SniffPreviewKind(&record, &reader, &width, &height, RENDER_VIEW);
    reader.Close();
    const bool raw = kind >= PREVIEW_RAW_FIRST && kind <= PREVIEW_RAW_LAST;
    if (kind && (long long)width * height <= (raw ? kMaxDrawnRawPixels : kMaxDrawnPixels)) {
        CDC memory;
        memory.Attach(CreateCompatibleDC(nullptr));
        wnd.RenderForView(&memory);
        wnd.ReleasePicture();
        memory.DeleteDC();
    }
    doc.m_volume = nullptr;
    return 0;
}
