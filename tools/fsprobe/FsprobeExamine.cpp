// fsprobe examine [-f] SOURCE [FIRST-LAST]: the cluster examination of the
// cluster scans over the clusters (all by default; on NTFS the MFT records,
// each examined at its sector). -f hands clusters that are no folder to the
// file detection. One line per record added, folders first:
//   kind<TAB>name<TAB>location<TAB>size<TAB>parent location<TAB>record number
//   <TAB>created<TAB>accessed<TAB>modified
// Times as stored ("YYYY-MM-DD HH:MM:SS"); numbers in decimal.
#include "tools/fsprobe/Fsprobe.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "filetypes/FileTypeRegistry.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Time.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
bool g_examineFiles = false;

std::string TimeText(const FILETIME& time)
{
    SYSTEMTIME st{};
    if (!FileTimeToSystemTime(&time, &st))
        return "-";
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond);
    return text;
}

// The 0xE5 mark of a deleted folder's name shows as '_', as fls shows it.
std::string NameText(const CFileRecord& r)
{
    std::string name = r.GetName() ? r.GetName() : "";
    if (!name.empty() && (BYTE)name[0] == 0xE5)
        name[0] = '_';
    return AnsiToUtf8(name);
}

void PrintRecord(const CFileRecord& r)
{
    printf("%u\t%s\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%s\t%s\t%s\n", r.m_kind,
           NameText(r).c_str(), (uint64_t)r.m_location, (uint64_t)r.m_size,
           (uint64_t)r.m_parentLocation, (uint64_t)r.m_recordNumber, TimeText(r.m_created).c_str(),
           TimeText(r.m_accessed).c_str(), TimeText(r.m_modified).c_str());
}

bool ParseRange(const std::string& text, ULONGLONG& first, ULONGLONG& last)
{
    unsigned long long a = 0, b = 0;
    int used = 0;
    if (sscanf(text.c_str(), "%llu-%llu%n", &a, &b, &used) != 2 || used != (int)text.size() || a > b)
        return false;
    first = a;
    last = b;
    return true;
}
}

void SetExamineAddsFiles()
{
    g_examineFiles = true;
}

int RunExamine(CCorvessaDoc& document, const std::string& range)
{
    CFileTypeRegistry registry;
    document.SetFileTypeRegistry(&registry);
    document.m_volume = document.m_engine.GetVolume();
    CDiskVolume& v = *document.m_volume;
    document.m_addFilesFromClusters = g_examineFiles ? 1 : 0;
    if (g_examineFiles)
        registry.RebuildTypeList(document);
    bool ntfs = v.m_fsCode == FS_NTFS;
    ULONGLONG first = ntfs ? 0 : v.GetFirstClusterNumber();
    ULONGLONG last = ntfs ? v.GetMftRecordCount() : (ULONGLONG)v.GetLastClusterNumber() + 1;
    if (last == 0 && ntfs) {
        fprintf(stderr, "fsprobe: the MFT cannot be read\n");
        document.SetFileTypeRegistry(nullptr);
        return 1;
    }
    --last;
    if (!range.empty() && !ParseRange(range, first, last)) {
        fprintf(stderr, "fsprobe: %s: not a range FIRST-LAST\n", range.c_str());
        document.SetFileTypeRegistry(nullptr);
        return 2;
    }
    int status = 0;
    for (ULONGLONG c = first; c <= last; ++c) {
        ULONGLONG at = c;
        if (ntfs) {
            LONGLONG sector = v.GetMftRecordLocation(c);
            if (sector <= 0)
                continue;
            at = (ULONGLONG)sector;
        }
        if (!document.ExamineCluster((DWORD)at, (DWORD)(at >> 32))) {
            fprintf(stderr, "fsprobe: %" PRIu64 ": the volume reported an error; the scan ends there\n",
                    (uint64_t)c);
            status = 1;
            break;
        }
        if (c == ~0ULL)
            break;
    }
    for (int i = 0; i < document.m_foundFolders.GetCount(); ++i)
        PrintRecord(*document.m_foundFolders.GetAt(i));
    for (int i = 0; i < document.m_foundMftFiles.GetCount(); ++i)
        PrintRecord(*document.m_foundMftFiles.GetAt(i));
    int types = registry.GetCount();
    for (int t = 0; t < types; ++t)
        if (CFileRecordList* list = registry.GetFoundList(t))
            for (int i = 0; i < list->GetCount(); ++i)
                PrintRecord(*list->GetAt(i));
    fflush(stdout);
    document.SetFileTypeRegistry(nullptr);
    return status;
}
