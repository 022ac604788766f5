// The deletion log "%c:\Quillog.dat" of the outside logging service: the
// scan over its 4,096-byte blocks for the records of one day. What a record
// becomes is the engine's (engine/DeletionLogSource.cpp).
#include "core/DiskVolume.h"

#include "core/DiskVolumeFields.h"
#include "platform/win32/Files.h"
#include "platform/win32/Locale.h"
#include "platform/win32/Time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
const ULONGLONG LOG_BLOCK = 4096;
const ULONGLONG LOG_FIRST_RECORD = 16;
const DWORD LOG_RECORD_BUFFER = 2048;
}

BOOL CDiskVolume::ReadDeletionLogHeader(HANDLE file, ULONGLONG& writePos, ULONGLONG& oldestPos)
{
    if (file == INVALID_HANDLE_VALUE || file == nullptr)
        return FALSE;
    ULONGLONG at = 0;
    TellLogPosition(file, at);
    BYTE header[16] = {};
    DWORD got = 0;
    SeekLogPosition(file, 0);
    ReadFile(file, header, sizeof header, &got, nullptr);
    writePos = GetLe64(header);
    oldestPos = GetLe64(header + 8);
    SeekLogPosition(file, at);
    return TRUE;
}

BOOL CDiskVolume::TellLogPosition(HANDLE file, ULONGLONG& position)
{
    if (file == INVALID_HANDLE_VALUE || file == nullptr)
        return FALSE;
    LARGE_INTEGER zero, at;
    zero.QuadPart = 0;
    at.QuadPart = 0;
    SetFilePointerEx(file, zero, &at, FILE_CURRENT);
    position = (ULONGLONG)at.QuadPart;
    return TRUE;
}

BOOL CDiskVolume::SeekLogPosition(HANDLE file, ULONGLONG position)
{
    if (file == INVALID_HANDLE_VALUE || file == nullptr)
        return FALSE;
    LARGE_INTEGER to;
    to.QuadPart = (LONGLONG)position;
    SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
    return TRUE;
}

void CDiskVolume::GetLogDay(const FILETIME& time, WORD& year, WORD& month, WORD& day)
{
    // A scan converts millions of times of a few days: the day of the
    // quarter hour last met and the zone it was met under are kept (every
    // zone's offset is a whole number of quarter hours and changes only at
    // their boundaries, so a quarter hour lies within one local day).
    const ULONGLONG QUARTER_HOUR = 9000000000ull;
    thread_local ULONGLONG cachedSlot = ~0ull;
    thread_local bool cachedLocal = false;
    thread_local std::string cachedZone;
    thread_local WORD cachedDay[3] = {0, 0, 0};
    ULONGLONG ticks = ((ULONGLONG)time.dwHighDateTime << 32) | time.dwLowDateTime;
    bool local = GetUserDefaultLCID() != 0x409;
    const char* zone = getenv("TZ");
    ULONGLONG slot = ticks / QUARTER_HOUR;
    if (slot != cachedSlot || local != cachedLocal || cachedZone.compare(zone ? zone : "") != 0) {
        FILETIME converted = time;
        if (local)
            FileTimeToLocalFileTime(&time, &converted);
        SYSTEMTIME st = {};
        FileTimeToSystemTime(&converted, &st);
        cachedDay[0] = st.wYear;
        cachedDay[1] = st.wMonth;
        cachedDay[2] = st.wDay;
        cachedSlot = slot;
        cachedLocal = local;
        cachedZone = zone ? zone : "";
    }
    year = cachedDay[0];
    month = cachedDay[1];
    day = cachedDay[2];
}

void CDiskVolume::CloseDeletionLog()
{
    if (m_logFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_logFile);
    m_logFile = INVALID_HANDLE_VALUE;
}

BOOL CDiskVolume::OpenDeletionLogDay(DWORD low, DWORD high)
{
    if (low == 0 && high == 0)
        return FALSE;
    m_logDayTime.dwLowDateTime = low;
    m_logDayTime.dwHighDateTime = high;
    CloseDeletionLog();
    if (!m_logDrive)
        return FALSE;
    char path[16];
    snprintf(path, sizeof path, "%c:\\Quillog.dat", m_logDrive);
    m_logFile = CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_logFile == INVALID_HANDLE_VALUE)
        return FALSE;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_logFile, &size) || size.QuadPart < 0) {
        CloseDeletionLog();
        return FALSE;
    }
    m_logSize = (ULONGLONG)size.QuadPart;
    m_logBlockCount = (DWORD)(m_logSize / LOG_BLOCK);
    ULONGLONG oldest = 0;
    ReadDeletionLogHeader(m_logFile, m_logWritePos, oldest);
    if (oldest / LOG_BLOCK != m_logBlockCount && oldest >= LOG_FIRST_RECORD && oldest < m_logSize) {
        m_logScanStart = oldest;
        m_logScanMode = 1;
    } else {
        m_logScanStart = LOG_FIRST_RECORD;
        m_logScanMode = 2;
    }
    m_logWraps = 0;
    m_logWindow.Attach(m_logFile, m_logSize);
    m_logPos = m_logScanStart;
    SeekLogPosition(m_logFile, m_logScanStart);
    GetLogDay(m_logDayTime, m_logYear, m_logMonth, m_logDate);
    return TRUE;
}

BOOL CDiskVolume::FindFirstDeletionLogEntry(ULONGLONG)
{
    return OpenDeletionLogDay(m_logDayTime.dwLowDateTime, m_logDayTime.dwHighDateTime);
}

BOOL CDiskVolume::ReadNextDeletionLogRecord(std::vector<BYTE>& record, DWORD& length, ULONGLONG& offset)
{
    if (m_logFile == INVALID_HANDLE_VALUE)
        return FALSE;
    // Every step moves forward or wraps once to the first record, so a scan
    // ends within one pass over the file whatever W says.
    for (;;) {
        ULONGLONG p = m_logPos;
        if (m_logScanMode == 1 && p < m_logWritePos)
            m_logScanMode = 2;
        if (m_logScanMode == 2 && p >= m_logWritePos)
            return FALSE;
        if (m_logWraps > 0 && p >= m_logScanStart)
            return FALSE;
        // Past the end (a record there ran beyond it) the file ends as a
        // block does, and the scan goes on at its first record.
        BYTE head[2] = {};
        WORD l = p < m_logSize && m_logWindow.ReadAt(p, head, 2) == 2 ? GetLe16(head) : 0;
        bool blockEnd = false;
        if (l == 0x00FD || l == 0xFD00) {
            BYTE mark[8] = {};
            blockEnd = m_logWindow.ReadAt(p + 1, mark, 8) == 8 && GetLe64(mark) == (p + 1) / LOG_BLOCK + 1;
        }
        if (!blockEnd && (l == 0xFDFD || l == 0 || l >= LOG_RECORD_BUFFER || l < 2))
            blockEnd = true;
        if (!blockEnd) {
            record.assign(LOG_RECORD_BUFFER, 0);
            PutLe16(record.data(), l);
            // A record that runs past the end of the file keeps only what was read.
            DWORD got = m_logWindow.ReadAt(p + 2, record.data() + 2, l - 2u);
            length = 2 + got;
            offset = p;
            m_logPos = p + l;
            return TRUE;
        }
        // The next block after the one the marker or fill starts in (a fill
        // in the last two bytes of a block does not skip the next block).
        ULONGLONG next = (p / LOG_BLOCK + 1) * LOG_BLOCK;
        if (next >= m_logSize) {
            // The log wraps to its first record, once.
            if (m_logWraps > 0 || m_logScanStart <= LOG_FIRST_RECORD)
                return FALSE;
            ++m_logWraps;
            next = LOG_FIRST_RECORD;
        }
        m_logPos = next;
    }
}
