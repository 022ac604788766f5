#include "wizard/RecordDisplay.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "platform/win32/DateFormat.h"
#include "platform/win32/Locale.h"
#include "platform/win32/Time.h"

#include <cctype>
#include <cstdio>
#include <cstring>

DWORD GetFirstDataCluster(const CFileRecord* record)
{
    return GetFirstDataCluster(GetDocument(), record);
}

DWORD GetFirstDataCluster(CCorvessaDoc* document, const CFileRecord* record)
{
    if (!document || !record)
        return 0;
    CDiskVolume* volume = document->m_engine.GetVolume();
    if (!volume)
        return 0;
    if (HasDirectFirstCluster(record, volume))
        return record->GetFirstCluster();
    CEntryReader reader(volume);
    if (!reader.Open(record, document->m_engine.m_freeTestFatCopy, TRUE))
        return 0;
    if (reader.IsResidentData())
        return 0;
    BOOL ok = FALSE;
    DWORD cluster = reader.GetDiskCluster(0, &ok);
    return ok ? cluster : 0;
}

int CommonPrefixLength(const char* a, const char* b)
{
    if (!a || !b)
        return 0;
    size_t la = strlen(a);
    size_t lb = strlen(b);
    size_t n = la < lb ? la : lb;
    for (size_t i = 0; i < n; ++i)
        if (toupper((BYTE)a[i]) != toupper((BYTE)b[i]))
            return (int)i;
    return (int)n;
}
