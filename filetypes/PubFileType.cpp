#include "filetypes/PubFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/Ole2Probe.h"

const char* CPubFileType::GetExtension()
{
    return ".PUB";
}

int CPubFileType::IsApplicable(CCorvessaDoc* doc)
{
    return OfficeSizesApply(doc);
}

int CPubFileType::Match(CCorvessaDoc* doc, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD* size, int, char* name)
{
    return MatchOle2Kind(OLE2_KIND_ESCHER, IsApplicable(doc), size, name, "%s.pub");
}
