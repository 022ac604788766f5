/*
 * Recognises a file by five fixed leading bytes and reports a size of zero, as no length is
 * measured.
 */
#include "filetypes/FlvFileType.h"

#include "filetypes/MediaBytes.h"

const char* CFlvFileType::GetExtension()
{
    return ".FLV";
}

int CFlvFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || memcmp(header, "FLV\x01\x01", 5) != 0)
        return 0;
    *size = 0;
    return 1;
}
