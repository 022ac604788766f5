#include "filetypes/DocxFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/OoxmlLengthFinder.h"

const char* CDocxFileType::GetExtension()
{
    return ".DOCX";
}

int CDocxFileType::IsApplicable(CCorvessaDoc* doc)
{
    return OfficeSizesApply(doc);
}

int CDocxFileType::Match(CCorvessaDoc* doc, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD* size, int, char*)
{
    const OoxmlProbeResult& probe = GetOoxmlProbe();
    if (probe.kind != OOXML_KIND_WORD) {
        if (size)
            *size = 0;
        return 0;
    }
    if (size)
        *size = IsApplicable(doc) ? probe.size : 0;
    return 1;
}
