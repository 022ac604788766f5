// BMP pixel rows: the reader of uncompressed (1, 4, 8, 24 bits), RLE8 and
// RLE4 rows and the writer of uncompressed rows. Rows are bottom-up as BMP
// files store them; one byte a pixel index, three bytes (red, green, blue) a
// colour pixel.
#pragma once

#include "filetypes/ImageRowReader.h"
#include "filetypes/StructureBytes.h"
#include "preview/ImageRowWriter.h"

#include <cstdio>

class CEntryReader;

class CBmpRowReader : public CImageRowReader {
public:
    enum { STATUS_OK = 0, STATUS_END_OF_BITMAP = 1, STATUS_BAD_COMPRESSION = 64, STATUS_DELTA = 128 };

    // reader stands at the first row's data; compression 0, 1 (RLE8) or 2
    // (RLE4).
    CBmpRowReader(CEntryReader* reader, int compression, int bitsPerPixel);

    // 0 when a read fails.
    int ReadRow(BYTE* buffer, int width) override;
    int BeginImage() override { return 1; }
    int EndImage() override { return 1; }
    int IsOk() override { return m_status == STATUS_OK; }

    int GetStatus() const { return m_status; }
    // Where the next row's data starts.
    ULONGLONG GetPosition() const { return m_bytes.GetPosition(); }

private:
    int ReadUncompressedRow(BYTE* buffer, int width);
    int ReadRle8Row(BYTE* buffer, int width);
    int ReadRle4Row(BYTE* buffer, int width);

    int m_status = STATUS_OK;
    int m_compression;
    int m_bits;
    CStructureBytes m_bytes;
};

class CBmpRowWriter : public CImageRowWriter {
public:
    // file is open for writing in binary mode; not owned.
    CBmpRowWriter(FILE* file, int bitsPerPixel) : CImageRowWriter(1), m_bits(bitsPerPixel), m_file(file) {}

    // Swaps a 24-bit row's red and blue in buffer before writing it.
    int WriteRow(BYTE* buffer, int width) override;
    int BeginImage() override { return 1; }
    int EndImage() override { return 1; }
    int IsOk() override { return 1; }

    // 0 when the file took fewer bytes.
    int PutRow(BYTE* buffer, int width);

private:
    int m_bits;
    FILE* m_file;
};

// Bytes of a stored row of width pixels at bits per pixel, padded to 4.
inline ULONGLONG BmpRowBytes(ULONGLONG width, ULONGLONG bits)
{
    return (width * bits + 31) / 32 * 4;
}
