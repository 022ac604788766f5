#include "filetypes/WavFileType.h"

const char* CWavFileType::GetExtension()
{
    return ".WAV";
}

int CWavFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
