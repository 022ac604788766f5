// previewprobe previewer: one item in an offscreen Previewer.
#pragma once

#include <string>

class CCorvessaDoc;
class CFileRecord;

// Prints "info<TAB>..." lines of the information text (UTF-8, one per
// line) and "view<TAB>name"; writes the dialog's picture to out.
int RunPreviewerCommand(CCorvessaDoc* document, CFileRecord* record, const std::string& out);
