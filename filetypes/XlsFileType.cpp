#include "filetypes/XlsFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/Ole2LengthFinder.h"
#include "filetypes/Ole2Probe.h"

const char* CXlsFileType::GetExtension()
{
    return ".XLS";
}

const char* const* CXlsFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".XLA", ".XLB", ".XLC", ".XLD", ".XLK", ".XLM",
                                              ".XLS", ".XLT", ".XLV", ".XLW", ".XAR", nullptr};
    return kExtensions;
}

int CXlsFileType::IsApplicable(CCorvessaDoc* doc)
{
    return OfficeSizesApply(doc);
}

int CXlsFileType::Match(CCorvessaDoc* doc, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD* size, int, char* name)
{
    return MatchOle2Kind(OLE2_KIND_EXCEL, IsApplicable(doc), size, name, "%s.xls");
}

int CXlsFileType::FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader*, CFileRecord* record, int, int count,
                                   DWORD* clusters, int option)
{
    return FindOle2LastCluster(OLE2_KIND_EXCEL, doc, context, record, count, clusters, option);
}
