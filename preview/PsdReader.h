// The Photoshop document reader: the signature test and the length of a
// document found by the carving scan. Numbers in the file are big-endian.
#pragma once

#include "platform/win32/Win32Types.h"

#include <vector>

class CEntryReader;
class CStructureBytes;

// Largest rows and columns the reader accepts.
const DWORD PSD_MAX_SIDE = 3000;
// Sections at or above this length are not measured.
const DWORD PSD_MEASURE_SECTION_LIMIT = 0xFFFFFF;

// 1 when the next four bytes of reader are "8BPS".
int IsPsdSignature(CEntryReader* reader);

class CPsdReader {
public:
    // The document's length from the reader's start (0 when it cannot be
    // measured: an empty section, sizes out of range); valid
    // receives 1.
    static DWORD MeasureLength(CEntryReader* reader, int* valid);

    // Big-endian values read byte by byte; 0 when a byte is missing.
    static WORD ReadWord(CStructureBytes& bytes);
    static DWORD ReadDword(CStructureBytes& bytes);
    // The RLE byte count of each row of each channel, count of them, into
    // counts (when given; it grows only with counts present) and their sum
    // into total; false when the data ends first.
    static bool ReadRowByteCounts(CStructureBytes& bytes, ULONGLONG count, std::vector<DWORD>* counts,
                                  ULONGLONG& total);
};
