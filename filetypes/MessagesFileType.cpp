#include "filetypes/MessagesFileType.h"

const char* CMessagesFileType::GetExtension()
{
    return ".Messages";
}

int CMessagesFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
