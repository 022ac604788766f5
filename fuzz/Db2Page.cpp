// Any bytes as a DB2 page of 8 KB and of 32 KB (the input repeated): the
// header probe and the row probe in both byte orders, which must leave the
// bytes they were given as they were, then every row's columns under a
// definition of every value type, nullable and not, in every value form.
// Nothing may read outside the page.
#include "database/DbTableDef.h"
#include "database/db2/Db2Extractor.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const int types[] = {12, 3, 1, 18, 20, 21, 22, 30, 29, 10, 13, 15, 16, 2, 27, 28, 7, 17, 11, 14};
    const int n = (int)(sizeof types / sizeof types[0]);
    CDbColumnDef columns[n];
    for (int i = 0; i < n; ++i)
        columns[i].Set("C", types[i], types[i] == 18 || types[i] == 17 ? 7 + i % 3 : 6 + i % 5, i % 3, i % 2, 0, 0);
    for (int pageSize : {8192, 32768}) {
        std::vector<uint8_t> page((size_t)pageSize);
        for (size_t i = 0; i < page.size(); ++i)
            page[i] = data[i % size];
        const std::vector<uint8_t> given = page;
        for (int order : {0, 1, 2}) {
            CDb2Extractor probe(nullptr, order, pageSize);
            int k1 = 0, k2 = 0, k3 = 0, first = 0;
            if (probe.ParsePageHeader(page.data(), &k1, &k2, &k3, &first)) {
                int rows = 0, b = 0, c = 0, d = 0, widest = 0;
                probe.CountPageRows(page.data(), &rows, &b, &c, &d, &widest);
            }
            if (page != given)
                std::abort();
        }
        for (int order : {1, 2}) {
            CDb2Extractor x(nullptr, "T", columns, n, n / 2, order, pageSize, "\r\n");
            if (!x.AttachPage(page.data()) || !x.CollectPageRows())
                continue;
            char text[2 * DB2_VALUE_MAX + 16];
            BYTE raw[DB2_VALUE_MAX + 16];
            for (int guard = 0; guard < 4000 && x.NextRecordRow(); ++guard) {
                int measured = 0;
                x.MeasureRecordColumns(&measured);
                x.BeginColumns();
                for (int col = 0; col < n && col < x.GetColumnsInRow(); ++col) {
                    x.GetColumnText(col, text, guard % 2 ? (int)sizeof text : 9);
                    if (!std::memchr(text, 0, sizeof text))
                        std::abort();
                    x.IsColumnNull(col);
                    x.GetColumnRaw(col, raw, (int)sizeof raw);
                }
                x.FindNextRowByOffset(guard % 8);
            }
        }
        std::vector<uint8_t> marked = page;
        RestoreDb2SectorMarks(marked.data(), pageSize, 1 + (int)(data[0] & 1));
    }
    return 0;
}
