// The font table of the Word reader (process-wide, one conversion at a time).
#include "doctext/WordFontTable.h"

#include <cstring>
#include <vector>

namespace {
// The table is made at its first use, and all functions here share this one instance.
std::vector<WordFontEntry>& Table()
{
    static std::vector<WordFontEntry> table;
    return table;
}
}

// Entries keep the order of the calls, and the index is that position. The number is narrowed to a
// byte: 259 is stored as 3.
void AddFontEntry(int style, int fontNumber, const char* name)
{
    WordFontEntry e;
    e.style = (WORD)style;
    e.fontNumber = (BYTE)fontNumber;
    // The copy leaves the last byte of the zeroed name alone, so a cut name still ends in NUL.
    if (name)
        strncpy(e.name, name, sizeof e.name - 1);
    Table().push_back(e);
}

// The style must match exactly, and the first entry added wins among duplicates.
int FindFontByNumber(int fontNumber, int style)
{
    const std::vector<WordFontEntry>& t = Table();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].fontNumber == fontNumber && t[i].style == style)
            return (int)i;
    return -1;
}

const char* GetFontName(int index)
{
    const std::vector<WordFontEntry>& t = Table();
    return index >= 0 && (size_t)index < t.size() ? t[(size_t)index].name : nullptr;
}

int FindFontByName(const char* name, int style)
{
    const std::vector<WordFontEntry>& t = Table();
    if (name)
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i].style == style && strcmp(t[i].name, name) == 0)
                return (int)i;
    return -1;
}

// `previous` must point into the table as it is now: adding an entry may move the storage.
const WordFontEntry* NextFontEntry(const WordFontEntry* previous)
{
    const std::vector<WordFontEntry>& t = Table();
    if (t.empty())
        return nullptr;
    if (!previous)
        return &t[0];
    if (previous < t.data() || previous >= t.data() + t.size() - 1)
        return nullptr;
    return previous + 1;
}

int GetFontCount()
{
    return (int)Table().size();
}

void ReleaseFontTable()
{
    Table().clear();
    Table().shrink_to_fit();
}
