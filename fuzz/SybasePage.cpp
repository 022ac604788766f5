// Any bytes as a Sybase page: the first byte picks the page size, layout
// version and byte order, the rest is the page. The header probe, the row
// probe and every row's columns under computed and catalogue layouts, with
// text-page pointers followed on a volume of the same bytes. Nothing may
// read outside the page or the volume, or loop without end.
#include "database/DbPageGeometry.h"
#include "database/DbTableDef.h"
#include "database/sybase/SybaseExtractor.h"
#include "fuzz/InputVolume.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const int sizes[] = {2048, 4096, 8192, 16384};
    const int pageSize = sizes[data[0] & 3];
    const int version = (data[0] >> 2) & 1 ? 3 : (data[0] >> 3) & 1 ? 2 : 0;
    const int order = (data[0] >> 4) & 1 ? 2 : 1;
    std::vector<uint8_t> page(data + 1, data + 1 + std::min(size - 1, (size_t)pageSize));
    page.resize((size_t)pageSize, 0);
    CInputVolume volume(data + 1, size - 1);
    volume.m_sectorSize = 512;
    volume.m_totalSectors = volume.m_deviceSectors = (size - 1) / 512 + 1;
    SetDbPageSize((ULONGLONG)pageSize, 512);
    {
        CSybaseExtractor probe(&volume, order, pageSize);
        probe.SetEngineVersion(version);
        int id = 0, rows = 0, text = 0, b = 0, c = 0, columns = 0;
        BYTE kind = 0;
        DWORD number = 0, next = 0, previous = 0;
        if (probe.ParsePageHeader(page.data(), &id, &kind, &number, &next, &previous))
            probe.CountPageRows(page.data(), &rows, &text, &b, &c, &columns);
    }
    static const int types[] = {11, 1, 3, 24, 19, 10, 9, 26, 14, 16, 35, 34, 47, 23, 25, 31, 18};
    const int n = (int)(sizeof types / sizeof types[0]);
    for (int layout = 0; layout < 2; ++layout) {
        CDbColumnDef columns[n];
        int offset = version > 2 ? 8 : 2, variable = 0;
        for (int i = 0; i < n; ++i) {
            columns[i].Set("C", types[i], types[i] == 19 ? 12 : types[i] == 18 ? 0 : 10, 2, 1, 0, 0);
            if (layout == 1) {
                bool var = IsSybaseVariableType(types[i]);
                columns[i].layoutA = (short)(i + 1);
                columns[i].layoutB = var ? (short)-(++variable) : (short)offset;
                offset += var ? 0 : 4;
            }
        }
        CSybaseExtractor x(&volume, "T", columns, n, n, order, pageSize, "\r\n");
        x.SetEngineVersion(version);
        if (!x.AttachPage(page.data()) || !x.CollectPageRows())
            continue;
        char text[512];
        for (int guard = 0; guard < 2000 && x.NextRecordRow(); ++guard) {
            for (int col = 0; col < n && col < x.GetColumnsInRow(); ++col) {
                x.GetColumnText(col, text, sizeof text);
                x.IsColumnNull(col);
            }
            x.BeginColumns();
        }
        x.FindFirstRow();
    }
    SetDbPageSize(8192, 512);
    return 0;
}
