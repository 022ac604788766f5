// The PCX reader: the 128-byte header, the palette and the run-length row
// reader, shared by the length measure and the drawing.
#pragma once

#include "filetypes/ImageRowReader.h"
#include "filetypes/StructureBytes.h"
#include "platform/win32/Win32Types.h"

class CEntryReader;

const DWORD PCX_HEADER_BYTES = 128;
// Marker and 256 entries of red, green and blue at the end of the file.
const DWORD PCX_PALETTE_BLOCK_BYTES = 769;

struct CPcxHeader {
    BYTE m_manufacturer = 10;
    BYTE m_version = 5;
    BYTE m_encoding = 1;
    BYTE m_bitsPerPlane = 0;
    WORD m_xMin = 0, m_yMin = 0, m_xMax = 0, m_yMax = 0;
    WORD m_hRes = 0, m_vRes = 0;
    BYTE m_palette[48] = {};
    BYTE m_reserved = 0;
    BYTE m_planes = 0;
    WORD m_bytesPerLine = 0;
    WORD m_paletteInfo = 1;
    WORD m_hScreen = 0, m_vScreen = 0;

    // Fills the record from the 128 header bytes.
    void Parse(const BYTE* bytes);
    LONG Width() const { return (LONG)m_xMax - (LONG)m_xMin + 1; }
    LONG Height() const { return (LONG)m_yMax - (LONG)m_yMin + 1; }
    DWORD Bits() const { return m_bitsPerPlane ? m_bitsPerPlane : 1; }
    DWORD Planes() const { return m_planes ? m_planes : 1; }
    // Bytes of one unpacked row: (bits x planes + 7) / 8 x width.
    ULONGLONG RowBytes() const;
    // The sizes the reader takes: 0 < width, height <= 65,535 and
    // 0 < row bytes < 65,536.
    bool SizesUsable() const;
};

class CPcxPalette {
public:
    // From the header; an 8-bit single-plane image reads the 256-colour
    // block, from size - 769 with seek, else from the bytes' position.
    // consumed (when given) counts the block's bytes read.
    CPcxPalette(const CPcxHeader& header, CStructureBytes& bytes, bool seek, ULONGLONG size,
                DWORD* consumed = nullptr);
    // Entries read from the file (0: no table).
    DWORD GetColorCount() const { return m_count; }
    bool HasTable() const { return m_count != 0; }
    // Always 256 entries of red, green, blue and a spare byte; zero beyond
    // the file's entries.
    const BYTE* GetTable() const { return m_table; }

private:
    DWORD m_count = 0;
    BYTE m_table[256 * 4] = {};
};

class CPcxRowReader : public CImageRowReader {
public:
    CPcxRowReader(const CPcxHeader& header, CStructureBytes& bytes);
    // 1 when the row ended exactly at the end of a run. 8 bits a plane:
    // pixel-interleaved bytes of width x planes; otherwise one colour index
    // a pixel built from all planes.
    int ReadRow(BYTE* buffer, int width) override;
    int BeginImage() override;
    int EndImage() override { return IsOk(); }
    int IsOk() override { return m_error ? 0 : 1; }
    // Bytes read since the image began.
    DWORD GetConsumed() const { return m_consumed; }

private:
    int ReadByteRow(BYTE* buffer, int width);
    int ReadPackedRow(BYTE* buffer, int width);
    // Walks the row's planes x bytes per line, calling put(index, value).
    template <class Put>
    int WalkRow(Put put);

    DWORD m_bits;
    DWORD m_planes;
    DWORD m_bytesPerLine;
    CStructureBytes& m_bytes;
    DWORD m_runLeft = 0;
    BYTE m_runValue = 0;
    DWORD m_mask;
    DWORD m_consumed = 0;
    int m_error = 0;
};

// The byte with its 1-, 2- or 4-bit fields in reverse order (other bit
// counts: unchanged).
BYTE ReverseBitFields(BYTE value, DWORD bits);
