#include "filetypes/CrwFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/RawMeasures.h"
#include "filetypes/TiffCheck.h"

#include <cstring>

const char* CCrwFileType::GetExtension()
{
    return ".CRW";
}

int CCrwFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || !(memcmp(header, "II", 2) == 0 || memcmp(header, "MM", 2) == 0)
        || memcmp(header + 6, "HEAPCCDR", 8) != 0)
        return 0;
    *size = 15728640;
    return 1;
}
