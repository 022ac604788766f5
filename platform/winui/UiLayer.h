// Start and stop of the window layer, and the hooks the framework classes
// (platform/afx/ui) and the resources plug in.
#pragma once

#include "platform/winui/WinUser.h"

#include <cstddef>
#include <string>

class QFont;
class QString;
class QWidget;

namespace winui {

// Makes the QApplication when there is none (offscreen when no display is
// set is the caller's choice through QT_QPA_PLATFORM) and installs the
// queue hooks for the calling thread, which becomes the UI thread.
void StartUi(int& argc, char** argv);
// Destroys every window, drops the fonts' Qt objects, removes the hooks and
// deletes the QApplication made by StartUi. Statics destroyed later may
// still call the layer: it then answers as if no window exists.
void StopUi();
// True between StartUi (or the first window, when a QApplication exists) and StopUi.
bool IsUiRunning();
// Installs the hooks when a QApplication exists; called by CreateWindowEx.
bool EnsureUiHooks();

// Called for every new window before its first message (WM_NCCREATE):
// the framework attaches its window object there.
typedef void (*WindowCreateHook)(HWND hwnd, const CREATESTRUCT* cs);
void SetWindowCreateHook(WindowCreateHook hook);

// Called by the modal loops for each message before the dialog manager:
// true when the message was taken (the framework's PreTranslateMessage walk).
typedef BOOL (*PreTranslateHook)(MSG* msg);
void SetPreTranslateHook(PreTranslateHook hook);
PreTranslateHook GetPreTranslateHook();

// Dialog templates by id or name (the resources register the lookup).
typedef bool (*DialogTemplateLookup)(HINSTANCE instance, LPCSTR name, const void** data, size_t* size);
void SetDialogTemplateLookup(DialogTemplateLookup lookup);
bool FindDialogTemplate(HINSTANCE instance, LPCSTR name, const void** data, size_t* size);

// Font families: "MS UI Gothic" and "MS Shell Dlg" to IPA P Gothic,
// "MS Gothic" and its Japanese name to IPA Gothic; others unchanged.
std::string SubstituteFontFamily(const std::string& faceName);
// The QFont of a font handle (the default dialog font for null).
QFont FontFromHandle(HFONT font);
// A font of faceName at pointSize points (96 dots per inch).
HFONT CreateDialogFont(const std::string& faceName, int pointSize, int weight, bool italic);
HFONT GetDefaultGuiFont();

// The widget of a window (null for none or a destroyed one).
QWidget* WidgetOf(HWND hwnd);
HWND WindowOfWidget(const QWidget* widget);
// Windows alive now (tests check that none leaks).
size_t LiveWindowCount();
// Frees destroyed windows whose handlers have all returned.
void FreeDestroyedWindows();

// For a window's paint DC inside its paint event, without clip or mapping,
// whose retained surface holds client (at 0, 0; what lies beyond is under
// the window's scroll bars): a number each paint of the window moves on by
// one and anything else that may change the surface (erasing that draws,
// resizing, scrolling, other DCs of the window drawing) moves on further.
// 0 for any other DC: the surface is not to be painted on as a kept buffer.
unsigned long long PaintSurfaceStamp(HDC dc, const RECT& client);

// The ANSI text of a QString and back (code page 932).
std::string ToAnsi(const QString& text);
QString FromAnsi(const std::string& text);

} // namespace winui
