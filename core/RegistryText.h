// Registry, Windows version, account, folder and pattern helpers of the core.
// Keys are taken under HKEY_CURRENT_USER unless a key handle is passed. None
// of them shows a message.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Security.h"

// Values are read into buffers of this many bytes; a longer value fails.
constexpr DWORD kRegistryTextSize = 256;

HKEY OpenUserKey(const char* path);
// "Software\Microsoft\Windows\CurrentVersion\Explorer\" + subkey.
HKEY OpenExplorerKey(const char* subkey);
void CloseRegKey(HKEY key);
bool QueryRegistryText(HKEY key, const char* name, CString& text);
// Up to kRegistryTextSize bytes into buffer; *length receives the count.
bool QueryRegistryBytes(HKEY key, const char* name, BYTE* buffer, DWORD* length);
// False when the key or the value is missing or too long.
bool ReadUserRegistryText(const char* path, const char* name, CString& text);
bool ReadExplorerRegistryText(const char* subkey, const char* name, CString& text);
bool EnumRegistrySubkey(HKEY key, DWORD index, char* name, DWORD nameSize);
// *length is reset to kRegistryTextSize first: name needs that much room.
bool EnumRegistryValue(HKEY key, DWORD index, char* name, DWORD* length);
bool DeleteRegistryValue(HKEY key, const char* name);
bool SetRegistryBinary(HKEY key, const char* name, const BYTE* data, DWORD length);
// Only a key without subkeys.
bool DeleteUserKey(const char* path);
// subkey with everything below it, at most kRegistryTreeDepth levels deep.
void DeleteKeyTree(HKEY key, const char* subkey);
void DeleteUserKeyTree(const char* path);
constexpr int kRegistryTreeDepth = 64;

bool IsWindowsNT();
bool IsWindowsNT4OrOlder();
bool IsWindows2000OrXP();
bool IsWindowsAfterXP();

// A copy of the process user's SID from the process heap (HeapFree it).
bool GetProcessUserSid(PSID* sid);
// "S-1-<authority>" and "-<sub-authority>" for each.
void SidToText(PSID sid, CString& text);

// True when the folder exists or was created (one level: its parent must
// exist). A trailing backslash is ignored; a file at the path gives false.
bool EnsureDirectory(const char* path);
// Appends "xx " per byte, then upper-cases the whole text.
void BytesToSpacedHex(const BYTE* bytes, int count, CString& text);
// Whether name matches a pattern of the ';'-separated list (blanks and tabs
// in the list are ignored); exactCase compares characters exactly.
bool MatchPatternList(const char* patterns, const char* name, bool exactCase);
