/*
 * Depends on state kept outside the class: XmlDeclarationSeen must already be 1 for this header
 * before the name is searched, and MatchXmlTextRun then gives the result.
 */
#include "filetypes/ContactXmlFileType.h"

#include "filetypes/DtdFileType.h"

const char* CContactXmlFileType::GetExtension()
{
    return ".ContactXML";
}

int CContactXmlFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                               const BYTE* header, DWORD* size, int measure, char*)
{
    if (!header || XmlDeclarationSeen() != 1 || !HeaderHoldsWithoutCase(header, "ContactXML", 502, false))
        return 0;
    return MatchXmlTextRun(doc, reader, sectorLow, sectorHigh, size, measure);
}
