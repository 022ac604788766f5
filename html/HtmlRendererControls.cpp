// Form fields as child windows of the render window, recorded in the
// control and form tables.
#include "html/HtmlRenderer.h"

#include "platform/win32/Modules.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/WinUser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Creates the fields of a page's forms as hidden child windows and records each in a table row, so
// that they can be found by id and destroyed together. BeginForm adds a form row and answers its
// index, which the controls made for that form then carry. The Create methods go through
// AddControl and then set fonts, limits and items; MoveControl places a control and makes it
// visible. DestroyControls ends the cycle, so the next page counts its forms from 0 again.
int CHtmlRenderer::BeginForm(const char* action, const char* method)
{
    const int row = m_forms.AppendRow() - 1;
    m_forms.AddToRow(row, action ? action : "");
    m_forms.AddToRow(row, method ? method : "");
    return row;
}

// The id is the row count after appending, so ids start at 1 and id - 1 is the row. The cells are
// the handle in decimal, name, form index, kind and, where given, a value. A window that could not
// be made still keeps its row, with handle 0, so later ids go on matching their rows.
HWND CHtmlRenderer::AddControl(const char* className, DWORD exStyle, DWORD style, const char* text, int width,
                               int height, const char* name, int form, const char* kind, const char* value)
{
    const int id = m_controls.AppendRow();
    const int row = id - 1;
    HWND control = CreateWindowEx(exStyle, className, text ? text : "", style, 0, 0, width, height, m_renderWindow,
                                  reinterpret_cast<HMENU>((uintptr_t)id), GetModuleHandle(nullptr), nullptr);
    char handle[32];
    snprintf(handle, sizeof handle, "%llu", (unsigned long long)(uintptr_t)control);
    m_controls.AddToRow(row, handle);
    m_controls.AddToRow(row, name ? name : "");
    m_controls.AddToRow(row, std::to_string(form).c_str());
    m_controls.AddToRow(row, kind);
    // Radio buttons and check boxes pass at least an empty string and so have five cells; the
    // other kinds have four.
    if (value)
        m_controls.AddToRow(row, value);
    return control;
}

HWND CHtmlRenderer::CreateEditControl(int limit, int maxLength, int width, int height, const char* text,
                                      BOOL multiLine, const char* name, int form, BOOL password)
{
    DWORD style = WS_CHILD | WS_TABSTOP;
    style |= multiLine ? (ES_MULTILINE | WS_VSCROLL) : ES_AUTOHSCROLL;
    if (password)
        style |= ES_PASSWORD;
    HWND control = AddControl("edit", WS_EX_CLIENTEDGE, style, text, width, height, name, form, "0", nullptr);
    if (control) {
        // maxLength counts only when limit is set; otherwise the edit control keeps its default
        // limit.
        if (limit)
            SendMessage(control, EM_LIMITTEXT, (WPARAM)maxLength, 0);
        SendMessage(control, WM_SETFONT, (WPARAM)GetStockObject(multiLine ? ANSI_FIXED_FONT : ANSI_VAR_FONT), 0);
    }
    return control;
}

HWND CHtmlRenderer::CreateSubmitButton(int width, int height, const char* label, const char* name, int form)
{
    HWND control = AddControl("button", 0, WS_CHILD | WS_TABSTOP, label, width, height, name, form, "1", nullptr);
    if (control)
        SendMessage(control, WM_SETFONT, (WPARAM)GetStockObject(ANSI_VAR_FONT), 0);
    return control;
}

HWND CHtmlRenderer::CreateRadioButton(int width, int height, const char* value, const char* name, int form)
{
    // The value serves as both the window text and the fifth cell; null becomes empty in each.
    HWND control = AddControl("button", 0, WS_CHILD | WS_TABSTOP | BS_AUTORADIOBUTTON, value, width, height, name,
                              form, "2", value ? value : "");
    if (control)
        SendMessage(control, WM_SETFONT, (WPARAM)GetStockObject(ANSI_VAR_FONT), 0);
    return control;
}

HWND CHtmlRenderer::CreateCheckBox(int width, int height, const char* value, const char* name, int form)
{
    HWND control = AddControl("button", 0, WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, value, width, height, name, form,
                              "3", value ? value : "");
    if (control)
        SendMessage(control, WM_SETFONT, (WPARAM)GetStockObject(ANSI_VAR_FONT), 0);
    return control;
}

HWND CHtmlRenderer::CreateSelectList(int width, int height, CHtmlStringTable* options, int selected,
                                     const char* name, int form)
{
    // The height of a drop-down combo box includes its opened list, so 200 pixels are added for
    // the items.
    HWND control = AddControl("combobox", 0, WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, "", width,
                              height + 200, name, form, "4", nullptr);
    if (!control)
        return control;
    SendMessage(control, WM_SETFONT, (WPARAM)GetStockObject(ANSI_VAR_FONT), 0);
    for (int r = 0; options && r < options->GetRowCount(); ++r) {
        // Cell 0 of an option row is the text shown and cell 1 its value. The value is attached to
        // the index the list answers, not to r, because the two drift apart once an item could not
        // be added.
        const LRESULT item = SendMessage(control, CB_ADDSTRING, 0, (LPARAM)options->GetCell(r, 0));
        if (item == CB_ERR || item == CB_ERRSPACE)
            continue;
        // The renderer owns the copies, so each is freed once even when the
        // list died with its parent window.
        char* value = strdup(options->GetCell(r, 1));
        if (!value)
            continue;
        m_optionValues.push_back(value);
        SendMessage(control, CB_SETITEMDATA, (WPARAM)item, (LPARAM)value);
    }
    // The selection can only be set once the items exist.
    SendMessage(control, CB_SETCURSEL, (WPARAM)selected, 0);
    return control;
}

void CHtmlRenderer::MoveControl(HWND control, int x, int y)
{
    if (!control || !IsWindow(control))
        return;
    RECT r{};
    GetWindowRect(control, &r);
    // Document coordinates become client coordinates: x = 100 with the page scrolled right by 30
    // gives 70. The window rectangle is in screen coordinates, so only its width and height are
    // used.
    MoveWindow(control, x - ScrollPosition(false), y - ScrollPosition(true), r.right - r.left, r.bottom - r.top,
               TRUE);
    // Controls are created without WS_VISIBLE and first appear here, without taking the
    // activation.
    ShowWindow(control, SW_SHOWNA);
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
}

void CHtmlRenderer::DestroyControls()
{
    for (int r = 0; r < m_controls.GetRowCount(); ++r) {
        HWND control = reinterpret_cast<HWND>((uintptr_t)strtoull(m_controls.GetCell(r, 0), nullptr, 10));
        // Child windows die with their parent, so a recorded handle may no longer name a window.
        if (control && IsWindow(control))
            DestroyWindow(control);
    }
    // Freed after the windows, so that no living list points to a freed value. The tables are
    // emptied last because the loop above reads the handles from them.
    for (char* value : m_optionValues)
        free(value);
    m_optionValues.clear();
    m_controls.RemoveAll();
    m_forms.RemoveAll();
}
