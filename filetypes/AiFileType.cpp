#include "filetypes/AiFileType.h"

#include "filetypes/MediaBytes.h"

const char* CAiFileType::GetExtension()
{
    return ".AI";
}

int CAiFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || !(BytesAre(header, "%!PS-Adobe-3.0") || BytesAre(header, "%PDF-1.4")) ||
        !HeaderTextContains(header, 0, "Illustrator"))
        return 0;
    *size = 0;
    return 1;
}
