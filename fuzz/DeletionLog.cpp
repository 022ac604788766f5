// The deletion-log scan over the input as "Q:\Quillog.dat": the days of the
// first records, each listed to its end with every record parsed and the
// folder part of every listed path read back.
#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/VolumeEngine.h"
#include "engine/DeletionLogSource.h"
#include "engine/FileRecord.h"
#include "fuzz/FileDrive.h"
#include "fuzz/InputVolume.h"

#include <set>

namespace {
const int MAX_RECORDS = 50000;

class CDriveEngine : public IVolumeEngine {
public:
    CString GetSourcePath() const override { return CString("E:\\"); }
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzFileDrive& drive = CFuzzFileDrive::Get();
    if (!drive.Put("Quillog.dat", data, size))
        return 0;
    CDriveEngine engine;
    CInputVolume v(nullptr, 0);
    v.m_engine = &engine;
    v.m_logDrive = 'Q';
    // Days: a fixed one and the deletion times of the records the scan meets first.
    std::set<ULONGLONG> days{0x01DC000000000000ull};
    if (v.OpenDeletionLogDay(1, 0x01DC0000)) {
        std::vector<BYTE> record;
        DWORD length = 0;
        ULONGLONG offset = 0;
        for (int i = 0; i < 8 && v.ReadNextDeletionLogRecord(record, length, offset); ++i) {
            DWORD n = GetLe16(record.data() + 2);
            if (20 + 2ull * n <= length && length <= record.size())
                days.insert(GetLe64(record.data() + 12 + 2 * n));
        }
    }
    int records = 0;
    for (ULONGLONG day : days) {
        if (!v.OpenDeletionLogDay((DWORD)day, (DWORD)(day >> 32)))
            continue;
        CFileRecord r;
        while (records++ < MAX_RECORDS && FindNextDeletionLogEntry(v, r)) {
            CString path;
            GetDeletionLogEntryPath(v, r, path);
        }
    }
    v.CloseDeletionLog();
    return 0;
}
