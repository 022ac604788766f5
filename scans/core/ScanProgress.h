// What every scan shows while it runs: the percentage of its range done, and
// how long it has run and still needs. Window-free, so the scan cores and
// their tests use it without a dialog.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

// Seconds of the system clock (the layer's clock, so tests can move it).
LONG ScanClockSeconds();

// Percent of [first, last] done at position: (position - first) * 100 /
// (last - first), unsigned 64-bit and truncated; -1 when the range has one
// unit (the bar is then left alone).
int ScanPercent(ULONGLONG position, ULONGLONG first, ULONGLONG last);

class CScanProgress {
public:
    // The start of a run: the start time, also the last second shown; the texts empty.
    void Start(LONG now);
    // Recomputes the time texts when now differs from the last second shown
    // and position is past the first; true when they changed.
    bool UpdateTimes(LONG now, ULONGLONG position, ULONGLONG first, ULONGLONG last);

    LONG m_startTime = 0;
    LONG m_lastShown = 0;
    CString m_elapsedText;
    CString m_remainingText;
};

// What a window-free scan core needs of whoever runs it: the dialog that
// shows it, a scripted host in tests, or a command-line tool.
class IScanHost {
public:
    virtual ~IScanHost() = default;
    // The unit being examined (progress bar and position text).
    virtual void ShowPosition(ULONGLONG position) = 0;
    // Passes on one pending message.
    virtual void Pump() = 0;
    // True once the user asked to stop.
    virtual bool IsCancelRequested() = 0;
    // A message box by string id.
    virtual void ShowMessage(UINT stringId) = 0;
};
