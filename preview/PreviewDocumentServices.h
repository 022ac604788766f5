// What the preview uses of the Office reader and of the document-text
// converters: the PowerPoint thumbnail's size, the Office summary with its
// thumbnail drawn, and the walk of Korean word-processor documents. The
// document-text library registers them at start-up; unregistered, no summary
// or thumbnail is found and no item is such a document.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

class CCorvessaDoc;
class CEntryReader;
class CRecoveredFile;
class CFileRecord;
struct HDC__;

// An Office document's summary as the preview shows it.
struct CPreviewSummary {
    CString m_title;
    CString m_author;
    CString m_fourth; // the summary's fourth text
    CString m_application;
    SYSTEMTIME m_created{};
    SYSTEMTIME m_saved{};
};

// Where a walked HWP document keeps its summary and its two extra blocks.
struct CHwpLayout {
    int m_result = 3; // 0 loaded, 1 or 2 damaged, 3 not such a document
    ULONGLONG m_summaryOffset = 0;
    ULONGLONG m_ext1Offset = 0;
    DWORD m_ext1Length = 0;
    ULONGLONG m_ext2Offset = 0;
    DWORD m_ext2Length = 0;
};

class IPreviewDocumentServices {
public:
    virtual ~IPreviewDocumentServices() = default;
    // The summary's thumbnail size in screen pixels; hasThumbnail 1 when the
    // summary holds one. 0 when the reader holds no compound document.
    virtual int GetThumbnailSize(CEntryReader* reader, int* width, int* height, int* hasThumbnail) = 0;
    // Reads the "\x05SummaryInformation" stream and parses it into summary,
    // drawing its thumbnail into (0, 0, width, height) of dc: 1 when parsed,
    // 0 when the parse failed, -1 when the stream could not be read.
    virtual int DrawSummary(CEntryReader* reader, HDC__* dc, int width, int height, CPreviewSummary* summary) = 0;
    // Walks the record, read through reader (the preview's entry reader, so
    // an explicit cluster list is followed), with an HWP reader of document
    // into layout; false when it cannot be opened.
    virtual bool LoadHwp(CCorvessaDoc* document, const CFileRecord* record, CEntryReader* reader,
                         CHwpLayout* layout) = 0;
    // The plain text of a Word, PowerPoint or Excel document in the opened
    // recovered file; false when the document cannot be converted.
    virtual bool WordToText(CRecoveredFile*, CString&) { return false; }
    virtual bool PowerPointToText(CRecoveredFile*, CString&) { return false; }
    virtual bool ExcelToText(CRecoveredFile*, CString&) { return false; }
};

// Not owned; null unregisters. Returns the services registered before.
IPreviewDocumentServices* RegisterPreviewDocumentServices(IPreviewDocumentServices* services);
IPreviewDocumentServices* GetPreviewDocumentServices();
