#include "filetypes/DocFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/Ole2LengthFinder.h"
#include "filetypes/Ole2Probe.h"

const char* CDocFileType::GetExtension()
{
    return ".DOC";
}

const char* const* CDocFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".DOC", ".DOT", ".WBK", ".WIZ", ".WLL", nullptr};
    return kExtensions;
}

int CDocFileType::IsApplicable(CCorvessaDoc* doc)
{
    return OfficeSizesApply(doc);
}

int CDocFileType::Match(CCorvessaDoc* doc, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD* size, int, char* name)
{
    return MatchOle2Kind(OLE2_KIND_WORD, IsApplicable(doc), size, name, "%s.doc");
}

int CDocFileType::FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader*, CFileRecord* record, int, int count,
                                   DWORD* clusters, int option)
{
    return FindOle2LastCluster(OLE2_KIND_WORD, doc, context, record, count, clusters, option);
}
