// Any bytes as a found file read through the step-wise message source: the
// store is detected from the record, then read one message at a time, live
// then deleted (DBX files also with the raw switch). Nothing may fault or
// hang, and no message lies outside the data.
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "fuzz/InputVolume.h"
#include "mail/stores/MailResultModel.h"
#include "mail/stores/MailStoreArchive.h"
#include "mail/stores/MailStoreTestsService.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Each read hands out a message the data holds; never more reads than bytes.
void Drain(CMailStoreArchive& source, bool live, size_t size)
{
    CString text;
    for (size_t reads = 0;; ++reads) {
        if (reads > size)
            std::abort();
        const int result = live ? source.ReadNextLiveMessage(&text) : source.ReadNextDeletedMessage(&text);
        if (result <= 0)
            return;
        const CMailMessageRecord* m = source.GetCurrentRecord();
        if (source.storeType != MAIL_STORE_PST && (ULONGLONG)m->offset + m->size > size)
            std::abort();
    }
}

} // namespace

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
    CFileRecord record;
    record.m_kind = 147;
    record.m_location = 0;
    record.m_size = size;
    record.m_status = 0;
    for (int raw = 0; raw < 2; ++raw) {
        CCorvessaDoc doc;
        doc.m_volume = &volume;
        doc.m_rawDbxScan = raw;
        CMailResultModel model;
        doc.SetMailModel(&model);
        {
            CMailStoreArchive source(&record, &doc, nullptr);
            if (source.Open() && (raw == 0 || source.storeType == MAIL_STORE_DBX)) {
                if (source.OpenStore())
                    Drain(source, true, size);
                source.CloseStore();
                if (source.OpenFolders() == 1)
                    Drain(source, false, size);
                source.FinishStore();
                const BYTE* window = source.GetWindow(size / 2, 16);
                if (window && size / 2 + 16 > size)
                    std::abort();
            }
        }
        doc.SetMailModel(nullptr);
        doc.m_volume = nullptr;
    }
    return 0;
}
