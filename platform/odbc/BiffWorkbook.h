// The Excel driver's workbook: sheets of number and text cells, written as
// a BIFF8 "Workbook" stream and read back from streams this writer made
// (any other workbook is refused: the driver never rewrites a file it did
// not write).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// A sheet holds this many rows and columns; a cell this many characters.
const size_t kBiffMostRows = 65536;
const size_t kBiffMostColumns = 256;
const size_t kBiffMostCellText = 32767;

// Rows and cells are kept sparse, in increasing order; an empty cell is
// not kept.
struct BiffCell {
    enum Kind : uint8_t { Number, Currency, Text } kind = Text;
    uint16_t column = 0;
    uint32_t text = 0; // index of the shared string
    double number = 0;
};

struct BiffRow {
    uint32_t index = 0;
    std::vector<BiffCell> cells;
};

struct BiffSheet {
    std::u16string name;
    std::vector<BiffRow> rows;
    // Rows up to the last one kept.
    size_t RowCount() const { return rows.empty() ? 0 : (size_t)rows.back().index + 1; }
};

class CBiffWorkbook {
public:
    // The index of a shared string (one entry per distinct text).
    uint32_t AddString(const std::u16string& text);
    const std::u16string& GetString(uint32_t index) const { return m_strings[index]; }
    size_t StringCount() const { return m_strings.size(); }

    // The whole stream; false when it would pass what the format holds.
    bool Write(std::vector<uint8_t>& stream) const;
    // A stream of this writer's; false for anything else or a damaged one.
    bool Read(const uint8_t* data, size_t size);

    std::vector<BiffSheet> sheets;

private:
    std::vector<std::u16string> m_strings;
    std::unordered_map<std::u16string, uint32_t> m_index;
};
