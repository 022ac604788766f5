// The wizard modes: the id of the last menu command, kept in the document.
#pragma once

#include "platform/win32/Win32Types.h"

// 1 for the mail-client modes 1019, 1020, 1021, 1022 and 1064.
BOOL IsMailClientMode(DWORD mode);
// 1 for the Office modes 1023, 1024 and 1025 (not Access, 2014).
BOOL IsOfficeKindMode(DWORD mode);
