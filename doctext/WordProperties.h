// Formatting of a Word document as the text conversion uses it: paragraph,
// character, section, row and list records, the style sheet and the
// property-modifier readers.
#pragma once

#include "doctext/WordOptions.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>
#include <map>
#include <vector>

struct ParagraphInfo {
    LONGLONG fileOffset = -1;
    LONGLONG textPosition = -1;
    bool bulletKind = false;
    bool noRestart = false;
    int16_t style = -1;
    int16_t nextStyle = -1;
    WORD startValue = 1;
    int16_t beforeSpace = 0;
    int16_t afterSpace = 0;
    WORD listOverride = 0;
    WORD listChar = 0;
    int16_t leftIndent = 0;
    int16_t firstLineIndent = 0;
    int16_t rightIndent = 0;
    BYTE alignment = 0;
    BYTE numberFormat = 0;
    BYTE listLevelCode = 0;
    BYTE listLevel = 9;
    char listText[4] = {};
};

struct FontInfo {
    LONGLONG fileOffset = -1;
    WORD style = 0;
    WORD size = 20;
    BYTE font = 0;
    BYTE colour = 0;
};

struct SectionInfo {
    int newPage = 1;
    BYTE numberFormats[9] = {};
    WORD showPrecedingMask = 0;
    WORD secondMask = 0;
    LONGLONG textPosition = 0;
};

struct RowInfo {
    LONGLONG startOffset = -1, endOffset = -1;
    LONGLONG startStream = -1, endStream = -1;
    LONG totalWidth = 0;
    int16_t cellWidths[32] = {};
    BYTE cellCount = 0;
    BYTE borders = 0;
};

// Row marks found in one paragraph's modifiers.
struct RowMarks {
    bool inTable = false, notInTable = false, rowEnd = false, notRowEnd = false, definition = false;
    RowInfo row;
};

struct ListLevel {
    DWORD listId = 0;
    WORD styleIndex = 0;
    BYTE level = 0;
    DWORD startValue = 1;
    bool noRestart = false;
    WORD listChar = 0;
    int16_t leftIndent = 0;
    BYTE numberFormat = 0;
};

struct WordStyleSheet {
    std::vector<ParagraphInfo> paragraphs;
    std::vector<FontInfo> fonts;
    std::vector<bool> defined;
    std::vector<int> styleIndex; // style index of each position
};

int ListLevelClass(int code);
int ModifierLength6(const BYTE* bytes, size_t left);
int ModifierLength8(const BYTE* bytes, size_t left);
int ModifierLength12(const BYTE* bytes, size_t left);
int StyleCodeToIndex(int code);
void ApplyCharacterProps12(int version, const BYTE* bytes, size_t length, FontInfo& f);
// A Word 1.x/2.x style sheet from its bytes.
void ReadStyleSheet12(int version, const BYTE* data, size_t length, WordStyleSheet& sheet);
void ApplyParagraphModifiers(int version, const BYTE* bytes, size_t length, ParagraphInfo& p);
void ApplyCharacterModifiers(int version, const BYTE* bytes, size_t length, FontInfo& f);
// 0 none, 1 in table, 2 explicitly not in table, 3 row end with definition,
// 4 explicitly neither.
int DetectRow(int version, const BYTE* bytes, size_t length, RowMarks& marks);
// A Word for DOS paragraph property block: its length byte, then the data
// (at most available bytes in all).
void ApplyDosParagraphProps(const BYTE* bytes, size_t available, ParagraphInfo& p);
// The break kind of a Word for DOS section block (the bytes after its length).
void ApplySectionProps0(const BYTE* bytes, size_t length, SectionInfo& s);
void ApplySectionModifiers(int version, const BYTE* bytes, size_t length, SectionInfo& s);
// The list character as text of the output's encoding (bullets as UTF-8, or
// their 8-bit stand-ins).
void ListCharacterText(int numberFormat, unsigned listChar, char out[4], const WordOptions& options);
void ClampParagraphInfo(ParagraphInfo& p, const WordOptions& options);
void AdjustFontInfo(FontInfo& f);
// Reads a Word 6/95 or 97 style sheet from its bytes.
void ReadStyleSheet(int version, const BYTE* data, size_t length, WordStyleSheet& sheet);
