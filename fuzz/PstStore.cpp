// Any bytes as a personal-folder store found on a medium: opened, its block
// index and node tree loaded, its free pages scanned, and every node of the
// tree and of the deleted-node list read with its attachments. Nothing may
// fault or hang, and no value is longer than the input.
#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "fuzz/InputVolume.h"
#include "mail/stores/PstItem.h"
#include "mail/stores/PstNodeTree.h"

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
    return 0;
}
