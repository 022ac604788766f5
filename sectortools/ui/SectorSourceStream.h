// CSectorSourceStream: a ByteStream whose raw reads go sector by sector
// through a sector editor pane's data source, with the progress window of
// the copy commands (save the selection, copy it to the clipboard).
#pragma once

#include "core/ByteStream.h"
#include "engine/EntryReader.h"
#include "platform/win32/Win32Types.h"
#include "wizard/saving/PathProgressDlg.h"

class CSectorEditWnd;

class CSectorSourceStream : public ByteStream {
public:
    // Opens the pane's reader.
    explicit CSectorSourceStream(CSectorEditWnd* source);
    ~CSectorSourceStream() override;

    // Whole sectors only (the rest of count is not read); 0 when the reader
    // is not open or the pane has no sector size.
    ULONGLONG ReadRaw(BYTE* buffer, ULONGLONG count) override;
    // End of data once total bytes after the start offset were delivered.
    BYTE ReadByte() override;
    ULONGLONG GetReadLimit() const override { return m_total + m_startOffset; }

    void SetStartSector(ULONGLONG sector);
    // Passes on the pending messages, then shows the path and the count.
    void BeginProgress(const char* path, ULONGLONG count, ULONGLONG startOffset);
    void SetTotal(ULONGLONG total) { m_total = total; }
    // The bar at position x 100 / total (100 for a total of 0).
    void ShowProgress(ULONGLONG position);
    int GetBytesPerSector() const;
    ULONGLONG MapToDiskSector(ULONGLONG index, BOOL* ok = nullptr);
    // One pending message: the progress window's own are handled, keyboard
    // and mouse input for other windows is dropped, everything else is
    // dispatched. The cancel flag.
    int PumpProgress();
    int IsCancelled() const { return m_progress.m_cancelled; }
    ULONGLONG GetLastReadSector() const { return m_lastReadSector; }
    int IsReaderOpen() const { return m_readerOpen; }
    CPathProgressDlg& GetProgressDialog() { return m_progress; }

private:
    CSectorEditWnd* m_source;
    ULONGLONG m_currentSector = 0;
    ULONGLONG m_lastReadSector = 0;
    int m_readerOpen = 0;
    ULONGLONG m_total = 0;
    ULONGLONG m_startOffset = 0;
    ULONGLONG m_bytesRequested = 0;
    int m_shownPercent = -1;
    CPathProgressDlg m_progress;
    CEntryReader m_reader;
};
