#include "tools/common/SourceRecord.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FatFolderReader.h"
#include "engine/FileRecord.h"
#include "engine/NtfsFolderReader.h"
#include "engine/NtfsInode.h"
#include "platform/win32/DriveTable.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
bool ParseNumber(const char* text, unsigned long long& out, char stop)
{
    if (!isdigit((unsigned char)*text))
        return false;
    char* end = nullptr;
    errno = 0;
    out = strtoull(text, &end, 10);
    return errno == 0 && *end == stop;
}
}

bool IsRecordId(const char* text)
{
    unsigned long long n = 0;
    if (strncmp(text, "mft:", 4) == 0)
        return ParseNumber(text + 4, n, 0);
    const char* colon = strchr(text, ':');
    return colon && ParseNumber(text, n, ':') && ParseNumber(colon + 1, n, 0);
}

bool FindSourceRecord(CRecoveryEngine& engine, const char* id, CFileRecord& out)
{
    CDiskVolume* v = engine.GetVolume();
    unsigned long long n = 0;
    if (v->m_fsCode == FS_NTFS) {
        if (strncmp(id, "mft:", 4) != 0 || !ParseNumber(id + 4, n, 0))
            return false;
        CNtfsInode inode;
        return FillRecordFromMft(inode, v, n, out) && out.m_kind != 0;
    }
    unsigned long long slot = 0;
    const char* colon = strchr(id, ':');
    if (!colon || !ParseNumber(id, n, ':') || !ParseNumber(colon + 1, slot, 0))
        return false;
    if (v->m_sectorSize < FAT_ENTRY_SIZE || slot >= v->m_sectorSize / FAT_ENTRY_SIZE || n > v->GetLastSector())
        return false;
    std::vector<BYTE> sector(v->m_sectorSize);
    if (v->ReadSectors(sector.data(), n, 1) != 1)
        return false;
    return engine.ParseFatEntryRun(sector.data() + slot * FAT_ENTRY_SIZE, 1, out) == 1;
}

bool OpenImageDocument(CCorvessaDoc& document, const std::string& host, const char* tool)
{
    char resolved[PATH_MAX];
    std::string path;
    if (!realpath(host.c_str(), resolved) || !HostPathToWindowsPath(resolved, path)) {
        fprintf(stderr, "%s: %s: cannot open\n", tool, host.c_str());
        return false;
    }
    CRecoveryEngine& engine = document.m_engine;
    if (!engine.Initialize()) {
        fprintf(stderr, "%s: the engine did not start\n", tool);
        return false;
    }
    CDiskVolume* volume = engine.GetVolume();
    engine.ResetSource();
    engine.SetSource(SOURCE_DISK_IMAGE, -1, path.c_str());
    volume->ResetSourceState(FALSE);
    if (!volume->OpenSource(path.c_str(), SOURCE_DISK_IMAGE) || !volume->LoadAllocationTables()) {
        fprintf(stderr, "%s: %s: cannot open the source\n", tool, host.c_str());
        return false;
    }
    document.m_volume = volume;
    return true;
}
