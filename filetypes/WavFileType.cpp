#include "filetypes/WavFileType.h"

#include "filetypes/MediaBytes.h"

const char* CWavFileType::GetExtension()
{
    return ".WAV";
}

int CWavFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    return MatchRiffForm(header, size, "WAVE", true);
}
