#include "filetypes/MelFileType.h"

const char* CMelFileType::GetExtension()
{
    return ".MEL";
}

int CMelFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
