// The cluster scan cores over an input taken as a volume image (presented as
// drive E; the file is extended with zeros to 16 MiB, what its boot sector
// may claim beyond reads back short): the folder scan the flows run first,
// then the cluster scan of the file system, the mail store and the lost-file
// cluster scans, each bounded by a cancel after many steps. Positions stay
// inside the range, paths inside their limit, and every list a scan wrote is
// in order afterwards.
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "filetypes/FileTypeRegistry.h"
#include "platform/win32/TestDrives.h"
#include "scans/core/ClusterFileScan.h"
#include "scans/core/ClusterScan.h"
#include "scans/core/FolderTreeWalk.h"
#include "scans/core/MailStoreClusterScan.h"
#include "unixfs/UnixVolume.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
const off_t kImageBytes = 16 << 20;
const long kMaxPumps = 20000;

void Check(bool condition)
{
    if (!condition)
        abort();
}

class CBoundedHost : public IClusterScanHost, public IFolderWalkHost {
public:
    void ShowPosition(ULONGLONG) override {}
    void Pump() override { ++pumps; }
    bool IsCancelRequested() override { return pumps >= kMaxPumps; }
    void ShowMessage(UINT) override {}
    void ShowStep(const CClusterScanStep& step) override
    {
        Check(step.percent >= -1 && step.percent <= 100);
        Check(step.position >= step.first);
    }
    void ShowCounters(ULONGLONG, ULONGLONG) override {}
    void AddListLine(const std::string& line) override { Check(line.size() <= 2 * CClusterScan::kPathLimit); }
    bool AskGoOn(ULONGLONG) override { return ++questions < 50; }
    void ShowReadFailure(ULONGLONG) override {}
    void ShowCounts(const CFolderWalkCounts&) override {}
    void ShowFolder(const std::string&) override {}
    bool AskPassOverLongPath(const std::string&) override { return true; }
    long pumps = 0;
    int questions = 0;
};

void CheckSorted(const CLocationList& list)
{
    Check(!list.IsWalking());
    for (int i = 1; i < list.GetCount(); ++i)
        Check(list.GetAt(i - 1) <= list.GetAt(i));
}

void CheckLists(CCorvessaDoc& doc)
{
    for (const CLocationList* list : {&doc.m_visitedFolderClusters, &doc.m_knownFileClusters, &doc.m_scanClusters,
                                      &doc.m_deletedFileClusters, &doc.m_claimedClusters})
        CheckSorted(*list);
    Check(doc.m_tarHeaderSectors.GetCount() == 0 || doc.m_volume->m_fsCode != FS_NTFS);
}

std::string ImagePath()
{
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/clusterscans-" + std::to_string(getpid()) + ".img";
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
        CDiskVolume* volume = nullptr;
        if (doc.OnNewDocument() && (volume = doc.m_engine.GetVolume()) != nullptr) {
            doc.m_volume = volume;
            doc.SetFileTypeRegistry(&registry);
            doc.m_engine.SetSource(SOURCE_LOGICAL, 'E', "E:\\");
            if (volume->OpenSource("E:\\", SOURCE_LOGICAL) == 1) {
                volume->LoadAllocationTables();
                registry.RebuildTypeList(doc);
                doc.ListRootForFlow();
                {
                    CBoundedHost host;
                    CFolderTreeWalk walk(doc, host, FolderWalkKind::Scan);
                    walk.Run("E:\\");
                }
                const ULONGLONG first = volume->GetFirstClusterNumber();
                const ULONGLONG last = volume->GetLastClusterNumber();
                {
                    CBoundedHost host;
                    PrepareClusterScan(doc);
                    CClusterScan scan(doc, host, first, last);
                    int result = scan.Run();
                    Check(result == IDOK || result == IDCANCEL);
                    Check(scan.Walked() <= scan.Seen());
                    CheckLists(doc);
                }
                {
                    CBoundedHost host;
                    doc.m_recoveryKind = 3;
                    CMailStoreClusterScan scan(doc, host, first, last);
                    scan.Run();
                    doc.m_recoveryKind = 1;
                    CheckLists(doc);
                }
                {
                    CBoundedHost host;
                    CClusterFileScan scan(doc, host, first, last);
                    scan.Run();
                    doc.AddFileTypeFolders();
                    CheckLists(doc);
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
