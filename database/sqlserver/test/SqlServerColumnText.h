// Tests only: the text the extractor gives for one column of a built row.
#pragma once

#include "database/sqlserver/SqlServerExtractor.h"
#include "database/sqlserver/test/SqlServerPageBuilder.h"

#include <string>
#include <vector>

namespace sqlpage {

// The row holds an INT key and the column; ok tells whether the text was made.
inline std::string ColumnText(int type, int length, int scale, const Bytes& bytes, bool* ok)
{
    Column column{"C", type, length, scale};
    std::vector<Column> columns = {{"K", 11, 4}, column};
    Row r = TableRow(columns, {V(Le32(1)), V(bytes)});
    Page p;
    p.fixedRowLength = FixedRowLength(columns);
    p.rows = {BuildRow(r)};
    Bytes page = BuildPage(p);
    std::vector<CDbColumnDef> defs(2);
    defs[0].Set("K", 11, 4, 0, 1, 0, 0);
    defs[1].Set("C", type, length, scale, 1, 0, 0);
    CSqlServerExtractor x(nullptr, "T", defs.data(), 2, 2, 1, kPageSize, "\r\n");
    *ok = false;
    if (!x.AttachPage(page.data()) || !x.CollectPageRows() || !x.NextPageRow())
        return "<no row>";
    char out[256];
    *ok = x.GetColumnText(1, out, sizeof out) != 0;
    return out;
}

} // namespace sqlpage
