/*
 * Answers from the shared OLE2 probe result alone, so Match reads neither header nor sectors and
 * leaves size and name untouched.
 */
#include "filetypes/Gul2FileType.h"

#include "filetypes/Ole2Probe.h"

const char* CGul2FileType::GetExtension()
{
    return ".GUL2";
}

const char* const* CGul2FileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".GUL", nullptr};
    return kExtensions;
}

int CGul2FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return GetOle2Probe().kind == OLE2_KIND_GUL ? 1 : 0;
}
