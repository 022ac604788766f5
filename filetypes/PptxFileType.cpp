#include "filetypes/PptxFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/OoxmlLengthFinder.h"

const char* CPptxFileType::GetExtension()
{
    return ".PPTX";
}

int CPptxFileType::IsApplicable(CCorvessaDoc* doc)
{
    return OfficeSizesApply(doc);
}

int CPptxFileType::Match(CCorvessaDoc* doc, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD* size, int, char*)
{
    const OoxmlProbeResult& probe = GetOoxmlProbe();
    if (probe.kind != OOXML_KIND_POWERPOINT) {
        if (size)
            *size = 0;
        return 0;
    }
    if (size)
        *size = IsApplicable(doc) ? probe.size : 0;
    return 1;
}
