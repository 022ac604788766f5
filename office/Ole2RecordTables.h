// Fixed record tables of the Office formats, chosen by number: 1 and 2 the
// BIFF record types of workbooks, 3 the PowerPoint record types, 4 the
// worksheet functions, 5 the formula tokens; and the OfficeArt ranges.
#pragma once

#include "platform/win32/Win32Types.h"

struct OLE2_RECORD_ROW {
    WORD type;
    const char* name;
    int column1;  // PowerPoint: 1 container, 2 atom
    int column2;
    int column3;
};

// Seven values a row; the second and third are the lowest and highest
// OfficeArt record type of the row.
struct OLE2_OFFICEART_RANGE {
    WORD values[7];
};

enum : int {
    OLE2_TABLE_BIFF = 1,
    OLE2_TABLE_BIFF_ALSO = 2,
    OLE2_TABLE_POWERPOINT = 3,
    OLE2_TABLE_FUNCTIONS = 4,
    OLE2_TABLE_TOKENS = 5,
};

// The table's rows and their count; null (count 0) for another number or a
// table with no rows.
const OLE2_RECORD_ROW* GetOle2RecordTable(int table, int* rowCount);
const OLE2_OFFICEART_RANGE* GetOfficeArtRanges(int* rowCount);
