/*
 * Shows a choice of one of seven methods as a stack of blocks and lets a click on the stack change
 * it. OnInitDialog loads four bitmaps with their palettes and makes an off-screen gauge bitmap; if
 * a step fails, all of them are freed and OnPaint draws nothing. A click goes through
 * HitTestMethod to m_method, then the texts and the gauge bitmap are redone and the window is
 * invalidated, so OnPaint just copies finished pictures. The GDI objects live from OnInitDialog to
 * OnDestroy, while m_method outlasts the window and can be read after DoModal.
 */
#include "sectortools/ui/WipeMethodDlg.h"

#include "platform/win32/Resources.h"
#include "platform/winui/Gdi.h"
#include "sectortools/FileWipe.h"

#include <cstring>
#include <vector>

namespace {

// The gauge's place in the dialog. HitTestMethod works in the same coordinates, so moving the
// gauge means changing its limits too: the top block lies at 3 in the gauge and 25 + 3 = 28 in the
// dialog, the first y that gives method 7.
const int kGaugeX = 15, kGaugeY = 25, kGaugeWidth = 49, kGaugeHeight = 229;
const int kBackgroundCopyHeight = 299;
const int kBlockWidth = 33, kBlockHeight = 30, kBlockX = 2;
// Tops of the blocks from the bottom one upwards, 30 apart, so method 3 fills 183, 153 and 123.
const int kBlockY[7] = {183, 153, 123, 93, 63, 33, 3};
const int kIndicatorX = 322, kIndicatorY = 235, kIndicatorWidth = 27, kIndicatorHeight = 13;

struct MethodTexts {
    UINT category;
    UINT description;
    const char* passes;
};
// Indexed by method number. Entry 0 has a category but neither description nor passes, which is
// why SetMethodTexts leaves those two controls alone for method 0. The passes are fixed text and
// have to agree with GetWipePassCount.
const MethodTexts kTexts[8] = {
    {IDS_WIPE_CATEGORY_STANDARD, 0, nullptr},
    {IDS_WIPE_CATEGORY_STANDARD, IDS_WIPE_DESCRIPTION_1, "1"},
    {IDS_WIPE_CATEGORY_STANDARD, IDS_WIPE_DESCRIPTION_2, "1"},
    {IDS_WIPE_CATEGORY_STANDARD, IDS_WIPE_DESCRIPTION_3, "2"},
    {IDS_WIPE_CATEGORY_STANDARD, IDS_WIPE_DESCRIPTION_4, "3"},
    {IDS_WIPE_CATEGORY_MEDIUM, IDS_WIPE_DESCRIPTION_5, "7"},
    {IDS_WIPE_CATEGORY_STRONG, IDS_WIPE_DESCRIPTION_6, "13"},
    {IDS_WIPE_CATEGORY_STRONG, IDS_WIPE_DESCRIPTION_7, "36"},
};

// Size of the colour table of a packed DIB header, or -1 when the header
// is not one this loader takes.
long ColourTableBytes(const BITMAPINFOHEADER& h)
{
    // A header shorter than 40 bytes, such as the 12-byte core header, has other field offsets and
    // is refused; longer headers begin with the same fields and pass.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1)
        return -1;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8: {
        // A biClrUsed of 0 stands for a full table: at 8 bits that is 256 entries, or 1,024 bytes.
        // A count above the full table is refused, which also keeps the product small.
        const DWORD entries = h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount);
        if (entries > (1u << h.biBitCount))
            return -1;
        return (long)entries * (long)sizeof(RGBQUAD);
    }
    case 16:
    case 24:
    // With bit fields, three 32-bit colour masks stand where the table would be.
    case 32: return h.biCompression == 3 /* BI_BITFIELDS */ ? 12 : 0;
    default: return -1;
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CWipeMethodDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CWipeMethodDlg::CWipeMethodDlg(CWnd* parent) : CDialog(IDD_WIPE_METHOD, parent), m_method(3) {}

// The ranges overlap by one pixel and the first match wins, so the order of the tests matters: y =
// 58 fits both 7 and 6 and gives 7, and y = 208 gives 2 rather than 1.
int CWipeMethodDlg::HitTestMethod(int x, int y)
{
    if (x <= 16 || x > 50)
        return 0;
    if (y > 27 && y <= 58)
        return 7;
    if (y > 57 && y <= 88)
        return 6;
    if (y > 87 && y <= 118)
        return 5;
    if (y > 117 && y <= 148)
        return 4;
    if (y > 147 && y <= 178)
        return 3;
    if (y > 177 && y <= 208)
        return 2;
    if (y >= 208 && y <= 238)
        return 1;
    return 0;
}

BOOL CWipeMethodDlg::LoadPaletteBitmap(UINT id, CBitmap& bitmap, CPalette& palette)
{
    HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(id), RT_BITMAP);
    if (!found)
        return FALSE;
    const DWORD size = SizeofResource(nullptr, found);
    HGLOBAL loaded = LoadResource(nullptr, found);
    const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (!data || size < sizeof(BITMAPINFOHEADER))
        return FALSE;
    BITMAPINFOHEADER header;
    std::memcpy(&header, data, sizeof header);
    const long table = ColourTableBytes(header);
    // Added in 64 bits so that a huge biSize cannot wrap around and pass. After this the whole
    // colour table is known to lie inside the resource.
    if (table < 0 || header.biSize > size || (ULONGLONG)header.biSize + (ULONGLONG)table > size)
        return FALSE;
    const BYTE* colours = data + header.biSize;
    if (header.biBitCount <= 8) {
        const UINT entries = 1u << header.biBitCount;
        // The table may be shorter than the palette; the entries it lacks become black.
        const UINT present = (UINT)(table / (long)sizeof(RGBQUAD));
        std::vector<BYTE> bytes(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * entries);
        auto* logical = reinterpret_cast<LOGPALETTE*>(bytes.data());
        logical->palVersion = 0x300;
        logical->palNumEntries = (WORD)entries;
        for (UINT i = 0; i < entries; ++i) {
            PALETTEENTRY& e = logical->palPalEntry[i];
            // A table entry is stored blue, green, red, reserved, the reverse of the palette
            // entry's order.
            const BYTE* q = colours + 4 * (size_t)i;
            e.peBlue = i < present ? q[0] : 0;
            e.peGreen = i < present ? q[1] : 0;
            e.peRed = i < present ? q[2] : 0;
            e.peFlags = 0;
        }
        if (!palette.CreatePalette(logical))
            return FALSE;
    }
    HDC screen = GetDC(nullptr);
    // The palette has to be selected and realised before CreateDIBitmap, which matches the colours
    // through this context. Above 8 bits no palette is created here.
    HPALETTE old = palette.m_hObject ? SelectPalette(screen, (HPALETTE)palette.m_hObject, FALSE) : nullptr;
    if (palette.m_hObject)
        RealizePalette(screen);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(data);
    const BYTE* bits = colours + table;
    // Rows are padded to 4 bytes: 33 pixels at 8 bits give (264 + 31) / 32 = 9 units, or 36 bytes.
    const ULONGLONG stride = (((ULONGLONG)header.biWidth * header.biBitCount + 31) / 32) * 4;
    // A negative height marks a top-down bitmap. It is widened before the sign change because the
    // lowest 32-bit value has no positive counterpart.
    const ULONGLONG rows = header.biHeight < 0 ? (ULONGLONG)(-(LONGLONG)header.biHeight) : (ULONGLONG)header.biHeight;
    HBITMAP made = nullptr;
    // Compressions 1 and 2 are run-length encoded, so their size does not follow from the stride;
    // they are refused. For the rest, all rows must lie inside the resource before GDI reads them.
    if (header.biWidth > 0 && rows > 0 && header.biCompression != 1 && header.biCompression != 2 &&
        (ULONGLONG)(bits - data) + stride * rows <= size)
        made = CreateDIBitmap(screen, &header, CBM_INIT, bits, info, DIB_RGB_COLORS);
    // The palette must be out of the context before it can be deleted below.
    if (old)
        SelectPalette(screen, old, FALSE);
    ReleaseDC(nullptr, screen);
    if (!made) {
        palette.DeleteObject();
        return FALSE;
    }
    bitmap.Attach(made);
    return TRUE;
}

BOOL CWipeMethodDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    bool loaded = LoadPaletteBitmap(IDB_WIPE_BLOCK, m_block, m_blockPalette) &&
                  LoadPaletteBitmap(IDB_WIPE_GAUGE, m_background, m_backgroundPalette) &&
                  LoadPaletteBitmap(IDB_WIPE_HEAVY, m_heavy, m_heavyPalette) &&
                  LoadPaletteBitmap(IDB_WIPE_LIGHT, m_light, m_lightPalette);
    CWnd* picture = GetDlgItem(IDC_WIPE_GAUGE);
    if (loaded && picture) {
        CClientDC pictureDc(picture);
        CDC memory;
        // The memory context is only a trial that one can be made; DrawGauge creates its own.
        if (memory.CreateCompatibleDC(&pictureDc) &&
            m_gauge.CreateCompatibleBitmap(&pictureDc, kGaugeWidth, kGaugeHeight)) {
            memory.DeleteDC();
            DrawGauge(m_method);
            SetMethodTexts(m_method);
            return TRUE;
        }
    }
    FreeBitmaps();
    return FALSE;
}

void CWipeMethodDlg::DrawGauge(int method)
{
    if (method < 0 || method > 7 || !m_gauge.m_hObject)
        return;
    CDC target, source;
    if (!target.CreateCompatibleDC(nullptr) || !source.CreateCompatibleDC(nullptr))
        return;
    CBitmap* oldTarget = target.SelectObject(&m_gauge);
    CBitmap* oldSource = source.SelectObject(&m_background);
    // Copying the background first wipes the blocks of the previous method, so going from 7 to 1
    // needs no other clearing.
    target.BitBlt(0, 0, kGaugeWidth, kBackgroundCopyHeight, &source, 0, 0, SRCCOPY);
    source.SelectObject(&m_block);
    for (int i = 0; i < method; ++i)
        target.BitBlt(kBlockX, kBlockY[i], kBlockWidth, kBlockHeight, &source, 0, 0, SRCCOPY);
    m_blocksDrawn = method;
    source.SelectObject(oldSource);
    // A bitmap can be selected into one context at a time, so m_gauge must be released here for
    // OnPaint to select it.
    target.SelectObject(oldTarget);
}

void CWipeMethodDlg::SetMethodTexts(int method)
{
    if (method < 0 || method > 7)
        return;
    CString category, head;
    category.LoadString(kTexts[method].category);
    head.Format("%d.  ", method);
    SetDlgItemText(IDC_WIPE_CATEGORY, head + category);
    if (method >= 1) {
        CString description;
        description.LoadString(kTexts[method].description);
        SetDlgItemText(IDC_WIPE_PASSES, kTexts[method].passes);
        SetDlgItemText(IDC_WIPE_DESCRIPTION, description);
    }
}

UINT CWipeMethodDlg::GetIndicatorId() const
{
    if (m_method < 1 || m_method > 7)
        return 0;
    return m_method <= 3 ? IDB_WIPE_LIGHT : IDB_WIPE_HEAVY;
}

void CWipeMethodDlg::OnPaint()
{
    // Constructed before the early return because it validates the update region; without that,
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (!m_gauge.m_hObject)
        return;
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc))
        return;
    CBitmap* old = memory.SelectObject(&m_gauge);
    const int mode = dc.SetStretchBltMode(COLORONCOLOR);
    dc.StretchBlt(kGaugeX, kGaugeY, kGaugeWidth, kGaugeHeight, &memory, 0, 0, kGaugeWidth, kGaugeHeight, SRCCOPY);
    dc.SetStretchBltMode(mode);
    if (GetDlgItem(IDC_WIPE_INDICATOR) && GetIndicatorId()) {
        memory.SelectObject(GetIndicatorId() == IDB_WIPE_LIGHT ? &m_light : &m_heavy);
        dc.BitBlt(kIndicatorX, kIndicatorY, kIndicatorWidth, kIndicatorHeight, &memory, 0, 0, SRCCOPY);
    }
    memory.SelectObject(old);
}

void CWipeMethodDlg::OnLButtonDown(UINT flags, CPoint point)
{
    CDialog::OnLButtonDown(flags, point);
    const int method = HitTestMethod(point.x, point.y);
    if (method == 0)
        return;
    // Set before the repaint because OnPaint picks the indicator from m_method, not from the gauge
    // bitmap.
    m_method = method;
    SetMethodTexts(method);
    DrawGauge(method);
    // No erase is needed, as the pictures cover their old places completely; this avoids flicker.
    Invalidate(FALSE);
}

void CWipeMethodDlg::FreeBitmaps()
{
    for (CGdiObject* object : {(CGdiObject*)&m_gauge, (CGdiObject*)&m_block, (CGdiObject*)&m_background,
                               (CGdiObject*)&m_heavy, (CGdiObject*)&m_light, (CGdiObject*)&m_blockPalette,
                               (CGdiObject*)&m_backgroundPalette, (CGdiObject*)&m_heavyPalette,
                               (CGdiObject*)&m_lightPalette})
        object->DeleteObject();
}

void CWipeMethodDlg::OnDestroy()
{
    // After a failed OnInitDialog this runs a second time, on objects already deleted.
    FreeBitmaps();
    CDialog::OnDestroy();
}
