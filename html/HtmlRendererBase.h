// The callbacks an HTML document and its picture registry make to the window
// that shows them. The document takes a null host and then calls nothing.
#pragma once

#include "platform/win32/Win32Types.h"
#include "platform/winui/WinUser.h"

class CHtmlStringTable;

class CHtmlRendererBase {
public:
    virtual ~CHtmlRendererBase() = default;

    // 0: progress of the parse (kind 0) or of picture preparation.
    virtual void ShowParseProgress(int kind, int position, int total) = 0;
    // 1: follows a link (also "Submit(n)" targets of picture inputs).
    virtual void Navigate(const char* url) = 0;
    // 2: the link under the mouse, or none.
    virtual void ShowLinkStatus(BOOL overLink, const char* url) = 0;
    // 3: the page title.
    virtual void SetTitle(const char* text) = 0;
    // 4: the bytes behind a URL as an owned NUL-terminated buffer (freed with
    // free()), its length without the NUL in *length; null on failure. Runs on
    // picture loader threads; a fetch polls GetFetchCancelFlag().
    virtual char* FetchUrl(const char* url, int* length) = 0;
    // 5: finished pictures of all registered ones; runs on the UI thread.
    virtual void OnImagesLoaded(int finished, int total) = 0;
    // 6: a form begins; answers its index.
    virtual int BeginForm(const char* action, const char* method) = 0;
    // 7 to 11: form controls; each answers the window made.
    virtual HWND CreateEditControl(int limit, int maxLength, int width, int height, const char* text,
                                   BOOL multiLine, const char* name, int form, BOOL password) = 0;
    virtual HWND CreateSubmitButton(int width, int height, const char* label, const char* name, int form) = 0;
    virtual HWND CreateRadioButton(int width, int height, const char* value, const char* name, int form) = 0;
    virtual HWND CreateCheckBox(int width, int height, const char* value, const char* name, int form) = 0;
    virtual HWND CreateSelectList(int width, int height, CHtmlStringTable* options, int selected, const char* name,
                                  int form) = 0;
    // 12: moves a control to document coordinates.
    virtual void MoveControl(HWND control, int x, int y) = 0;
    // 13: asks for a repaint of a rectangle in document coordinates.
    virtual void InvalidateDocRect(const RECT* rect) = 0;
};
