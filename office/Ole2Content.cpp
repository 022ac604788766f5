// Stream content checks: whether salvaged bytes still walk as the stream's
// own records; the record-table lookups and the Word file information block.
#include "office/DocSummary.h"
#include "office/Ole2Reader.h"
#include "office/Ole2RecordTables.h"
#include "platform/win32/CodePage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
const int kFibSize = 898;
const ULONGLONG kBiffRecordMost = 8228;
const ULONGLONG kWorkbookTrusted = 4000;
}

WORD COle2Reader::FindRecordType(WORD type, int table)
{
    int n = 0;
    const OLE2_RECORD_ROW* rows = GetOle2RecordTable(table, &n);
    for (int i = 0; rows && i < n; ++i)
        if (rows[i].type == type)
            return (WORD)i;
    return 0xFFFF;
}

bool IsBiffRecord(WORD id)
{
    // The table's ids as a bit set, made once.
    static const std::vector<bool> known = [] {
        std::vector<bool> bits(0x10000, false);
        int n = 0;
        const OLE2_RECORD_ROW* rows = GetOle2RecordTable(OLE2_TABLE_BIFF, &n);
        for (int i = 0; rows && i < n; ++i)
            bits[rows[i].type] = true;
        for (WORD t = 0x0850; t <= 0x08FF; ++t)
            bits[t] = true;
        return bits;
    }();
    return known[id];
}

WORD COle2Reader::FindRecordRange(const BYTE* header)
{
    if (!header)
        return 0xFFFF;
    WORD type = ReadLe16(header + 2);
    int n = 0;
    const OLE2_OFFICEART_RANGE* rows = GetOfficeArtRanges(&n);
    for (int i = 0; i < n; ++i)
        if (type >= rows[i].values[1] && type <= rows[i].values[2])
            return (WORD)i;
    return 0xFFFF;
}

BOOL COle2Reader::CheckStreamContent(const BYTE* data, int length, int kind, int extra)
{
    switch (kind) {
    case OLE2_STREAM_SUMMARY:
        return CheckSummaryStream(data, length);
    case OLE2_STREAM_DOC_SUMMARY:
        return CheckDocSummaryStream(data, length);
    case OLE2_STREAM_WORKBOOK:
        return CheckWorkbookStream(data, length);
    case OLE2_STREAM_POWERPOINT:
        return CheckPowerPointStream(data, length);
    case OLE2_STREAM_WORD:
        return CheckWordStream(data, length, extra);
    case OLE2_STREAM_ANY:
        return CheckAnyStream();
    case OLE2_STREAM_CURRENT_USER:
        return CheckCurrentUserStream(data, length);
    case OLE2_STREAM_PICTURES:
        return CheckPicturesStream(data, length);
    default:
        return FALSE;
    }
}

BOOL COle2Reader::CheckSummaryStream(const BYTE* data, int length)
{
    CDocSummary summary;
    int width = 0, height = 0, mapMode = 0, hasThumbnail = 0;
    // A set of several sections (the document summary with its user-defined
    // properties) puts the first section after 48 bytes: parse that one.
    if (data && length > 48) {
        DWORD first = ReadLe32(data + 44);
        if (first > 48 && first < (DWORD)length) {
            std::vector<BYTE> one(data, data + 48);
            one.insert(one.end(), data + first, data + length);
            return ParseSummaryInformation(&summary, one.data(), (int)one.size(), nullptr, &width, &height, &mapMode, 0,
                                           &hasThumbnail);
        }
    }
    return ParseSummaryInformation(&summary, data, length, nullptr, &width, &height, &mapMode, 0, &hasThumbnail);
}

BOOL COle2Reader::CheckDocSummaryStream(const BYTE* data, int length)
{
    // Its property ids mean other things than the summary's (4 a byte count,
    // 12 and 13 vectors): the set's bounds are checked, not the summary's types.
    if (!data || length < 56)
        return FALSE;
    const ULONGLONG total = (ULONGLONG)length;
    ULONGLONG section = ReadLe32(data + 44);
    if (section < 48 || section + 8 > total)
        return FALSE;
    DWORD sectionSize = ReadLe32(data + section);
    DWORD count = ReadLe32(data + section + 4);
    if (section + sectionSize > total || section + 8 + 8 * (ULONGLONG)count > total)
        return FALSE;
    for (DWORD i = 0; i < count; ++i) {
        ULONGLONG at = section + ReadLe32(data + section + 8 + 8 * (ULONGLONG)i + 4);
        if (at + 4 > total)
            return FALSE;
    }
    return TRUE;
}

BOOL COle2Reader::CheckWorkbookStream(const BYTE* data, int length)
{
    if (!data || length <= 0)
        return FALSE;
    const ULONGLONG end = (ULONGLONG)length;
    ULONGLONG at = 0;
    while (at + 4 <= end) {
        WORD type = ReadLe16(data + at);
        WORD size = ReadLe16(data + at + 2);
        if (type == 0 && size == 0) {
            at += 4;
        } else if (type <= 0x2000) {
            if ((ULONGLONG)size + 4 > kBiffRecordMost)
                return at > kWorkbookTrusted;
            at += (ULONGLONG)size + 4;
        } else if (FindRecordType(type, OLE2_TABLE_BIFF) == 0xFFFF) {
            // A drawing record inside the workbook: an OfficeArt header.
            if (at + 8 > end || FindRecordRange(data + at) == 0xFFFF)
                return at > kWorkbookTrusted;
            at += 8 + (ULONGLONG)ReadLe32(data + at + 4);
        } else {
            at += (ULONGLONG)size + 4;
        }
    }
    return TRUE;
}

BOOL COle2Reader::CheckWorkbookRecords(const BYTE* data, int length)
{
    // Every record whole and inside the stream, every substream (BOF to
    // EOF) closed; only zeros after the last EOF.
    if (!data || length < 4)
        return FALSE;
    const ULONGLONG end = (ULONGLONG)length;
    ULONGLONG at = 0;
    int depth = 0, substreams = 0;
    while (at + 4 <= end) {
        WORD type = ReadLe16(data + at);
        WORD size = ReadLe16(data + at + 2);
        if (depth == 0 && substreams && type == 0 && size == 0) {
            for (ULONGLONG i = at; i < end; ++i)
                if (data[i])
                    return FALSE;
            return TRUE;
        }
        if ((ULONGLONG)size + 4 > kBiffRecordMost || at + 4 + size > end)
            return FALSE;
        if (type == 0x0809) {
            ++depth;
            ++substreams;
        } else if (type == 0x000A) {
            if (--depth < 0)
                return FALSE;
        } else if (depth == 0) {
            return FALSE;
        }
        at += 4 + (ULONGLONG)size;
    }
    return depth == 0 && substreams > 0 && at == end;
}

BOOL COle2Reader::CheckPowerPointStream(const BYTE* data, int length)
{
    if (!data || length <= 0)
        return FALSE;
    int rows = 0;
    const OLE2_RECORD_ROW* table = GetOle2RecordTable(OLE2_TABLE_POWERPOINT, &rows);
    const ULONGLONG end = (ULONGLONG)length;
    ULONGLONG at = 0;
    while (at + 8 <= end) {
        WORD type = ReadLe16(data + at + 2);
        DWORD size = ReadLe32(data + at + 4);
        if (type == 0 && size == 0) {
            at += 4;
        } else if (type >= 1000 && type <= 7000) {
            at += 8 + (ULONGLONG)size;
        } else {
            WORD row = FindRecordType(type, OLE2_TABLE_POWERPOINT);
            if (row == 0xFFFF) {
                if (FindRecordRange(data + at) == 0xFFFF)
                    return FALSE;
                at += 8 + (ULONGLONG)size;
            } else if (table[row].column1 == 1) {
                at += 8;
            } else {
                at += 8 + (ULONGLONG)size;
            }
        }
    }
    return TRUE;
}

BOOL COle2Reader::CheckCurrentUserStream(const BYTE* data, int length)
{
    if (!data || length <= 25)
        return FALSE;
    int rows = 0;
    const OLE2_RECORD_ROW* table = GetOle2RecordTable(OLE2_TABLE_POWERPOINT, &rows);
    WORD row = FindRecordType(ReadLe16(data + 2), OLE2_TABLE_POWERPOINT);
    if (row != 92 || table[row].column1 == 1)
        return FALSE;
    const ULONGLONG total = (ULONGLONG)length;
    DWORD size = ReadLe32(data + 8);
    DWORD token = ReadLe32(data + 12);
    WORD nameLength = ReadLe16(data + 20);
    WORD version = ReadLe16(data + 22);
    if (size > total || token != 0xE391C05F || version < 1000 || version > 2000 || data[24] != 3 || data[25] != 0 ||
        nameLength >= 256)
        return FALSE;
    const ULONGLONG releaseAt = 28 + (ULONGLONG)nameLength;
    if (releaseAt + 4 > total)
        return FALSE;
    DWORD release = ReadLe32(data + releaseAt);
    if (release < 8 || release > 10)
        return FALSE;
    // The UTF-16 name is optional: a stream that ends after the release
    // version has none.
    const ULONGLONG wideAt = releaseAt + 4;
    if (wideAt == total)
        return TRUE;
    if (wideAt + 2 * (ULONGLONG)nameLength > total)
        return FALSE;
    std::vector<WCHAR> wide(nameLength + 1, 0);
    int chars = 0;
    while (chars < nameLength) {
        WCHAR c = (WCHAR)ReadLe16(data + wideAt + 2 * chars);
        if (!c)
            break;
        wide[chars++] = c;
    }
    char narrow[257];
    ToNarrow(wide.data(), chars, narrow, 257);
    std::vector<char> ansi(nameLength + 1, 0);
    memcpy(ansi.data(), data + 28, nameLength);
    return strncmp(narrow, ansi.data(), nameLength) == 0;
}

BOOL COle2Reader::CheckPicturesStream(const BYTE* data, int length)
{
    if (!data || length < 0)
        return FALSE;
    const ULONGLONG end = (ULONGLONG)length;
    ULONGLONG at = 0;
    while (at < end) {
        if (at + 8 > end)
            return FALSE;
        DWORD head = ReadLe32(data + at);
        if (head != 0xF01E6E00 && head != 0xF01B2160 && head != 0xF01A3D40 && head != 0xF01D46A0)
            return FALSE;
        at += 8 + (ULONGLONG)ReadLe32(data + at + 4);
    }
    return at == end;
}

BOOL COle2Reader::CheckWordStream(const BYTE* data, int length, int extra)
{
    BYTE fib[kFibSize];
    if (!CopyFib(data, length, fib))
        return FALSE;
    return IsPlausibleFib(fib, extra);
}

BOOL COle2Reader::CheckAnyStream()
{
    return TRUE;
}

BOOL COle2Reader::CopyFib(const BYTE* data, int length, BYTE* destination)
{
    if (!data || !destination || length < kFibSize)
        return FALSE;
    memcpy(destination, data, kFibSize);
    return TRUE;
}

BOOL COle2Reader::IsPlausibleFib(const BYTE* fib, int extra)
{
    if (!fib)
        return FALSE;
    WORD magic = ReadLe16(fib);
    if (!((magic >= 0xA59B && magic <= 0xA5EC) || (magic >= 0xA691 && magic <= 0xA699) ||
          (magic >= 0x8098 && magic <= 0x8099)))
        return FALSE;
    WORD version = ReadLe16(fib + 2);
    // Word 97 writes 0xC1; later writers (0xC2 to 0x112) keep the layout.
    if (version < 0x65 || version > 0x112)
        return FALSE;
    WORD language = ReadLe16(fib + 6);
    static const WORD kLanguages[] = {0x400, 0x401, 0x419, 0x41D, 0x41F, 0x429, 0x804, 0x807,
                                      0x809, 0x813, 0x814, 0x816, 0xC09, 0xC0C};
    bool known = (language >= 1 && language <= 999) || (language >= 0x403 && language <= 0x40E) ||
                 (language >= 0x410 && language <= 0x416);
    for (WORD l : kLanguages)
        known = known || language == l;
    if (!known)
        return FALSE;
    WORD flags = ReadLe16(fib + 10);
    if (!(flags & 0x0004) && (ULONGLONG)ReadLe32(fib + 24) + ReadLe32(fib + 76) > ReadLe32(fib + 28))
        return FALSE;
    if ((flags & 0x0100) && ReadLe32(fib + 14) == 0)
        return FALSE;
    if (extra && fib[18] > 1)
        return FALSE;
    return TRUE;
}

int COle2Reader::ToWide(const char* text, int byteCount, WCHAR* destination, int capacity)
{
    if (!destination || capacity <= 0)
        return 0;
    destination[0] = 0;
    if (!text || byteCount <= 0)
        return 0;
    int needed = MultiByteToWideChar(CP_ACP, 0, text, byteCount, nullptr, 0);
    if (needed <= 0)
        return 0;
    std::vector<WCHAR> all(needed);
    MultiByteToWideChar(CP_ACP, 0, text, byteCount, all.data(), needed);
    int n = std::min(needed, capacity - 1);
    memcpy(destination, all.data(), n * sizeof(WCHAR));
    destination[n] = 0;
    return n;
}

int COle2Reader::ToNarrow(const WCHAR* text, int charCount, char* destination, int capacity)
{
    if (!destination || capacity <= 0)
        return 0;
    destination[0] = 0;
    if (!text || charCount <= 0)
        return 0;
    // As many whole characters as fit before the terminator.
    int chars = charCount;
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, chars, nullptr, 0, nullptr, nullptr);
    while (chars > 0 && bytes > capacity - 1) {
        --chars;
        bytes = WideCharToMultiByte(CP_ACP, 0, text, chars, nullptr, 0, nullptr, nullptr);
    }
    if (chars <= 0 || bytes <= 0)
        return 0;
    WideCharToMultiByte(CP_ACP, 0, text, chars, destination, bytes, nullptr, nullptr);
    destination[bytes] = 0;
    return chars;
}
