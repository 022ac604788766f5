/*
 * Leaves the match to MatchOle2Kind, which compares against the HWP5 kind and is told whether the
 * Office sizes apply to this document. The header and reader are ignored, so the probe must
 * already describe this candidate.
 */
#include "filetypes/Hwp2FileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/Ole2Probe.h"

const char* CHwp2FileType::GetExtension()
{
    return ".HWP2";
}

const char* const* CHwp2FileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".HWP", ".HWT", ".DRT", ".BAK", nullptr};
    return kExtensions;
}

int CHwp2FileType::IsApplicable(CCorvessaDoc* doc)
{
    return OfficeSizesApply(doc);
}

int CHwp2FileType::Match(CCorvessaDoc* doc, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD* size, int, char* name)
{
    return MatchOle2Kind(OLE2_KIND_HWP5, IsApplicable(doc), size, name, nullptr);
}
