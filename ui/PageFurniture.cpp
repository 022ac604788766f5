#include "ui/PageFurniture.h"

#include "core/ui/WindowHelpers.h"
#include "resources/resource.h"
#include "ui/PageUtilities.h"

const char kMakerWebPage[] = "https://corvessa.example/";
const char kPartnerWebPage[] = "https://partner.example/";

BOOL PlaceSkinButton(CWnd* page, CSkinButton& button, const SkinButtonPlace& place)
{
    if (!button.GetSafeHwnd() && !button.SubclassDlgItem((UINT)place.id, page))
        return FALSE;
    BOOL loaded = button.SetBitmapIds(place.up, place.down, place.hover, place.disabled);
    button.SetWindowPos(nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    button.SizeToBitmap();
    return loaded;
}

void PlaceHelpAndLogo(CWnd* page, CSkinButton& help, CSkinButton& logo)
{
    PlaceSkinButton(page, help, {kPageHelpId, IDB_HELP_U, IDB_HELP_D, IDB_HELP_F, 682, 13});
    PlaceSkinButton(page, logo, {kPageLogoId, IDB_LOGO_U, IDB_LOGO_D, IDB_LOGO_F, 30, 525});
    logo.ShowWindow(SW_HIDE);
    logo.m_useMask = 0;
}

void PlaceBackButton(CWnd* page, CSkinButton& back, int x)
{
    PlaceSkinButton(page, back, {kPageBackId, IDB_BACK_U, IDB_BACK_D, IDB_BACK_F, x, 495});
}

BOOL PreparePageText(CWizardPage* page, CRichEditCtrl& text, UINT rtfId)
{
    if (!text.GetSafeHwnd() && !text.SubclassDlgItem(kPageTextId, page))
        return FALSE;
    text.SetWindowPos(nullptr, 450, 165, 270, 270, SWP_NOZORDER | SWP_NOACTIVATE);
    text.SetTargetDevice(nullptr, 0);
    page->AddWhiteRect(435, 150, 300, 300);
    ShowPageText(text, rtfId);
    return TRUE;
}

void ShowPageText(CRichEditCtrl& text, UINT rtfId)
{
    CString rtf = LoadPageText(rtfId);
    if (!rtf.IsEmpty())
        StreamRtfIntoRichEdit(&text, rtf);
}

void MoveControl(CWnd* page, int id, int x, int y)
{
    if (HWND control = ::GetDlgItem(page->m_hWnd, id))
        ::SetWindowPos(control, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PlaceInstructionBand(CWnd& band)
{
    RECT now{};
    band.GetWindowRect(&now);
    band.SetWindowPos(nullptr, 46, 120, 705, now.bottom - now.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void SendPageCommand(CWnd* page, UINT command)
{
    HWND frame = ::GetParent(page->m_hWnd);
    if (frame)
        ::SendMessage(frame, WM_COMMAND, 0, (LPARAM)command);
}

void SendEndWizard(CWnd* page)
{
    HWND frame = ::GetParent(page->m_hWnd);
    if (frame)
        ::SendMessage(frame, WM_COMMAND, IDCANCEL, 0);
}

void OpenMakerWebPage()
{
    OpenWithShell(kMakerWebPage, SW_SHOWNORMAL);
}

void OpenPartnerWebPage()
{
    OpenWithShell(kPartnerWebPage, SW_SHOWNORMAL);
}

BOOL HandlePageFurnitureCommand(CWnd* page, UINT id, bool hasBack)
{
    switch (id) {
    case kPageHelpId:
        SendPageCommand(page, kPageHelpId);
        return TRUE;
    case kPageBackId:
        if (!hasBack)
            return FALSE;
        SendPageCommand(page, kPageBackId);
        return TRUE;
    case kPageLogoId:
        OpenMakerWebPage();
        return TRUE;
    case kPartnerPageCommand:
        OpenPartnerWebPage();
        return TRUE;
    default:
        return FALSE;
    }
}
