// What the recognisers use of the document-text conversion: the walk of
// Korean word-processor documents of versions 2.x and 3.x. The document
// library registers it at start-up; unregistered, an HWP head matches with
// the default size.
#pragma once

#include "filetypes/RecogniserServices.h"
#include "platform/win32/Win32Types.h"

class CCorvessaDoc;
class CEntryReader;

class IDocumentTextService : public IRecogniserService {
public:
    // Walks the document read through reader (doc gives the volume's cluster
    // size; clusterCount is the explicit cluster count of a cluster list, 0
    // otherwise). False when it is no such document; otherwise true, with
    // length the end offset when the walk was complete and 0 when not. name,
    // when not null (at least 117 bytes), receives the title as "%s.HWP" or
    // stays empty.
    virtual bool MeasureHwpDocument(CCorvessaDoc* doc, CEntryReader* reader, DWORD clusterCount,
                                    ULONGLONG* length, char* name) = 0;
    // The walk's result (0 complete, 1 damaged, 2 short of the cluster list,
    // 3 not such a document); clustersUsed receives the clusters it used.
    virtual int LoadHwpDocument(CCorvessaDoc* doc, CEntryReader* reader, DWORD clusterCount,
                                DWORD* clustersUsed) = 0;
};

// The registered service, or null.
inline IDocumentTextService* GetDocumentTextService()
{
    return GetRecogniserService<IDocumentTextService>(SERVICE_DOCUMENT_TEXT);
}
