#include "filetypes/GifFileType.h"

const char* CGifFileType::GetExtension()
{
    return ".GIF";
}

const char* const* CGifFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".GIF", ".epsi", nullptr};
    return kExtensions;
}

int CGifFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
