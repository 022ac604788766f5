#include "filetypes/QcpFileType.h"

#include "filetypes/MediaBytes.h"

const char* CQcpFileType::GetExtension()
{
    return ".QCP";
}

int CQcpFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !BytesAre(header + 40, "Qcelp"))
        return 0;
    return MatchRiffForm(header, size, "QLCMfmt", false);
}
