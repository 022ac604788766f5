#include "preview/ui/PreviewWnd.h"

#include "engine/CorvessaDoc.h"
#include "engine/RecoveredFile.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/winui/Dib.h"

#include <memory>
#include <vector>

int CPreviewWnd::RenderThumbnail(CFileRecord* record, CDC* screenDc, CDC* thumbnailDc, CBitmap** thumbnail,
                                 int boxWidth, int boxHeight, CProgressCtrl*)
{
    if (thumbnail)
        *thumbnail = nullptr;
    m_imageWidth = m_imageHeight = 0;
    if (!record || !thumbnail || !thumbnailDc || !m_document || record->IsDirectory() || boxWidth < 1 ||
        boxHeight < 2 || record->m_size == 0 || record->m_size > kMaxThumbnailFile)
        return 0;
    CRecoveredFile file(m_document, record);
    if (!file.Open())
        return 0;
    std::vector<BYTE> data((size_t)record->m_size);
    const size_t got = (size_t)file.Read(data.data(), data.size());
    file.Close();
    winui::DibInfo info;
    std::vector<uint32_t> pixels;
    if (!winui::DecodeBmpFile(data.data(), got, info, pixels, nullptr) || info.width < 1 || info.height < 1)
        return 0;
    m_imageWidth = info.width;
    m_imageHeight = info.height;

    // A colour bitmap: one compatible with a fresh memory DC would be monochrome.
    auto bitmap = std::make_unique<CBitmap>();
    if (screenDc) {
        if (!bitmap->CreateCompatibleBitmap(screenDc, boxWidth, boxHeight - 1))
            return 0;
    } else {
        BITMAPINFO box{};
        box.bmiHeader.biSize = sizeof box.bmiHeader;
        box.bmiHeader.biWidth = boxWidth;
        box.bmiHeader.biHeight = -(boxHeight - 1);
        box.bmiHeader.biPlanes = 1;
        box.bmiHeader.biBitCount = 32;
        box.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        if (!bitmap->Attach(::CreateDIBSection(nullptr, &box, DIB_RGB_COLORS, &bits, nullptr, 0)))
            return 0;
    }
    // Raw selection: the framework's temporary handle objects belong to the UI thread.
    HGDIOBJ previous = ::SelectObject(thumbnailDc->m_hDC, (HBITMAP)bitmap->m_hObject);
    thumbnailDc->FillSolidRect(0, 0, boxWidth, boxHeight, RGB(255, 255, 255));
    // Shrunk to fit, never enlarged, centred.
    const double sx = (double)boxWidth / info.width;
    const double sy = (double)boxHeight / info.height;
    const double s = sx >= sy ? sy : sx;
    int width = info.width, height = info.height;
    if (sx < 1 || sy < 1) {
        width = (int)(info.width * s);
        height = (int)(info.height * s);
    }
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = info.width;
    bmi.bmiHeader.biHeight = -info.height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    thumbnailDc->SetStretchBltMode(COLORONCOLOR);
    ::StretchDIBits(thumbnailDc->m_hDC, (boxWidth - width) / 2, (boxHeight - height) / 2, width, height, 0, 0,
                    info.width, info.height, pixels.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
    ::SelectObject(thumbnailDc->m_hDC, previous);
    *thumbnail = bitmap.release();
    return 1;
}
