#include "filetypes/PptFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/Ole2Probe.h"

const char* CPptFileType::GetExtension()
{
    return ".PPT";
}

const char* const* CPptFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".POT", ".PPA", ".PPS", ".PPT", ".PWZ", nullptr};
    return kExtensions;
}

int CPptFileType::IsApplicable(CCorvessaDoc* doc)
{
    return OfficeSizesApply(doc);
}

int CPptFileType::Match(CCorvessaDoc* doc, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD* size, int, char* name)
{
    return MatchOle2Kind(OLE2_KIND_POWERPOINT, IsApplicable(doc), size, name, "%s.ppt");
}
