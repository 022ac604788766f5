/*
 * Paints a wizard page's background and panels, and keeps Enter and Escape inside the page.
 * Callers hand over a bitmap and register rectangles beforehand; these calls draw nothing, and the
 * stored values are read at the next background erase. That erase copies the bitmap first, then
 * draws the frames, then the white panels, so later layers cover earlier ones. The frame itself
 * comes from a free function that works outwards from an area's inclusive corners.
 */
#include "ui/WizardPage.h"

#include "platform/afx/ui/Dc.h"

namespace {

RECT AreaRect(int left, int top, int width, int height)
{
    return RECT{left, top, left + width - 1, top + height - 1};
}

} // namespace

CWizardPage::CWizardPage(UINT templateId, CWnd* parent) : CDialog(templateId, parent), m_templateId(templateId) {}

CWizardPage::CWizardPage(LPCSTR templateName, CWnd* parent) : CDialog(templateName, parent)
{
    // A name made from an integer id carries the id in the pointer value itself; a real string
    // leaves m_templateId at 0.
    if (IS_INTRESOURCE(templateName))
        m_templateId = (UINT)(ULONG_PTR)templateName;
}

BEGIN_MESSAGE_MAP(CWizardPage, CDialog)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CWizardPage::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
}

BOOL CWizardPage::OnInitDialog()
{
    CDialog::OnInitDialog();
    return TRUE;
}

BOOL CWizardPage::PreTranslateMessage(MSG* msg)
{
    // Returning TRUE marks the key as handled, so the dialog manager does not get to turn it into
    // IDOK or IDCANCEL.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) {
        if (msg->wParam == VK_ESCAPE)
            OnCancel();
        else
            OnOK();
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

int CWizardPage::SetBackground(CBitmap* bitmap)
{
    m_background = bitmap;
    return 1;
}

int CWizardPage::AddFrameRect(int left, int top, int width, int height)
{
    // A full array leaves the count alone, so the index below stays inside it: the sixth frame
    // gets 0.
    if (m_framedCount >= kMaxFramedAreas)
        return 0;
    m_framedAreas[m_framedCount++] = AreaRect(left, top, width, height);
    return 1;
}

int CWizardPage::AddWhiteRect(int left, int top, int width, int height)
{
    if (m_whiteCount >= kMaxWhiteAreas)
        return 0;
    m_whiteAreas[m_whiteCount++] = AreaRect(left, top, width, height);
    return 1;
}

BOOL CWizardPage::OnEraseBkgnd(CDC* dc)
{
    // Without a bitmap the registered areas are not drawn either.
    if (!m_background || !m_background->GetSafeHandle())
        return CDialog::OnEraseBkgnd(dc);
    BITMAP info{};
    m_background->GetBitmap(&info);
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* old = memory.SelectObject(m_background);
    dc->BitBlt(0, 0, info.bmWidth, info.bmHeight, &memory, 0, 0, SRCCOPY);
    // The page's bitmap must be out of the memory DC before that DC goes, since a bitmap can be
    // selected into one DC at a time.
    memory.SelectObject(old);

    for (int i = 0; i < m_framedCount; ++i)
        DrawPageAreaFrame(dc, m_framedAreas[i]);
    CBrush white(RGB(255, 255, 255));
    for (int i = 0; i < m_whiteCount; ++i) {
        // FillRect leaves out right and bottom: an area of 50..149 turns white over 50..148, and
        // the frame's inner band covers 149.
        dc->FillRect(&m_whiteAreas[i], &white);
        DrawPageAreaFrame(dc, m_whiteAreas[i]);
    }
    return TRUE;
}

void FillFrameBand(CDC* dc, const RECT& r, CBrush* brush, int band)
{
    const RECT strips[4] = {
        {r.left, r.top, r.right, r.top + band},
        {r.right - band, r.top + band, r.right, r.bottom},
        {r.left, r.bottom - band, r.right, r.bottom},
        {r.left, r.top, r.left + band, r.bottom},
    };
    for (const RECT& strip : strips)
        dc->FillRect(&strip, brush);
}

void DrawPageAreaFrame(CDC* dc, const RECT& area)
{
    // For an area of 50..149 this is 40..158, and Rectangle paints its border on 40 and 157.
    RECT r{area.left - 10, area.top - 10, area.right + 9, area.bottom + 9};
    CPen dark(PS_SOLID, 1, RGB(0x2E, 0x5A, 0x84));
    CPen* oldPen = dc->SelectObject(&dark);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(r.left, r.top, r.right, r.bottom);
    dc->SelectObject(oldBrush);

    // Growing by one puts the second light line just outside the dark border, at 158 in the same
    // example.
    r.right += 1;
    r.bottom += 1;
    CPen light(PS_SOLID, 1, RGB(0xC2, 0xDA, 0xF2));
    dc->SelectObject(&light);
    dc->MoveTo(r.left + 1, r.bottom - 2);
    dc->LineTo(r.left + 1, r.top + 1);
    dc->LineTo(r.right - 2, r.top + 1);
    dc->MoveTo(r.left, r.bottom - 1);
    dc->LineTo(r.right - 1, r.bottom - 1);
    dc->LineTo(r.right - 1, r.top);
    dc->SelectObject(oldPen);

    CBrush band5(RGB(0xF5, 0xF5, 0xF5));
    FillFrameBand(dc, RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, &band5, 5);
    CBrush band3(RGB(0xB5, 0xB5, 0xB5));
    FillFrameBand(dc, RECT{r.left + 7, r.top + 7, r.right - 7, r.bottom - 7}, &band3, 3);
}
