// Tests only: the texts the extractor gives for the columns of built rows.
#pragma once

#include "database/sybase/SybaseExtractor.h"
#include "database/sybase/test/SybasePageBuilder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sybpage {

struct Col {
    const char* name;
    int type;
    int length;
    int scale;
    short offset; // > 0 fixed at that row offset, -k the k-th variable column
};

inline std::vector<CDbColumnDef> Defs(const std::vector<Col>& cols)
{
    std::vector<CDbColumnDef> defs;
    short n = 0;
    for (const Col& c : cols) {
        CDbColumnDef d;
        d.Set(c.name, c.type, c.length, c.scale, 1, ++n, c.offset);
        defs.push_back(d);
    }
    return defs;
}

// The texts of every column of the page's rows.
inline std::vector<std::vector<std::string>> Texts(const Layout& layout, const Bytes& page, std::vector<CDbColumnDef> defs,
                                            std::vector<bool>* ok = nullptr)
{
    std::vector<std::vector<std::string>> out;
    CSybaseExtractor x(nullptr, "T", defs.data(), (int)defs.size(), (int)defs.size(), layout.order,
                       layout.pageSize, "\r\n");
    x.SetEngineVersion(layout.version);
    if (!x.AttachPage(page.data()) || !x.CollectPageRows())
        return out;
    while (x.NextPageRow()) {
        std::vector<std::string> row;
        for (int c = 0; c < (int)defs.size(); ++c) {
            char text[512];
            int good = x.GetColumnText(c, text, sizeof text);
            row.push_back(text);
            if (ok)
                ok->push_back(good != 0);
        }
        out.push_back(row);
    }
    return out;
}

inline Bytes Le(uint64_t v, int bytes, int order)
{
    Bytes b((size_t)bytes);
    for (int i = 0; i < bytes; ++i)
        b[(size_t)(order == 2 ? bytes - 1 - i : i)] = (uint8_t)(v >> (8 * i));
    return b;
}

// The text of one value stored (in the page's order) after an INT key; ok
// tells whether the text was made.
inline std::string ValueText(const Layout& layout, int type, int length, int scale, const Bytes& value, bool* ok)
{
    int header = layout.RowHeader();
    RowShape r;
    r.minLen = header + 4 + std::max((int)value.size(), 1);
    r.fixed = Bytes((size_t)r.minLen, 0);
    Put32(r.fixed, (size_t)header, 31337, layout.order);
    std::copy(value.begin(), value.end(), r.fixed.begin() + header + 4);
    PageShape shape;
    shape.number = 2;
    shape.objectId = 42;
    shape.minLen = r.minLen;
    shape.rows = {BuildRow(layout, r)};
    std::vector<bool> good;
    auto texts = Texts(layout, BuildPage(layout, shape),
                       Defs({{"K", 11, 4, 0, (short)header}, {"V", type, length, scale, (short)(header + 4)}}), &good);
    *ok = false;
    if (texts.size() != 1 || texts[0][0] != "31337")
        return "<no row>";
    *ok = good[1];
    return texts[0][1];
}

} // namespace sybpage
