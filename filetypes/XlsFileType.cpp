#include "filetypes/XlsFileType.h"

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

int CXlsFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
