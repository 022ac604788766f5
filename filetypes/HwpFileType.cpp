/*
 * Recognises a document by its 17-character head and leaves its length to the registered
 * document-text service. Match asks the service for a byte length, FindLastCluster for a count of
 * clusters used. Both open a local reader when the caller passes none, and close only that one.
 */
#include "filetypes/HwpFileType.h"

#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/DocumentTextService.h"
#include "filetypes/FileTypeMeasures.h"

#include <cstring>

namespace {
// The walk's result for a head that is no such document.
const int kNotHwp = 3;
}

const char* CHwpFileType::GetExtension()
{
    return ".HWP (97 ~ 3.0)";
}

const char* const* CHwpFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".HWP", ".HWT", ".BAK", nullptr};
    return kExtensions;
}

int CHwpFileType::IsApplicable(CCorvessaDoc* doc)
{
    return OfficeSizesApply(doc);
}

int CHwpFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char* name)
{
    if (!header || !size || memcmp(header, "HWP Document File", 17) != 0)
        return 0;
    *size = 0;
    if (!measure || !IsApplicable(doc))
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    IDocumentTextService* service = GetDocumentTextService();
    int result = 1;
    // Without a service the match stands with size 0; a failed measurement rejects the candidate.
    if (service) {
        r->Seek(0);
        ULONGLONG length = 0;
        // A length that does not fit 32 bits becomes 0 instead of being cut: 0x100000005 would
        // otherwise be reported as 5.
        if (!service->MeasureHwpDocument(doc, r, 0, &length, name))
            result = 0;
        else
            *size = length > 0xFFFFFFFFull ? 0 : (DWORD)length;
    }
    CloseIfOwn(local, reader);
    return result;
}

// Returns an index into the file's clusters, not a cluster number. With no service or volume it
// keeps the whole run, count - 1; when no reader can be opened it returns 0.
int CHwpFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int,
                                  int count, DWORD* clusters, int)
{
    IDocumentTextService* service = GetDocumentTextService();
    if (!service || !doc || !doc->m_volume)
        return count - 1;
    CEntryReader local;
    CEntryReader* r = reader;
    if (!r) {
        if (!record)
            return 0;
        local.SetVolume(doc->m_volume);
        // A given cluster list takes precedence over the record's own allocation.
        BOOL opened = clusters && count > 0 ? local.OpenClusterList(record, (DWORD)count, clusters, FALSE)
                                            : local.Open(record, doc->m_engine.m_freeTestFatCopy, FALSE);
        if (!opened)
            return 0;
        r = &local;
    }
    r->Seek(0);
    DWORD used = 0;
    int result = service->LoadHwpDocument(doc, r, clusters ? (DWORD)count : 0, &used);
    if (r == &local)
        local.Close();
    // A used count of 5 gives index 4; a rejected head or a count of 0 falls back to the last
    // cluster.
    return result != kNotHwp && used > 0 ? (int)used - 1 : count - 1;
}
