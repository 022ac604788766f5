// The shell's type name of a file, asked by name and attributes only (the
// disk is not touched). Names are code page 932.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

// A folder (FILE_ATTRIBUTE_DIRECTORY) answers "ファイル フォルダー"; a name
// whose extension the table knows answers its Japanese name ("テキスト
// ドキュメント"), any other extension "<EXT> ファイル" (the extension
// upper-cased). A name without an extension answers none (false); callers
// that want the shell's plain "ファイル" then use ShellPlainFileTypeName.
bool GetShellFileTypeName(const char* name, DWORD attributes, std::string& typeName);
// "ファイル".
std::string ShellPlainFileTypeName();
// The extension of the last component of name, upper-cased ("" for none;
// a name ending in '.' has none). Double-byte characters are stepped over.
std::string ShellFileExtension(const char* name);
// The shell's name of a drive root, as its drive lists show it: the volume
// label, else the type's name ("リムーバブル ディスク", "ローカル ディスク",
// "CD ドライブ", "3.5 インチ FD" for A: and B:), then " (X:)". Empty for a
// letter GetDriveType does not know.
std::string ShellDriveDisplayName(char letter);
