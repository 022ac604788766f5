// The preview's Office and HWP services over the compound-file reader and
// HwpReader.
#pragma once

#include "preview/PreviewDocumentServices.h"

class CPreviewDocumentServices : public IPreviewDocumentServices {
public:
    int GetThumbnailSize(CEntryReader* reader, int* width, int* height, int* hasThumbnail) override;
    int DrawSummary(CEntryReader* reader, HDC__* dc, int width, int height, CPreviewSummary* summary) override;
    bool LoadHwp(CCorvessaDoc* document, const CFileRecord* record, CEntryReader* reader,
                 CHwpLayout* layout) override;
    bool WordToText(CRecoveredFile* file, CString& text) override;
    bool PowerPointToText(CRecoveredFile* file, CString& text) override;
    bool ExcelToText(CRecoveredFile* file, CString& text) override;
};

// Registers the process-wide services.
void RegisterPreviewServices();
