// Opening a saved file with the desktop's program for its type. Recovered
// content is never run: only a regular file outside the scanned source, of
// a document, picture, sound or archive type, that is no program, script
// or desktop entry by its first bytes, and only once the user agrees.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

enum ShellOpenVerdict {
    SHELL_OPEN_ALLOWED = 0,
    SHELL_OPEN_NO_FILE,       // no regular file at the path
    SHELL_OPEN_ON_SOURCE,     // the file lies on the scanned source
    SHELL_OPEN_TYPE_REFUSED,  // its extension is not a document type
    SHELL_OPEN_RUNNABLE,      // its bytes are a program, script or desktop entry
};

// Whether the first bytes of a file are a program, a script or a desktop
// entry ("MZ", ELF, "#!", "[Desktop Entry]", after a BOM and blanks).
bool IsRunnableContent(const char* head, size_t n);

// What the checks say of the file (a Windows path on the drive table).
ShellOpenVerdict CheckShellOpen(const char* file);

// Asks (Yes/No) and hands the file to the desktop; the launcher's result,
// > 32 when started. A refused file is reported to the user and gives
// SE_ERR_ACCESSDENIED, a "No" SE_ERR_NOASSOC.
HINSTANCE ShellOpenGuarded(HWND window, const char* file);
