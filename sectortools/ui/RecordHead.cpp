#include "sectortools/ui/RecordHead.h"

#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"

int ReadRecordHead(CCorvessaDoc* document, const CFileRecord* record, DWORD count, const DWORD* clusters,
                   BYTE* buffer, size_t* got)
{
    if (got)
        *got = 0;
    if (!document || !record || count == 0 || !clusters || !buffer)
        return 0;
    CEntryReader reader(document->m_volume);
    if (!reader.OpenClusterList(record, count, clusters, TRUE))
        return 0;
    const size_t read = reader.ReadAt(buffer, 0, RECORD_HEAD_BYTES);
    reader.Close();
    if (got)
        *got = read;
    return 1;
}
