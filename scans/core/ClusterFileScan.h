// The lost-file cluster scan: every cluster (FAT) or every sector (NTFS,
// UDF, ISO 9660) of a range handed to the document's examination, which
// adds the folders, file records and files told by their content it finds.
#pragma once

#include "scans/core/ClusterScan.h"

class CClusterFileScan {
public:
    CClusterFileScan(CCorvessaDoc& doc, IClusterScanHost& host, ULONGLONG first, ULONGLONG last);

    // IDOK at the end of the range; IDCANCEL on a stop, a No, a failed read
    // or a volume it does not scan.
    int Run();

    // Positions handed to the examination.
    ULONGLONG Examined() const { return m_examined; }

private:
    int RunClusters();
    int RunSectors();

    CCorvessaDoc& m_doc;
    IClusterScanHost& m_host;
    CDiskVolume* m_volume;
    ULONGLONG m_first;
    ULONGLONG m_last;
    ULONGLONG m_examined = 0;
};
