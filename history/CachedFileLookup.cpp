#include "history/CachedFileLookup.h"

#include "engine/FileRecord.h"
#include "engine/FileRecordList.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/Mbcs.h"

#include <cstring>
#include <memory>

namespace {

struct ListDeleter {
    void operator()(CFileRecordList* list) const
    {
        if (list)
            list->Delete();
    }
};
using OwnedList = std::unique_ptr<CFileRecordList, ListDeleter>;

// A listed entry that a folder of the volume still holds: not a deleted
// record, not a FAT entry marked free.
bool IsLive(const CFileRecord& r)
{
    return r.m_status == RECORD_STATUS_NORMAL && (BYTE)r.m_shortName[0] != 0xE5;
}

// A live entry of the listing with this name, in any case.
const CFileRecord* FindByName(CFileRecordList* list, const std::string& name, bool folder)
{
    for (int i = 0; list && i < list->GetCount(); ++i) {
        const CFileRecord* r = list->GetAt(i);
        if (r && r->GetName() && CFileRecord::IsDirectory(r) == folder && lstrcmpi(r->GetName(), name.c_str()) == 0 &&
            IsLive(*r))
            return r;
    }
    return nullptr;
}

} // namespace

bool IsSafeCacheName(const char* name, size_t length)
{
    if (!name || length == 0)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = (unsigned char)name[i];
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':')
            return false;
        if (c == '.' && i + 1 < length && name[i + 1] == '.')
            return false;
    }
    return true;
}

std::string CacheDirText(const UrlCacheEntry& entry)
{
    size_t n = 0;
    while (n < sizeof entry.m_cacheDir && entry.m_cacheDir[n] != 0)
        ++n;
    return std::string(entry.m_cacheDir, n);
}

int CEngineCachedFileLookup::FindCachedFile(const UrlCacheEntry& entry, CFileRecord* out)
{
    const CFileRecord* index = entry.m_record;
    CString folderPath;
    if (!index || index->m_parentLocation == RECORD_NO_PARENT || !m_engine.GetEntryPath(*index, folderPath))
        return CACHED_FILE_NO_FOLDER;
    const std::string dir = CacheDirText(entry);
    if (dir.empty() || !entry.m_hasFileName || !IsSafeCacheName(dir.data(), dir.size()) ||
        !IsSafeCacheName(entry.m_fileName.data(), entry.m_fileName.size()) ||
        strlen(entry.m_fileName.c_str()) != entry.m_fileName.size())
        return CACHED_FILE_MISSING;
    OwnedList folder(m_engine.ListFolder((DWORD)index->m_parentLocation));
    const CFileRecord* cacheDir = FindByName(folder.get(), dir, true);
    if (!cacheDir)
        return CACHED_FILE_MISSING;
    OwnedList files(m_engine.ListEntryFolder(*cacheDir));
    const CFileRecord* file = FindByName(files.get(), entry.m_fileName, false);
    if (!file)
        return CACHED_FILE_MISSING;
    if (out)
        *out = *file;
    return CACHED_FILE_FOUND;
}
