#include "preview/ui/PreviewWnd.h"

#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "preview/MpegDecodeInterface.h"
#include "preview/ui/KitFileAdapter.h"
#include "preview/ui/PreviewDrawingRecords.h"

#include <atomic>
#include <cstring>

namespace {

// The module's one lookup: loaded on first use, released at exit.
class CMpegModule {
public:
    ~CMpegModule() { Reset(); }
    HMODULE Get()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_looked) {
            m_looked = true;
            m_module = ::LoadLibraryA(MPEG_MODULE_NAME);
            auto set = m_module ? reinterpret_cast<SetmpegvFileProc>(GetProcAddress(m_module, "SetmpegvFile"))
                                : nullptr;
            if (set)
                set(MpegStreamReset, MpegStreamRead, MpegStreamSeek, MpegStreamSize, MpegStreamClose);
        }
        return m_module;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_module)
            ::FreeLibrary(m_module);
        m_module = nullptr;
        m_looked = false;
    }

private:
    std::mutex m_mutex;
    HMODULE m_module = nullptr;
    bool m_looked = false;
};

CMpegModule& TheMpegModule()
{
    static CMpegModule module;
    return module;
}

} // namespace

std::mutex& KitDecodeLock()
{
    static std::mutex lock;
    return lock;
}

HMODULE MpegLibrary()
{
    return TheMpegModule().Get();
}

void ResetMpegLibrary()
{
    TheMpegModule().Reset();
}

BEGIN_MESSAGE_MAP(CPreviewWnd, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CPreviewWnd::CPreviewWnd()
{
    memset(LastDibHeader, 0, sizeof LastDibHeader);
    KitDecodeLock();
    MpegLibrary();
}

CPreviewWnd::~CPreviewWnd()
{
    ReleasePicture();
}

void CPreviewWnd::PreSubclassWindow()
{
    CWnd::PreSubclassWindow();
    // The template's text static would be drawn by the layer as a label; an
    // owner-drawn one leaves the painting to OnPaint.
    const DWORD type = GetStyle() & SS_TYPEMASK;
    if (type != SS_OWNERDRAW)
        ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
}

void CPreviewWnd::ClearItem()
{
    m_extentCount = 0;
    m_extents = nullptr;
}

void CPreviewWnd::ReleasePicture()
{
    if (m_bitmap) {
        m_bitmap->DeleteObject();
        delete m_bitmap;
        m_bitmap = nullptr;
    }
    m_kind = 0;
    FreeKeptBmpCopy();
}

void CPreviewWnd::RefreshPalette()
{
    if (!m_hWnd)
        return;
    CClientDC dc(this);
    SelectFixedPalette(dc.m_hDC);
    Invalidate(TRUE);
}

void CPreviewWnd::OnPaint()
{
    CPaintDC paint(this);
    RECT client{};
    GetClientRect(&client);
    const int clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
    paint.FillSolidRect(0, 0, clientWidth, clientHeight, RGB(255, 255, 255));
    if (!m_record || !m_document || !m_document->IsSourceSet() || !m_bitmap || !m_bitmap->m_hObject)
        return;
    HDC memory = ::CreateCompatibleDC(paint.m_hDC);
    if (!memory)
        return;
    HGDIOBJ previousBitmap = ::SelectObject(memory, (HBITMAP)m_bitmap->m_hObject);
    HPALETTE previousPalette = SelectFixedPalette(paint.m_hDC);
    ::SetStretchBltMode(paint.m_hDC, COLORONCOLOR);
    if (m_width <= clientWidth && m_height <= clientHeight) {
        ::BitBlt(paint.m_hDC, 0, 0, clientWidth, clientHeight, memory, 0, 0, SRCCOPY);
    } else {
        const double sx = (double)clientWidth / m_width, sy = (double)clientHeight / m_height;
        const double s = sx < sy ? sx : sy;
        ::StretchBlt(paint.m_hDC, 0, 0, (int)(m_width * s), (int)(m_height * s), memory, 0, 0, m_width, m_height,
                     SRCCOPY);
    }
    if (previousPalette)
        ::SelectPalette(paint.m_hDC, previousPalette, FALSE);
    ::SelectObject(memory, previousBitmap);
    ::DeleteDC(memory);
}
