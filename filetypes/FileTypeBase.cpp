/*
 * Gives the answers of a recogniser that overrides nothing more: no date, the gathered clusters
 * kept whole, and a count taken from the record's size. The extension tests go through the virtual
 * getters, so an override changes their result.
 */
#include "filetypes/FileTypeBase.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "platform/win32/Mbcs.h"

int CFileTypeBase::GetDate(SYSTEMTIME*)
{
    return 0;
}

const char* const* CFileTypeBase::GetExtensionList()
{
    // Refilled at each call; the array belongs to this object, so callers must not free it.
    m_extensionList[0] = GetExtension();
    m_extensionList[1] = nullptr;
    return m_extensionList;
}

int CFileTypeBase::IsApplicable(CCorvessaDoc* doc)
{
    return doc ? 1 : 0;
}

int CFileTypeBase::FindLastCluster(CCorvessaDoc*, int, CEntryReader*, CFileRecord*, int, int count, DWORD*, int)
{
    return count - 1;
}

int CFileTypeBase::AcceptsClusterData(const BYTE*, int)
{
    return 1;
}

int CFileTypeBase::GetClusterCount(CCorvessaDoc* doc, CEntryReader*, CFileRecord* record, int* count)
{
    // Without a volume there is no cluster size to count in.
    if (!doc || !doc->m_volume || doc->m_volume->m_clusterSize == 0 || !record || !count)
        return 0;
    ULONGLONG size = record->m_size;
    // Rounds up without a sum that could overflow: with 4,096-byte clusters, 4,096 bytes take 1
    // and 4,097 take 2.
    ULONGLONG clusters = size ? (size - 1) / doc->m_volume->m_clusterSize + 1 : 0;
    *count = clusters > 0x7FFFFFFF ? 0x7FFFFFFF : (int)clusters;
    return 1;
}

bool CFileTypeBase::HasListedExtension(const char* text)
{
    if (!text)
        return false;
    const char* const* list = GetExtensionList();
    if (!list)
        return false;
    for (; *list; ++list)
        if (_mbsicmp(*list, text) == 0)
            return true;
    return false;
}

bool CFileTypeBase::HasExtension(const char* text)
{
    const char* extension = GetExtension();
    return text && extension && _mbsicmp(extension, text) == 0;
}

std::string LeadingByteRange(BYTE first, BYTE last)
{
    std::string bytes;
    // The counter is an int because a BYTE would wrap at 255 and never pass last.
    for (int b = first; b <= last; ++b)
        bytes += (char)b;
    return bytes;
}
