// Any bytes as a database file whose first bytes are a text pointer: the
// value's text tree walked to its end. Nothing may read outside a page,
// descend without bound or deliver a page twice.
#include "database/sqlserver/SqlServerExtractor.h"
#include "database/sqlserver/test/SqlServerPageBuilder.h"
#include "fuzz/InputVolume.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 16 || size > (2u << 20))
        return 0;
    using namespace sqlpage;
    CInputVolume volume(data, size);
    volume.m_sectorSize = 512;
    volume.m_totalSectors = volume.m_deviceSectors = size / 512 + 1;
    // A row of a key and a text column holding the input's first 16 bytes.
    std::vector<Column> table = {{"K", 11, 4}, {"T", 35, 16}};
    Page p;
    p.fixedRowLength = FixedRowLength(table);
    p.rows = {BuildRow(TableRow(table, {V(Le32(1)), V(Bytes(data, data + 16))}))};
    Bytes page = BuildPage(p);
    CDbColumnDef columns[2];
    columns[0].Set("K", 11, 4, 0, 1, 0, 0);
    columns[1].Set("T", 35, 16, 0, 1, 0, 0);
    CSqlServerExtractor x(&volume, "T", columns, 2, 2, 1, kPageSize, "\r\n");
    if (!x.AttachPage(page.data()) || !x.CollectPageRows() || !x.NextPageRow() || !x.GoToColumn(1))
        return 0;
    if (!x.OpenLargeObject(35))
        return 0;
    std::vector<BYTE> buffer(kPageSize + 1024);
    unsigned n = 0;
    size_t total = 0;
    while (x.ReadLargeObject(buffer.data(), &n) && n > 0) {
        if (n > (unsigned)kPageSize)
            __builtin_trap();
        total += n;
        if (total > 64u * size + kPageSize)
            __builtin_trap();
    }
    x.CloseLargeObject();
    return 0;
}
