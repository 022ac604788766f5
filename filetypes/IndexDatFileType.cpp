#include "filetypes/IndexDatFileType.h"

const char* CIndexDatFileType::GetExtension()
{
    return "INDEX.DAT";
}

int CIndexDatFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
