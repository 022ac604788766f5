#include "filetypes/TgaFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/TgaReader.h"

const char* CTgaFileType::GetExtension()
{
    return ".TGA";
}

int CTgaFileType::IsApplicable(CCorvessaDoc* doc)
{
    return PictureSizesApply(doc);
}

int CTgaFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}

int CTgaFileType::Measure(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, DWORD* size)
{
    if (!size)
        return 0;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    int ok = 0;
    DWORD length = CheckTgaStructure(r, &ok);
    CloseIfOwn(local, reader);
    if (ok)
        *size = length;
    return ok;
}
