// Names and paths of recovered and saved files: name tests and clean-up,
// joins, cutting at character boundaries, short display forms, wildcards,
// nested folder creation and prefixed source names. Texts are code page 932;
// every walk steps over whole characters, so a double-byte character whose
// second byte is '\' is neither a separator nor a refused character.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <cstddef>

// String id of the "these characters can't be used in a file name" warning.
#define IDS_INVALID_FILE_NAME_CHARS 51304

// Byte length of the character that starts at text (0 at the end of the text).
int CharByteLength(const char* text);

// Character tests: false below 32 or for a member of the set; the zero byte passes.
bool IsValidFileNameChar(BYTE c);        // \ / : * ? " < > |
bool IsValidFileNameCharStrict(BYTE c);  // \ / : ; * ? " < > |
bool IsValidPathTextChar(BYTE c);        // / ; * ? " < > |   (the colon and backslash are allowed)

// False for an empty text; else every character must pass.
bool IsValidFileName(const char* text);
bool IsValidFileNameStrict(const char* text);
// Also false above 1,024 bytes.
bool IsValidPathText(const char* text);
// IsValidFileName, or message 51304 and false.
bool CheckFileNameOrWarn(const char* text);

// Refused characters become '_' in place; double-byte characters stay whole.
void SanitizeFileName(char* text);
void SanitizeFileNameStrict(char* text);
// The same on a copy of at most 1,023 bytes (cut at a character boundary).
CString SanitizeFileNameString(const CString& text);
CString SanitizeFileNameStrictString(const CString& text);

// The last character is a single-byte '\'.
bool EndsWithBackslash(const char* text);
bool EndsWithBackslashString(const CString& text);
// folder + name, with a '\' between unless the folder ends in one; the
// result is cut to outSize - 1 bytes at a character boundary.
void JoinPath(const char* folder, const char* name, char* out, size_t outSize);
// Without a name, the folder alone.
CString JoinPathString(const CString& folder, const char* name);

// Cuts text longer than length at the first character boundary at or past
// length (so a straddling double-byte character is kept whole).
void TruncateText(char* text, int length);
void TruncateTextString(CString& text, int length);

// The part after the last '\', '/' or ':'. With a buffer: copies at most
// maximum - 1 bytes and a 0 and returns 0; without: the part's length + 1.
int GetFileNamePart(const char* path, char* buffer, int maximum);
// Shortens a path in place to at most maximum bytes for a label
// ("C:\...\three\file.txt").
void ShortenPathForDisplay(char* path, int maximum, bool keepName);
void ShortenPathForDisplay(CString& path, int maximum, bool keepName);

// Creates every missing folder of a Windows path from the front; true when
// all levels exist afterwards (core/DirectoryPath.cpp).
bool CreateDirectoryPath(const char* path);

// Pattern characters other than '*'.
int CountPatternChars(const char* pattern);
// 0 match, 1 no match, -1 when the name is shorter than CountPatternChars.
int MatchWildcard(const char* name, const char* pattern);
bool MatchWildcardChar(char c, char patternChar);
// 1 when name matches pattern: "*.*" matches everything, '*' any run, '?' one
// byte; bytes compare exactly with exactCase, else without ASCII case.
int MatchPatternText(const char* pattern, const char* name, bool exactCase);

// Longer than 8 characters and ending in "INDEX.DAT" in any case.
bool IsIndexDatFileName(const char* name);

// "$..." longer than 2 characters.
bool IsPrefixedSourceName(const char* text);
// nullptr for 2 characters or fewer; past the first 2 for "$..."; else text.
const char* StripSourcePrefix(const char* text);
