// Any bytes as an Outlook Express 5/6 folder file: the header, the message
// tree, every indexed-info object it names and every message text, and the
// deleted-item chain with its free-chain objects; then the store scan in
// both modes (tree, chain and freed blocks; raw block scan and chain).
// Nothing may fault or hang, no text is longer than the data, and every
// stored message lies inside it.
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "fuzz/InputVolume.h"
#include "mail/stores/DbxFileHeader.h"
#include "mail/stores/DbxFolderTree.h"
#include "mail/stores/DbxIndexRecord.h"
#include "mail/stores/DbxMessageObject.h"
#include "mail/stores/DbxObject.h"
#include "mail/stores/MailResultModel.h"
#include "mail/stores/MailStoreTestsService.h"
#include "mail/stores/QuietMailReader.h"

#include <cstdint>
#include <cstdlib>
#include <unordered_set>

namespace {

void ReadMessage(CEntryReader* reader, DWORD info, int freeLayout, size_t size)
{
    CDbxIndexRecord record(reader, info, freeLayout, nullptr);
    record.DumpToDebugger();
    for (DWORD whole = 0; whole < 2; ++whole) {
        CDbxMessageObject text(reader, record.Summary().offset, freeLayout, whole ? 0 : record.Summary().size, whole,
                               nullptr);
        if (text.GetNinthDword() > size)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    CInputVolume volume(data, size);
    volume.m_sectorSize = 512;
    volume.m_clusterSize = 512;
    volume.m_sectorsPerCluster = 1;
    volume.m_totalSectors = volume.m_deviceSectors = volume.m_clusterCount = (size + 511) / 512;
    CCorvessaDoc doc;
    doc.m_volume = &volume;
    CEntryReader reader(&volume);
    if (reader.OpenAtCluster(size, 0, 0)) {
        CDbxFileHeader header(&reader);
        CDbxFolderTree tree(&reader, header.GetValue(CDbxFileHeader::kTreeRootWord),
                            header.GetValue(CDbxFileHeader::kMessageCountWord));
        for (DWORD i = 0; i < tree.GetCount() && i < 256; ++i)
            if (DWORD info = tree.GetValue(i))
                ReadMessage(&reader, info, 0, size);
        std::unordered_set<DWORD> seen;
        for (DWORD item = header.GetValue(CDbxFileHeader::kDeletedChainWord); item && seen.insert(item).second &&
                                                                             seen.size() <= 256;) {
            DWORD next = 0, info = 0;
            if (reader.ReadAt(&next, (ULONGLONG)item + 16, 4) != 4 || reader.ReadAt(&info, (ULONGLONG)item + 84, 4) != 4)
                break;
            ReadMessage(&reader, info, 1, size);
            item = next;
        }
        CDbxObject plain(&reader, header.GetValue(57), 0x618);
        (void)plain.GetEmbeddedText();
    }
    static bool registered = RegisterMailStoreTests() != nullptr;
    (void)registered;
    for (int raw = 0; raw < 2; ++raw) {
        CMailResultModel model;
        doc.SetMailModel(&model);
        doc.m_rawDbxScan = raw;
        CEntryReader store(&volume);
        if (store.OpenAtCluster(size, 0, 0)) {
            CQuietMailReader scan(&doc);
            int32_t cancel = 0;
            if (scan.DetectStoreType(&store, 0)) {
                scan.SetScanContext(&store, nullptr, &cancel);
                scan.ScanStore(nullptr);
            }
            for (int i = 0; i < model.messages.GetCount(); ++i)
                if (model.messages.GetAt(i)->size > size)
                    std::abort();
        }
        doc.SetMailModel(nullptr);
    }
    doc.m_volume = nullptr;
    return 0;
}
