// CSectorWindowReader: the data of a sector pane's host read through one
// 32 KiB window of whole sectors, moved as the tested bytes leave it. The
// host is read ahead in runs of 1 MiB that the window is then taken from,
// until a run cannot be read whole.
#pragma once

#include "engine/EntryReader.h"
#include "platform/win32/Win32Types.h"

#include <memory>

class ISectorPaneHost;

class CSectorWindowReader {
public:
    static constexpr int kWindowBytes = 32768;
    static constexpr int kRunBytes = 1 << 20;

    // Opens the host's reader; *holder points at this reader while it lives.
    // dataBytes limits what is data (all ones: every sector of the host).
    CSectorWindowReader(ISectorPaneHost* host, int unit, CSectorWindowReader** holder, ULONGLONG dataBytes = ~0ULL);
    ~CSectorWindowReader();
    CSectorWindowReader(const CSectorWindowReader&) = delete;
    CSectorWindowReader& operator=(const CSectorWindowReader&) = delete;

    // 0 when the window cannot be allocated.
    int EnsureBuffer();
    int GetUnitSize() const { return m_unit; }
    ULONGLONG GetUnitCount() const { return m_unitCount; }
    // The bytes of data: the sectors, or less where the host says so.
    ULONGLONG GetDataBytes() const { return m_dataBytes; }
    ULONGLONG MapToDiskSector(ULONGLONG sector);
    // Loads the window holding sector u (from it forward, up to it backward);
    // the sectors read (unread ones are zeros); 0 when nothing was loaded.
    int LoadWindow(ULONGLONG u, int backward);
    // The length bytes from pos in the window, loaded as needed; null when
    // they are not all data or do not fit one window.
    const BYTE* GetBytes(ULONGLONG pos, int length, int backward);
    // The window and the byte range of the source it holds.
    const BYTE* GetWindow() const { return m_view; }
    ULONGLONG GetWindowFirstByte() const { return m_first * (ULONGLONG)m_unit; }
    ULONGLONG GetWindowEndByte() const;

private:
    // Points m_view at sectors [first, first + count) of the run, reading a
    // new run first when needed; 0 when the run cannot be used.
    int TakeFromRun(ULONGLONG first, int count, int backward);

    std::unique_ptr<BYTE[]> m_window;
    const BYTE* m_view = nullptr; // the window's bytes: m_window or within m_run
    std::unique_ptr<BYTE[]> m_run;
    ULONGLONG m_runFirst = 0;
    ULONGLONG m_runCount = 0; // sectors the run holds, 0 none
    int m_runOff = 0;         // 1 once a run came back short: windows are read alone
    int m_open = 0;
    int m_primed = 0;
    ISectorPaneHost* m_host;
    CEntryReader m_reader;
    int m_unit;
    ULONGLONG m_unitsPerWindow;
    ULONGLONG m_unitCount;
    ULONGLONG m_first = 0;
    ULONGLONG m_last = 0;
    ULONGLONG m_dataBytes;
    CSectorWindowReader** m_holder;
};
