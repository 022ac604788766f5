// The walk cores of the lost-data scans over an input taken as a volume
// image (presented as drive E; the file is extended with zeros to the size
// its boot sector or superblock may claim, at most 64 MiB): the folder scan
// and walk, the three MFT record scans on NTFS and the inode scan on UNIX
// volumes, each bounded by a cancel after many steps. Every list a walk
// wrote must be in order afterwards.
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "filetypes/FileTypeRegistry.h"
#include "platform/win32/TestDrives.h"
#include "scans/core/FolderTreeWalk.h"
#include "scans/core/LostInodeScan.h"
#include "scans/core/MftRecordScan.h"
#include "unixfs/UnixVolume.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
const off_t kImageBytes = 64 << 20;
// Steps of one walk at most, so that one input stays quick.
const long kMaxPumps = 20000;

void Check(bool condition)
{
    if (!condition)
        abort();
}

class CBoundedHost : public IFolderWalkHost, public IRecordScanHost {
public:
    void ShowPosition(ULONGLONG position) override { Check(position <= 100 || position == ~0ull); }
    void Pump() override { ++pumps; }
    bool IsCancelRequested() override { return pumps >= kMaxPumps; }
    void ShowMessage(UINT) override {}
    void ShowCounts(const CFolderWalkCounts& c) override
    {
        Check(c.liveFiles >= 0 && c.deletedFiles >= 0 && c.liveFolders >= 0 && c.deletedFolders >= 0);
    }
    void ShowFolder(const std::string& path) override { Check(path.size() < CFolderTreeWalk::kLongPath); }
    bool AskPassOverLongPath(const std::string& path) override
    {
        Check(path.size() >= CFolderTreeWalk::kLongPath);
        return true;
    }
    void ShowCounts(int folders, int files) override { Check(folders >= 0 && files >= 0); }
    long pumps = 0;
};

void CheckSorted(const CLocationList& list)
{
    Check(!list.IsWalking());
    for (int i = 1; i < list.GetCount(); ++i)
        Check(list.GetAt(i - 1) <= list.GetAt(i));
}

void CheckLists(CCorvessaDoc& doc)
{
    for (const CLocationList* list : {&doc.m_visitedFolderClusters, &doc.m_knownFileClusters,
                                      &doc.m_deletedFolderClusters, &doc.m_deletedFileClusters,
                                      &doc.m_knownFileRecords, &doc.m_claimedClusters})
        CheckSorted(*list);
}

std::string ImagePath()
{
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/walkcores-" + std::to_string(getpid()) + ".img";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1024 || size > (size_t)kImageBytes)
        return 0;
    static bool registered = (RegisterUnixVolumes(), true);
    (void)registered;
    const std::string image = ImagePath();
    FILE* out = fopen(image.c_str(), "wb");
    if (!out)
        return 0;
    fwrite(data, 1, size, out);
    fclose(out);
    Check(truncate(image.c_str(), kImageBytes) == 0);
    {
        ScopedDriveTable table(image + ".drives", "drive E type=3 image=" + image + " fs=RAW");
        CFileTypeRegistry registry;
        CCorvessaDoc doc;
        CDiskVolume* volume = doc.m_engine.GetVolume();
        if (doc.OnNewDocument() && (volume = doc.m_engine.GetVolume()) != nullptr) {
            doc.m_volume = volume;
            doc.SetFileTypeRegistry(&registry);
            doc.m_engine.SetSource(SOURCE_LOGICAL, 'E', "E:\\");
            if (volume->OpenSource("E:\\", SOURCE_LOGICAL) == 1) {
                volume->LoadAllocationTables();
                registry.RebuildTypeList(doc);
                doc.ListRootForFlow();
                for (FolderWalkKind kind : {FolderWalkKind::Scan, FolderWalkKind::Walk}) {
                    CBoundedHost host;
                    CFolderTreeWalk walk(doc, host, kind);
                    int result = walk.Run("E:\\");
                    Check(result == IDOK || result == IDCANCEL);
                    CheckLists(doc);
                }
                if (volume->m_fsCode == FS_NTFS) {
                    for (RecordScanKind kind :
                         {RecordScanKind::LostRecords, RecordScanKind::MailStores, RecordScanKind::IndexDat}) {
                        CBoundedHost host;
                        CMftRecordScan scan(doc, host, kind);
                        scan.Run();
                        CheckLists(doc);
                        Check(scan.RecordsRead() <= (ULONGLONG)host.pumps);
                    }
                } else {
                    CBoundedHost host;
                    CLostInodeScan scan(doc, host);
                    scan.Run();
                    CheckLists(doc);
                    Check(scan.InodesLoaded() <= (ULONGLONG)host.pumps + 1);
                }
            }
            doc.m_volume = nullptr;
            doc.SetFileTypeRegistry(nullptr);
        }
    }
    unlink((image + ".drives").c_str());
    unlink(image.c_str());
    return 0;
}
