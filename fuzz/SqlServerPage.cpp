// Any bytes as an 8 KB SQL Server page: the header probes, the row probe,
// every row's columns under definitions with computed and catalogue
// layouts, and the guesser's row layout. Nothing may read outside the page.
#include "database/DbTableDef.h"
#include "database/sqlserver/SqlServerExtractor.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int pageSize = 8192;
    std::vector<uint8_t> page(data, data + std::min(size, (size_t)pageSize));
    page.resize(pageSize, 0);
    {
        CSqlServerExtractor probe(nullptr, 1, pageSize);
        int id = 0;
        BYTE kind = 0;
        DWORD number = 0, next = 0, previous = 0;
        ULONGLONG a64 = 0, n64 = 0, p64 = 0;
        probe.ParseIndexPageHeader(page.data(), &id, &kind, &number, &next, &previous);
        probe.ParsePageHeader64(page.data(), &id, &kind, &a64, &n64, &p64);
        if (probe.ParsePageHeader(page.data(), &id, &kind, &number, &next, &previous)) {
            int rows = 0, b = 0, c = 0, d = 0, columns = 0;
            probe.CountPageRows(page.data(), &rows, &b, &c, &d, &columns);
        }
        for (int slot = 0; slot < 8; ++slot)
            probe.GetSlotRowOffset(page.data(), slot);
    }
    static const int types[] = {11, 1, 3, 24, 18, 33, 26, 23, 31, 47, 38, 13, 14, 25};
    const int n = (int)(sizeof types / sizeof types[0]);
    for (int layout = 0; layout < 2; ++layout) {
        CDbColumnDef columns[n];
        int offset = 4, variable = 0;
        for (int i = 0; i < n; ++i) {
            columns[i].Set("C", types[i], types[i] == 18 ? 9 : 12, 2, 1, 0, 0);
            if (layout == 1) {
                bool var = IsVarLengthColumnType(types[i]);
                columns[i].layoutA = (short)(i + 1);
                columns[i].layoutB = var ? (short)-(++variable) : (short)offset;
                offset += var ? 0 : 4;
            }
        }
        CSqlServerExtractor x(nullptr, "T", columns, n, n, 1, pageSize, "\r\n");
        if (!x.AttachPage(page.data()) || !x.CollectPageRows())
            continue;
        char text[512];
        for (int guard = 0; guard < 2000 && x.NextRecordRow(); ++guard) {
            for (int col = 0; col < n && col < x.GetColumnsInRow(); ++col) {
                x.GetColumnText(col, text, sizeof text);
                x.IsColumnNull(col);
            }
            x.BeginColumns();
            int total = 0, fixed = 0, var = 0;
            x.GuessRowLayout(x.GetCurrentPage() + (guard % 2 ? 96 : 200), &total, &fixed, &var);
        }
    }
    return 0;
}
