// What the OLE2 length finder uses of the Office document reader: the check
// that gathered clusters hold a complete compound document, and the record
// tables of workbooks, presentations and their drawings ("known?" and
// "container?"). The Office library registers them at start-up;
// unregistered, no list is verified and no record type is known.
#pragma once

#include "filetypes/RecogniserServices.h"
#include "platform/win32/Win32Types.h"

class CCorvessaDoc;
class CEntryReader;
class CFileRecord;

class IOle2DocumentChecks : public IRecogniserService {
public:
    // The compound document reads completely through the clusters and its
    // size agrees with the record's.
    virtual BOOL VerifyFoundDocument(CCorvessaDoc* document, const CFileRecord* record, DWORD clusterCount,
                                     const DWORD* clusterList) = 0;
    // A BIFF record type of the workbook table; fixedLength receives the
    // length a fixed-length row requires, or -1 when its length is free.
    virtual bool FindBiffRecord(WORD type, int* fixedLength) = 0;
    // A PowerPoint record type of the table; container receives 1 when the
    // row is a container.
    virtual bool FindPowerPointRecord(WORD type, int* container) = 0;
    // A type inside one of the drawing record ranges.
    virtual bool IsDrawingRecord(WORD type) = 0;
    // The document's summary title, else its author, cut to size - 1 bytes;
    // false when the reader holds no summary with either.
    virtual bool ReadSummaryTitle(CEntryReader*, char* title, size_t size)
    {
        if (title && size)
            title[0] = 0;
        return false;
    }
    // The reader holds a zip-based Office document (Word, Excel or
    // PowerPoint parts).
    virtual bool IsOoxmlDocument(CEntryReader*) { return false; }
};

// The registered checks, or null.
inline IOle2DocumentChecks* GetOle2DocumentChecks()
{
    return GetRecogniserService<IOle2DocumentChecks>(SERVICE_OFFICE_DOCUMENTS);
}
