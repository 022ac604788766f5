// Turns an HTML text into a passive one: scripts, objects, forms, frames,
// images, links and comments removed, link and data-binding attributes cut,
// event-handler and source attributes blanked, applets disabled; then the
// text in Shift_JIS when it was written in another Japanese encoding.
#pragma once

#include "platform/afx/AfxString.h"

class CProgressCtrl;

// Rewrites text; progress (may be null) goes from 15 to 100. An empty text
// is left alone and no progress is reported.
void StripActiveHtml(CString& text, CProgressCtrl* progress);

// The page in Shift_JIS, read in the charset it declares or its bytes show
// (EUC-JP, ISO-2022-JP, UTF-8, windows-1252); Shift_JIS text is kept.
void ConvertHtmlToShiftJis(CString& text);
