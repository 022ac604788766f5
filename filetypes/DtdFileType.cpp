/*
 * Recognises a ContactXML document type definition by its header and measures the text only when
 * asked to. Match records the XML declaration in a file-wide flag before it looks for the element,
 * so XmlDeclarationSeen can answer 1 even where Match returned 0. The flag holds the result of the
 * latest call only.
 */
#include "filetypes/DtdFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/HistoryServices.h"
#include <cstring>
#include <strings.h>

const char* CDtdFileType::GetExtension()
{
    return ".DTD";
}

namespace {
int m_xmlDeclarationSeen = 0;
}

int XmlDeclarationSeen()
{
    return m_xmlDeclarationSeen;
}

int MatchXmlTextRun(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, DWORD* size,
                    int measure)
{
    if (size)
        *size = 0;
    if (!measure)
        return 1;
    return MeasureTextRun(doc, reader, sectorLow, sectorHigh, size);
}

bool HeaderHoldsWithoutCase(const BYTE* header, const char* text, int lastPosition, bool atAngle)
{
    const size_t n = strlen(text);
    for (int p = 0; p <= lastPosition && p + n <= (size_t)FILETYPE_HEADER_BYTES; ++p) {
        if (atAngle && header[p] != '<')
            continue;
        if (strncasecmp((const char*)header + p, text, n) == 0)
            return true;
    }
    return false;
}

int CDtdFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
                        DWORD* size, int measure, char*)
{
    // Cleared before the guards, so that an early return can't leave the answer of an earlier call
    // standing.
    m_xmlDeclarationSeen = 0;
    IHistoryServices* history = GetHistoryServices();
    if (!header || !history || !history->StartsWithXmlDeclaration(header, FILETYPE_HEADER_BYTES))
        return 0;
    m_xmlDeclarationSeen = 1;
    // The text has 20 characters, so 492 is the last position where it still fits: 492 + 20 = 512.
    if (!HeaderHoldsWithoutCase(header, "<!ELEMENT ContactXML", 492, true))
        return 0;
    return MatchXmlTextRun(doc, reader, sectorLow, sectorHigh, size, measure);
}
