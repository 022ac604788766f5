#include "filetypes/XlsxFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/OoxmlLengthFinder.h"

const char* CXlsxFileType::GetExtension()
{
    return ".XLSX";
}

int CXlsxFileType::IsApplicable(CCorvessaDoc* doc)
{
    return OfficeSizesApply(doc);
}

int CXlsxFileType::Match(CCorvessaDoc* doc, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD* size, int, char*)
{
    const OoxmlProbeResult& probe = GetOoxmlProbe();
    if (probe.kind != OOXML_KIND_EXCEL) {
        if (size)
            *size = 0;
        return 0;
    }
    if (size)
        *size = IsApplicable(doc) ? probe.size : 0;
    return 1;
}
