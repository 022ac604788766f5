// The Unicode-to-JIS table of the UTF-8 converter and its lookups.
#pragma once

#include <cstdint>

struct JisTableEntry {
    uint32_t codePoint;
    uint32_t code; // JIS row << 8 | cell; the byte itself below 0x80 and for half-width katakana
};

// The table, sorted by code point and ended by a 0xFFFFFFFF entry.
const JisTableEntry* GetJisTable();
int GetJisTableSize(); // entries before the end entry
// Index of the code point's entry, -1 when absent (binary search).
int FindJisTableIndex(uint32_t codePoint);
// The same by scanning from the first entry.
int FindJisTableIndexLinear(uint32_t codePoint);
// Shift_JIS bytes of a JIS X 0208 row and cell.
void JisToSjisPair(unsigned row, unsigned cell, unsigned char* out);
