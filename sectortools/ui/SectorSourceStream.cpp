#include "sectortools/ui/SectorSourceStream.h"

#include "core/CancelPump.h"
#include "platform/afx/ui/WinApp.h"
#include "sectortools/ui/SectorEditWnd.h"

namespace {

bool IsInput(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= 0x00A0 && message <= 0x00AD); // non-client mouse messages
}

} // namespace

CSectorSourceStream::CSectorSourceStream(CSectorEditWnd* source) : m_source(source)
{
    m_readerOpen = m_source ? m_source->OpenReader(m_reader) : 0;
}

CSectorSourceStream::~CSectorSourceStream()
{
    if (m_readerOpen)
        m_source->CloseReader(m_reader);
    if (m_progress.m_hWnd)
        m_progress.DestroyWindow();
}

ULONGLONG CSectorSourceStream::ReadRaw(BYTE* buffer, ULONGLONG count)
{
    const int size = GetBytesPerSector();
    // A cancelled copy reads nothing more: the stream ends.
    if (!m_readerOpen || size <= 0 || IsCancelled())
        return 0;
    ShowProgress(m_sourceEnd);
    // Readers that never pump themselves (the text runs) keep the window alive.
    if (m_progress.m_hWnd && PumpProgress())
        return 0;
    const ULONGLONG n = count / (ULONGLONG)size;
    if (n == 0)
        return 0;
    m_lastReadSector = m_currentSector;
    const int got = m_source->ReadSectors(m_reader, buffer, m_currentSector, (int)n);
    // A short read stops at the sector that failed, so the bytes after it
    // never take the place of the missing ones: the next read starts there.
    const ULONGLONG advanced = got > 0 ? (ULONGLONG)got : 0;
    m_currentSector += advanced;
    m_bytesRequested += advanced * (ULONGLONG)size;
    return advanced * (ULONGLONG)size;
}

BYTE CSectorSourceStream::ReadByte()
{
    if (Tell() >= m_total + m_startOffset)
        throw BYTESTREAM_END_OF_DATA;
    return ByteStream::ReadByte();
}

void CSectorSourceStream::SetStartSector(ULONGLONG sector)
{
    m_currentSector = sector;
    m_bytesRequested = 0;
}

void CSectorSourceStream::BeginProgress(const char* path, ULONGLONG count, ULONGLONG startOffset)
{
    PumpMessages(m_source);
    m_progress.SetPath(path ? path : "", count);
    if (m_progress.m_progress.m_hWnd) {
        m_progress.m_progress.SetRange(0, 100);
        m_progress.m_progress.SetPos(0);
    }
    m_shownPercent = 0;
    m_total = count;
    m_startOffset = startOffset;
}

void CSectorSourceStream::ShowProgress(ULONGLONG position)
{
    int percent = 100;
    if (m_total)
        percent = (int)std::min<ULONGLONG>(100, position / m_total * 100 + position % m_total * 100 / m_total);
    if (percent == m_shownPercent || !m_progress.m_progress.m_hWnd)
        return;
    m_shownPercent = percent;
    m_progress.m_progress.SetPos(percent);
}

int CSectorSourceStream::GetBytesPerSector() const
{
    return m_source ? m_source->GetSectorSize() : 0;
}

ULONGLONG CSectorSourceStream::MapToDiskSector(ULONGLONG index, BOOL* ok)
{
    return m_source ? m_source->MapToDiskSector(m_reader, index, ok) : 0;
}

int CSectorSourceStream::PumpProgress()
{
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        return IsCancelled();
    if (msg.message == WM_QUIT) {
        // Left for the application's own loop.
        PostQuitMessage((int)msg.wParam);
        return IsCancelled();
    }
    HWND dialog = m_progress.m_hWnd;
    if (dialog && ::GetActiveWindow() != dialog) {
        ::SetActiveWindow(dialog);
        CWnd* main = AfxGetMainWnd();
        if (main && main->m_hWnd)
            ::RedrawWindow(main->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HWND parent = m_source && m_source->m_hWnd ? ::GetParent(m_source->m_hWnd) : nullptr;
        if (parent)
            ::RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    if (dialog && ::IsWindow(dialog) && ::IsDialogMessage(dialog, &msg)) {
        if (::IsWindow(dialog)) {
            ::ShowWindow(dialog, SW_SHOW);
            ::UpdateWindow(dialog);
        }
        return IsCancelled();
    }
    // Input for the other windows is dropped while the copy runs; paint,
    // timers and posted commands still run.
    if (!IsInput(msg.message)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return IsCancelled();
}
