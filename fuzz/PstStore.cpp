// Any bytes as a personal-folder store found on a medium: opened, its block
// index and node tree loaded, its free pages scanned, and every node of the
// tree and of the deleted-node list read with its attachments; then scanned
// whole into a result model and read again one message at a time. Nothing
// may fault or hang, and no value is longer than the input.
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "fuzz/InputVolume.h"
#include "mail/stores/PstItem.h"
#include "mail/stores/MailResultModel.h"
#include "mail/stores/MailStoreTestsService.h"
#include "mail/stores/PstNodeTree.h"
#include "mail/stores/QuietMailReader.h"

#include <cstdint>
#include <cstdlib>

namespace {

void ReadNode(PstFile& file, const PstNode& node, size_t size)
{
    PstItem* item = PstReadItemWithAttachments(&file, &node, nullptr);
    if (!item)
        return;
    for (PstAttachment* a = item->attachments; a; a = a->next) {
        DWORD length = 0;
        a->DecodeData(&length);
        a->FreeDecodedData();
        (void)a->GetName();
        if (length > size)
            std::abort();
    }
    (void)IsPstMessageItem(item);
    FreePstItem(item);
}

// The whole scan, then the step reads, into a model of their own each.
void ScanAsStore(CInputVolume& volume, size_t size)
{
    static bool registered = RegisterMailStoreTests() != nullptr;
    (void)registered;
    CCorvessaDoc doc;
    doc.m_volume = &volume;
    for (int steps = 0; steps < 2; ++steps) {
        CMailResultModel model;
        doc.SetMailModel(&model);
        CEntryReader store(&volume);
        if (store.OpenAtCluster(size, 0, 0)) {
            CQuietMailReader scan(&doc);
            int32_t cancel = 0;
            scan.SetScanContext(&store, nullptr, &cancel);
            if (!steps) {
                if (scan.DetectStoreType(&store, 0))
                    scan.ScanStore(nullptr);
            } else if (scan.OpenStore(&store, nullptr)) {
                for (int i = 0; i < 100000 && scan.ReadNextLiveMessage(&store, nullptr, nullptr) > 0; ++i) {
                }
                scan.CloseStore(&store);
                if (scan.OpenFolders(&store))
                    for (int i = 0; i < 100000 && scan.ReadNextDeletedMessage(&store, nullptr, nullptr) > 0; ++i) {
                    }
                scan.FinishStore(&store);
            }
            for (int i = 0; i < model.messages.GetCount(); ++i)
                if (model.messages.GetAt(i)->size > size)
                    std::abort();
        }
        doc.SetMailModel(nullptr);
    }
    doc.m_volume = nullptr;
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
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(size, 0, 0))
        return 0;
    PstFile file;
    CMailEntryArray index;
    if (!OpenPstFile(&file, &reader, nullptr, nullptr, nullptr))
        return 0;
    file.index = &index;
    PstLoadIndex(&file, nullptr);
    PstScanFreePages(&file, nullptr);
    int nodes = 0;
    for (PstNode* n = file.nodeTreeHead; n && nodes < 4096; n = PstNextNode(n), ++nodes)
        ReadNode(file, *n, size);
    file.preferScanned = 1;
    for (int i = 0; i < 1024; ++i) {
        PstNodeEntry* e = PstGetDeletedNode(&file, i);
        if (!e)
            break;
        ReadNode(file, PstNodeFromEntry(&file, *e), size);
    }
    PstGetTopFolder(&file, nullptr);
    ClosePstFile(&file);
    ScanAsStore(volume, size);
    return 0;
}
