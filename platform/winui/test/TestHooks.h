// Test hooks for windows: the offscreen application, synthetic input to an
// HWND in client coordinates, grabs to PNG and pumping.
#pragma once

#include "platform/winui/WinUser.h"

#include <string>

namespace winui::test {

// QT_QPA_PLATFORM=offscreen, one QApplication for the process, the layer started.
void EnsureApplication();

// Mouse input through the window's widget, as Qt would deliver it.
void MouseDown(HWND hwnd, int x, int y);
void MouseUp(HWND hwnd, int x, int y);
void MouseMove(HWND hwnd, int x, int y);
void Click(HWND hwnd, int x, int y);
// Leaving the window (Qt's leave event).
void MouseLeave(HWND hwnd);
// A key press and release sent to hwnd (virtual key; text typed with it).
void Key(HWND hwnd, int vk, bool shift = false, bool control = false);
// Types ANSI text (code page 932) into hwnd as WM_CHAR messages.
void Type(HWND hwnd, const std::string& ansiText);
// Asks Qt to close the top-level window (the close box).
void CloseBox(HWND hwnd);

// Renders the window (paint events run) and saves it as PNG; false on failure.
bool Grab(HWND hwnd, const std::string& pngPath);
// The build folder's place for the PNG of a test.
std::string GrabPath(const std::string& name);

// Dispatches every pending message of the thread (bounded); returns how many.
int PumpAll();

} // namespace winui::test
