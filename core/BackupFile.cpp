/*
 * Stores and loads the integers, record arrays, section headers and entry records of a backup
 * file. Handle-based calls end in WriteBytes or ReadBytes, which count a short transfer as
 * failure, so a composite call can chain its fields and stop at the first that fails. The file
 * position and some outputs may have moved by then, so a retry has to seek first.
 * WriteBackupEntryRecord sets the layout that both entry readers, one on the handle and one on a
 * window, have to follow.
 */
#include "core/BackupFile.h"

#include "core/DiskVolumeFields.h"
#include "core/FileWindow.h"
#include "platform/win32/Files.h"

#include <cstring>
#include <ctime>

// 38 visible characters, line feed, carriage return, then 8 zero bytes.
const char BACKUP_MAGIC_21[BACKUP_MAGIC_SIZE] = "Velmorant FileSystem Backup File V 2.1\n\r";
const char BACKUP_MAGIC_20[BACKUP_MAGIC_SIZE] = "Velmorant FileSystem Backup File V 2.0\n\r";

BOOL BackupSeek(HANDLE file, DWORD offset)
{
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
}

// Fails for positions past 4 GiB - 1, because offsets in the format have 32 bits; offset is then
// left alone.
BOOL BackupTell(HANDLE file, DWORD& offset)
{
    LARGE_INTEGER zero, at;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(file, zero, &at, FILE_CURRENT) || at.QuadPart < 0 || at.QuadPart > 0xFFFFFFFFll)
        return FALSE;
    offset = (DWORD)at.QuadPart;
    return TRUE;
}

BOOL WriteBytes(HANDLE file, const void* data, DWORD count)
{
    // Nothing to transfer counts as success without a system call, so an empty name or record
    // array passes.
    if (count == 0)
        return TRUE;
    DWORD written = 0;
    return WriteFile(file, data, count, &written, nullptr) && written == count;
}

BOOL ReadBytes(HANDLE file, void* data, DWORD count)
{
    if (count == 0)
        return TRUE;
    DWORD got = 0;
    return ReadFile(file, data, count, &got, nullptr) && got == count;
}

BOOL WriteU16(HANDLE file, WORD value)
{
    BYTE b[2];
    PutLe16(b, value);
    return WriteBytes(file, b, 2);
}

BOOL WriteU32(HANDLE file, DWORD value)
{
    BYTE b[4];
    PutLe32(b, value);
    return WriteBytes(file, b, 4);
}

BOOL WriteU64(HANDLE file, ULONGLONG value)
{
    BYTE b[8];
    PutLe64(b, value);
    return WriteBytes(file, b, 8);
}

// The parameters are low then high, while the file gets high first: low 1 and high 2 are stored as
// 02 00 00 00 01 00 00 00.
BOOL WriteU32PairHighFirst(HANDLE file, DWORD low, DWORD high)
{
    return WriteU32(file, high) && WriteU32(file, low);
}

BOOL WriteGeometryRecord(HANDLE file, const BYTE* record)
{
    return WriteBytes(file, record, 152);
}

BOOL WriteTablePair(HANDLE file, DWORD type, DWORD value)
{
    return WriteU32(file, type) && WriteU32(file, value);
}

namespace {
BOOL WriteRecords(HANDLE file, const BYTE* records, DWORD n, DWORD size)
{
    // The product is taken in 64 bits because a 32-bit one could wrap: 0x10000000 records of 16
    // bytes would become 0 bytes and pass as written.
    if ((ULONGLONG)n * size > 0xFFFFFFFFull)
        return FALSE;
    return WriteBytes(file, records, n * size);
}

BOOL ReadRecords(HANDLE file, BYTE* records, DWORD n, DWORD size)
{
    if ((ULONGLONG)n * size > 0xFFFFFFFFull)
        return FALSE;
    return ReadBytes(file, records, n * size);
}
}

BOOL WriteRecords16(HANDLE file, const BYTE* records, DWORD n)
{
    return WriteRecords(file, records, n, 16);
}

BOOL WriteRecords24(HANDLE file, const BYTE* records, DWORD n)
{
    return WriteRecords(file, records, n, 24);
}

BOOL WriteRecords28(HANDLE file, const BYTE* records, DWORD n)
{
    return WriteRecords(file, records, n, 28);
}

BOOL WriteLocationPairs(HANDLE file, const BYTE* pairs, DWORD n)
{
    return WriteRecords(file, pairs, n, 8);
}

BOOL ReadU16(HANDLE file, WORD& value)
{
    BYTE b[2];
    if (!ReadBytes(file, b, 2))
        return FALSE;
    value = GetLe16(b);
    return TRUE;
}

BOOL ReadU32(HANDLE file, DWORD& value)
{
    BYTE b[4];
    if (!ReadBytes(file, b, 4))
        return FALSE;
    value = GetLe32(b);
    return TRUE;
}

BOOL ReadU64(HANDLE file, ULONGLONG& value)
{
    BYTE b[8];
    if (!ReadBytes(file, b, 8))
        return FALSE;
    value = GetLe64(b);
    return TRUE;
}

BOOL ReadU32Array(HANDLE file, DWORD* values, DWORD n)
{
    for (DWORD i = 0; i < n; ++i)
        if (!ReadU32(file, values[i]))
            return FALSE;
    return TRUE;
}

BOOL ReadU32PairHighFirst(HANDLE file, ULONGLONG& time)
{
    DWORD high = 0, low = 0;
    if (!ReadU32(file, high) || !ReadU32(file, low))
        return FALSE;
    time = ((ULONGLONG)high << 32) | low;
    return TRUE;
}

BOOL ReadGeometryRecord(HANDLE file, BYTE* record)
{
    return ReadBytes(file, record, 152);
}

BOOL ReadTablePair(HANDLE file, DWORD& type, DWORD& value)
{
    return ReadU32(file, type) && ReadU32(file, value);
}

BOOL ReadRecord16(HANDLE file, BYTE* record)
{
    return ReadBytes(file, record, 16);
}

BOOL ReadRecord28(HANDLE file, BYTE* record)
{
    return ReadBytes(file, record, 28);
}

BOOL ReadLocationPairs(HANDLE file, BYTE* pairs, DWORD n)
{
    return ReadRecords(file, pairs, n, 8);
}

BOOL ReadRecords16(HANDLE file, BYTE* records, DWORD n)
{
    return ReadRecords(file, records, n, 16);
}

BOOL ReadRecords24(HANDLE file, BYTE* records, DWORD n)
{
    return ReadRecords(file, records, n, 24);
}

// The 48 magic bytes and three 32-bit fields make the 60-byte header. The last field, which
// ReadBackupHeader returns as next, starts out 0.
BOOL WriteBackupHeader(HANDLE file, DWORD section)
{
    return WriteBytes(file, BACKUP_MAGIC_21, BACKUP_MAGIC_SIZE) && WriteU32(file, section) &&
           WriteU32(file, (DWORD)::time(nullptr)) && WriteU32(file, 0);
}

// All 48 bytes are compared, the zeros behind the text included, and the magic alone decides the
// version.
BOOL ReadBackupHeader(HANDLE file, DWORD& section, DWORD& time, DWORD& next, DWORD* version)
{
    BYTE magic[BACKUP_MAGIC_SIZE];
    if (!ReadBytes(file, magic, BACKUP_MAGIC_SIZE))
        return FALSE;
    DWORD found;
    if (memcmp(magic, BACKUP_MAGIC_21, BACKUP_MAGIC_SIZE) == 0)
        found = BACKUP_VERSION_21;
    else if (memcmp(magic, BACKUP_MAGIC_20, BACKUP_MAGIC_SIZE) == 0)
        found = BACKUP_VERSION_20;
    else
        return FALSE;
    if (version)
        *version = found;
    return ReadU32(file, section) && ReadU32(file, time) && ReadU32(file, next);
}

// At position 1000, for example, 488 bytes lie past the last boundary, so 24 fill bytes are
// written and 1024 is returned. The sum is checked first so that the new position still fits in 32
// bits.
DWORD PadToSector(HANDLE file)
{
    DWORD at = 0;
    if (!BackupTell(file, at))
        return 0;
    DWORD rest = at % BACKUP_BLOCK;
    if (rest == 0)
        return at;
    BYTE fill[BACKUP_BLOCK];
    memset(fill, BACKUP_FILL, sizeof fill);
    if ((ULONGLONG)at + (BACKUP_BLOCK - rest) > 0xFFFFFFFFull || !WriteBytes(file, fill, BACKUP_BLOCK - rest))
        return 0;
    return at + (BACKUP_BLOCK - rest);
}

DWORD BackupExtentSize(BYTE kind)
{
    return kind == 3 || kind == 4 ? 24 : 16;
}

// The name lies between its length and the other fixed fields; the kind byte and extents follow
// only when the extent count is not 0. The 43 fixed bytes are checked against limit before the
// length is read, then again with the name added. A record at 1000 with a 5-byte name has its kind
// byte at 1048 and its extents from 1049.
BOOL ReadBackupEntryRecord(HANDLE file, DWORD limit, CBackupEntryRecord& out, std::vector<BYTE>* runs)
{
    DWORD at = 0;
    if (!BackupTell(file, at))
        return FALSE;
    // name length, attribute, time, location, size, zeros, extent count
    const ULONGLONG fixed = 2 + 1 + 8 + 8 + 8 + 12 + 4;
    WORD n = 0;
    if ((ULONGLONG)at + fixed > limit || !ReadU16(file, n) || (ULONGLONG)at + fixed + n > limit)
        return FALSE;
    out.name.assign(n, '\0');
    BYTE tail[8 + 8 + 8 + 12 + 4];
    if (!ReadBytes(file, out.name.data(), n) || !ReadBytes(file, &out.attributes, 1) ||
        !ReadBytes(file, tail, sizeof tail))
        return FALSE;
    // The time has its high half first, unlike the 64-bit location and size.
    out.modified = ((ULONGLONG)GetLe32(tail) << 32) | GetLe32(tail + 4);
    out.location = GetLe64(tail + 8);
    out.size = GetLe64(tail + 16);
    out.extentCount = GetLe32(tail + 36);
    out.extentKind = 0;
    ULONGLONG end = (ULONGLONG)at + fixed + n;
    if (out.extentCount == 0) {
        if (runs)
            runs->clear();
        return TRUE;
    }
    if (end + 1 > limit || !ReadBytes(file, &out.extentKind, 1))
        return FALSE;
    ULONGLONG bytes = (ULONGLONG)out.extentCount * BackupExtentSize(out.extentKind);
    // The runs must lie inside the section (and so below 4 GiB).
    if (bytes > 0xFFFFFFFFull || end + 1 + bytes > limit)
        return FALSE;
    if (runs) {
        runs->resize((size_t)bytes);
        return ReadBytes(file, runs->data(), (DWORD)bytes);
    }
    // Without runs the position still ends just behind the extents, as it does after reading them.
    // The cast is lossless because the sum is at most limit.
    return BackupSeek(file, (DWORD)(end + 1 + bytes));
}

// runs must hold extentCount times the kind's extent size in bytes; it is not touched when the
// count is 0.
BOOL WriteBackupEntryRecord(HANDLE file, const CBackupEntryRecord& e, const BYTE* runs)
{
    if (e.name.size() > 0xFFFF)
        return FALSE;
    BYTE tail[8 + 8 + 8 + 12 + 4];
    // Clearing the buffer also supplies the 12 zero bytes at 24, which no later line sets.
    memset(tail, 0, sizeof tail);
    PutLe32(tail, (DWORD)(e.modified >> 32));
    PutLe32(tail + 4, (DWORD)e.modified);
    // Only the low 32 bits of the location are stored, though the field has 64.
    PutLe64(tail + 8, e.location & 0xFFFFFFFFull);
    PutLe64(tail + 16, e.size);
    PutLe32(tail + 36, e.extentCount);
    if (!WriteU16(file, (WORD)e.name.size()) || !WriteBytes(file, e.name.data(), (DWORD)e.name.size()) ||
        !WriteBytes(file, &e.attributes, 1) || !WriteBytes(file, tail, sizeof tail))
        return FALSE;
    if (e.extentCount == 0)
        return TRUE;
    ULONGLONG bytes = (ULONGLONG)e.extentCount * BackupExtentSize(e.extentKind);
    if (bytes > 0xFFFFFFFFull)
        return FALSE;
    return WriteBytes(file, &e.extentKind, 1) && WriteBytes(file, runs, (DWORD)bytes);
}

// position changes only on success, while out may be partly filled by a failed call. The extents
// are checked against limit but not read.
BOOL ReadBackupEntryRecordAt(CFileWindow& window, ULONGLONG& position, DWORD limit, CBackupEntryRecord& out)
{
    const ULONGLONG fixed = 2 + 1 + 8 + 8 + 8 + 12 + 4;
    BYTE length[2];
    if (position + fixed > limit || window.ReadAt(position, length, 2) != 2)
        return FALSE;
    WORD n = GetLe16(length);
    if (position + fixed + n > limit)
        return FALSE;
    BYTE fields[1 + 8 + 8 + 8 + 12 + 4 + 1];
    out.name.resize(n);
    if (window.ReadAt(position + 2, out.name.data(), n) != n)
        return FALSE;
    // The kind byte is read with the fields when the record has extents.
    DWORD want = (DWORD)(fixed - 2) + (position + fixed + n < limit ? 1 : 0);
    if (window.ReadAt(position + 2 + n, fields, want) < fixed - 2)
        return FALSE;
    out.attributes = fields[0];
    const BYTE* tail = fields + 1;
    out.modified = ((ULONGLONG)GetLe32(tail) << 32) | GetLe32(tail + 4);
    out.location = GetLe64(tail + 8);
    out.size = GetLe64(tail + 16);
    out.extentCount = GetLe32(tail + 36);
    out.extentKind = 0;
    ULONGLONG end = position + fixed + n;
    if (out.extentCount == 0) {
        position = end;
        return TRUE;
    }
    // want is one short only when the fixed part and name end exactly at limit, which leaves no
    // room for the kind byte that a nonzero extent count needs.
    if (want != fixed - 1)
        return FALSE;
    out.extentKind = fields[sizeof fields - 1];
    ULONGLONG bytes = (ULONGLONG)out.extentCount * BackupExtentSize(out.extentKind);
    if (bytes > 0xFFFFFFFFull || end + 1 + bytes > limit)
        return FALSE;
    position = end + 1 + bytes;
    return TRUE;
}
