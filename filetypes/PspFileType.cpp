#include "filetypes/PspFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/PictureMeasures.h"

const char* CPspFileType::GetExtension()
{
    return ".PSP";
}

int CPspFileType::IsApplicable(CCorvessaDoc* doc)
{
    return PictureSizesApply(doc);
}

int CPspFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char*)
{
    IPictureMeasures* measures = GetPictureMeasures();
    if (!header || !size || !measures || !measures->IsPspSignature(header))
        return 0;
    *size = 0;
    if (!measure)
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    r->Seek(0);
    *size = measures->MeasurePspLength(r);
    CloseIfOwn(local, reader);
    return 1;
}
