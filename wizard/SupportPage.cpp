/*
 * Lays out the support page by attaching to controls already in the dialog template, then moving
 * them and changing their font. One table drives the label and link rows, and each link takes its
 * address from its own caption. Commands either go on through SendPageCommand or open a web page.
 */
#include "wizard/SupportPage.h"

#include "core/ui/WindowHelpers.h"
#include "resources/resource.h"

namespace {

constexpr int kPictureId = 1917;
constexpr int kVersionId = 1915;

struct SupportRow {
    int y;
    int labelId;
    int labelWidth;
    int linkId;
};

// Home page, FAQ, contact, updates.
constexpr SupportRow kRows[CSupportPage::kLinkCount] = {
    {263, 1907, 130, 1911},
    {306, 1908, 230, 1912},
    {349, 1909, 130, 1913},
    {392, 1910, 130, 1914},
};

} // namespace

CSupportPage::CSupportPage(CWnd* parent) : CWizardPage(IDD_PAGE_SUPPORT, parent) {}

BOOL CSupportPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    PlaceHelpAndLogo(this, m_help, m_logo);
    PlaceBackButton(this, m_back);

    // The application font at 18 pixels.
    m_font.CreateFont(18, 0, 0, 0, 400, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 2, 17, "MS UI Gothic");
    // WM_SETFONT hands over only the handle, so the font is a member and lives as long as the
    // page's controls use it.
    const WPARAM font = (WPARAM)(HFONT)m_font;

    MoveControl(this, kPictureId, 90, 165);
    // A control absent from the template fails to subclass and is skipped; the rest of the page is
    // still set up.
    if (m_version.SubclassDlgItem(kVersionId, this)) {
        m_version.SetWindowPos(nullptr, 550, 190, 170, kRowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        m_version.SendMessage(WM_SETFONT, font, TRUE);
    }
    for (int i = 0; i < kLinkCount; ++i) {
        const SupportRow& row = kRows[i];
        if (m_labels[i].SubclassDlgItem((UINT)row.labelId, this)) {
            m_labels[i].SetWindowPos(nullptr, kLabelX, row.y, row.labelWidth, kRowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
            m_labels[i].SendMessage(WM_SETFONT, font, TRUE);
        }
        CHyperLink2& link = m_links[i];
        if (!link.SubclassDlgItem((UINT)row.linkId, this))
            continue;
        // The font must be set before the text is measured below, or the link would get the size
        // of its old font.
        link.SendMessage(WM_SETFONT, font, TRUE);
        // The link's own text is its target.
        char target[kMaxLinkText + 1] = {};
        ::GetWindowText(link.m_hWnd, target, kMaxLinkText + 1);
        link.SetURL(target);
        CSize size = MeasureTextInWindowFont(&link, CString(target));
        // The first row puts its label at x 90 to 220 and its link at x 300, both at y 263.
        link.SetWindowPos(nullptr, kLinkX, row.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    AddWhiteRect(46, 150, 705, 322);
    return TRUE;
}

BOOL CSupportPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Control notifications carry a window handle in lParam, and accelerators a nonzero high word;
    // both go to the base class.
    if (lParam != 0 || HIWORD(wParam) != 0)
        return CWizardPage::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case kPageHelpId: SendPageCommand(this, kPageHelpId); return TRUE;
    case kPageBackId: SendPageCommand(this, kPageBackId); return TRUE;
    case kPageLogoId: OpenMakerWebPage(); return TRUE;
    case kPartnerPageCommand: OpenPartnerWebPage(); return TRUE;
    default: return CWizardPage::OnCommand(wParam, lParam);
    }
}
