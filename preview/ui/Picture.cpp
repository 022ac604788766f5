/*
 * Turns encoded picture bytes into an OLE IPicture and draws, measures or saves it. The Load
 * overloads and LoadFromBuffer first free the old picture, then pass their bytes to
 * LoadPictureData, which creates the IPicture, and end in FinishLoad, which works out the pixel
 * size. m_picture is the shared state: while it is null, Show and SaveAsBitmap return false. They
 * ask the IPicture itself for what they need, because m_width and m_height hold pixels after a
 * load. DrawBitmapResource does not touch this state.
 */
#include "preview/ui/Picture.h"

#include "platform/afx/File.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/win32/DebugOutput.h"
#include "platform/win32/GlobalMemory.h"
#include "platform/win32/Resources.h"
#include "platform/winui/OlePicture.h"
#include "platform/winui/WinResources.h"
#include "platform/winui/WinUser.h"

#include <cstring>
#include <memory>
#include <string>

namespace {
// One HIMETRIC unit is 0.01 mm, so an inch of 25.4 mm has 2540.
const int kHimetricPerInch = 2540;
const int kScreenPixelsPerInch = 96;
// Files longer than this are not read whole.
const ULONGLONG kMaxFileBytes = 0x7FFFFFFF;

void Report(const std::string& text)
{
    OutputDebugStringA(("CPicture Error: " + text + "\n").c_str());
}

// Load also comes here for a null path, where Open was not called, so both an empty message and a
// null path are allowed for.
void ReportFileError(const CFileException& error, LPCSTR path)
{
    char text[512] = {};
    error.GetErrorMessage(text, sizeof text);
    Report(std::string(text[0] ? text : "file error") + " (" + (path ? path : "") + ")");
}
}

CPicture::CPicture() = default;

CPicture::~CPicture()
{
    if (m_picture)
        FreePictureData();
}

// May be called repeatedly, since m_picture is null after the first call. The sizes go back to 0
// with it.
void CPicture::FreePictureData()
{
    if (m_picture)
        m_picture->Release();
    m_picture = nullptr;
    m_height = m_size = m_width = 0;
}

// Copies the bytes, so the caller may free its buffer afterwards. Any old picture must be freed
// before the call, because OleLoadPicture overwrites m_picture without releasing it.
int CPicture::LoadPictureData(const BYTE* bytes, int count)
{
    if (count < 0 || (count > 0 && !bytes))
        return 0;
    // CreateStreamOnHGlobal needs a movable block. A block of 0 bytes has a handle but nothing to
    // lock, which is why the copy below is skipped for count 0.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)count);
    if (!memory) {
        Report("Can not allocate enough memory");
        return 0;
    }
    if (count > 0) {
        memcpy(GlobalLock(memory), bytes, (size_t)count);
        GlobalUnlock(memory);
    }
    IStream* stream = nullptr;
    // TRUE makes the stream the owner of the memory, which goes with the stream's last reference.
    // Only when no stream was made must it be freed here.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        return 0;
    }
    // FALSE for the run mode makes the picture keep its original bytes, which SaveAsBitmap later
    // writes out.
    HRESULT hr = OleLoadPicture(stream, count, FALSE, IID_IPicture, (void**)&m_picture);
    stream->Release();
    // Other failures, such as a format the service does not read, still return 1 and leave
    // m_picture null; FinishLoad turns that into false.
    if (hr == E_NOINTERFACE) {
        Report("IPicture interface is not supported");
        return 0;
    }
    return 1;
}

// m_size takes count even when no picture came out of it, while the pixel size is then 0.
bool CPicture::FinishLoad(int loaded, int count)
{
    m_size = count;
    if (!m_picture) {
        m_width = m_height = 0;
        return false;
    }
    m_picture->get_Width(&m_width);
    m_picture->get_Height(&m_height);
    // MulDiv rounds to nearest: 16933 HIMETRIC * 96 / 2540 is 639.99 and gives 640, where integer
    // division would give 639.
    m_width = MulDiv(m_width, kScreenPixelsPerInch, kHimetricPerInch);
    m_height = MulDiv(m_height, kScreenPixelsPerInch, kHimetricPerInch);
    return loaded == 1;
}

bool CPicture::Load(UINT resourceId, LPCSTR resourceType)
{
    FreePictureData();
    HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(resourceId), resourceType);
    if (!found) {
        Report("FindResource() Failed");
        return false;
    }
    HGLOBAL handle = LoadResource(nullptr, found);
    if (!handle) {
        Report("LoadResource() Failed");
        return false;
    }
    const BYTE* data = static_cast<const BYTE*>(LockResource(handle));
    if (!data) {
        Report("LockResource() Failed");
        return false;
    }
    const int count = (int)SizeofResource(nullptr, found);
    const int loaded = LoadPictureData(data, count);
    FreeResource(handle);
    return FinishLoad(loaded, count);
}

bool CPicture::Load(LPCSTR path)
{
    FreePictureData();
    CFile file;
    CFileException error;
    if (!path || !file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error)) {
        ReportFileError(error, path);
        return false;
    }
    const ULONGLONG length = file.GetLength();
    if (length > kMaxFileBytes) {
        Report("Can not allocate enough memory");
        return false;
    }
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[(size_t)length + 1]);
    if (!buffer) {
        Report("Can not allocate enough memory");
        return false;
    }
    int loaded = 0;
    bool read = false;
    try {
        // A short read counts as a failure: loaded stays 0, m_picture stays null and FinishLoad
        // returns false.
        read = file.Read(buffer.get(), (UINT)length) == (UINT)length;
    } catch (CException* e) {
        e->Delete();
    }
    if (read)
        loaded = LoadPictureData(buffer.get(), (int)length);
    // Abort closes the file without throwing, so it is fit for the path after a read error too.
    file.Abort();
    return FinishLoad(loaded, (int)length);
}

bool CPicture::LoadFromBuffer(const BYTE* bytes, int count)
{
    FreePictureData();
    const int loaded = LoadPictureData(bytes, count);
    return FinishLoad(loaded, count);
}

bool CPicture::Show(CDC* dc, const CRect& rect)
{
    if (!dc || !m_picture)
        return false;
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    m_picture->get_Width(&width);
    m_picture->get_Height(&height);
    // From the top: HIMETRIC runs upwards, the device downwards.
    HRESULT hr = m_picture->Render(dc->GetSafeHdc(), rect.left, rect.top, rect.Width(), rect.Height(), 0, height,
                                   width, -height, &rect);
    if (FAILED(hr)) {
        Report("Can not allocate enough memory");
        return false;
    }
    return true;
}

// Scales by the DC's dots per inch, magnifies, then adds the extras. At 96 dots per inch a 100 x
// 50 picture with magnification 2 and extras 20 and 5 fills 220 x 105 pixels.
bool CPicture::Show(CDC* dc, int left, int top, int extraWidth, int extraHeight, int magnifyX, int magnifyY)
{
    if (!dc || !m_picture)
        return false;
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    m_picture->get_Width(&width);
    m_picture->get_Height(&height);
    const HDC hdc = dc->GetSafeHdc();
    const int pixelWidth = MulDiv(width, GetDeviceCaps(hdc, LOGPIXELSX), kHimetricPerInch);
    const int pixelHeight = MulDiv(height, GetDeviceCaps(hdc, LOGPIXELSY), kHimetricPerInch);
    const RECT bounds{left, top, magnifyX * pixelWidth, magnifyY * pixelHeight};
    HRESULT hr = m_picture->Render(hdc, left, top, extraWidth + magnifyX * pixelWidth,
                                   extraHeight + magnifyY * pixelHeight, 0, height, width, -height, &bounds);
    if (FAILED(hr)) {
        Report("Can not allocate enough memory");
        return false;
    }
    return true;
}

// The format stays the one that was loaded, whatever the path's extension: a JPEG is written as a
// JPEG.
bool CPicture::SaveAsBitmap(LPCSTR path)
{
    if (!m_picture || !path)
        return false;
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
        Report("Can not allocate enough memory");
        return false;
    }
    LONG written = 0;
    // This handle belongs to the stream, so it is not freed here and is valid only until the
    // stream is released.
    HGLOBAL memory = nullptr;
    bool ok = SUCCEEDED(m_picture->SaveAsFile(stream, TRUE, &written)) &&
              SUCCEEDED(GetHGlobalFromStream(stream, &memory)) && memory;
    if (!ok) {
        Report("Can not allocate enough memory");
        stream->Release();
        return false;
    }
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error)) {
        ReportFileError(error, path);
        stream->Release();
        return false;
    }
    try {
        // The length is the count SaveAsFile gave, as the stream's memory block can be larger than
        // its contents.
        file.Write(GlobalLock(memory), (UINT)written);
        GlobalUnlock(memory);
        file.Close();
    } catch (CException* e) {
        GlobalUnlock(memory);
        e->Delete();
        file.Abort();
        ok = false;
    }
    stream->Release();
    return ok;
}

bool CPicture::DrawBitmapResource(CDC* dc, UINT bitmapId, int left, int top)
{
    if (!dc)
        return false;
    HBITMAP bitmap = LoadBitmap(nullptr, MAKEINTRESOURCE(bitmapId));
    if (!bitmap)
        return false;
    BITMAP info = {};
    GetObject(bitmap, sizeof info, &info);
    HDC memory = CreateCompatibleDC(dc->GetSafeHdc());
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc->GetSafeHdc(), left, top, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    return true;
}

// Replaces the 96 dots per inch size set by the load. Without a DC or a picture the size becomes
// 0, but a loaded picture is kept.
bool CPicture::UpdateSizeOnDC(CDC* dc)
{
    if (!dc || !m_picture) {
        m_width = m_height = 0;
        return false;
    }
    m_picture->get_Width(&m_width);
    m_picture->get_Height(&m_height);
    const bool printing = dc->IsPrinting() != FALSE;
    // A picture 2646 HIMETRIC wide stays 100 pixels when printing; a 600 dots per inch printer's
    // own resolution would make it 625.
    const int across = printing ? kScreenPixelsPerInch : GetDeviceCaps(dc->GetSafeHdc(), LOGPIXELSX);
    const int down = printing ? kScreenPixelsPerInch : GetDeviceCaps(dc->GetSafeHdc(), LOGPIXELSY);
    m_width = MulDiv(m_width, across, kHimetricPerInch);
    m_height = MulDiv(m_height, down, kHimetricPerInch);
    return true;
}
