// The TIFF structure check of the carving measures: the directory chain is
// walked and the pixel data estimated from the first image's size; and the
// exact length where the strips, tiles and tag values tell it.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

class CEntryReader;
class CStructureBytes;

const WORD TIFF_LITTLE_ENDIAN = 0x4949;
const WORD TIFF_BIG_ENDIAN = 0x4D4D;

// The 8-byte file header: byte order mark, 42 and the first directory's
// offset, the last two in the file's byte order.
struct CTiffHeader {
    BYTE m_raw[8] = {};
    WORD m_byteOrder = 0;
    WORD m_magic = 0;
    DWORD m_firstDirectory = 0;

    // True when 8 bytes were read at the position.
    bool Read(CStructureBytes& bytes);
};

struct CTiffEntry {
    WORD m_tag = 0;
    WORD m_type = 0;
    DWORD m_count = 0;
    DWORD m_value = 0;
};

// What a row of pixel data takes.
struct CTiffImageInfo {
    DWORD m_width = 0;
    DWORD m_bitsPerSample = 1;
    DWORD m_samplesPerPixel = 1;
    DWORD m_planarConfiguration = 1;
};

// Bytes of one value of a field type (BYTE, ASCII, SHORT, LONG, RATIONAL);
// 0 for other types.
int TiffTypeSize(int type);
// Reads count values of type at offset into buffer (bufferSize bytes), each
// in little-endian order whatever the file's byte order. False for an
// unknown type or byte order, values that do not fit the buffer, or a short
// read.
bool ReadTiffValues(CStructureBytes& bytes, WORD byteOrder, DWORD offset, DWORD count, int type, void* buffer,
                    size_t bufferSize);
// The 12-byte directory entry at offset.
bool ReadTiffEntry(CStructureBytes& bytes, WORD byteOrder, DWORD offset, CTiffEntry& out);
// Bytes of one row: samples of a pixel count only when they are stored
// together (planar configuration 1).
ULONGLONG TiffRowBytes(const CTiffImageInfo& info);

// The byte order mark (0x4949 or 0x4D4D) and 42 in either byte order.
bool IsValidTiffHeader(const BYTE* header);

// Most directories walked; a chain that returns to a directory walked
// before also ends.
const int TIFF_MAX_DIRECTORIES = 1000;

// 1 when the structure was accepted; length receives the estimated size.
// width and height, when given, receive the size the walk recorded (also
// when the structure is refused after the walk, 0 when it did not end).
int CheckTiffStructure(CEntryReader* reader, DWORD* length, DWORD* width = nullptr, DWORD* height = nullptr);

// The exact length of a classic TIFF: the end of the furthest directory,
// out-of-line value, strip or tile (and embedded JPEG thumbnail) of every
// directory reached through the chain, SubIFDs and the Exif directory.
// 0 when the structure is unreadable or no image data was found.
ULONGLONG MeasureTiffLength(CEntryReader* reader);

// The name of a baseline tag, "???" for others.
const char* GetTiffTagName(int tag);
