/*
 * Decides whether a header is C source by looking for one of the kKeywords entries in its leading
 * text. The scan goes byte by byte and stops at the first non-text byte, so a word found before
 * that byte still counts. Match always reports size 0 for a valid call, and FindLastCluster hands
 * the cluster range to WalkContentClusters with IsPlainTextBlock as the content test.
 */
#include "filetypes/CFileType.h"

#include "core/TextSniff.h"
#include "filetypes/FileTypeMeasures.h"

#include <cstring>

namespace {
struct Keyword {
    const char* text;
    size_t length;
};

const Keyword kKeywords[] = {
    {"afxwin.h", 8}, {"conio.h", 7},  {"defined", 7},  {"ifdef", 5},    {"ifndef", 6},    {"include", 7},
    {"stdafx.h", 8}, {"stdio.h", 7},  {"stdlib.h", 8}, {"string.h", 8}, {"windows.h", 9},
};

// Positions the keyword search looks at.
const int kSearchEnd = FILETYPE_HEADER_BYTES - 10;

// Holds the first letters of kKeywords to spare most memcmp calls; a new keyword with another
// first letter must be added here too, or it is never found.
bool StartsKeyword(BYTE c)
{
    return c == 'a' || c == 'c' || c == 'd' || c == 'i' || c == 's' || c == 'w';
}
}

const char* CCFileType::GetExtension()
{
    return ".C";
}

const char* const* CCFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".C", ".CPP", ".H", nullptr};
    return kExtensions;
}

int CCFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size)
        return 0;
    *size = 0;
    // Ending 10 bytes short keeps the longest keyword, 9 bytes, inside the header.
    for (int i = 0; i < kSearchEnd; ++i) {
        if (!IsTextChar(header[i]))
            return 0;
        if (!StartsKeyword(header[i]))
            continue;
        for (const Keyword& k : kKeywords)
            if (memcmp(header + i, k.text, k.length) == 0)
                return 1;
    }
    return 0;
}

int CCFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                int count, DWORD*, int)
{
    return WalkContentClusters(this, doc, reader, record, first, count, IsPlainTextBlock, 0);
}
