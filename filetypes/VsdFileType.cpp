#include "filetypes/VsdFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/Ole2Probe.h"

const char* CVsdFileType::GetExtension()
{
    return ".VSD";
}

int CVsdFileType::IsApplicable(CCorvessaDoc* doc)
{
    return OfficeSizesApply(doc);
}

int CVsdFileType::Match(CCorvessaDoc* doc, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD* size, int, char* name)
{
    return MatchOle2Kind(OLE2_KIND_VISIO, IsApplicable(doc), size, name, "%s.vsd");
}
