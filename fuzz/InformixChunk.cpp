// Any bytes as a chunk file on a drive: the chunk detector over its first
// 256 KB, then the root-chunk or tblspace read and the catalogue of the
// database entries found, as the Informix scan runs them first.
#include "database/DatabaseCore.h"
#include "database/DbTableDef.h"
#include "database/informix/InformixCatalog.h"
#include "database/informix/InformixRootInfo.h"
#include "engine/CorvessaDoc.h"
#include "fuzz/FileDrive.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20) || !CFuzzFileDrive::Get().Put("chunk", data, size))
        return 0;
    static CCorvessaDoc* doc = [] {
        auto* d = new CCorvessaDoc;
        RegisterDatabaseCore(d);
        d->m_engine.Initialize();
        return d;
    }();
    int pageSize = 0, order = 0, skew = 0, mode = 0;
    DWORD address = 0;
    DetectInformixChunk("Q:\\chunk", &pageSize, &order, &skew, &mode, &address);
    LoadInformixChunkFile(*doc, "Q:\\chunk", 0);
    ScanInformixCatalog(*doc, "Q:\\chunk", 0);
    CDbTableList& list = GetDbTableList();
    for (int i = 0; i < list.GetCount(); ++i)
        if (!std::memchr(list.GetAt(i)->name, 0, sizeof list.GetAt(i)->name))
            std::abort();
    list.RemoveAll();
    GetInformixRootInfo().Clear();
    return 0;
}
