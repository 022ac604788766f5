// fsprobe backup SOURCE FILE: writes one section of a file-system backup
// file (the first, or one appended to an existing file) through the
// backup writer; and the ids of entries listed from a backup file.
#include "tools/fsprobe/Fsprobe.h"

#include "core/DiskVolume.h"
#include "engine/BackupWriter.h"
#include "engine/CorvessaDoc.h"
#include "engine/NtfsFolderReader.h"
#include "platform/win32/CodePage.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
class CToolBackupHost : public IBackupWriteHost {
};
}

std::string BackupIdText(const CFileRecord& record)
{
    char id[48];
    snprintf(id, sizeof id, "bup:%u:%u", (unsigned)(DWORD)record.m_parentLocation, (unsigned)(DWORD)record.m_location);
    return id;
}

bool FindBackupRecordById(CRecoveryEngine& engine, const char* id, CFileRecord& out)
{
    unsigned parent = 0, location = 0;
    int used = 0;
    if (sscanf(id, "bup:%u:%u%n", &parent, &location, &used) != 2 || id[used] != 0)
        return false;
    if (!engine.FindFirstEntry(parent))
        return false;
    bool found = false;
    while (!found && engine.FindNextEntry(out))
        found = (DWORD)out.m_location == location;
    engine.EndEnumeration();
    return found;
}

int RunBackup(CCorvessaDoc& document, const std::string& target)
{
    if (target.empty())
        return 1;
    CRecoveryEngine& engine = document.m_engine;
    CDiskVolume* volume = engine.GetVolume();
    DWORD root = volume->m_fsCode == FS_NTFS ? NTFS_ROOT_RECORD : volume->m_rootLocation;
    if (!engine.ListFolderInto(root, document.m_rootEntries)) {
        fprintf(stderr, "fsprobe: cannot read the root folder\n");
        return 1;
    }
    CToolBackupHost host;
    CBackupWriter writer(document, host);
    writer.m_targetPath = target.c_str();
    if (!writer.Run()) {
        fprintf(stderr, "fsprobe: backup failed: %s\n", writer.m_failure.c_str());
        return 1;
    }
    printf("section\t%d\nfolders\t%d\nfiles\t%d\n", writer.m_sectionNumber, writer.m_folderCount, writer.m_fileCount);
    return 0;
}
