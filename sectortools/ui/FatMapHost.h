// What the two FAT map dialogs do alike: the map and its hidden key edit
// made over the client area, and the resize that keeps the map between the
// bands and the buttons in the bottom one.
#pragma once

#include "platform/win32/Win32Types.h"

#include <initializer_list>

class CDialog;
class CFatMapCtrl;
class CKeyForwardEdit;
class IFatMapOwner;

// The map (window name name, topBand pixels below the client top, the
// bottom band free) owned by owner and initialised, and the read-only key
// edit aimed at it, which gets the focus.
void CreateFatMapWindows(CDialog* host, IFatMapOwner* owner, CFatMapCtrl& map, CKeyForwardEdit& keyEdit,
                         LPCSTR name, int topBand);
// Esc in a FAT map dialog: FALSE when the map took it (its editor closed)
// or the dialog beside the view was hidden and the view told; TRUE when a
// modal host ends as Cancel.
BOOL EscapeFatMapDialog(CDialog* host, CFatMapCtrl& map, BOOL modal, bool fileMap);
// Moves the map, paints the bottom band, puts the buttons at its top and
// repaints the dialog.
void LayOutFatMapDialog(CDialog* host, CFatMapCtrl& map, int topBand, std::initializer_list<UINT> buttons);
