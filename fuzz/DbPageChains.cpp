// Any bytes as the page entries of scanned objects (object, page id, next,
// previous, rows; 10 bytes each): the chain builder must end and place
// every entry exactly once, whatever the link table holds.
#include "database/DatabaseCore.h"
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/scan/DbPageChainBuilder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    SetDbPageSize(2048, 512);
    for (int engine : {(int)DB_ENGINE_SYBASE, (int)DB_ENGINE_SQLSERVER}) {
        // Placing marks the entries: each engine gets its own.
        CDbChainedObjectArray chained;
        size_t entries = 0;
        for (size_t at = 0; at + 10 <= size; at += 10, ++entries) {
            const uint8_t* p = data + at;
            // Small ids, so that links meet.
            int object = p[0] % 4 + 1;
            int page = p[1] | (p[2] & 1) << 8, next = p[3] | (p[4] & 1) << 8, previous = p[5] | (p[6] & 1) << 8;
            if (!chained.AddPage(at, object, 0, page, next, previous, (WORD)(p[7] | p[8] << 8), p[9] % 8))
                return 0;
        }
        GetDbNormalObjects().RemoveAll();
        GetDbDeletedObjects().RemoveAll();
        CDbPageChainBuilder builder(engine, nullptr);
        if (builder.AddChainedObjects(chained) && builder.GetPagesPlaced() != entries)
            std::abort();
        GetDbNormalObjects().RemoveAll();
        GetDbDeletedObjects().RemoveAll();
    }
    SetDbPageSize(8192, 512);
    return 0;
}
