// fsprobe history SOURCE ID: the entries of a cache or history index file
// on the volume, one line each: record kind, record position, location,
// last modified and last accessed (UTC), file name, cache directory.
// fsprobe msnlog SOURCE ID: the lines of a Messenger log.
#include "tools/fsprobe/Fsprobe.h"

#include "engine/CorvessaDoc.h"
#include "engine/RecoveredFile.h"
#include "history/IndexDatReader.h"
#include "history/MsnLogMatcher.h"
#include "platform/win32/Time.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

std::string TimeText(const FILETIME& t)
{
    if (t.dwLowDateTime == 0 && t.dwHighDateTime == 0)
        return "-";
    SYSTEMTIME s;
    if (!FileTimeToSystemTime(&t, &s))
        return "?";
    char text[40];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute,
             s.wSecond);
    return text;
}

const char* Kind(const UrlCacheEntry& e)
{
    if (e.m_url.compare(0, 6, "[LEAK]") == 0)
        return "LEAK";
    if (e.m_url.compare(0, 6, "[REAR]") == 0)
        return "REDR";
    return "URL";
}
}

namespace {

bool FindProbeRecord(CCorvessaDoc& document, const char* id, CFileRecord& record)
{
    if (!document.m_engine.GetVolume() || !FindRecordById(document.m_engine, id, record)) {
        fprintf(stderr, "fsprobe: %s: no such record\n", id);
        return false;
    }
    document.m_volume = document.m_engine.GetVolume();
    return true;
}
}

int RunHistory(CCorvessaDoc& document, const char* id)
{
    CFileRecord record;
    if (!FindProbeRecord(document, id, record))
        return 1;
    CRecoveredFile file(&document, &record);
    if (!file.Open()) {
        fprintf(stderr, "fsprobe: %s: cannot be opened\n", id);
        return 1;
    }
    std::vector<UrlCacheEntry> entries;
    int ran = ReadIndexDatEntries(file, &record, record.m_size, entries);
    file.Close();
    document.m_volume = nullptr;
    if (!ran) {
        fprintf(stderr, "fsprobe: %s: not a cache index file of version 4.7 or 5.2\n", id);
        return 1;
    }
    for (const UrlCacheEntry& e : entries) {
        std::string directory(e.m_cacheDir, strnlen(e.m_cacheDir, 8));
        printf("%s\t%" PRIu64 "\t%s\t%s\t%s\t%s\t%s\n", Kind(e), (uint64_t)e.m_recordPos, e.m_url.c_str(),
               TimeText(e.m_lastModified).c_str(), TimeText(e.m_lastAccessed).c_str(),
               e.m_hasFileName ? e.m_fileName.c_str() : "", directory.c_str());
    }
    return fflush(stdout) == 0 ? 0 : 1;
}

int RunMsnLog(CCorvessaDoc& document, const char* id)
{
    CFileRecord record;
    if (!FindProbeRecord(document, id, record))
        return 1;
    std::string text;
    const int converted = ReadMessengerLog(document, record, text);
    document.m_volume = nullptr;
    fwrite(text.data(), 1, text.size(), stdout);
    if (!converted) {
        fprintf(stderr, "fsprobe: %s: not a Messenger log (or cut short)\n", id);
        return 1;
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
