// BIFF workbooks: rebuilding a workbook stream whose sheet list no longer
// fits its complete sheets, and the scans of a raw damaged file for the
// globals, the worksheets and the shared strings.
#include "engine/EntryReader.h"
#include "office/BiffRawWindow.h"
#include "office/Ole2Reader.h"
#include "office/Ole2RecordTables.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
const WORD kBof = 0x0809;
const WORD kEof = 0x000A;
const WORD kIndex = 0x020B;
const WORD kTabId = 0x013D;
const WORD kBoundSheet = 0x0085;
const WORD kSst = 0x00FC;
const WORD kContinue = 0x003C;
// RecordStep marks records with more data than this, and TrimWorkbookSheetsAt refuses a sheet
// count whose TABID, at two bytes a sheet, would exceed it, so it takes at most 4112 sheets.
const LONG kMaxRecordData = 8224;

// The record after a worksheet's BOF: its INDEX, or, from writers that
// leave the index out, the calculation count or mode that follows it.
bool StartsWorksheet(WORD id)
{
    return id == kIndex || id == 0x000C || id == 0x000D;
}

// The scans' read buffer, left unfilled: every byte used is read first.
struct ScanBuffer {
    // Replaced when a read needs more room and overwritten by the next read, so a pointer from
    // ReadScanChunk holds only until the next call with the same buffer.
    std::unique_ptr<BYTE[]> bytes;
    size_t size = 0;
};

// Bytes [at, at + n) for the scans, read from the 4 KiB boundary before at
// to the one after the end (or the file's end), so that the medium is read
// in whole sectors straight into buffer: the bytes at at; *got of the n came.
const BYTE* ReadScanChunk(CEntryReader* reader, ULONGLONG fileSize, ULONGLONG at, size_t n, ScanBuffer& buffer,
                          size_t* got)
{
    // With at 5000 and n 1000 in a large file, from is 4096, lead 904 and end 8192: one read of
    // 4096 bytes, and the result points 904 bytes into it.
    const ULONGLONG from = at / 4096 * 4096;
    const size_t lead = (size_t)(at - from);
    // The outer max keeps end from falling below at when at lies past the file's end; otherwise
    // the unsigned subtraction below could wrap.
    const ULONGLONG end = std::max<ULONGLONG>(std::min<ULONGLONG>(fileSize, (at + n + 4095) / 4096 * 4096), at);
    const size_t want = (size_t)(end - from);
    if (buffer.size < want) {
        buffer.bytes.reset(new BYTE[want]);
        buffer.size = want;
    }
    // The count starts at the 4 KiB boundary, so the lead is taken off before *got is set, and
    // bytes beyond at + n are not counted.
    size_t total = reader->ReadAt(buffer.bytes.get(), from, want);
    *got = total > lead ? std::min(n, total - lead) : 0;
    return buffer.bytes.get() + lead;
}

bool IsBiffVersion(WORD v)
{
    return v == 0x0500 || v == 0x0600;
}

// Size of the record at data (left bytes remain) by the walk's rules: a
// known BIFF record, else an OfficeArt header; 0 when it is not recognised
// or its header does not fit.
LONGLONG RecordStep(const BYTE* p, LONGLONG left, bool padding, bool* tooLong)
{
    *tooLong = false;
    if (left < 4)
        return 0;
    WORD id = ReadLe16(p), len = ReadLe16(p + 2);
    // Zero fill inside a stream is walked four bytes at a time so that it does not end the walk.
    // The raw-file scans pass false and leave a zero header to the tests below.
    if (padding && id == 0 && len == 0)
        return 4;
    if (IsBiffRecord(id)) {
        if (len > kMaxRecordData)
            *tooLong = true;
        // The step is not held against left: a record may claim more than remains, so callers
        // compare at + step with their length before they use its data.
        return 4 + (LONGLONG)len;
    }
    if (left < 8 || COle2Reader::FindRecordRange(p) == 0xFFFF)
        return 0;
    // Widened before the addition, since the length is a full 32-bit value and 8 more could wrap.
    return 8 + (LONGLONG)ReadLe32(p + 4);
}

// The record header at offset in the raw file; false on a short read.
bool ReadHeader(CBiffRawWindow& window, LONGLONG fileSize, ULONGLONG offset, BYTE* header, size_t want)
{
    if ((LONGLONG)offset < 0 || (LONGLONG)offset >= fileSize)
        return false;
    // Near the file's end fewer than want bytes will do, down to the four of id and length, and
    // the rest stay zero. An EOF record in the last four bytes gives n 4 for want 8.
    size_t n = (size_t)std::min<LONGLONG>((LONGLONG)want, fileSize - (LONGLONG)offset);
    if (n < 4)
        return false;
    memset(header, 0, want);
    return window.Read(offset, header, n) == n;
}

// The step of the raw-file record at offset; 0 when not recognised.
LONGLONG RawStep(CBiffRawWindow& window, LONGLONG fileSize, ULONGLONG offset, BYTE* header, bool* shortRead)
{
    *shortRead = !ReadHeader(window, fileSize, offset, header, 8);
    if (*shortRead)
        return 0;
    LONGLONG left = fileSize - (LONGLONG)offset;
    bool tooLong = false;
    // Only 8 header bytes are in memory, so left is capped there. The too-long mark is not passed
    // on: a raw record over 8224 bytes is stepped over like the others.
    return RecordStep(header, std::min<LONGLONG>(left, 8), false, &tooLong);
}

// Copies [offset, end) into a block from malloc that the caller frees. The outputs are set only on
// success. An empty range, one past the file's end, one as long as the file itself and one of 2
// GiB or more are refused.
BOOL ReadRange(CEntryReader* reader, LONGLONG fileSize, ULONGLONG offset, ULONGLONG end, BYTE** buffer, DWORD* length)
{
    ULONGLONG n = end - offset;
    if (end <= offset || (LONGLONG)end > fileSize || (LONGLONG)n >= fileSize || n > 0x7FFFFFFF)
        return FALSE;
    BYTE* data = (BYTE*)malloc((size_t)n);
    if (!data)
        return FALSE;
    if (reader->ReadAt(data, offset, (size_t)n) != n) {
        free(data);
        return FALSE;
    }
    *buffer = data;
    *length = (DWORD)n;
    return TRUE;
}
}

// Counts the substreams that are whole, from a BOF at level 0 to the EOF that closes it, then has
// the stream and its sheet list cut down to them. With the globals and two of three sheets whole,
// complete is 3 and two sheets are kept. output needs the room stated at TrimWorkbookSheetsAt.
BOOL COle2Reader::RebuildWorkbookStream(const BYTE* data, LONG length, BYTE* output, LONG* outputLength)
{
    if (!data || length <= 0 || !output || !outputLength)
        return FALSE;
    LONGLONG at = 0, lastEnd = 0;
    int level = 0, complete = 0;
    while (at < length) {
        bool tooLong = false;
        LONGLONG step = RecordStep(data + at, length - at, true, &tooLong);
        // An unreadable record ends the count without failing: the substreams closed before it are
        // still used.
        if (step == 0 || tooLong)
            break;
        if (step >= 4 && at + 4 <= length && IsBiffRecord(ReadLe16(data + at))) {
            WORD id = ReadLe16(data + at);
            if (id == kBof) {
                // A BOF inside a substream, as for a chart embedded in a sheet, raises the level,
                // so that its EOF does not close the sheet.
                ++level;
            } else if (id == kEof) {
                if (--level < 0)
                    break;
                // The closing EOF must lie wholly inside the data, because lastEnd becomes the
                // length handed on and the trim rejects a record that runs past it.
                if (level == 0 && at + step <= length) {
                    lastEnd = at + step;
                    ++complete;
                }
            }
        }
        at += step;
    }
    if (complete < 2)
        return FALSE;
    // The first complete substream is taken for the globals, hence one sheet fewer than complete.
    return TrimWorkbookSheets(data, (LONG)lastEnd, complete - 1, output, outputLength);
}

BOOL COle2Reader::TrimWorkbookSheets(const BYTE* data, LONG length, int n, BYTE* output, LONG* outputLength)
{
    return TrimWorkbookSheetsAt(data, length, n, output, outputLength, -1);
}

// Copies data to output with a new TABID for n sheets and the first n BOUNDSHEETs, then moves the
// kept positions by the change in the globals' length. output must hold length + 2 * n + 8 bytes
// and not overlap data. A sheetOffset of 0 or more tells where the first kept sheet begins in
// data. After FALSE, output may be partly written and *outputLength is unchanged.
BOOL COle2Reader::TrimWorkbookSheetsAt(const BYTE* data, LONG length, int n, BYTE* output, LONG* outputLength,
                                       LONGLONG sheetOffset)
{
    if (!data || length <= 0 || n <= 0 || 2 * (LONGLONG)n > kMaxRecordData || !output || !outputLength)
        return FALSE;
    const LONGLONG capacity = (LONGLONG)length + 2 * (LONGLONG)n + 8;
    // out is the end of what is written, s the start of the input still to be copied, at the
    // record being looked at.
    LONGLONG out = 0, s = 0, at = 0;
    int k = 0;
    std::vector<LONGLONG> kept;           // input offsets of kept BOUNDSHEETs
    std::vector<LONGLONG> keptOut;        // their output offsets
    auto append = [&](LONGLONG from, LONGLONG to) {
        if (to < from || out + (to - from) > capacity)
            return false;
        // A BOUNDSHEET's place in output is known only when its range is copied, so it has to be
        // in kept before append is called for that range.
        for (LONGLONG p : kept)
            if (p >= from && p < to)
                keptOut.push_back(out + (p - from));
        memcpy(output + out, data + from, (size_t)(to - from));
        out += to - from;
        return true;
    };
    while (at < length) {
        bool tooLong = false;
        LONGLONG step = RecordStep(data + at, length - at, true, &tooLong);
        // Unlike the count in RebuildWorkbookStream, this walk fails on a record that is
        // unreadable or cut short.
        if (step == 0 || tooLong || at + step > length)
            return FALSE;
        WORD id = ReadLe16(data + at);
        bool biff = IsBiffRecord(id) && !(id == 0 && ReadLe16(data + at + 2) == 0);
        if (biff && id == kTabId) {
            if (!append(s, at) || out + 4 + 2 * n > capacity)
                return FALSE;
            output[out] = (BYTE)kTabId;
            output[out + 1] = (BYTE)(kTabId >> 8);
            output[out + 2] = (BYTE)(2 * n);
            output[out + 3] = (BYTE)((2 * n) >> 8);
            for (int i = 1; i <= n; ++i) {
                // Sheet ids run from 1, low byte first; for i = 1 the bytes land at out + 4, right
                // behind the header.
                output[out + 2 + 2 * i] = (BYTE)i;
                output[out + 3 + 2 * i] = (BYTE)(i >> 8);
            }
            out += 4 + 2 * n;
            s = at + step;
        } else if (biff && id == kBoundSheet) {
            // BOUNDSHEETs directly behind the nth are walked over uncopied; the copy resumes at
            // the next record of another kind.
            ++k;
            if (k <= n)
                kept.push_back(at);
            if (k == n && !append(s, at + step))
                return FALSE;
        } else if (k >= n) {
            // Negative when the globals shrink: from four sheets to three, with BOUNDSHEETs of 13
            // bytes, 2 bytes of TABID and 13 of sheet list go, so delta is -15.
            LONGLONG delta = out - at;
            if (!append(at, length))
                return FALSE;
            // The kept sheets' stream positions follow the globals' new length.
            for (size_t i = 0; i < keptOut.size(); ++i) {
                LONGLONG p = keptOut[i];
                if (p + 8 > out || ReadLe16(output + p + 2) < 4)
                    continue;
                LONGLONG position = (LONGLONG)ReadLe32(output + p + 4) + delta;
                // When globals are joined to one chosen sheet, the first BOUNDSHEET may carry
                // another sheet's position, so the caller's offset takes its place.
                if (i == 0 && sheetOffset >= 0)
                    position = sheetOffset + delta;
                if (position < 0 || position > 0xFFFFFFFFll)
                    continue;
                for (int b = 0; b < 4; ++b)
                    output[p + 4 + b] = (BYTE)(position >> (8 * b));
            }
            *outputLength = (LONG)out;
            return TRUE;
        }
        at += step;
    }
    return FALSE;
}

// Looks only at the start of each whole 512-byte block, since a stream in a compound file begins
// on a sector boundary. A short read ends the search.
BOOL COle2Reader::FindGlobalsBof(CEntryReader* reader, LONGLONG fileSize, ULONGLONG* offset)
{
    if (!reader || fileSize <= 0 || !offset)
        return FALSE;
    BYTE block[512];
    for (LONGLONG at = 0; at + 512 <= fileSize; at += 512) {
        if (reader->ReadAt(block, (ULONGLONG)at, 512) != 512)
            return FALSE;
        if (ReadLe16(block) == kBof && IsBiffVersion(ReadLe16(block + 4)) && ReadLe16(block + 6) == 0x0005) {
            *offset = (ULONGLONG)at;
            return TRUE;
        }
    }
    return FALSE;
}

// Walks from the globals' BOF to the first EOF and returns both with all between, in a block the
// caller frees. *buffer must be null on entry. An unrecognised record fails the call, whereas
// ReadSheetSubstream keeps what came before it.
BOOL COle2Reader::ReadGlobalsSubstream(CEntryReader* reader, LONGLONG fileSize, ULONGLONG offset, BYTE** buffer,
                                       DWORD* length)
{
    if (!reader || !buffer || *buffer || !length || fileSize <= 0 || (LONGLONG)offset > fileSize)
        return FALSE;
    CBiffRawWindow window(reader, fileSize);
    BYTE h[8];
    if (!ReadHeader(window, fileSize, offset, h, 8) || ReadLe16(h) != kBof || !IsBiffVersion(ReadLe16(h + 4)) ||
        ReadLe16(h + 6) != 0x0005)
        return FALSE;
    ULONGLONG at = offset + 4 + ReadLe16(h + 2);
    while (true) {
        bool shortRead = false;
        LONGLONG step = RawStep(window, fileSize, at, h, &shortRead);
        if (shortRead || step == 0)
            return FALSE;
        if (ReadLe16(h) == kEof)
            return ReadRange(reader, fileSize, offset, at + 4 + ReadLe16(h + 2), buffer, length);
        at += (ULONGLONG)step;
    }
}

BOOL COle2Reader::ReadSheetSubstream(CEntryReader* reader, LONGLONG fileSize, ULONGLONG offset, BYTE** buffer,
                                     DWORD* length)
{
    if (!reader || !buffer || *buffer || !length || fileSize <= 0 || (LONGLONG)offset > fileSize)
        return FALSE;
    CBiffRawWindow window(reader, fileSize);
    BYTE h[8];
    if (!ReadHeader(window, fileSize, offset, h, 8) || ReadLe16(h) != kBof || !IsBiffVersion(ReadLe16(h + 4)))
        return FALSE;
    WORD type = ReadLe16(h + 6);
    if (type != 0x0006 && type != 0x0010 && type != 0x0020 && type != 0x0040 && type != 0x0100)
        return FALSE;
    ULONGLONG at = offset + 4 + ReadLe16(h + 2);
    // The sheet's own BOF is counted already. With one embedded chart bofs becomes 2; the chart's
    // EOF makes eofs 1 and the walk goes on, the sheet's EOF makes it 2 and ends it.
    int bofs = 1, eofs = 0;
    while (true) {
        bool shortRead = false;
        LONGLONG step = RawStep(window, fileSize, at, h, &shortRead);
        if (shortRead)
            return FALSE;
        if (step == 0)
            return ReadRange(reader, fileSize, offset, at, buffer, length);
        WORD id = ReadLe16(h);
        if (id == kBof) {
            ++bofs;
        } else if (id == kEof && ++eofs == bofs) {
            return ReadRange(reader, fileSize, offset, at + (ULONGLONG)step, buffer, length);
        }
        at += (ULONGLONG)step;
    }
}

// Finds an EOF record with a worksheet BOF behind it and sets *offset to that BOF, so callers go
// on from a start beyond it. version may be null; it is written before the last checks, so its
// value counts only with TRUE.
BOOL COle2Reader::FindNextWorksheet(CEntryReader* reader, LONGLONG fileSize, ULONGLONG start, ULONGLONG* offset,
                                    WORD* version)
{
    if (!reader || fileSize <= 0 || (LONGLONG)start > fileSize || !offset)
        return FALSE;
    // Blocks of 512 bytes from start, read many at a time; a pattern may run
    // into the next block when it starts in the last 31 bytes of one.
    const size_t kBlocks = 2048, kChunk = kBlocks * 512 + 512;
    ScanBuffer buffer;
    // A piece is 1 MiB plus one block. The extra block is read again as the next piece's first, so
    // a pattern across the boundary is seen whole.
    for (ULONGLONG cs = start; (LONGLONG)cs < fileSize; cs += kBlocks * 512) {
        size_t want = (size_t)std::min<ULONGLONG>(kChunk, (ULONGLONG)fileSize - cs);
        size_t got = 0;
        const BYTE* chunk = ReadScanChunk(reader, (ULONGLONG)fileSize, cs, want, buffer, &got);
        if (got != want)
            return FALSE;
        for (size_t b = 0; b < kBlocks && b * 512 + 512 <= got; ++b) {
            const BYTE* block = chunk + b * 512;
            // An end-of-file record (0A 00 00 00) with a BOF right behind it:
            // looked for by the BOF's first byte, which is rarer in cell data
            // than the end-of-file record's. The record may start in the
            // block's last bytes, its BOF in the next block.
            const size_t avail = std::min<size_t>(512 + 5, got - b * 512);
            // j is the place of the BOF's first byte and starts at 4 because the EOF record fills
            // the four bytes before it; with avail at 517 the last start tried is i = 511.
            for (size_t j = 4; j + 1 < avail; ++j) {
                const BYTE* q = (const BYTE*)memchr(block + j, kBof & 0xFF, avail - 1 - j);
                if (!q)
                    break;
                j = (size_t)(q - block);
                if (q[1] != (kBof >> 8) || q[-4] != 0x0A || q[-3] || q[-2] || q[-1])
                    continue;
                const BYTE* p = q - 4;
                size_t i = j - 4;
                // With 16 bytes of BOF data the next record's id ends at i + 26, so up to i = 480
                // it stays inside the block.
                size_t window = i > 480 ? std::min<size_t>(1024, got - b * 512) : 512;
                if (i + 12 > window || ReadLe16(p + 4) != kBof)
                    continue;
                WORD v = ReadLe16(p + 8);
                if (!IsBiffVersion(v))
                    continue;
                if (version)
                    *version = v;
                size_t next = i + 8 + ReadLe16(p + 6);
                if (ReadLe16(p + 10) != 0x0010 || next + 2 > window || !StartsWorksheet(ReadLe16(block + next)))
                    continue;
                *offset = cs + b * 512 + i + 4;
                return TRUE;
            }
        }
        if (got < kChunk)
            break;
    }
    return FALSE;
}

namespace {
// Whether the SST candidate at i of the 1,024-byte window is accepted.
bool AcceptSst(const BYTE* w, size_t i)
{
    // Where the window ends before a check can be made, the candidate is accepted, so
    // FindSharedStrings tests the header again afterwards.
    const BYTE* p = w + i;
    if (ReadLe16(p) != kSst || ReadLe16(p + 2) < 8 || ReadLe32(p + 4) < ReadLe32(p + 8))
        return false;
    size_t count = ReadLe16(p + 12);
    BYTE flags = p[14];
    // Only the bits for two-byte characters (0x01), extended data (0x04) and formatting runs
    // (0x08) may be set.
    if (count > 8224 || (flags & 0xF2))
        return false;
    if (flags == 0) {
        for (size_t c = 0; c < count && i + 15 + c < 1024; ++c)
            if (p[15 + c] < 0x20 || p[15 + c] > 0x7F)
                return false;
        if (i + count + 14 < 1021)
            return ReadLe16(p + 15 + count) <= 8224;
        return true;
    }
    if (i + count + 15 >= 1021)
        return true;
    size_t pos = i + 15, runs = 0, ext = 0;
    if (flags & 0x08) {
        runs = ReadLe16(w + pos);
        pos += 2;
    }
    if (flags & 0x04) {
        ext = ReadLe32(w + pos);
        pos += 4;
    }
    // With i = 100, count = 10, flags = 0x09 and 2 runs, pos is 117 and end 117 + 20 + 8 = 145,
    // where the next string's length stands. 64-bit arithmetic keeps a huge ext from wrapping.
    ULONGLONG end = (ULONGLONG)pos + count * ((flags & 1) ? 2 : 1) + 4 * (ULONGLONG)runs + ext;
    if (end >= 1021)
        return true;
    return ReadLe16(w + end) <= 8224;
}
}

// Returns the string data of the SST and its CONTINUE records joined, without record headers and
// the two counts, in a block the caller frees. The first accepted candidate decides: if it fails
// later, no other is tried.
BOOL COle2Reader::FindSharedStrings(CEntryReader* reader, LONGLONG fileSize, BYTE** buffer, DWORD* length)
{
    if (!reader || fileSize < 0 || !buffer || *buffer || !length)
        return FALSE;
    const size_t kBlocks = 2048, kChunk = kBlocks * 512 + 512;
    ScanBuffer scan;
    LONGLONG found = -1;
    for (ULONGLONG cs = 0; found < 0; cs += kBlocks * 512) {
        if ((LONGLONG)cs >= fileSize)
            return FALSE;
        size_t want = (size_t)std::min<ULONGLONG>(kChunk, (ULONGLONG)fileSize - cs);
        size_t got = 0;
        const BYTE* chunk = ReadScanChunk(reader, (ULONGLONG)fileSize, cs, want, scan, &got);
        if (got != want)
            return FALSE;
        for (size_t b = 0; b < kBlocks && found < 0; ++b) {
            // AcceptSst looks at 1024 bytes from the block's start; in a full piece the window of
            // the last block ends exactly at kChunk.
            if (b * 512 + 1024 > got)
                return FALSE;  // the next window would be short
            for (size_t i = 0; i < 512; ++i)
                if (AcceptSst(chunk + b * 512, i)) {
                    found = (LONGLONG)(cs + b * 512 + i);
                    break;
                }
        }
    }
    CBiffRawWindow window(reader, fileSize);
    BYTE h[12];
    // A length of at least 8 keeps the subtraction of the two counts below from wrapping.
    if (!ReadHeader(window, fileSize, (ULONGLONG)found, h, 12) || ReadLe16(h) != kSst || ReadLe16(h + 2) > 8230 ||
        ReadLe16(h + 2) < 8 || ReadLe32(h + 4) < ReadLe32(h + 8))
        return FALSE;
    struct Piece {
        ULONGLONG at;
        DWORD n;
    };
    std::vector<Piece> pieces;
    ULONGLONG total = ReadLe16(h + 2) - 8;
    if ((LONGLONG)(found + 12 + total) > fileSize)
        return FALSE;
    pieces.push_back({(ULONGLONG)found + 12, (DWORD)total});
    ULONGLONG at = (ULONGLONG)found + 4 + ReadLe16(h + 2);
    BYTE c[5];
    while (ReadHeader(window, fileSize, at, c, 5) && ReadLe16(c) == kContinue && ReadLe16(c + 2) <= 8228) {
        DWORD n = ReadLe16(c + 2);
        if ((LONGLONG)(at + 4 + n) > fileSize)
            break;
        // A string split between records goes on behind a new option byte. A 0 there is dropped so
        // that the characters join up; another first byte is kept. An empty CONTINUE has no such
        // byte, hence the test of n.
        if (n > 0 && c[4] == 0)
            pieces.push_back({at + 5, n - 1});
        else
            pieces.push_back({at + 4, n});
        total += pieces.back().n;
        at += 4 + n;
    }
    if (total == 0 || total > 0x7FFFFFFF)
        return FALSE;
    BYTE* data = (BYTE*)malloc((size_t)total);
    if (!data)
        return FALSE;
    size_t done = 0;
    for (const Piece& p : pieces) {
        if (reader->ReadAt(data + done, p.at, p.n) != p.n) {
            free(data);
            return FALSE;
        }
        done += p.n;
    }
    *buffer = data;
    *length = (DWORD)total;
    return TRUE;
}

// Returns the offset of the first recognised record with another recognised header behind it, or
// -1. Candidates are tried byte by byte, so a single match could be chance.
LONG COle2Reader::FindFirstPptRecord(const BYTE* data, LONG length)
{
    if (!data || length <= 0)
        return -1;
    int rows = 0;
    const OLE2_RECORD_ROW* table = GetOle2RecordTable(OLE2_TABLE_POWERPOINT, &rows);
    auto known = [&](const BYTE* h, LONGLONG* size) {
        WORD row = FindRecordType(ReadLe16(h + 2), OLE2_TABLE_POWERPOINT);
        *size = ReadLe32(h + 4);
        if (row != 0xFFFF) {
            // A size of 0 makes the walk look for the next header right behind this one's 8 bytes,
            // not after its data.
            if (table && row < rows && table[row].column1 == 1)
                *size = 0;
            return true;
        }
        return FindRecordRange(h) != 0xFFFF;
    };
    LONGLONG p = 0;
    while (p + 8 <= length) {
        const BYTE* h = data + p;
        LONGLONG size = 0;
        bool typeOk = known(h, &size);
        LONGLONG raw = ReadLe32(h + 4);
        // raw is the length stored in the header, so the 0xFFFF limit holds even where known has
        // set size to 0.
        if (!typeOk || raw > 0xFFFF || p + 8 + size > length || ReadLe16(h) > 254) {
            ++p;
            continue;
        }
        LONGLONG q = p + 8 + size;
        LONGLONG nextSize = 0;
        if (q + 8 <= length && known(data + q, &nextSize))
            return (LONG)p;
        if (q <= p)
            ++q;
        p = q;
    }
    return -1;
}

// TRUE means the write may go ahead: nothing exists at path, or the user answered yes. A null or
// empty path gives TRUE without a prompt.
BOOL COle2Reader::ConfirmOverwrite(const char* path)
{
    if (!path || !*path || GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES)
        return TRUE;
    std::string format = LoadStringText(51395);
    std::string text;
    // The path is put in by hand at each %s, so percent signs in a file name are copied as they
    // are.
    for (size_t i = 0; i < format.size(); ++i)
        if (format.compare(i, 2, "%s") == 0) {
            text += path;
            ++i;
        } else {
            text += format[i];
        }
    return PromptMessage(51395, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}
