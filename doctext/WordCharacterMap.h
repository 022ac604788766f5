// The user character map of the 8-bit Word outputs: up to 128 pairs of an
// output code (0x80..0xFF) and the Unicode value it stands for, read from a
// text file. Process-wide; empty unless a map was loaded.
#pragma once

// Reads "code unicode [comment]" lines (hexadecimal, at most 80 characters;
// "#" and empty lines skipped); false when the file cannot be read.
bool LoadCharacterMap(const char* path);
// The output code of a Unicode value, or -1.
int LookupCharacterMap(unsigned unicode);
// The output code of U+00A0: the mapped one when below 256, else 160.
int GetNonBreakingSpace();
void ReleaseCharacterMap();
// Whether the locale (LC_ALL, LC_CTYPE, LANG: the first set) uses UTF-8.
bool IsUtf8Locale();
