/*
 * Adapts HwpReader to the service interface the recognisers call. Each method clears its outputs
 * first, sets the document and cluster count on a fresh local reader, then opens the source and
 * walks from the start. A null reader or a failed open counts as no such document. Registration
 * hands over one static service object.
 */
#include "doctext/HwpDocumentTextService.h"

#include "doctext/HwpReader.h"

bool CHwpDocumentTextService::MeasureHwpDocument(CCorvessaDoc* doc, CEntryReader* reader, DWORD clusterCount,
                                                 ULONGLONG* length, char* name)
{
    if (length)
        *length = 0;
    if (name)
        name[0] = 0;
    HwpReader hwp;
    hwp.m_document = doc;
    hwp.m_clusterCount = clusterCount;
    if (!reader || !hwp.OpenEntryReader(reader))
        return false;
    return hwp.GetDocumentLength(length, name) != FALSE;
}

int CHwpDocumentTextService::LoadHwpDocument(CCorvessaDoc* doc, CEntryReader* reader, DWORD clusterCount,
                                             DWORD* clustersUsed)
{
    if (clustersUsed)
        *clustersUsed = 0;
    HwpReader hwp;
    hwp.m_document = doc;
    hwp.m_clusterCount = clusterCount;
    if (!reader || !hwp.OpenEntryReader(reader))
        return HWP_NOT_HWP;
    int result = hwp.Load(0);
    if (clustersUsed)
        *clustersUsed = hwp.m_clustersUsed;
    return result;
}

void RegisterDocumentTextService()
{
    static CHwpDocumentTextService service;
    RegisterRecogniserService(SERVICE_DOCUMENT_TEXT, &service);
}
