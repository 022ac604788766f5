#include "doctext/PreviewDocumentServices.h"

#include "doctext/ExcelWorkbookModel.h"
#include "doctext/HwpReader.h"
#include "doctext/WordTextConverter.h"
#include "office/PptTextExtractor.h"
#include "office/DocSummary.h"
#include "office/Ole2Reader.h"

#include <cstdlib>

int CPreviewDocumentServices::GetThumbnailSize(CEntryReader* reader, int* width, int* height, int* hasThumbnail)
{
    if (!reader)
        return 0;
    CDocSummary summary;
    return COle2Reader::GetThumbnailSize(&summary, reader, width, height, hasThumbnail);
}

int CPreviewDocumentServices::DrawSummary(CEntryReader* reader, HDC__* dc, int width, int height,
                                          CPreviewSummary* out)
{
    static const char16_t name[] = u"\005SummaryInformation";
    COle2Reader ole2;
    BYTE* buffer = nullptr;
    DWORD length = 0;
    int kind = 0;
    if (!reader || !ole2.ReadStreamByName(reader, name, 38, &buffer, &length, &kind, 0))
        return -1;
    CDocSummary summary;
    int mapMode = 0, thumbnail = 0;
    const BOOL parsed = COle2Reader::ParseSummaryInformation(&summary, buffer, (int)length, dc, &width, &height,
                                                             &mapMode, 1, &thumbnail);
    free(buffer);
    if (!parsed)
        return 0;
    if (out) {
        out->m_title = summary.m_title;
        out->m_author = summary.m_author;
        out->m_fourth = summary.m_keywords;
        out->m_application = summary.m_application;
        out->m_created = summary.m_created;
        out->m_saved = summary.m_lastSaved;
    }
    return 1;
}

bool CPreviewDocumentServices::LoadHwp(CCorvessaDoc* document, const CFileRecord* record, CEntryReader* reader,
                                       CHwpLayout* layout)
{
    HwpReader hwp;
    hwp.m_document = document;
    hwp.m_record = record;
    if (!(reader ? hwp.OpenEntryReader(reader) : hwp.OpenEntry()))
        return false;
    CHwpLayout found;
    found.m_result = hwp.Load(0);
    found.m_summaryOffset = hwp.m_summaryOffset;
    found.m_ext1Offset = hwp.m_ext1Offset;
    found.m_ext1Length = hwp.m_ext1Length;
    found.m_ext2Offset = hwp.m_ext2Offset;
    found.m_ext2Length = hwp.m_ext2Length;
    if (layout)
        *layout = found;
    return true;
}

bool CPreviewDocumentServices::WordToText(CRecoveredFile* file, CString& text)
{
    CWordTextConverter converter;
    return file && converter.Open(file) && converter.Convert(text);
}

bool CPreviewDocumentServices::PowerPointToText(CRecoveredFile* file, CString& text)
{
    if (!file)
        return false;
    CPptTextExtractor extractor(file);
    return extractor.ExtractPowerPointText(text) != FALSE;
}

bool CPreviewDocumentServices::ExcelToText(CRecoveredFile* file, CString& text)
{
    return file && ConvertExcelWorkbook(file, text);
}

void RegisterPreviewServices()
{
    static CPreviewDocumentServices services;
    RegisterPreviewDocumentServices(&services);
}
