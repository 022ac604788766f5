// Starting a companion file from the program's own folder, and the code page
// of the user's locale.
#pragma once

#include "platform/win32/Win32Types.h"

// Starts the file name (a plain file name, no folder) of the program's folder
// with parameters. 1 when the start was attempted, 0 when there is no such file.
BOOL RunSiblingProgram(const char* name, const char* parameters);

// 0x411 932, 0x804 936, 0x412 949, 0x404 950; 0x409 and every other locale 1252.
WORD CodePageFromUserLcid();
