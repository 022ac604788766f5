#include "filetypes/FileTypeRegistry.h"

int CFileTypeRegistry::DetectFileType(CCorvessaDoc&, CEntryReader*, ULONGLONG, const BYTE*, ULONGLONG& size, int,
                                      char* name, size_t nameSize)
{
    size = 0;
    if (name && nameSize)
        name[0] = 0;
    return -1;
}

CFileRecordList* CFileTypeRegistry::GetFoundList(int type)
{
    return type >= 0 && type < (int)m_found.size() ? m_found[(size_t)type].get() : nullptr;
}

void CFileTypeRegistry::ClearFoundLists()
{
    for (auto& list : m_found)
        list->RemoveAll();
}
