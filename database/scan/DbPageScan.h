// The database page scan: every sector of a cluster range is tried as the
// start of an engine page; pages that pass the engine's header and row
// probes are recorded as pages of found objects. Window-free: the texts,
// progress, message pump, cancel request and messages go through a host
// (the scan dialog, or a test tool).
#pragma once

#include "platform/win32/Win32Types.h"

class CCorvessaDoc;
class CDiskVolume;

// Controls whose texts the scan sets.
enum DbScanText : int {
    DB_SCAN_TEXT_PROGRESS = 1023,
    DB_SCAN_TEXT_CLUSTER = 1082,
    DB_SCAN_TEXT_ELAPSED = 1084,
    DB_SCAN_TEXT_REMAINING = 1086,
    DB_SCAN_TEXT_OBJECTS = 1297,
    DB_SCAN_TEXT_HITS = 1299,
};

enum DbScanMessage : int {
    DB_SCAN_MESSAGE_MEMORY = 51303,
    // The sector size is larger than the engine's page size.
    DB_SCAN_MESSAGE_GEOMETRY = 1,
};

class IDbPageScanHost {
public:
    virtual ~IDbPageScanHost() = default;
    virtual void SetText(int control, const char* text) = 0;
    virtual void SetProgress(int percent) = 0;
    // Pushes the texts to the screen.
    virtual void Refresh() {}
    // Dispatches one pending message.
    virtual void Pump() = 0;
    virtual bool IsCancelRequested() = 0;
    virtual void ShowMessage(int message) = 0;
    // SQL Server and Sybase pages become objects along their page chains
    // (the chain builder) instead of in the order found.
    virtual bool OrdersPagesByChains() { return false; }
};

struct DbPageScanStats {
    ULONGLONG hits = 0;
    ULONGLONG candidates = 0;
    ULONGLONG pumps = 0;
};

// Records a DB2 page by its keys: in the normal collection when a live
// figure is not 0, in the deleted one when a deleted figure is not 0.
bool RecordDb2Page(ULONGLONG sector, int key1, int key2, int key3, int live, int second, int deleted, int fourth);

// The scan of the document's engine over [startCluster, endCluster] of the
// volume. IDOK when the range was done, IDCANCEL on a cancel request, a
// failed read, a failed allocation or an engine without a scan.
int RunDbPageScan(CCorvessaDoc& document, CDiskVolume& volume, DWORD startCluster, DWORD endCluster,
                  IDbPageScanHost& host, DbPageScanStats* stats = nullptr);
