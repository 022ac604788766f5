// fsprobe labels DISK [-w]: the disk-label search over a physical drive or a
// disk image. Without -w only the drive's first sectors are examined (as the
// headless twin does), with -w the whole cylinder walk of the search dialog.
// One line per entry, by start: start sector, sector count, file-system code,
// partition type (8 AIX, 9 HP-UX logical volume), label, file-system name and
// logical-volume number.
#include "tools/fsprobe/FsprobeFindParts.h"

#include "core/DiskVolume.h"
#include "core/PartitionList.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/CodePage.h"
#include "tools/fsprobe/FsprobeParts.h"
#include "unixfs/UnixLabelScanner.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int RunLabels(const std::vector<std::string>& args)
{
    std::string source;
    bool walk = false;
    for (const std::string& a : args) {
        if (a == "-w")
            walk = true;
        else if (source.empty())
            source = a;
        else
            return 2;
    }
    if (source.empty())
        return 2;
    CRecoveryEngine engine;
    CDiskVolume* volume = OpenWholeDrive(engine, source);
    if (!volume)
        return 1;
    CPartitionList list;
    CUnixLabelScanner scanner(volume, &list);
    int status = 0;
    if (walk) {
        LabelScanResult result = scanner.ScanDrive(nullptr);
        if (result == LABEL_SCAN_READ_FAILED) {
            fprintf(stderr, "fsprobe: %s: a sector could not be read; the list is partial\n", source.c_str());
            status = 1;
        }
    } else {
        scanner.m_listUnrecognised = false;
        if (!scanner.Scan()) {
            fprintf(stderr, "fsprobe: %s: cannot read sector 0\n", source.c_str());
            status = 1;
        }
    }
    volume->Close();
    for (int i = 0; i < list.GetCount(); ++i) {
        const CPartitionEntry& e = list.GetAt(i);
        printf("%" PRIu64 "\t%" PRIu64 "\t%d\t%d\t%s\t%s\t%d\n", (uint64_t)e.m_startSector, (uint64_t)e.m_sectorCount,
               (int)e.m_fsCode, (int)e.m_groupKind, AnsiToUtf8(std::string(e.m_label, strnlen(e.m_label, sizeof e.m_label))).c_str(),
               std::string(e.m_fsName, strnlen(e.m_fsName, sizeof e.m_fsName)).c_str(), (int)e.m_lvNumber);
    }
    return status;
}
