// The save question of the history viewer's exports and the Messenger log
// window: the framework's save dialog, then the destination check, then the
// file opened for writing.
#pragma once

class CCheckedFile;
class CCorvessaDoc;
class CWnd;

// False when the dialog was cancelled, the file lies on the scanned source
// (after the check's message) or cannot be created (after its message).
bool OpenHistorySaveFile(CWnd* parent, CCorvessaDoc* document, const char* extension, const char* fileName,
                         const char* filter, CCheckedFile& file);
