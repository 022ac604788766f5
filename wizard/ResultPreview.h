// The result pages' side of the Previewer: its calling order for one
// record.
#pragma once

#include "preview/ui/PreviewerDlg.h"

class CCorvessaDoc;
class CFileRecord;

// Open flag, record, document and spare slot set, the dialog shown, then
// the item previewed.
void OpenPreviewer(CPreviewerDlg& previewer, CFileRecord* record, CCorvessaDoc* document);
// The Previewer forgets its item: no record, no picture, no text.
void ClearPreviewer(CPreviewerDlg& previewer);
