// How mailprobe opens a host file as the document's source.
#pragma once

#include "platform/win32/Win32Types.h"

class CCorvessaDoc;

// Opens host as a source of kind (a disk image's allocation tables
// loaded); prints why on stderr and answers false when it cannot.
bool OpenMailprobeSource(CCorvessaDoc& doc, const char* host, DWORD kind);
