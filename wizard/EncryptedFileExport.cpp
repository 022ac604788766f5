/*
 * Checks an "$EFS" value and builds the raw encrypted-file stream piece by piece in one buffer.
 * Callback hands out the buffer in portions of the size the caller asks for, and once it is used
 * up calls Build for the next data segment; the first Build also writes the stream headers and the
 * metadata. A failure anywhere is remembered, so later calls are refused too. The last part looks
 * up the system's raw functions by name at run time.
 */
#include "wizard/EncryptedFileExport.h"

#include "core/DiskVolumeFields.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Modules.h"

#include <algorithm>
#include <cstring>

namespace {

const char BASE_PROVIDER[] = "Microsoft Base Cryptographic Provider";
const char ENHANCED_PROVIDER[] = "Microsoft Enhanced Cryptographic Provider";

// The provider name in UTF-16LE at value[at], compared against text
// (without its terminator); false when it would run past length.
bool MatchesUtf16(const BYTE* value, ULONGLONG length, ULONGLONG at, const char* text)
{
    size_t chars = strlen(text);
    // Subtracting after the first test avoids an overflow that at + chars * 2 could have.
    if (at > length || length - at < chars * 2)
        return false;
    for (size_t i = 0; i < chars; ++i)
        if (value[at + 2 * i] != (BYTE)text[i] || value[at + 2 * i + 1] != 0)
            return false;
    return true;
}

// Offsets in the stream.
const size_t FORMAT_HEADER_BYTES = 20;
const size_t METADATA_HEADER_BYTES = 30;
const size_t METADATA_SEGMENT_HEADER_BYTES = 16;
const size_t DATA_HEADER_BYTES = 42;
// From a data segment's start: its fixed header fields, then the data.
const size_t SEGMENT_FIXED_BYTES = 48;
const size_t SEGMENT_DATA_OFFSET = 512;

} // namespace

// The value must state its own length in its first 8 bytes. After that either of two signs is
// enough: a provider name reached through the stored offsets, or "EFS" in UTF-16 anywhere from
// offset 84 on.
int IsValidEfsAttribute(const BYTE* value, ULONGLONG length)
{
    if (!value || length < 16)
        return 0;
    if (GetLe32(value) != (DWORD)length || GetLe32(value + 4) != (DWORD)(length >> 32))
        return 0;
    if (GetLe64(value + 8) >= 100)
        return 0;
    if (length >= 68) {
        ULONGLONG d = GetLe32(value + 64);
        if (d > 72 && d < length) {
            // Each offset is checked before it is followed. With d = 100, r is 180, the value
            // needs at least 196 bytes, and n is read from 192; the name is then expected at 180 +
            // n.
            ULONGLONG r = d + 80;
            if (r + 16 <= length) {
                ULONGLONG n = GetLe32(value + r + 12);
                if (n > 20 && r + n < length &&
                    (MatchesUtf16(value, length, r + n, BASE_PROVIDER) ||
                     MatchesUtf16(value, length, r + n, ENHANCED_PROVIDER)))
                    return 1;
            }
        }
    }
    // "EFS" in UTF-16 from offset 84 on.
    for (ULONGLONG at = 84; at + 7 <= length; ++at)
        if (MatchesUtf16(value, length, at, "EFS"))
            return 1;
    return 0;
}

CEfsRawStreamBuilder::CEfsRawStreamBuilder(IEfsRawSource& source, ULONGLONG fileSize)
    : m_source(source), m_buffer(EFS_BUILD_BUFFER_BYTES), m_fileSize(fileSize), m_remaining(fileSize)
{
}

DWORD CEfsRawStreamBuilder::Refuse(ULONG* length)
{
    *length = 0;
    m_failed = true;
    return 1;
}

// Fills the buffer with the next segment and moves the counters on. m_written is 0 until the first
// segment is complete, which is how the header part and the data offset below recognise the first
// call.
bool CEfsRawStreamBuilder::Build()
{
    BYTE* b = m_buffer.data();
    size_t segmentStart = 0;
    if (m_written == 0) {
        memset(b, 0, FORMAT_HEADER_BYTES + METADATA_HEADER_BYTES);
        PutLe32(b, 0x00000100);
        memcpy(b + 4, "R\0O\0B\0S\0", 8);
        BYTE* m = b + FORMAT_HEADER_BYTES;
        PutLe32(m, (DWORD)METADATA_HEADER_BYTES);
        memcpy(m + 4, "N\0T\0F\0S\0", 8);
        PutLe32(m + 24, 2);
        m[28] = 0x10;
        m[29] = 0x19;
        std::vector<BYTE> value;
        if (!m_source.GetEfsValue(value) || value.empty() || value.size() > EFS_MAX_VALUE_BYTES)
            return false;
        if (!IsValidEfsAttribute(value.data(), value.size()))
            return false;
        size_t at = FORMAT_HEADER_BYTES + METADATA_HEADER_BYTES;
        PutLe32(b + at, (DWORD)(value.size() + METADATA_SEGMENT_HEADER_BYTES));
        memcpy(b + at + 4, "G\0U\0R\0E\0", 8);
        PutLe32(b + at + 12, 0);
        memcpy(b + at + METADATA_SEGMENT_HEADER_BYTES, value.data(), value.size());
        at += METADATA_SEGMENT_HEADER_BYTES + value.size();
        BYTE* d = b + at;
        memset(d, 0, DATA_HEADER_BYTES);
        PutLe32(d, (DWORD)DATA_HEADER_BYTES);
        memcpy(d + 4, "N\0T\0F\0S\0", 8);
        PutLe32(d + 24, 14);
        memcpy(d + 28, ":\0:\0$\0D\0A\0T\0A\0", 14);
        segmentStart = at + DATA_HEADER_BYTES;
    }
    // The first segment's data lies 512 bytes after the data stream header's
    // start, every later one 512 bytes after its segment start.
    size_t dataAt = m_written == 0 ? segmentStart - DATA_HEADER_BYTES + SEGMENT_DATA_OFFSET
                                   : segmentStart + SEGMENT_DATA_OFFSET;
    DWORD plain = (DWORD)std::min<ULONGLONG>(EFS_SEGMENT_PLAIN_BYTES, m_remaining);
    // Rounds up to whole 512-byte sectors: 1000 plain bytes are stored as 1024, 65536 stay as they
    // are.
    DWORD stored = (plain + 511) & ~511u;
    // The largest case fits exactly: 50 header bytes, 16 for the segment header, a value of 7614,
    // 512 up to the data and 65536 of data make 73728.
    if (dataAt + stored > m_buffer.size() || segmentStart + SEGMENT_FIXED_BYTES > dataAt)
        return false;
    BYTE* s = b + segmentStart;
    memset(s, 0, dataAt - segmentStart);
    memcpy(s + 4, "G\0U\0R\0E\0", 8);
    PutLe64(s + 16, m_blockOffset);
    // Data offset counted from the file-offset field.
    PutLe32(s + 24, (DWORD)(dataAt - (segmentStart + 16)));
    PutLe32(s + 28, plain);
    PutLe32(s + 32, plain);
    static const BYTE FIXED[8] = {0x00, 0x00, 0x10, 0x0C, 0x0C, 0x01, 0x01, 0x00};
    memcpy(s + 36, FIXED, sizeof FIXED);
    PutLe32(s + 44, stored);
    size_t got = m_source.ReadData(b + dataAt, stored);
    if (got == 0)
        return false;
    // A short read is padded with zeros to the stored length; a read of nothing has already failed
    // above.
    if (got < stored)
        memset(b + dataAt + got, 0, stored - got);
    DWORD segmentLength = (DWORD)(dataAt - segmentStart + stored);
    PutLe32(s, segmentLength);
    m_segments.push_back({m_blockOffset, plain, stored, segmentLength});
    m_blockOffset += EFS_SEGMENT_PLAIN_BYTES;
    m_remaining -= plain;
    m_written += plain;
    m_built = dataAt + stored;
    m_handOut = 0;
    m_phase = 0;
    return true;
}

DWORD CEfsRawStreamBuilder::Callback(BYTE* destination, ULONG* length)
{
    if (!length)
        return 1;
    if (m_failed)
        return Refuse(length);
    // Phase 1 means that the buffer is used up, as it also is at the start. With no data left,
    // length 0 and return 0 end the stream.
    if (m_phase == 1) {
        if (m_remaining == 0) {
            m_built = m_handOut = 0;
            *length = 0;
            return 0;
        }
        if (!Build())
            return Refuse(length);
        // Counts the segment just built: for 100000 bytes the calls report 65 and then 100.
        int percent = m_fileSize ? (int)((m_fileSize - m_remaining) * 100 / m_fileSize) : 100;
        if (m_source.Progress(percent))
            return Refuse(length);
    }
    size_t n = std::min<size_t>(*length, m_built - m_handOut);
    // A count of 0 would read as the end of the stream, so a request without room is refused
    // instead.
    if (n == 0 || !destination)
        return Refuse(length);
    memcpy(destination, m_buffer.data() + m_handOut, n);
    *length = (ULONG)n;
    m_handOut += n;
    if (m_handOut >= m_built)
        m_phase = 1;
    return 0;
}

DWORD ExportEfsRawCallback(BYTE* destination, void* context, ULONG* length)
{
    // Without a builder there is no state to mark as failed, so the refusal is made here.
    if (!context) {
        if (length)
            *length = 0;
        return 1;
    }
    return static_cast<CEfsRawStreamBuilder*>(context)->Callback(destination, length);
}

namespace {

typedef DWORD (*OpenRawFn)(LPCSTR, ULONG, void**);
typedef DWORD (*WriteRawFn)(EfsImportCallback, void*, void*);
typedef void (*CloseRawFn)(void*);

// The entry point name in the system library, or null.
FARPROC FindRawEntry(const char* name)
{
    // The library is loaded once, on the first call; a missing library or entry point gives null,
    // which the three functions below test for.
    static HMODULE library = LoadLibrary("advapi32.dll");
    return library ? GetProcAddress(library, name) : nullptr;
}

} // namespace

DWORD OpenEncryptedFileRawStub(LPCSTR path, ULONG flags, void** context)
{
    // Cleared before the lookup, so after an unsupported open the caller holds null, which the
    // close function ignores.
    if (context)
        *context = nullptr;
    auto fn = reinterpret_cast<OpenRawFn>(FindRawEntry("OpenEncryptedFileRawA"));
    if (!fn) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return ERROR_NOT_SUPPORTED;
    }
    return fn(path, flags, context);
}

DWORD WriteEncryptedFileRawStub(EfsImportCallback callback, void* callbackContext, void* context)
{
    auto fn = reinterpret_cast<WriteRawFn>(FindRawEntry("WriteEncryptedFileRaw"));
    if (!fn || !context)
        return ERROR_NOT_SUPPORTED;
    return fn(callback, callbackContext, context);
}

void CloseEncryptedFileRawStub(void* context)
{
    auto fn = reinterpret_cast<CloseRawFn>(FindRawEntry("CloseEncryptedFileRaw"));
    if (fn && context)
        fn(context);
}
