// The Word reader's font table: entries of a style key (bold 0x01, italic
// 0x02), a font number and a font name. Nothing in the program fills it, so
// every lookup fails and the measure takes font index 0.
#pragma once

#include "platform/win32/Win32Types.h"

struct WordFontEntry {
    WORD style = 0;
    BYTE fontNumber = 0;
    char name[33] = {};
};

// Appends an entry (the name cut to 32 characters).
void AddFontEntry(int style, int fontNumber, const char* name);
// The index of the entry for a font number and style, or -1.
int FindFontByNumber(int fontNumber, int style);
// The name of entry `index`, or null.
const char* GetFontName(int index);
// The index of the entry with that name and style, or -1.
int FindFontByName(const char* name, int style);
// The entry after `previous` (the first for null), null after the last.
const WordFontEntry* NextFontEntry(const WordFontEntry* previous);
int GetFontCount();
void ReleaseFontTable();
