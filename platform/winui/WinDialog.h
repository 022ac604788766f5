// Dialogs from DLGTEMPLATEEX templates, the modal loop, and the dialog
// manager (IsDialogMessage: Enter, Escape, Tab, arrows in radio groups,
// default button, WM_GETDLGCODE, WS_EX_CONTROLPARENT).
#pragma once

#include "platform/winui/WinUser.h"

#include <cstddef>
#include <string>
#include <vector>

// A parsed template. Coordinates are dialog units; texts are code page 932.
struct DialogItemTemplate {
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::string className; // "Button", "Edit", "Static", ... or a registered name
    std::string text;
    WORD textOrdinal = 0;  // a resource id given instead of a text (0 for none)
    std::vector<BYTE> creationData;
};

struct DialogTemplate {
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string menu;
    WORD menuOrdinal = 0;
    std::string className;
    std::string title;
    bool hasFont = false;
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charSet = 0;
    std::string faceName;
    std::vector<DialogItemTemplate> items;
};

// Parses a DLGTEMPLATEEX (the extended layout: version 1, signature 0xFFFF).
// False on any length, count or string running past size.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out);

// Dialog procedures are called through DefDlgProc (the dialog class's window procedure).
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A template handed over as bytes. CreateDialogIndirectParam makes a modeless
// dialog (a child dialog with WS_CHILD); DialogBoxIndirectParam runs the
// modal loop until EndDialog and answers its result (-1 on failure).
HWND CreateDialogIndirectParam(HINSTANCE instance, const void* templ, size_t size, HWND parent, DLGPROC proc,
                               LPARAM initParam);
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const void* templ, size_t size, HWND parent, DLGPROC proc,
                               LPARAM initParam);
// By resource id through the registered template lookup (UiLayer.h).
HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam);
INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam);
// Ends the modal loop of dialog (also from WM_INITDIALOG); the dialog is hidden at once.
BOOL EndDialog(HWND dialog, INT_PTR result);
// Runs the modal loop for an existing dialog: owner disabled, dialog shown,
// loop until EndDialog; the dialog is destroyed when the loop ends.
INT_PTR RunModalDialog(HWND dialog);

BOOL IsDialogMessage(HWND dialog, MSG* msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
BOOL MapDialogRect(HWND dialog, RECT* rect);
LONG GetDialogBaseUnits();

// Builds a DLGTEMPLATEEX in memory (message boxes, dialogs made in code, tests).
class DialogTemplateBuilder {
public:
    DialogTemplateBuilder(DWORD style, DWORD exStyle, short x, short y, short cx, short cy, const std::string& title,
                          const std::string& faceName = "MS UI Gothic", WORD pointSize = 9, WORD menuId = 0);
    // className: "Button", "Edit", "Static" (written as ordinals) or any registered name.
    DialogTemplateBuilder& Item(const std::string& className, const std::string& text, DWORD id, DWORD style,
                                short x, short y, short cx, short cy, DWORD exStyle = 0);
    const std::vector<BYTE>& Bytes();

private:
    void Word(WORD v);
    void Dword(DWORD v);
    void String(const std::string& ansi);
    void Align();
    std::vector<BYTE> m_bytes;
    size_t m_countOffset = 0;
    WORD m_count = 0;
};
