/*
 * Claims the OLE2 documents whose probed kind is OLE2_KIND_OTHER. It looks at neither header nor
 * reader, so the probe must already have run for the same entry; the cluster search passes on the
 * same kind.
 */
#include "filetypes/BiffOtherFileType.h"

#include "filetypes/Ole2LengthFinder.h"
#include "filetypes/Ole2Probe.h"

const char* CBiffOtherFileType::GetExtension()
{
    return ".BIFF";
}

int CBiffOtherFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD* size, int, char*)
{
    return MatchOle2Kind(OLE2_KIND_OTHER, 1, size, nullptr, nullptr);
}

int CBiffOtherFileType::FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader*, CFileRecord* record, int, int count,
                                   DWORD* clusters, int option)
{
    return FindOle2LastCluster(OLE2_KIND_OTHER, doc, context, record, count, clusters, option);
}
