// What the source selection pages share: their buttons placed and sized to
// their bitmaps, the page text, the web pages of the logo, and the page
// protocol's send to the frame.
#pragma once

#include "platform/win32/Win32Types.h"

class CRichEditCtrl;
class CSkinButton;
class CWnd;

// Page client positions of the furniture, in pixels.
struct PagePoint {
    int x;
    int y;
};
constexpr PagePoint kHelpButtonAt{682, 13};
constexpr PagePoint kLogoButtonAt{30, 525};
constexpr PagePoint kBackButtonLeftAt{420, 495};
constexpr PagePoint kActionButtonAt{590, 495};
constexpr int kPageTextLeft = 450;
constexpr int kPageTextTop = 165;
constexpr int kPageTextSize = 270;

// The list panel and the text panel of a source page.
constexpr int kListLeft = 50;
constexpr int kListTop = 150;
constexpr int kListWidth = 330;
constexpr int kListHeight = 300;
constexpr int kTextPanelLeft = 435;
constexpr int kTextPanelTop = 150;
constexpr int kTextPanelWidth = 300;
constexpr int kTextPanelHeight = 300;

// Commands the pages send to the frame or handle themselves.
enum : UINT {
    PAGE_COMMAND_LOGO = 1007,
    PAGE_COMMAND_HELP = 1008,
    PAGE_COMMAND_BACK = 1018,
    PAGE_COMMAND_PARTNER_PAGE = 803,
};

// Loads the bitmaps (0: none), moves the button without resizing it, then
// sizes it to its up bitmap.
void PlaceSkinButton(CSkinButton& button, UINT up, UINT down, UINT hover, UINT disabled, PagePoint at);
// Help, and the logo hidden with its shape test off.
void PlaceHelpAndLogo(CSkinButton& help, CSkinButton& logo);
// The rich edit at its place, wrapping to its width, with the RTF resource streamed in.
void ShowPageText(CRichEditCtrl& text, UINT rtfId);
// Opens the maker's or the partner's web page.
void OpenMakerPage();
void OpenPartnerPage();
// The page protocol: WM_COMMAND(0, command) to the frame. The frame may
// destroy the page inside the send, so this is the caller's last act.
void SendPageCommand(CWnd* page, UINT command);
