#include "office/Ole2DocumentChecks.h"

#include "office/DocSummary.h"
#include "office/OoxmlPackage.h"
#include "office/Ole2Reader.h"
#include "office/Ole2RecordTables.h"
#include "platform/win32/MbcsLead.h"

#include <cstdlib>
#include <cstring>

namespace {
// Workbook records whose length is fixed, all at 0.
const WORD kFixedLengthBiff[] = {0x87, 0x0A, 0x9B, 0xE2, 0x60, 0x86, 0x162, 0x1C0};

bool FindRow(int table, WORD type, const OLE2_RECORD_ROW** found)
{
    int n = 0;
    const OLE2_RECORD_ROW* rows = GetOle2RecordTable(table, &n);
    for (int i = 0; rows && i < n; ++i)
        if (rows[i].type == type) {
            *found = &rows[i];
            return true;
        }
    return false;
}

class COle2DocumentChecks : public IOle2DocumentChecks {
public:
    BOOL VerifyFoundDocument(CCorvessaDoc* document, const CFileRecord* record, DWORD clusterCount,
                             const DWORD* clusterList) override
    {
        COle2Reader reader;
        return reader.VerifyFoundDocument(document, record, clusterCount, clusterList);
    }
    bool FindBiffRecord(WORD type, int* fixedLength) override
    {
        // The table's types and the range later Excel versions add records in,
        // as the workbook reader knows them: every workbook written today
        // holds some of the latter.
        if (!IsBiffRecord(type))
            return false;
        if (fixedLength) {
            *fixedLength = -1;
            for (WORD fixed : kFixedLengthBiff)
                if (fixed == type)
                    *fixedLength = 0;
        }
        return true;
    }
    bool FindPowerPointRecord(WORD type, int* container) override
    {
        const OLE2_RECORD_ROW* row = nullptr;
        if (!FindRow(OLE2_TABLE_POWERPOINT, type, &row))
            return false;
        if (container)
            *container = row->column1 == 1 ? 1 : 0;
        return true;
    }
    bool IsOoxmlDocument(CEntryReader* reader) override { return ::IsOoxmlDocument(reader); }
    bool ReadSummaryTitle(CEntryReader* reader, char* title, size_t size) override
    {
        if (!title || size == 0)
            return false;
        title[0] = 0;
        static const char16_t name[] = u"\005SummaryInformation";
        COle2Reader r;
        BYTE* buffer = nullptr;
        DWORD length = 0;
        int kind = 0;
        if (!reader || !r.ReadStreamByName(reader, name, 38, &buffer, &length, &kind, 0))
            return false;
        CDocSummary summary;
        int width = 0, height = 0, mode = 0, thumbnail = 0;
        BOOL parsed = COle2Reader::ParseSummaryInformation(&summary, buffer, (int)length, nullptr, &width, &height,
                                                           &mode, 0, &thumbnail);
        free(buffer);
        if (!parsed)
            return false;
        const CString& text = !summary.m_title.IsEmpty() ? summary.m_title : summary.m_author;
        if (text.IsEmpty())
            return false;
        // Cut at a character's start, never between the bytes of one.
        const char* bytes = text.GetString();
        size_t n = 0, textLength = (size_t)text.GetLength();
        while (n < textLength) {
            size_t step = IsDBCSLeadByte((BYTE)bytes[n]) && n + 1 < textLength ? 2 : 1;
            if (n + step > size - 1)
                break;
            n += step;
        }
        memcpy(title, bytes, n);
        title[n] = 0;
        return true;
    }
    bool IsDrawingRecord(WORD type) override
    {
        int n = 0;
        const OLE2_OFFICEART_RANGE* rows = GetOfficeArtRanges(&n);
        for (int i = 0; rows && i < n; ++i)
            if (type >= rows[i].values[1] && type <= rows[i].values[2])
                return true;
        return false;
    }
};

COle2DocumentChecks theChecks;
}

IOle2DocumentChecks* RegisterOle2DocumentChecks()
{
    RegisterRecogniserService(SERVICE_OFFICE_DOCUMENTS, &theChecks);
    return &theChecks;
}

void UnregisterOle2DocumentChecks()
{
    if (FindRecogniserService(SERVICE_OFFICE_DOCUMENTS) == &theChecks)
        RegisterRecogniserService(SERVICE_OFFICE_DOCUMENTS, nullptr);
}
