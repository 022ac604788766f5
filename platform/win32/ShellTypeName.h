// The shell's type name of a file, asked by name and attributes only (the
// disk is not touched).
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

// Stand-in until the shell's type table exists: a name with an extension
// answers "<EXT> ファイル" (the extension upper-cased); a name without one,
// or a folder, answers none (false).
bool GetShellFileTypeName(const char* name, DWORD attributes, std::string& typeName);
