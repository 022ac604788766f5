// The view-mode and code-page boxes of the windows that host a sector pane.
#pragma once

#include "platform/win32/Win32Types.h"

class CComboBox;
class CDialog;

// Rows of the code-page box: the code page and the string id of its name.
struct SectorCodePageRow {
    int codePage;
    UINT nameId;
};
extern const SectorCodePageRow g_sectorCodePages[14];

// Sets the dialog's control 1184 to the first mode's name, adds the three
// mode names to the box, writes their codes into the panes' mode table and
// selects the first.
void FillViewModeCombo(CDialog* dialog, CComboBox& combo);
// Fills the box with the fourteen code-page names and selects row selection.
void FillCodePageCombo(CComboBox& combo, int selection);
// The code page of a row of the box (0: none).
int SectorCodePageOfRow(int row);
