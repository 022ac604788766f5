// Any bytes as an 8 KB Oracle block: the header probe and the row probe in
// each byte order, then every record's column walk under a definition of
// mixed types. Nothing may read outside the block.
#include "database/DbObjectPages.h"
#include "database/DbTableDef.h"
#include "database/oracle/OracleExtractor.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int pageSize = 8192;
    // Exactly one block, without the buffer's slack behind it.
    std::vector<uint8_t> block(data, data + std::min(size, (size_t)pageSize));
    block.resize(pageSize, 0);
    std::vector<uint8_t> exact(block);
    for (int order : {0, 1, 2}) {
        COracleExtractor probe(nullptr, order, pageSize);
        int id = 0, address = 0, detected = 0, entries = 0;
        BYTE format = 0;
        if (probe.ParseBlockHeader(exact.data(), &id, &format, &address, &detected, &entries)) {
            int a = 0, b = 0, c = 0, d = 0, e = 0;
            probe.CountPageRows(exact.data(), &a, &b, &c, &d, &e);
            // The definition refined from the block's row pieces.
            for (int kind : {1, 2}) {
                CDbObjectPages object;
                if (probe.AttachPage(exact.data()))
                    probe.CollectRowPieces(&object, kind);
            }
        }
    }
    static const int types[] = {4, 17, 20, 7, 48, 1, 11, 5, 27};
    CDbColumnDef columns[9];
    for (int i = 0; i < 9; ++i) {
        columns[i].Set("C", types[i], 20, 0, 0, 0, 0);
        columns[i].flags = i == 5 ? 873 : 0;
    }
    for (int filter : {DB_ROWS_LIVE, DB_ROWS_DELETED}) {
        COracleExtractor x(nullptr, "T", columns, 9, 1, 0, pageSize, "\r\n");
        x.SetRowFilter(filter);
        if (!x.AttachPage(exact.data()) || !x.CollectPageRows())
            continue;
        char text[512];
        for (int guard = 0; guard < 2000 && x.NextRecordRow(); ++guard) {
            int rowsColumns = x.GetColumnsInRow();
            for (int col = 0; col < 9 && col < rowsColumns; ++col) {
                x.GetColumnText(col, text, sizeof text);
                x.CheckColumnValue(col);
            }
            int measured = 0;
            x.MeasureRecordColumns(&measured);
            x.BeginColumns();
        }
    }
    return 0;
}
