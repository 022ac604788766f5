// Any bytes as a found mail file: the store detection and the whole-store
// scan read it through an entry reader into a result model. Nothing may
// fault or hang, and every stored message lies inside the data.
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "fuzz/InputVolume.h"
#include "mail/stores/MailResultModel.h"
#include "mail/stores/MailStoreTestsService.h"
#include "mail/stores/QuietMailReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static bool registered = RegisterMailStoreTests() != nullptr;
    (void)registered;
    CInputVolume volume(data, size);
    volume.m_sectorSize = 512;
    volume.m_clusterSize = 512;
    volume.m_sectorsPerCluster = 1;
    volume.m_totalSectors = volume.m_deviceSectors = volume.m_clusterCount = (size + 511) / 512;
    CCorvessaDoc doc;
    doc.m_volume = &volume;
    CMailResultModel model;
    doc.SetMailModel(&model);
    CEntryReader reader(&volume);
    if (reader.OpenAtCluster(size, 0, 0)) {
        CQuietMailReader scan(&doc);
        int32_t cancel = 0;
        if (scan.DetectStoreType(&reader, 0)) {
            scan.SetScanContext(&reader, nullptr, &cancel);
            scan.ScanStore(nullptr);
        }
        if ((size_t)model.messages.GetCount() > size)
            std::abort();
        for (int i = 0; i < model.messages.GetCount(); ++i) {
            const CMailMessageRecord* m = model.messages.GetAt(i);
            if ((ULONGLONG)m->offset + m->size > size)
                std::abort();
        }
    }
    doc.SetMailModel(nullptr);
    doc.m_volume = nullptr;
    return 0;
}
