// The recognisers' document-text service over HwpReader.
#pragma once

#include "filetypes/DocumentTextService.h"

class CHwpDocumentTextService : public IDocumentTextService {
public:
    bool MeasureHwpDocument(CCorvessaDoc* doc, CEntryReader* reader, DWORD clusterCount, ULONGLONG* length,
                            char* name) override;
    int LoadHwpDocument(CCorvessaDoc* doc, CEntryReader* reader, DWORD clusterCount, DWORD* clustersUsed) override;
};

// Registers the process-wide service.
void RegisterDocumentTextService();
