/*
 * Probes an entry for an OLE2 compound document and leaves the outcome in the shared probe result,
 * so it has to run before the recognisers that read it.
 */
#include "filetypes/BiffFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/Ole2Probe.h"

const char* CBiffFileType::GetExtension()
{
    return ".BIFF";
}

int CBiffFileType::IsApplicable(CCorvessaDoc* doc)
{
    return OfficeSizesApply(doc);
}

int CBiffFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                         const BYTE* header, DWORD* size, int, char*)
{
    Ole2ProbeResult& probe = GetOle2Probe();
    // Cleared before the header test, so that a non-OLE2 entry does not keep the previous entry's
    // kind.
    probe.kind = probe.walkKind = OLE2_KIND_NONE;
    probe.hasTitle = 0;
    if (!IsOle2Header(header))
        return 0;
    CEntryReader local;
    CEntryReader* content = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    int result = ProbeOle2Document(content, header);
    CloseIfOwn(local, reader);
    if (result && size)
        *size = 0;
    return result;
}
