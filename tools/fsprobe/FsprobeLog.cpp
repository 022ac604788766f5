// fsprobe log SOURCE [DAY]: the day folders that the deletion-log import
// makes for the source ("name<TAB>key"), or one day's logged files with
// their ids "log:<day key>:<record offset>", names, both times, sizes,
// first clusters, short names and folders.
#include "tools/fsprobe/Fsprobe.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/DeletionLogImport.h"
#include "engine/FileRecordList.h"
#include "platform/win32/CodePage.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {
ULONGLONG Raw(const FILETIME& t)
{
    return ((ULONGLONG)t.dwHighDateTime << 32) | t.dwLowDateTime;
}
}

int RunLog(CCorvessaDoc& document, const std::string& day)
{
    IDeletionLogImportHost host;
    CDeletionLogImport import(document, document.m_engine, host);
    import.OnScanLog();
    CFileRecordList& days = document.m_deletionLogEntries;
    if (day.empty()) {
        for (int i = 0; i < days.GetCount(); ++i)
            printf("%s\t%" PRIu64 "\n", days.GetAt(i)->GetName(), (uint64_t)days.GetAt(i)->m_location);
        return 0;
    }
    const CFileRecord* folder = nullptr;
    for (int i = 0; i < days.GetCount() && !folder; ++i)
        if (strcmp(days.GetAt(i)->GetName(), day.c_str()) == 0)
            folder = days.GetAt(i);
    CRecoveryEngine& engine = document.m_engine;
    if (!folder || !engine.OpenEntryFolder(*folder)) {
        fprintf(stderr, "fsprobe: %s: no such day\n", day.c_str());
        return 1;
    }
    CFileRecord r;
    while (engine.FindNextEntry(r)) {
        CString path;
        engine.GetEntryPath(r, path);
        printf("log:%" PRIu64 ":%u\t%s\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%s\t%s\n",
               (uint64_t)folder->m_location, r.m_inode, AnsiToUtf8(r.GetName() ? r.GetName() : "").c_str(),
               (uint64_t)Raw(r.m_modified), (uint64_t)Raw(r.m_accessed), (uint64_t)r.m_size, (uint64_t)r.m_location,
               AnsiToUtf8(r.m_shortName).c_str(), AnsiToUtf8(path.GetString()).c_str());
    }
    engine.EndEnumeration();
    return 0;
}

bool FindLogRecordById(CRecoveryEngine& engine, const char* id, CFileRecord& out)
{
    unsigned long long key = 0;
    unsigned offset = 0;
    int used = 0;
    if (sscanf(id, "log:%llu:%u%n", &key, &offset, &used) != 2 || id[used] != 0 || key == 0)
        return false;
    CDiskVolume* volume = engine.GetVolume();
    if (!volume->m_logDrive)
        volume->m_logDrive = CDeletionLogImport::FindLogDrive();
    CFileRecord folder;
    folder.m_kind = RECORD_KIND_LOG;
    folder.m_attributes = RECORD_ATTR_FOLDER;
    folder.m_location = key;
    if (!engine.OpenEntryFolder(folder))
        return false;
    bool found = false;
    while (!found && engine.FindNextEntry(out))
        found = out.m_inode == offset;
    engine.EndEnumeration();
    return found;
}
