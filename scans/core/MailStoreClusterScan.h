// The search of a cluster range for mail stores no folder entry points to
// any more, told by their content: FAT volumes cluster by cluster, NTFS, UDF
// and ISO 9660 volumes sector by sector (one find per window of 128
// sectors). Finds go to the document's store lists; AL-Mail stores are added
// but neither counted nor listed.
#pragma once

#include "scans/core/ClusterScan.h"

class CMailStoreClusterScan {
public:
    static constexpr size_t kNameSize = 128;

    CMailStoreClusterScan(CCorvessaDoc& doc, IClusterScanHost& host, ULONGLONG first, ULONGLONG last);

    // IDOK at the end of the range; IDCANCEL on a stop, a No, a failed read
    // or a volume it does not scan.
    int Run();

    // The outermost folder above the record's location, added to the lost
    // items unless they hold it; the walked-folder clusters sorted. 1 always.
    int AddFoundFolderTree(const CFileRecord& record);

    ULONGLONG Finds() const { return m_finds; }
    ULONGLONG Trees() const { return m_trees; }

private:
    int RunClusters();
    int RunSectors();
    // 1 for a counted find, 2 for one neither counted nor listed, else 0.
    int Recognise(ULONGLONG position, const BYTE* data);

    CCorvessaDoc& m_doc;
    IClusterScanHost& m_host;
    CDiskVolume* m_volume;
    ULONGLONG m_first;
    ULONGLONG m_last;
    ULONGLONG m_finds = 0;
    ULONGLONG m_trees = 0;
};
