#include "engine/DeletionLogImport.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/FileWindow.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "engine/FileRecordList.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/Time.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {
const ULONGLONG LOG_BLOCK = 4096;
const ULONGLONG LOG_FIRST_RECORD = 16;
const DWORD LOG_RECORD_BUFFER = 2048;
const DWORD LOG_PATH_LIMIT = 1024;

HANDLE OpenLog(char letter)
{
    char path[16];
    snprintf(path, sizeof path, "%c:\\Quillog.dat", letter);
    return CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
}

FILETIME FileTimeAt(const BYTE* p)
{
    FILETIME t;
    t.dwLowDateTime = GetLe32(p);
    t.dwHighDateTime = GetLe32(p + 4);
    return t;
}

FILETIME Local(const FILETIME& t)
{
    FILETIME local = t;
    FileTimeToLocalFileTime(&t, &local);
    return local;
}
}

CDeletionLogImport::CDeletionLogImport(CCorvessaDoc& doc, CRecoveryEngine& engine, IDeletionLogImportHost& host)
    : m_doc(doc), m_engine(engine), m_host(host)
{
}

BOOL CDeletionLogImport::LogExists(char letter)
{
    HANDLE file = OpenLog(letter);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    CloseHandle(file);
    return TRUE;
}

char CDeletionLogImport::FindLogDrive()
{
    char found = 0;
    DWORD mask = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        char letter = (char)('A' + i);
        char root[4] = {letter, ':', '\\', 0};
        if ((mask & (1u << i)) && GetDriveType(root) == DRIVE_FIXED && LogExists(letter))
            found = letter;
    }
    return found;
}

BOOL CDeletionLogImport::MakeDayFolder(CFileRecord& record, const BYTE* bytes, DWORD length)
{
    record.m_kind = RECORD_KIND_LOG;
    record.m_attributes = RECORD_ATTR_FOLDER;
    if (length <= 12 || length > LOG_RECORD_BUFFER)
        return FALSE;
    DWORD n = GetLe16(bytes + 2);
    // The drive letter and both times must lie within the record.
    if (n == 0 || n >= LOG_PATH_LIMIT || n < 6 || 20ull + 2 * n > length)
        return FALSE;
    char source = m_sourceLetter;
    if (!source) {
        CString path = m_engine.GetSourcePath();
        source = path.IsEmpty() ? 0 : path.GetString()[0];
    }
    WORD letter = GetLe16(bytes + 4 + 2 * 4);
    if (!source || letter > 0x7F || toupper(letter) != toupper((unsigned char)source))
        return FALSE;
    const BYTE* times = bytes + 4 + 2 * n;
    FILETIME t1 = FileTimeAt(times), t2 = FileTimeAt(times + 8);
    if (t2.dwLowDateTime == 0 && t2.dwHighDateTime == 0)
        return FALSE;
    WORD year, month, day;
    CDiskVolume::GetLogDay(t2, year, month, day);
    if (year <= 1970 || year >= 2050 || month >= 13 || day >= 32)
        return FALSE;
    // A record of the day just made gives nothing (its times are not kept).
    if (year == m_lastDay.wYear && month == m_lastDay.wMonth && day == m_lastDay.wDay)
        return FALSE;
    record.m_accessed = Local(t1);
    record.m_created = record.m_modified = Local(t2);
    m_lastDay.wYear = year;
    m_lastDay.wMonth = month;
    m_lastDay.wDay = day;
    char name[32], shortName[32];
    snprintf(name, sizeof name, "%04d-%02d-%02d", year, month, day);
    snprintf(shortName, sizeof shortName, "%4d%2d%2d", year, month, day);
    record.SetName(name);
    record.SetShortName(shortName);
    ULONGLONG raw = ((ULONGLONG)t2.dwHighDateTime << 32) | t2.dwLowDateTime;
    record.m_location = record.m_parentLocation = record.m_recordNumber = raw;
    record.m_size = 0;
    record.m_status = RECORD_STATUS_NORMAL;
    return TRUE;
}

BOOL CDeletionLogImport::OnScanLog()
{
    m_lastDay = SYSTEMTIME{};
    m_drive = FindLogDrive();
    if (!m_drive)
        return TRUE;
    HANDLE file = OpenLog(m_drive);
    LARGE_INTEGER size;
    if (file == INVALID_HANDLE_VALUE)
        return TRUE;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        CloseHandle(file);
        return TRUE;
    }
    CDiskVolume* volume = m_engine.GetVolume();
    if (volume)
        volume->m_logDrive = m_drive;
    const ULONGLONG bytes = (ULONGLONG)size.QuadPart;
    // A log under 128 bytes still scans: its divisor counts as 1.
    const ULONGLONG divisor = bytes / 128 ? bytes / 128 : 1;
    m_counter = 1;
    CString sourcePath = m_engine.GetSourcePath();
    m_sourceLetter = sourcePath.IsEmpty() ? 0 : sourcePath.GetString()[0];
    ULONGLONG writePos = 0, oldest = 0;
    CDiskVolume::ReadDeletionLogHeader(file, writePos, oldest);
    // A wrapped log is read from its oldest record to the end, then from
    // the first record to W; the header is never read as a record.
    bool wrapped = oldest / LOG_BLOCK != bytes / LOG_BLOCK && oldest >= LOG_FIRST_RECORD && oldest < bytes;
    bool secondPart = false;
    CFileWindow window;
    window.Attach(file, bytes);
    ULONGLONG p = wrapped ? oldest : LOG_FIRST_RECORD;
    std::vector<BYTE> record(LOG_RECORD_BUFFER);
    // Names of the day folders already in the list (exact comparison).
    std::unordered_set<std::string> names;
    for (int i = 0; i < m_doc.m_deletionLogEntries.GetCount(); ++i)
        if (const CFileRecord* r = m_doc.m_deletionLogEntries.GetAt(i))
            if (r->GetName())
                names.insert(r->GetName());
    CFileRecord day;
    while (!m_host.IsCancelled()) {
        if (secondPart && (p >= writePos || p >= oldest))
            break;
        if (p >= bytes && (!wrapped || secondPart))
            break;
        BYTE head[2] = {};
        WORD l = window.ReadAt(p, head, 2) == 2 ? GetLe16(head) : 0;
        bool blockEnd = false;
        if (l == 0x00FD || l == 0xFD00) {
            BYTE mark[8] = {};
            blockEnd = window.ReadAt(p + 1, mark, 8) == 8 && GetLe64(mark) == (p + 1) / LOG_BLOCK + 1;
        }
        if (!blockEnd && (l == 0xFDFD || l == 0 || l < 2 || l >= LOG_RECORD_BUFFER))
            blockEnd = true;
        if (blockEnd) {
            ULONGLONG next = (p / LOG_BLOCK + 1) * LOG_BLOCK;
            if (next >= bytes) {
                if (!wrapped || secondPart)
                    break;
                secondPart = true;
                next = LOG_FIRST_RECORD;
            }
            p = next;
        } else {
            PutLe16(record.data(), l);
            DWORD got = window.ReadAt(p + 2, record.data() + 2, l - 2u);
            // What a short read left out reads as zeros.
            std::fill(record.begin() + 2 + got, record.begin() + l, 0);
            p += l;
            ++m_counter;
            m_host.ShowCount(m_counter);
            if (MakeDayFolder(day, record.data(), 2 + got)) {
                if (names.insert(day.GetName()).second)
                    m_doc.m_deletionLogEntries.Add(day);
            }
        }
        m_host.SetProgress((int)std::min<ULONGLONG>((ULONGLONG)m_counter * 100 / divisor, 100));
        m_host.Pump();
    }
    CloseHandle(file);
    m_sourceLetter = 0;
    return m_host.IsCancelled() ? FALSE : TRUE;
}
