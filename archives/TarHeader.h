// The TAR header tests, number fields and header walk shared by the TAR
// reader, the gzip reader's TAR test and the carving scan's length finder.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <cstdint>

class CCorvessaDoc;
class CEntryReader;

constexpr DWORD kTarBlock = 512;

// The checksum field (bytes 148-155) as its octal digits, every other
// character passed over, and the sums of the block with that field counted
// as blanks, bytes taken unsigned and taken signed.
DWORD ParseTarChecksumDigits(const BYTE* block);
void SumTarHeader(const BYTE* block, DWORD& unsignedSum, LONG& signedSum);

// The gzip reader's TAR test: either sum equals the checksum's digits.
int IsTarHeaderBlock(const BYTE* block);
// A header block: its checksum field read as an octal field equals the sum
// of its bytes taken unsigned, or taken signed as GNU tar also accepts. A
// block of zeros fails.
bool IsValidTarHeader(const BYTE* block);
// The same sums compared with a value the caller parsed.
bool TarHeaderChecksumOk(const BYTE* block, unsigned long value);

// An octal field: leading blanks dropped, digits up to the first NUL or
// blank; negative when the field holds no digit or overflows.
long long ReadTarOctalField(const BYTE* field, int width);
// A number field as GNU tar and pax writers give it: octal text, or
// base-256 when the first byte has its high bit set (0x80 positive). False
// when it is neither or negative.
bool ReadTarNumber(const BYTE* field, int width, ULONGLONG& value);

// Whether every byte of the block is 0.
bool IsZeroBlock(const BYTE* block);

// Reads count bytes at offset of some source; the bytes read.
class ITarByteSource {
public:
    virtual ~ITarByteSource() = default;
    virtual size_t ReadAt(ULONGLONG offset, void* buffer, size_t count) = 0;
};

// Walks the headers from offset 0: each valid header and its data blocks
// (GNU long-name and pax records included), then the end-of-archive zero
// blocks and the zero padding of the last 10,240-byte record. The length is
// where the archive ends; false when not one header was walked. onHeader,
// when given, receives the block number of every next header.
bool WalkTarSource(ITarByteSource& source, ULONGLONG& length, void (*onHeader)(void*, ULONGLONG), void* context);

bool WalkTarHeaders(CCorvessaDoc* document, DWORD startBlock, CEntryReader* reader);
// Sets done to 1 and measures the archive the reader holds from its start;
// 0 when no header could be walked.
ULONGLONG MeasureTarArchive(CCorvessaDoc* document, DWORD startBlock, CEntryReader* reader, int* done);

// The path with every component shortened to 8.3 form; the result is 1.
int MakeShortPathName(const char* path, char* output);
