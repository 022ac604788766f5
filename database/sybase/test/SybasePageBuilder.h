// Tests only: Sybase data and text pages laid out field by field from the
// published page and row layouts (no Sybase server or data file exists
// here): the 32-byte page header, the row-offset table at the page end
// (with the check word of the newer layout), rows of the older layout (one
// byte per variable-column offset, an end byte and the adjust table read
// backwards) and of the newer one (8-byte row header, 16-bit offsets, top
// bits 001 for an empty value), and text pages carrying a run of bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace sybpage {

using Bytes = std::vector<uint8_t>;

struct Layout {
    int version = 0;     // up to 2 the older layout, 3 and above the newer
    int order = 1;       // 1 little-endian, 2 big-endian
    int pageSize = 2048;
    bool NewRows() const { return version > 2; }
    int RowHeader() const { return NewRows() ? 8 : 2; }
};

inline void Put16(Bytes& b, size_t at, unsigned v, int order)
{
    if (order == 2) {
        b[at] = (uint8_t)(v >> 8);
        b[at + 1] = (uint8_t)v;
    } else {
        b[at] = (uint8_t)v;
        b[at + 1] = (uint8_t)(v >> 8);
    }
}

inline void Put32(Bytes& b, size_t at, uint32_t v, int order)
{
    for (int i = 0; i < 4; ++i)
        b[at + (order == 2 ? 3 - i : i)] = (uint8_t)(v >> (8 * i));
}

inline void Put64(Bytes& b, size_t at, uint64_t v, int order)
{
    for (int i = 0; i < 8; ++i)
        b[at + (order == 2 ? 7 - i : i)] = (uint8_t)(v >> (8 * i));
}

inline Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// A row: its first minLen bytes (fixed columns at their offsets; the
// header bytes are filled in), then the variable values (nullopt: NULL).
struct RowShape {
    int minLen = 0;
    Bytes fixed;
    std::vector<std::optional<Bytes>> vars;
    int rowNumber = 0;
};

// Empty when the values cannot be laid out (a row of 2,048 bytes or more,
// or an end offset past the last start's 256-byte block).
inline Bytes BuildRow(const Layout& layout, const RowShape& shape)
{
    Bytes row = shape.fixed;
    row.resize((size_t)shape.minLen, 0);
    int v = (int)shape.vars.size();
    if (layout.NewRows()) {
        Put16(row, 4, (unsigned)v, layout.order);
        if (v == 0)
            return row;
        row.resize(row.size() + 2);
        std::vector<unsigned> entries;
        for (const auto& value : shape.vars) {
            unsigned start = (unsigned)row.size();
            if (!value || value->empty()) {
                entries.push_back(0x2000 | start);
                continue;
            }
            entries.push_back(start);
            row.insert(row.end(), value->begin(), value->end());
        }
        size_t table = row.size();
        row.resize(table + 2 * (size_t)v);
        unsigned length = (unsigned)row.size();
        for (int l = 1; l <= v; ++l)
            Put16(row, length - 2 * (unsigned)l, entries[(size_t)l - 1], layout.order);
        Put16(row, (size_t)shape.minLen, length, layout.order);
        return length < 2048 ? row : Bytes();
    }
    row[0] = (uint8_t)v;
    row[1] = (uint8_t)shape.rowNumber;
    if (v == 0)
        return row;
    row.resize(row.size() + 2);
    std::vector<unsigned> starts;
    for (const auto& value : shape.vars) {
        starts.push_back((unsigned)row.size());
        if (value)
            row.insert(row.end(), value->begin(), value->end());
    }
    unsigned end = (unsigned)row.size();
    // A byte above every column number ends the adjust entries read backwards.
    row.push_back(0xFF);
    // Entry t: the first column whose start lies 256 × t bytes on or more.
    std::vector<uint8_t> adjust;
    for (unsigned t = 1; t <= starts.back() / 256; ++t)
        for (int k = 1; k <= v; ++k)
            if (starts[(size_t)k - 1] >= 256 * t) {
                adjust.push_back((uint8_t)k);
                break;
            }
    if (end / 256 != adjust.size())
        return Bytes();
    for (auto e = adjust.rbegin(); e != adjust.rend(); ++e)
        row.push_back(*e);
    row.push_back((uint8_t)end);
    for (int k = v; k >= 1; --k)
        row.push_back((uint8_t)starts[(size_t)k - 1]);
    Put16(row, (size_t)shape.minLen, (unsigned)row.size(), layout.order);
    return row.size() < 2048 ? row : Bytes();
}

struct PageShape {
    uint32_t number = 0;
    uint32_t next = 0;
    uint32_t previous = 0;
    int32_t objectId = 0;
    uint32_t timestamp = 0x00C0FFEE;
    unsigned status = 1;
    int minLen = 8;
    std::vector<Bytes> rows;
    std::vector<bool> deleted; // an empty row-offset entry for the row
    bool text = false;         // a text or image page carrying textData
    Bytes textData;
    bool wrongCheck = false;
};

inline Bytes BuildPage(const Layout& layout, const PageShape& shape)
{
    int P = layout.pageSize, o = layout.order;
    Bytes page((size_t)P, 0);
    Put32(page, 0, shape.number, o);
    Put32(page, 4, shape.next, o);
    Put32(page, 8, shape.previous, o);
    Put32(page, 12, (uint32_t)shape.objectId, o);
    Put32(page, 16, shape.timestamp, o);
    Put16(page, 30, (unsigned)shape.minLen, o);
    if (shape.text) {
        Put16(page, 20, 32, o);
        std::memcpy(page.data() + 32, shape.textData.data(), shape.textData.size());
        Put16(page, 26, (unsigned)(32 + shape.textData.size()), o);
        Put16(page, 28, shape.status | 0x20, o);
    } else {
        size_t at = 32;
        int tableAt = P - (layout.NewRows() ? 4 : 2);
        for (size_t i = 0; i < shape.rows.size(); ++i) {
            std::memcpy(page.data() + at, shape.rows[i].data(), shape.rows[i].size());
            bool gone = i < shape.deleted.size() && shape.deleted[i];
            Put16(page, (size_t)(tableAt - 2 * (int)i), gone ? 0 : (unsigned)at, o);
            at += shape.rows[i].size();
        }
        Put16(page, 20, (unsigned)shape.rows.size(), o);
        Put16(page, 26, (unsigned)at, o);
        Put16(page, 28, shape.status, o);
    }
    if (layout.NewRows())
        Put16(page, (size_t)P - 2, (shape.timestamp & 0xFFFF) ^ (shape.wrongCheck ? 1u : 0u), o);
    return page;
}

} // namespace sybpage
