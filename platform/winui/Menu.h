// Test hooks of the pop-up menus.
#pragma once

#include "platform/winui/MenuDefs.h"

#include <functional>

namespace winui {

// Answers TrackPopupMenu in place of the user: the command id chosen (0 to
// cancel). A greyed, disabled, separator or unknown id is refused (as a
// click on it is) and the menu ends with nothing chosen. The owner's
// WM_INITMENUPOPUP for the menu and for the sub-menu holding the choice
// runs first, so items greyed there are refused too. Empty: Qt shows it.
typedef std::function<UINT(HMENU menu, HWND owner, int x, int y)> PopupMenuChooser;
void SetPopupMenuChooser(PopupMenuChooser chooser);

// The height of the window's menu bar in its client area (0 without one).
int MenuBarHeight(HWND hwnd);
// Chooses command id from the window's menu bar as a click does: the pop-ups
// on the way get WM_INITMENUPOPUP, and an item still enabled posts its
// WM_COMMAND. FALSE when nothing was posted.
BOOL ChooseMenuBarCommand(HWND hwnd, UINT id);
// Sends owner WM_MENUSELECT as the pointer resting on item id of menu (or
// of one of its sub-menus) does; id 0: as the menu closing does.
BOOL SelectMenuItem(HWND owner, HMENU menu, UINT id);

} // namespace winui
