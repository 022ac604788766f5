/*
 * Measures a zip-based Office candidate once and leaves its kind and length in the shared probe,
 * returning 0 even on success.
 */
#include "filetypes/OffFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/OoxmlLengthFinder.h"

const char* COffFileType::GetExtension()
{
    return ".off";
}

int COffFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD*, int, char*)
{
    OoxmlProbeResult& probe = GetOoxmlProbe();
    // Cleared before the header test, so that a candidate rejected here or not opened can't leave
    // the previous one's result behind.
    probe = OoxmlProbeResult();
    if (!COoxmlLengthFinder::IsOoxmlHeader(header, FILETYPE_HEADER_BYTES))
        return 0;
    CEntryReader local;
    CEntryReader* content = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!content)
        return 0;
    COoxmlLengthFinder finder;
    finder.MeasureOoxmlLength(content);
    CloseIfOwn(local, reader);
    probe.kind = finder.GetKind();
    probe.size = finder.GetTotalLength();
    return 0;
}
