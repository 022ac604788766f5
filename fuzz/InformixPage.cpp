// Any bytes as an Informix page of 4 KB in either byte order: the header
// probes, the row probe, and every row's columns under a definition of
// every value type. Nothing may read outside the page.
#include "database/DbTableDef.h"
#include "database/informix/InformixExtractor.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int pageSize = 4096;
    std::vector<uint8_t> page(data, data + std::min(size, (size_t)pageSize));
    page.resize(pageSize, 0);
    static const int types[] = {3, 46, 1, 10, 12, 41, 18, 20, 24, 45, 14, 42, 7, 33, 40, 26, 43, 44, 32, 35};
    const int n = (int)(sizeof types / sizeof types[0]);
    CDbColumnDef columns[n];
    for (int i = 0; i < n; ++i)
        columns[i].Set("C", types[i], types[i] == 18 || types[i] == 26 ? 12 : 6, types[i] == 18 ? 3 : 2, 0, 0, 0);
    for (int order : {1, 2}) {
        CInformixExtractor probe(nullptr, order, pageSize);
        int chunk = 0, address = 0;
        short flags = 0;
        probe.IsValidPage(page.data());
        if (probe.ParsePageHeader(page.data(), &chunk, &address, &flags)) {
            int rows = 0, b = 0, c = 0, d = 0, widest = 0;
            probe.CountPageRows(page.data(), &rows, &b, &c, &d, &widest);
        }
        // The definition starting at each of a few columns, so every type
        // meets every row position.
        for (int first = 0; first < n; first += 7) {
            CInformixExtractor x(nullptr, "T", columns + first, n - first, n - first, order, pageSize, "\r\n");
            if (!x.AttachPage(page.data()) || !x.CollectPageRows())
                continue;
            char text[512];
            BYTE raw[300];
            for (int guard = 0; guard < 2000 && x.NextRecordRow(); ++guard) {
                for (int col = 0; col < x.GetColumnsInRow(); ++col) {
                    x.GetColumnText(col, text, sizeof text);
                    x.IsColumnNull(col);
                }
                x.GetColumnRaw(0, raw, sizeof raw);
            }
        }
    }
    char out[INFORMIX_DECIMAL_TEXT];
    for (int bytes = 0; bytes <= 17 && bytes <= (int)size; ++bytes)
        if (FormatInformixDecimal(bytes, data, 32, bytes % 5, out) >= 0 && std::strlen(out) >= sizeof out)
            return 1;
    if (size >= 10) {
        FormatInformixDatetime(1, 10, data, out);
        FormatInformixDate(1, 4, data, out);
    }
    return 0;
}
