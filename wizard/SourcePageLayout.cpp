#include "wizard/SourcePageLayout.h"

#include "platform/afx/ui/RichEditCtrl.h"
#include "core/ui/WindowHelpers.h"
#include "resources/resource.h"
#include "ui/PageUtilities.h"
#include "ui/SkinButton.h"

namespace {

const char kMakerPage[] = "https://www.velmorant.example.jp/";
const char kPartnerPage[] = "https://partner.velmorant.example.jp/";

} // namespace

void PlaceSkinButton(CSkinButton& button, UINT up, UINT down, UINT hover, UINT disabled, PagePoint at)
{
    if (!button.GetSafeHwnd())
        return;
    button.SetBitmapIds(up, down, hover, disabled);
    button.SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    button.SizeToBitmap();
}

void PlaceHelpAndLogo(CSkinButton& help, CSkinButton& logo)
{
    PlaceSkinButton(help, IDB_HELP_U, IDB_HELP_D, IDB_HELP_F, 0, kHelpButtonAt);
    PlaceSkinButton(logo, IDB_LOGO_U, IDB_LOGO_D, IDB_LOGO_F, 0, kLogoButtonAt);
    logo.m_useMask = 0;
    if (logo.GetSafeHwnd())
        logo.ShowWindow(SW_HIDE);
}

void ShowPageText(CRichEditCtrl& text, UINT rtfId)
{
    if (!text.GetSafeHwnd())
        return;
    text.SetWindowPos(nullptr, kPageTextLeft, kPageTextTop, kPageTextSize, kPageTextSize,
                      SWP_NOZORDER | SWP_NOACTIVATE);
    text.SetTargetDevice(nullptr, 0);
    CString rtf = LoadPageText(rtfId);
    StreamRtfIntoRichEdit(&text, rtf);
}

void OpenMakerPage()
{
    OpenWithShell(kMakerPage, SW_SHOWNORMAL);
}

void OpenPartnerPage()
{
    OpenWithShell(kPartnerPage, SW_SHOWNORMAL);
}

void SendPageCommand(CWnd* page, UINT command)
{
    if (!page || !page->GetSafeHwnd())
        return;
    if (CWnd* frame = page->GetParent())
        frame->SendMessage(WM_COMMAND, 0, (LPARAM)command);
}
