// docprobe hwp FILE [--clusters IMAGE COUNT]: the walk of an HWP 2.x/3.x
// document: result, version, end offset, summary and extended blocks,
// clusters used and title (UTF-8). With --clusters the document is FILE in
// the root folder of the FAT image IMAGE, read through an explicit list of
// COUNT clusters that starts at its first cluster and runs on through the
// clusters after it.
#include "core/DiskVolume.h"
#include "doctext/HwpReader.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "platform/win32/CodePage.h"
#include "tools/common/ProbeDrives.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string KsToUtf8(const char* text)
{
    std::u16string wide = AnsiToWide(text, 949);
    std::string ansi = WideToAnsiString(wide, CP_UTF8);
    return ansi;
}

void Print(HwpReader& hwp, int result, const char* name)
{
    printf("result\t%d\n", result);
    printf("version\t%d\n", hwp.m_version);
    printf("damaged\t%d\n", hwp.m_damaged);
    printf("end\t%llu\n", (unsigned long long)hwp.m_endOffset);
    printf("summary\t%llu\t%d\n", (unsigned long long)hwp.m_summaryOffset, HWP_SUMMARY_SIZE);
    printf("ext1\t%llu\t%u\n", (unsigned long long)hwp.m_ext1Offset, hwp.m_ext1Length);
    printf("ext2\t%llu\t%u\n", (unsigned long long)hwp.m_ext2Offset, hwp.m_ext2Length);
    printf("clusters\t%u\n", hwp.m_clustersUsed);
    printf("title\t%s\n", KsToUtf8(name).c_str());
}

int WalkHostFile(const char* path)
{
    int fd = open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            close(fd);
        fprintf(stderr, "docprobe: %s: no such file\n", path);
        return 1;
    }
    void* map = st.st_size ? mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    close(fd);
    if (map == MAP_FAILED) {
        fprintf(stderr, "docprobe: %s: cannot read the file\n", path);
        return 1;
    }
    HwpReader hwp;
    static const BYTE empty = 0;
    hwp.OpenMemory(map ? map : &empty, (ULONGLONG)st.st_size);
    char name[HWP_NAME_SIZE] = {};
    int result = hwp.LoadWithName(0, name);
    Print(hwp, result, name);
    if (map)
        munmap(map, (size_t)st.st_size);
    return 0;
}

int WalkClusters(const char* fileName, const char* image, long count)
{
    char resolved[PATH_MAX];
    if (!realpath(image, resolved) || count <= 0 || count > 1 << 20) {
        fprintf(stderr, "docprobe: %s: no such image, or a bad cluster count\n", image);
        return 1;
    }
    std::string full = resolved;
    size_t slash = full.rfind('/');
    CProbeDriveTable table;
    if (!table.Install("replace\ndrive Y type=3 folder=\"" + (slash == 0 ? std::string("/") : full.substr(0, slash)) +
                           "\"\n",
                       true))
        return 1;
    int status = 1;
    {
        CCorvessaDoc doc;
        std::string windows = "Y:\\" + full.substr(slash + 1);
        doc.OnNewDocument();
        doc.m_volume = doc.m_engine.GetVolume();
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, windows.c_str());
        CDiskVolume* volume = doc.m_volume;
        if (volume)
            volume->ResetSourceState(FALSE);
        if (!volume || !volume->OpenSource(windows.c_str(), SOURCE_DISK_IMAGE) || !volume->LoadAllocationTables()) {
            fprintf(stderr, "docprobe: %s: cannot open the image\n", image);
        } else {
            CFileRecord record;
            bool found = false;
            DWORD root = volume->m_fsCode == FS_FAT32 ? volume->m_rootLocation : 0;
            if (doc.m_engine.FindFirstEntry(root)) {
                CFileRecord entry;
                while (!found && doc.m_engine.FindNextEntry(entry))
                    if (entry.GetName() && strcasecmp(entry.GetName(), fileName) == 0) {
                        record = entry;
                        found = true;
                    }
                doc.m_engine.EndEnumeration();
            }
            if (!found) {
                fprintf(stderr, "docprobe: %s: not in the image's root folder\n", fileName);
            } else {
                std::vector<DWORD> clusters((size_t)count);
                for (long i = 0; i < count; ++i)
                    clusters[(size_t)i] = (DWORD)record.m_location + (DWORD)i;
                record.m_size = (ULONGLONG)count * volume->m_sectorsPerCluster * volume->m_sectorSize;
                HwpReader hwp;
                hwp.m_document = &doc;
                hwp.m_record = &record;
                hwp.m_clusterCount = (DWORD)count;
                hwp.m_clusterList = clusters.data();
                hwp.OpenEntry();
                char name[HWP_NAME_SIZE] = {};
                int result = hwp.LoadWithName(0, name);
                Print(hwp, result, name);
                status = 0;
            }
        }
    }
    return status;
}

}

int HwpCommand(int argc, char** argv)
{
    if (argc == 3)
        return WalkHostFile(argv[2]);
    if (argc == 6 && strcmp(argv[3], "--clusters") == 0)
        return WalkClusters(argv[2], argv[4], strtol(argv[5], nullptr, 10));
    fprintf(stderr, "usage: docprobe hwp FILE [--clusters IMAGE COUNT]\n");
    return 2;
}
