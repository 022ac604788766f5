// The layer's own message box window (the prompt registered by the
// framework shows it); MessageBox itself is declared in WinUser.h.
#pragma once

#include "platform/winui/WinUser.h"

#include <string>

// Runs a modal box with the buttons of type; IDOK, IDCANCEL, IDYES, IDNO ...
int ShowMessageBoxWindow(HWND owner, const std::string& text, const std::string& caption, UINT type);
