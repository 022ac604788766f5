// What the search dialogs share of their pattern inputs: a text edit and a
// dump view of the same bytes kept in step, the kind changing under them,
// and the offset typed for a pattern inside its sector.
#pragma once

#include "platform/afx/AfxString.h"
#include "sectortools/ui/DumpViewWnd.h"
#include "ui/NotifyEdit.h"

// Selects the text from its end, focuses it and has it tell owner (of
// CNotifyEdit's ownerKind) of its changes.
void StartPatternText(CNotifyEdit& text, CWnd* owner, int ownerKind);

// flag 1: the text (read into textBufferSize bytes, kPatternMaxText + 1 at most) as bytes of kind into
// hex, unless writingText; 0: hex's bytes as text of kind into the text,
// writingText set meanwhile.
void SyncPatternInputs(CNotifyEdit& text, CDumpViewWnd& hex, int kind, int& writingText, int flag,
                       int textBufferSize);

// Converts hex's bytes from one pattern kind to another; false, hex
// unchanged, when it holds none or they do not convert.
bool ConvertPatternInputs(CDumpViewWnd& hex, int fromKind, int toKind);

// 0 to 511 typed in decimal digits; false for anything else.
bool ParseSectorOffset(const CString& text, int& offset);
