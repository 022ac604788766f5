// Recogniser of ContactXML document type definitions (".DTD"): an XML
// declaration and the element declaration of ContactXML in the first sector.
// It also notes for ".ContactXML", asked next, whether the declaration stood.
#pragma once

#include "filetypes/FileTypeBase.h"

class CDtdFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\t\n\r <"; }
};

// 1 when the last ".DTD" test found the XML declaration in its header.
int XmlDeclarationSeen();
// The two XML types' size: 0 without measure (and 1), else MeasureTextRun's.
int MatchXmlTextRun(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, DWORD* size,
                    int measure);
// text occurs, without case, at a position 0 to lastPosition of the 512-byte
// header (with atAngle only where the header holds "<").
bool HeaderHoldsWithoutCase(const BYTE* header, const char* text, int lastPosition, bool atAngle);
