// The backup-file reader over the input as a backup file: the open with the
// three flags (header, source description, pairs, member tables, boot area,
// folder indexes), every folder's enumeration through all sections, the
// stored runs of every entry and the saved-cluster tables. The volume's
// sectors read as zeros.
#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/RecordLocation.h"
#include "core/VolumeEngine.h"
#include "fuzz/FileDrive.h"
#include "fuzz/InputVolume.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace {
// Folders and entries visited at most per input.
const size_t MAX_FOLDERS = 500;
const size_t MAX_ENTRIES = 20000;

class CNamedEngine : public IVolumeEngine {
public:
    CString GetSourcePath() const override { return CString(m_name.c_str()); }
    std::string m_name;
};

void Run(CDiskVolume& v)
{
    v.LoadBackupClusterTables7();
    std::vector<BYTE> cluster((size_t)v.m_sectorSize * 2);
    for (DWORD c : {0u, 2u, 3u, 100u})
        v.ReadBackupClusters(cluster.data(), c, 1);
    std::vector<DWORD> pending;
    for (const CBackupFolderIndex& index : v.m_folderIndexes)
        pending.insert(pending.end(), index.m_folderKeys.begin(), index.m_folderKeys.end());
    std::unordered_set<DWORD> seen;
    size_t entries = 0;
    for (size_t i = 0; i < pending.size() && seen.size() < MAX_FOLDERS; ++i) {
        if (!seen.insert(pending[i]).second || !v.FindFirstBackupEntry(pending[i]))
            continue;
        CBackupEntryRecord e;
        std::vector<CRecordLocation> found;
        while (entries++ < MAX_ENTRIES && v.ReadNextBackupEntry(e)) {
            CRecordLocation r;
            r.m_location = r.m_recordNumber = e.location;
            r.m_parentLocation = pending[i];
            found.push_back(r);
        }
        for (const CRecordLocation& r : found) {
            CBackupEntryRecord stored;
            std::vector<BYTE> runs;
            v.ReadBackupEntryRuns(r, stored, runs);
        }
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzFileDrive& drive = CFuzzFileDrive::Get();
    if (!drive.Put("f.bup", data, size))
        return 0;
    CNamedEngine engine;
    // The stored source name, so that the open goes past the name check.
    engine.m_name = "Q:\\";
    if (size >= 236) {
        DWORD length = GetLe32(data + 232);
        if (length < 512 && 236 + (size_t)length <= size)
            engine.m_name.assign((const char*)data + 236, length);
        if (engine.m_name.empty() || engine.m_name.find('\0') != std::string::npos)
            engine.m_name = "Q:\\";
    }
    for (WORD code : {(WORD)FS_FAT, (WORD)8}) {
        CInputVolume v(nullptr, 0);
        v.m_engine = &engine;
        v.m_backupPath = "Q:\\f.bup";
        v.m_bootFromBackup = v.m_contentFromBackup = v.m_entrySource = 1;
        if (!v.OpenBackupFile(code == 8))
            continue;
        if (code == 8) {
            v.m_fsCode = 8;
            v.LoadBackupMemberTables();
        }
        std::vector<BYTE> boot((size_t)v.m_sectorSize * 4 + 1024);
        v.ReadBootSector(boot.data());
        v.ReadVolumeSectors(boot.data(), v.m_partition.m_startSector + 1, 2);
        Run(v);
        v.SeekBackupEnd();
        v.CloseBackupFile();
    }
    return 0;
}
