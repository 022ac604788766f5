// Small helpers every page uses.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

class CBitmap;
class CWnd;

// The zero-terminated text of the "RTF" resource `id`; empty when missing.
CString LoadPageText(UINT id);
// Opens a document or an address with the desktop's handler; the shell's result.
HINSTANCE OpenWithShell(LPCSTR target, int showCommand);
// Enables or disables and repaints at once, only when the state changes.
void SetWindowEnabledAndRedraw(CWnd* window, BOOL enable);
// The window takes the bitmap's size, its place kept; nothing without a bitmap.
void SizeWindowToBitmap(CWnd& window, CBitmap& bitmap);
// Shows string `id`, whose %s are filled with `first` and `second`, as an
// information box: how a page says that a scan or read found nothing.
void PromptNothingFound(UINT id, const char* first, const char* second = "");
