/*
 * Turns a bitmap strip into toolbar button images by taking its pixels out as 32-bit rows, running
 * them through processors and writing the result to a new bitmap. Loading a strip with a layout
 * first fills the shared s_layout, because the pattern processor reads it to find the place of
 * each key-coloured pixel. Process works between a source and a dest buffer and deletes the old
 * bitmap only once the new one is written. The finished strip goes into a masked image list, which
 * the toolbar control receives if its window exists.
 */
#include "ui/HotToolBar.h"

#include "platform/afx/ui/Dc.h"

#include <algorithm>
#include <cstring>

std::vector<POINT> CHotToolBar::s_layout;

namespace {

BITMAPINFO TopDownInfo(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run top-down, so y in the buffers grows downwards.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

} // namespace

BOOL CProcessedBitmap::LoadBitmap(UINT id)
{
    if (!CBitmap::LoadBitmap(id))
        return FALSE;
    ReadSize();
    return TRUE;
}

BOOL CProcessedBitmap::AttachBitmap(HBITMAP bitmap)
{
    if (!Attach(bitmap))
        return FALSE;
    ReadSize();
    return TRUE;
}

void CProcessedBitmap::ReadSize()
{
    BITMAP info{};
    if (m_hObject && GetBitmap(&info)) {
        m_width = info.bmWidth;
        m_height = info.bmHeight;
    } else {
        m_width = m_height = 0;
    }
}

std::vector<uint8_t> CProcessedBitmap::ReadPixels(HBITMAP bitmap, int width, int height)
{
    std::vector<uint8_t> pixels;
    if (!bitmap || width <= 0 || height <= 0)
        return pixels;
    // At four bytes a pixel each row is already DWORD-aligned, so GetDIBits adds no padding.
    pixels.resize((size_t)width * (size_t)height * 4);
    BITMAPINFO info = TopDownInfo(width, height);
    HDC screen = ::GetDC(nullptr);
    const int lines = ::GetDIBits(screen, bitmap, 0, (UINT)height, pixels.data(), &info, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    // A partial read counts as a failure and gives an empty vector.
    if (lines != height)
        pixels.clear();
    return pixels;
}

void CProcessedBitmap::PreFill(uint8_t* pixels, int width, int height, COLORREF color)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t row = (size_t)width * 4;
    const size_t total = row * (size_t)height;
    // Black and white have equal bytes, so memset will do. White also sets the fourth byte to
    // 0xFF, where the general path writes 0.
    if (color == 0) {
        std::memset(pixels, 0, total);
        return;
    }
    if (color == 0xFFFFFF || color == 0xFFFFFFFF) {
        std::memset(pixels, 0xFF, total);
        return;
    }
    // COLORREF keeps red in its low byte, but the pixels start with blue: RGB(10, 20, 30) becomes
    // 30, 20, 10, 0.
    pixels[0] = GetBValue(color);
    pixels[1] = GetGValue(color);
    pixels[2] = GetRValue(color);
    pixels[3] = 0;
    // Double the filled part of the first row, then the filled rows.
    size_t filled = 4;
    // n never exceeds filled, so the copied ranges cannot overlap. A 7-pixel row grows 4, 8, 16,
    // 28 bytes.
    while (filled < row) {
        const size_t n = std::min(filled, row - filled);
        std::memcpy(pixels + filled, pixels, n);
        filled += n;
    }
    // filled is now one whole row, so each copy starts on a row boundary.
    while (filled < total) {
        const size_t n = std::min(filled, total - filled);
        std::memcpy(pixels + filled, pixels, n);
        filled += n;
    }
}

int CProcessedBitmap::Process(const std::vector<CBitmapProcessor*>& processors)
{
    if (!m_hObject)
        return 0;
    ReadSize();
    if (processors.empty())
        return 1;
    if (m_width <= 0 || m_height <= 0)
        return 0;

    // A dry run over the sizes finds the largest width and height, so one dest buffer fits each
    // step. Two steps that each add 4 and 2 to 72 x 24 give 76 x 26, then 80 x 28. A size of zero
    // or less ends the run before any pixel is read.
    int largestW = m_width, largestH = m_height;
    {
        int w = m_width, h = m_height;
        for (CBitmapProcessor* processor : processors) {
            processor->CalcDestSize(w, h);
            if (w <= 0 || h <= 0)
                return 0;
            largestW = std::max(largestW, w);
            largestH = std::max(largestH, h);
        }
    }

    std::vector<uint8_t> source = ReadPixels((HBITMAP)m_hObject, m_width, m_height);
    if (source.empty())
        return 0;
    std::vector<uint8_t> dest((size_t)largestW * (size_t)largestH * 4);
    PreFill(dest.data(), largestW, largestH, m_fillColor);

    int inW = m_width, inH = m_height, outW = m_width, outH = m_height;
    for (size_t i = 0; i < processors.size(); ++i) {
        if (i > 0) {
            // The previous output is the next input.
            const size_t needed = (size_t)outW * (size_t)outH * 4;
            if (needed > source.size())
                source.resize(needed);
            std::memcpy(source.data(), dest.data(), needed);
            inW = outW;
            inH = outH;
            // Without this refill, pixels that the next step leaves alone would show the previous
            // step's output.
            PreFill(dest.data(), largestW, largestH, m_fillColor);
        }
        // CalcDestSize changes its arguments in place, so the output size has to start from the
        // input size.
        outW = inW;
        outH = inH;
        processors[i]->CalcDestSize(outW, outH);
        if (!processors[i]->Process(source.data(), inW, inH, dest.data(), outW, outH))
            return 0;
    }

    HDC screen = ::GetDC(nullptr);
    HBITMAP result = ::CreateCompatibleBitmap(screen, outW, outH);
    BITMAPINFO info = TopDownInfo(outW, outH);
    const bool written = result && ::SetDIBits(screen, result, 0, (UINT)outH, dest.data(), &info, DIB_RGB_COLORS) == outH;
    ::ReleaseDC(nullptr, screen);
    if (!written) {
        if (result)
            ::DeleteObject(result);
        return 0;
    }
    // The failures above return before this point and so leave the old bitmap in place.
    DeleteObject();
    return AttachBitmap(result) ? 1 : 0;
}

int CProcessedBitmap::ProcessWith(CBitmapProcessor* processor)
{
    return Process(std::vector<CBitmapProcessor*>{processor});
}

// The pattern is placed by s_layout, so the layout must be set before this call.
int CProcessedBitmap::ReplaceKeyColor(COLORREF color)
{
    CPatternKeyProcessor processor;
    processor.SetKeyColor(GetRValue(color), GetGValue(color), GetBValue(color));
    return ProcessWith(&processor);
}

void CBitmapProcessor::CalcDestSize(int&, int&) const {}

int CBitmapProcessor::Process(const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dest, int destWidth,
                              int destHeight)
{
    // Same size: a copy row by row (the sizes are equal unless a subclass changed them).
    const int w = std::min(srcWidth, destWidth), h = std::min(srcHeight, destHeight);
    // Source and dest rows have their own strides. If a subclass enlarges the size, only the
    // top-left part is written and the rest keeps the fill colour.
    for (int y = 0; y < h; ++y)
        std::memcpy(dest + (size_t)y * destWidth * 4, src + (size_t)y * srcWidth * 4, (size_t)w * 4);
    return 1;
}

// If the pattern cannot be loaded, m_patternPixels stays empty and Process copies key pixels
// unchanged.
CPatternKeyProcessor::CPatternKeyProcessor(DWORD value, UINT patternId) : m_value(value)
{
    m_pattern.m_fillColor = 0xFFFFFF;
    if (patternId && m_pattern.LoadBitmap(patternId))
        m_patternPixels = CProcessedBitmap::ReadPixels((HBITMAP)m_pattern.m_hObject, m_pattern.m_width,
                                                       m_pattern.m_height);
}

void CPatternKeyProcessor::SetKeyColor(BYTE red, BYTE green, BYTE blue)
{
    m_hasKey = true;
    m_key[0] = red;
    m_key[1] = green;
    m_key[2] = blue;
}

int CPatternKeyProcessor::Process(const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dest, int destWidth,
                                  int destHeight)
{
    const int w = std::min(srcWidth, destWidth), h = std::min(srcHeight, destHeight);
    const std::vector<POINT>& layout = CHotToolBar::s_layout;
    const int patternW = m_pattern.m_width, patternH = m_pattern.m_height;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const uint8_t* from = src + ((size_t)j * srcWidth + i) * 4;
            uint8_t* to = dest + ((size_t)j * destWidth + i) * 4;
            // m_key holds red, green, blue while a pixel holds blue, green, red, hence the crossed
            // indexes.
            if (m_hasKey && !m_patternPixels.empty() && from[2] == m_key[0] && from[1] == m_key[1] &&
                from[0] == m_key[2]) {
                // The strip holds 24-pixel images side by side, without any for separators, just
                // as s_layout has no entry for them. Pixel (50, 10) is column 2 of image 2; with
                // that button at (71, 3) it takes pattern pixel (73, 13).
                const size_t button = (size_t)(i / 24);
                if (button < layout.size()) {
                    const int px = i % 24 + layout[button].x, py = j + layout[button].y;
                    if (px >= 0 && py >= 0 && px < patternW && py < patternH)
                        from = m_patternPixels.data() + ((size_t)py * patternW + px) * 4;
                }
            }
            std::memcpy(to, from, 4);
        }
    }
    return 1;
}

CHotToolBar::CHotToolBar()
{
    for (CProcessedBitmap& bitmap : m_bitmaps)
        bitmap.m_fillColor = 0xFFFFFF;
}

BOOL CHotToolBar::LoadButtonImages(UINT bitmapId, COLORREF maskColor, const int* layout)
{
    if (layout) {
        s_layout.clear();
        // The flags 0, 1, 0 move x from 3 to 34, then 40, then 71, and store 3 and 40.
        int x = 3;
        for (int i = 0; i < layout[0]; ++i) {
            if (layout[1 + i]) {
                x += 6;
            } else {
                s_layout.push_back(POINT{x, 3});
                x += 31;
            }
        }
    } else {
        // Dropping the old list makes the new images start at index 0 instead of being appended.
        m_bitmaps[0].DeleteObject();
        m_images[0].DeleteImageList();
    }
    if (!m_bitmaps[0].LoadBitmap(bitmapId))
        return FALSE;
    // This must come before Add, which copies the strip's pixels into the image list.
    m_bitmaps[0].ReplaceKeyColor(RGB(255, 0, 255));
    if (!m_images[0].m_hImageList && !m_images[0].Create(24, 24, ILC_COLOR24 | ILC_MASK, 1, 1))
        return FALSE;
    if (m_images[0].Add(&m_bitmaps[0], maskColor) < 0)
        return FALSE;
    if (m_hWnd)
        GetToolBarCtrl().SetImageList(&m_images[0]);
    return TRUE;
}

BOOL CHotToolBar::ReloadButtonImages(UINT bitmapId, COLORREF maskColor)
{
    const BOOL loaded = LoadButtonImages(bitmapId, maskColor, nullptr);
    // A failed load has already dropped the old images, so the repaint does not depend on the
    // result.
    if (m_hWnd)
        Invalidate();
    return loaded;
}

LRESULT CHotToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND) {
        // The window rectangle is converted to client coordinates, so the fill also spans any
        // non-client border as far as the DC allows.
        RECT window;
        GetWindowRect(&window);
        ::ScreenToClient(m_hWnd, (POINT*)&window.left);
        ::ScreenToClient(m_hWnd, (POINT*)&window.right);
        CDC::FromHandle((HDC)wParam)->FillSolidRect(&window, 0xE3DFE0);
        return TRUE;
    }
    return CToolBar::WindowProc(message, wParam, lParam);
}
