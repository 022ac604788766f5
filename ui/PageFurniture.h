// What every wizard page shares: placing its skin buttons, the page text in
// its rich edit, reporting a button to the frame, the two web pages.
#pragma once

#include "platform/afx/ui/RichEditCtrl.h"
#include "ui/SkinButton.h"
#include "ui/WizardPage.h"

// Common control and command ids of the pages.
constexpr int kPageHelpId = 1008;
constexpr int kPageLogoId = 1007;
constexpr int kPageBackId = 1018;
constexpr int kPageTextId = 1011;
// A command with no control: the partner's web page.
constexpr int kPartnerPageCommand = 803;

// The maker's and the partner's web pages (neutral placeholders).
extern const char kMakerWebPage[];
extern const char kPartnerWebPage[];

struct SkinButtonPlace {
    int id;
    UINT up, down, hover;
    int x, y;
    UINT disabled = 0;
};

// Binds the page's control to the button, loads its bitmaps, moves it
// without resizing and sizes it to its up bitmap.
BOOL PlaceSkinButton(CWnd* page, CSkinButton& button, const SkinButtonPlace& place);
// Help at (682, 13) and the hidden logo at (30, 525) whose shape does not matter.
void PlaceHelpAndLogo(CWnd* page, CSkinButton& help, CSkinButton& logo);
// Back at (x, 495).
void PlaceBackButton(CWnd* page, CSkinButton& back, int x = 590);

// Control 1011 at (450, 165), 270 x 270, wrapping to its width, with the RTF
// text `rtfId` streamed in; the white area (435, 150, 300, 300) around it.
BOOL PreparePageText(CWizardPage* page, CRichEditCtrl& text, UINT rtfId);
// Streams RTF `rtfId` into the page text; the text stays when the resource is missing or empty.
void ShowPageText(CRichEditCtrl& text, UINT rtfId);

// Moves a control without resizing it.
void MoveControl(CWnd* page, int id, int x, int y);
// The instruction band above a page's lists at (46, 120), as wide as they
// are (705 pixels, to the page's right margin), its height kept.
void PlaceInstructionBand(CWnd& band);

// The page protocol: WM_COMMAND(0, command) sent to the frame. The frame may
// destroy the page inside the send: nothing of the page may be used after it.
void SendPageCommand(CWnd* page, UINT command);
// WM_COMMAND(IDCANCEL, 0) to the frame: the modal wizard ends.
void SendEndWizard(CWnd* page);

void OpenMakerWebPage();
void OpenPartnerWebPage();

// The commands every page answers alike: Help and (where the page has it)
// Back go to the frame, the logo and command 803 open the web pages. TRUE
// when id was one of them; after Help or Back the page may be gone.
BOOL HandlePageFurnitureCommand(CWnd* page, UINT id, bool hasBack);
