// The one gate between names from a medium, archive, mail or database and
// the host file system: MakeSafeFileName turns any name into one plain file
// name component, and the path checks keep every saved path inside the
// destination folder the user chose. Windows-path level; names are code
// page 932.
#pragma once

#include "platform/afx/AfxString.h"

#include <string>
#include <vector>

// Longest name in bytes, both in code page 932 and in its UTF-8 host form
// (the host's NAME_MAX).
constexpr int kMaxSafeNameBytes = 255;

// Always one plain name: never empty, ".", ".." or a reserved device name
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, with any extension,
// any case; these get a "_" in front), no '\\', '/', ':', '*', '?', '"', '<',
// '>', '|', control character or DEL (each becomes '_'), no trailing dot or
// space (each becomes '_'), no byte that is not part of a valid code page
// 932 character, and at most kMaxSafeNameBytes bytes in code page 932 and in
// UTF-8 (cut at a character boundary, keeping a short extension). A
// double-byte character whose trail byte is '\\' stays whole.
CString MakeSafeFileName(const char* nameCp932);
// The UTF-8 host form of MakeSafeFileName (at most kMaxSafeNameBytes bytes).
std::string MakeSafeHostName(const char* nameCp932);
// True when the name is already what MakeSafeFileName makes of it.
bool IsSafeFileName(const char* nameCp932);
// The part before the first '.' (trailing spaces ignored) is a device name.
bool IsReservedDeviceName(const char* nameCp932);

// True when pathWin is destFolderWin or lies below it, after '/' is read as
// '\\', "." and ".." are resolved and empty components dropped; compared
// without case. Both must be absolute ("X:\..." or "\\server\share\...");
// drive-relative ("E:x"), rooted without a drive, device-namespace
// ("\\?\", "\\.\") paths, components made of dots and spaces only other than
// "." and "..", components holding ':', and ".." above the root all answer false.
bool IsPathInsideFolder(const char* destFolderWin, const char* pathWin);

// destFolder joined with every component made safe; empty when the result
// would not lie inside destFolder (for instance a destFolder that is not absolute).
CString JoinSafePath(const char* destFolder, const std::vector<CString>& components);
// The same with the components of a relative path split at '\\' and '/'
// (empty components dropped; ".." becomes a plain name, never a step up).
CString JoinSafeRelativePath(const char* destFolder, const char* relativePath);
