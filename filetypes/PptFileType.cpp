#include "filetypes/PptFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/Ole2LengthFinder.h"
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

int CPptFileType::FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader*, CFileRecord* record, int, int count,
                                   DWORD* clusters, int option)
{
    return FindOle2LastCluster(OLE2_KIND_POWERPOINT, doc, context, record, count, clusters, option);
}
