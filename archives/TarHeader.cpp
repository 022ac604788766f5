#include "archives/TarHeader.h"

#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"

#include <cstring>

DWORD ParseTarChecksumDigits(const BYTE* block)
{
    DWORD value = 0;
    for (int i = 148; i < 156; ++i)
        if (block[i] >= '0' && block[i] <= '7')
            value = value * 8 + (DWORD)(block[i] - '0');
    return value;
}

void SumTarHeader(const BYTE* block, DWORD& unsignedSum, LONG& signedSum)
{
    // Every sector of a scan asks, so the whole block is summed eight bytes
    // at a time: the bytes into four 16-bit lanes (at most 64 * 510 each),
    // their high bits into eight 8-bit lanes (at most 64 each).
    const uint64_t kLow = 0x00FF00FF00FF00FFull;
    const uint64_t kTop = 0x0101010101010101ull;
    uint64_t lanes = 0;
    uint64_t highs = 0;
    for (DWORD i = 0; i < kTarBlock; i += 8) {
        uint64_t w;
        memcpy(&w, block + i, sizeof w);
        lanes += (w & kLow) + ((w >> 8) & kLow);
        highs += (w >> 7) & kTop;
    }
    DWORD total = (DWORD)((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48));
    highs = (highs & kLow) + ((highs >> 8) & kLow);
    DWORD high = (DWORD)((highs * 0x0001000100010001ull) >> 48);
    // The checksum field (148 to 155) counts as eight blanks.
    for (DWORD i = 148; i < 156; ++i) {
        total -= block[i];
        high -= block[i] >> 7;
    }
    unsignedSum = total + 8 * ' ';
    // A byte taken signed is 256 less when its high bit is set.
    signedSum = (LONG)unsignedSum - 256 * (LONG)high;
}

int IsTarHeaderBlock(const BYTE* block)
{
    DWORD u = 0;
    LONG s = 0;
    SumTarHeader(block, u, s);
    DWORD value = ParseTarChecksumDigits(block);
    return (u == value || (LONG)value == s) ? 1 : 0;
}

bool TarHeaderChecksumOk(const BYTE* block, unsigned long value)
{
    DWORD u = 0;
    LONG s = 0;
    SumTarHeader(block, u, s);
    return value == u || (s >= 0 && value == (unsigned long)s);
}

long long ReadTarOctalField(const BYTE* field, int width)
{
    int i = 0;
    while (i < width && (field[i] == ' ' || field[i] == '\t'))
        ++i;
    long long value = 0;
    int digits = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) {
        if (value > (0x7FFFFFFFFFFFFFFFLL >> 3))
            return -1;
        value = value * 8 + (field[i] - '0');
    }
    return digits ? value : -1;
}

bool IsValidTarHeader(const BYTE* block)
{
    long long value = ReadTarOctalField(block + 148, 8);
    return value > 0 && TarHeaderChecksumOk(block, (unsigned long)value);
}

bool ReadTarNumber(const BYTE* field, int width, ULONGLONG& value)
{
    if (field[0] & 0x80) {
        // Base-256: big-endian, the first byte's high bit the sign (only
        // positive values are sizes).
        if (field[0] != 0x80)
            return false;
        ULONGLONG v = 0;
        for (int i = 1; i < width; ++i) {
            if (v >> 56)
                return false;
            v = v << 8 | field[i];
        }
        value = v;
        return true;
    }
    long long v = ReadTarOctalField(field, width);
    if (v < 0) {
        // An empty field (all NUL or blanks) is 0.
        for (int i = 0; i < width; ++i)
            if (field[i] != 0 && field[i] != ' ')
                return false;
        v = 0;
    }
    value = (ULONGLONG)v;
    return true;
}

bool IsZeroBlock(const BYTE* block)
{
    for (DWORD i = 0; i < kTarBlock; ++i)
        if (block[i])
            return false;
    return true;
}

bool WalkTarSource(ITarByteSource& source, ULONGLONG& length, void (*onHeader)(void*, ULONGLONG), void* context)
{
    BYTE block[kTarBlock];
    ULONGLONG at = 0;
    ULONGLONG headers = 0;
    length = 0;
    for (;;) {
        if (source.ReadAt(at, block, kTarBlock) != kTarBlock || !IsValidTarHeader(block))
            break;
        ULONGLONG size = 0;
        if (!ReadTarNumber(block + 124, 12, size))
            break;
        BYTE type = block[156];
        // Links, folders, devices and fifos carry no data whatever the field says.
        if (type == '1' || type == '2' || type == '3' || type == '4' || type == '5' || type == '6')
            size = 0;
        ULONGLONG blocks = (size + kTarBlock - 1) / kTarBlock;
        ULONGLONG next = at + kTarBlock + blocks * kTarBlock;
        if (next < at)
            break;
        // The data must be there: its last block is read.
        if (blocks && source.ReadAt(next - kTarBlock, block, kTarBlock) != kTarBlock)
            break;
        at = next;
        ++headers;
        if (onHeader)
            onHeader(context, at / kTarBlock);
    }
    if (!headers)
        return false;
    // The end of the archive: its two zero blocks, then the zero padding up
    // to the end of the 10,240-byte record they end in (GNU tar and tarfile
    // pad so; bsdtar stops after the last block, and zeros that follow it on
    // a medium are taken up to that record's end).
    ULONGLONG end = at;
    ULONGLONG recordEnd = (at + 2 * kTarBlock + 10239) / 10240 * 10240;
    for (ULONGLONG pos = at; pos < recordEnd; pos += kTarBlock) {
        if (source.ReadAt(pos, block, kTarBlock) != kTarBlock || !IsZeroBlock(block))
            break;
        end = pos + kTarBlock;
    }
    length = end;
    return true;
}

namespace {
class EntryReaderSource : public ITarByteSource {
public:
    explicit EntryReaderSource(CEntryReader* reader) : m_reader(reader) {}
    size_t ReadAt(ULONGLONG offset, void* buffer, size_t count) override
    {
        return m_reader->ReadAt(buffer, offset, count);
    }

private:
    CEntryReader* m_reader;
};

struct WalkContext {
    CCorvessaDoc* document;
    DWORD startBlock;
};

void RecordHeader(void* context, ULONGLONG block)
{
    auto* c = (WalkContext*)context;
    if (c->document)
        c->document->m_tarHeaderSectors.Add(c->startBlock + block);
}

bool Walk(CCorvessaDoc* document, DWORD startBlock, CEntryReader* reader, ULONGLONG& length)
{
    length = 0;
    if (!reader)
        return false;
    EntryReaderSource source(reader);
    WalkContext context{document, startBlock};
    bool ok = WalkTarSource(source, length, &RecordHeader, &context);
    reader->Seek(length);
    return ok;
}
}

bool WalkTarHeaders(CCorvessaDoc* document, DWORD startBlock, CEntryReader* reader)
{
    ULONGLONG length = 0;
    return Walk(document, startBlock, reader, length);
}

ULONGLONG MeasureTarArchive(CCorvessaDoc* document, DWORD startBlock, CEntryReader* reader, int* done)
{
    if (done)
        *done = 1;
    if (!reader)
        return 0;
    reader->Seek(0);
    ULONGLONG length = 0;
    return Walk(document, startBlock, reader, length) ? length : 0;
}

int MakeShortPathName(const char* path, char* output)
{
    int count = 0;    // characters of the component so far, from 1
    int before = 0;   // copied before its first "."
    int after = -1;   // copied after it; -1 before it
    bool dropping = false;
    char* out = output;
    for (const char* p = path; *p; ++p) {
        char c = *p;
        if (c == '/') {
            *out++ = c;
            count = before = 0;
            after = -1;
            dropping = false;
            continue;
        }
        ++count;
        if (dropping)
            continue;
        if (c == '.') {
            if (count == 1 && p[1] != '/')
                continue;
            if (after >= 0) {
                dropping = true;
                continue;
            }
            after = 0;
            *out++ = c;
            continue;
        }
        if (c == ',' || c == '+' || c == '\\' || c == '=')
            c = '_';
        if (after < 0) {
            if (before < 8) {
                *out++ = c;
                ++before;
            }
        } else if (after < 3) {
            *out++ = c;
            ++after;
        }
    }
    *out = 0;
    return 1;
}
