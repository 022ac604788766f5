#include "scans/core/ScanProgress.h"

#include "core/ElapsedTime.h"
#include "platform/win32/Time.h"

namespace {
// 100-nanosecond intervals from 1601 to 1970.
constexpr ULONGLONG kUnixEpochIntervals = 116444736000000000ull;
} // namespace

LONG ScanClockSeconds()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULONGLONG intervals = ((ULONGLONG)now.dwHighDateTime << 32) | now.dwLowDateTime;
    return (LONG)(DWORD)((intervals - kUnixEpochIntervals) / 10000000ull);
}

int ScanPercent(ULONGLONG position, ULONGLONG first, ULONGLONG last)
{
    if (last <= first)
        return -1;
    return (int)((position - first) * 100 / (last - first));
}

void CScanProgress::Start(LONG now)
{
    m_startTime = now;
    m_lastShown = now;
    m_elapsedText.Empty();
    m_remainingText.Empty();
}

bool CScanProgress::UpdateTimes(LONG now, ULONGLONG position, ULONGLONG first, ULONGLONG last)
{
    if (now == m_lastShown || position == first)
        return false;
    m_lastShown = now;
    LONG elapsed = m_lastShown - m_startTime;
    LONGLONG product = (LONGLONG)elapsed * (LONGLONG)(last - position);
    LONG remaining = (LONG)(DWORD)((ULONGLONG)product / (position - first));
    char text[kElapsedTimeTextSize];
    FormatElapsedTime(elapsed, text);
    m_elapsedText = text;
    FormatElapsedTime(remaining, text);
    m_remainingText = text;
    return true;
}
