#include "filetypes/PsdFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/PictureMeasures.h"

#include <cstring>

const char* CPsdFileType::GetExtension()
{
    return ".PSD";
}

int CPsdFileType::IsApplicable(CCorvessaDoc* doc)
{
    return PictureSizesApply(doc);
}

int CPsdFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char*)
{
    if (!header || !size || memcmp(header, "8BPS", 5) != 0)
        return 0;
    *size = 0;
    if (!measure)
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    r->Seek(0);
    IPictureMeasures* measures = GetPictureMeasures();
    int valid = 0;
    *size = measures ? measures->MeasurePsdLength(r, &valid) : 0;
    CloseIfOwn(local, reader);
    return 1;
}
