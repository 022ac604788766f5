// The advanced scan flows of the document: open the source, list the root,
// run a found-folder step chosen by the recovery kind and the file system,
// ask for a cluster range, run a scan dialog over it and turn the finds into
// result records. The dialogs belong to the scans; the document only runs
// them in order and reads their answers.
#include "engine/CorvessaDoc.h"

#include "core/DiskVolume.h"
#include "core/UnixVolumeServices.h"
#include "engine/NtfsFolderReader.h"

namespace {
const DWORD kRecoveryIndexDat = 4;
const DWORD kRecoveryMail = 3;
}

bool CCorvessaDoc::IsBackupSource() const
{
    return m_volume && m_volume->m_entrySource == 1;
}

// The request is passed by reference, so a caller can read back what the dialog left in it, such
// as an edited range. Any result other than IDOK becomes IDCANCEL, which leaves callers one test
// to make.
int CCorvessaDoc::RunFlowDialog(UINT templateId, DialogRequest& request)
{
    request.document = this;
    request.engine = &m_engine;
    request.volume = m_volume;
    return RunModalDialog(templateId, request) == IDOK ? IDOK : IDCANCEL;
}

void CCorvessaDoc::PrepareRangeRequest(DialogRequest& request) const
{
    if (!m_volume)
        return;
    request.first = m_volume->GetFirstClusterNumber();
    request.last = m_volume->GetLastClusterNumber();
}

void CCorvessaDoc::ListRootForFlow()
{
    if (!m_volume)
        return;
    m_volume->LoadAllocationTables();
    // Index 1 is the first entry, so an empty stack gets a blank record before it is read. An
    // entry that is already there is reused and overwritten as "..".
    if (m_parentStack.GetCount() == 0)
        m_parentStack.Add(CFileRecord());
    CFileRecord* placeholder = m_parentStack.GetAt(1);
    if (placeholder) {
        placeholder->m_kind = RECORD_KIND_PARENT_PLACEHOLDER;
        placeholder->SetName("..");
        placeholder->m_attributes = RECORD_ATTR_FOLDER;
    }
    if (IsNtfs()) {
        m_engine.ListFolderInto(NTFS_ROOT_RECORD, m_rootEntries);
        if (placeholder) {
            // Zero and negative results are stored as 0, because m_location is unsigned and a
            // negative value would turn into a huge sector number.
            LONGLONG sector = m_volume->GetMftRecordLocation(NTFS_ROOT_RECORD);
            placeholder->m_location = sector > 0 ? (ULONGLONG)sector : 0;
            placeholder->m_recordNumber = NTFS_ROOT_RECORD;
        }
        return;
    }
    m_engine.ListFolderInto(m_volume->m_rootLocation, m_rootEntries);
    if (placeholder)
        placeholder->m_location = m_volume->m_rootLocation;
}

// Returns 0 without a volume or after a deciding dialog was cancelled, and 1 otherwise, even where
// no dialog ran. The recovery kind is tested before the file system, so a mail search also runs on
// a backup source, while the lost-record and folder scans further down are left out for one.
int CCorvessaDoc::RunFoundFolderStep()
{
    m_rootEntries.RemoveAll();
    if (!m_volume)
        return 0;
    // Tested before the listing, so such a volume passes the step with m_rootEntries empty.
    if (IsNtfs() && m_volume->m_wholeDrive != 1)
        return 1;
    ListRootForFlow();
    int result = 1;
    if (IsNtfs() && m_volume->m_firstRecords.empty())
        return result;
    DialogRequest request;
    if (m_recoveryKind == kRecoveryIndexDat) {
        result = RunIndexDatSearch();
    } else if (m_recoveryKind == kRecoveryMail) {
        result = RunMailboxSearch();
    } else if (IsNtfs()) {
        if (!IsBackupSource()) {
            result = RunFlowDialog(IDD_LOST_RECORD_SCAN, request) == IDOK ? 1 : 0;
            if (result)
                AddFoundNtfsChildren(m_rootEntries, NTFS_ROOT_RECORD);
        }
    } else if (IsUnixFsCode(m_volume->m_fsCode)) {
        result = RunFolderWalkThenRecordScan() ? 1 : 0;
    } else if (!IsBackupSource()) {
        result = RunFlowDialog(IDD_FOLDER_SCAN, request) == IDOK ? 1 : 0;
    }
    return result;
}

// A result of 1 does not prove that dialogs ran: FAT stops after the root listing, and NTFS with a
// chosen partition stops before it. A cancel returns 0 but keeps the listed root.
int CCorvessaDoc::RunLostRecordFlow()
{
    m_rootEntries.RemoveAll();
    if (!m_volume)
        return 0;
    if (IsNtfs() && m_partitionChosen == 1)
        return 1;
    ListRootForFlow();
    if (!IsNtfs() && !IsUnixFsCode(m_volume->m_fsCode))
        return 1;
    if (!RunFolderWalkThenRecordScan())
        return 0;
    if (IsNtfs())
        AddFoundNtfsChildren(m_rootEntries, NTFS_ROOT_RECORD);
    return 1;
}

bool CCorvessaDoc::RunFolderWalkThenRecordScan()
{
    DialogRequest walk;
    if (RunFlowDialog(IDD_FOLDER_WALK, walk) != IDOK)
        return false;
    DialogRequest records;
    return RunFlowDialog(IDD_LOST_RECORD_SCAN, records) == IDOK;
}

// Only the search decides the result; cancelling the NTFS scan after it still returns 1.
int CCorvessaDoc::RunSearchThenNtfsScan(UINT searchId, UINT ntfsScanId)
{
    DialogRequest search;
    if (RunFlowDialog(searchId, search) != IDOK)
        return 0;
    if (IsNtfs()) {
        DialogRequest scan;
        RunFlowDialog(ntfsScanId, scan);
    }
    return 1;
}

int CCorvessaDoc::RunMailboxSearch()
{
    return RunSearchThenNtfsScan(IDD_MAILBOX_SEARCH, IDD_LOST_NTFS_SCAN);
}

int CCorvessaDoc::RunIndexDatSearch()
{
    return RunSearchThenNtfsScan(IDD_INDEX_DAT_SEARCH, IDD_INDEX_DAT_SCAN);
}

// The flag is read after the step has succeeded, so a value set while the step runs counts.
bool CCorvessaDoc::RunFlowFoundFolderStep()
{
    return RunFoundFolderStep() && m_continueToClusterScan == 1;
}

// A stop here marks the flow finished, so callers just return. File systems other than NTFS run
// the step whatever ntfsToo says.
bool CCorvessaDoc::PassFoundFolderStep(bool ntfsToo)
{
    if ((!IsNtfs() || ntfsToo) && !RunFlowFoundFolderStep()) {
        m_flowFinished = 1;
        return false;
    }
    return true;
}

// True means that the range was confirmed; a cancelled scan still returns true, so callers go on
// to add their records. The scan gets a fresh request that takes over first and last, for example
// 10 and 20, but not choice.
bool CCorvessaDoc::RunRangeThenScan(UINT rangeId, int choice, UINT scanId)
{
    DialogRequest range;
    PrepareRangeRequest(range);
    range.choice = choice;
    if (RunFlowDialog(rangeId, range) != IDOK)
        return false;
    DialogRequest scan;
    scan.first = range.first;
    scan.last = range.last;
    RunFlowDialog(scanId, scan);
    return true;
}

// With m_skipFlowOpen set, the found-folder step is left out as well, and the range dialog gets
// choice 0 instead of 1.
void CCorvessaDoc::RunFoundFolderFlow()
{
    DWORD opened = 0;
    if (!m_skipFlowOpen) {
        if (!OpenSourceWithPartitions())
            return;
        opened = 1;
        if (!PassFoundFolderStep(m_volume && m_volume->m_wholeDrive == 1))
            return;
    } else if (!m_volume) {
        m_volume = m_engine.GetVolume();
    }
    // A backup file has no sectors to scan: the range is taken as confirmed.
    if (IsBackupSource() || RunRangeThenScan(IDD_CLUSTER_SCAN_RANGE, (int)opened, IDD_CLUSTER_SCAN))
        AddFileTypeFolders();
    m_flowFinished = 1;
}

// A cancelled range returns false yet marks the flow finished, while a failed open leaves
// m_flowFinished as it was.
bool CCorvessaDoc::RunDbClusterScanFlow()
{
    int opened = m_engine.GetSourceKind() == SOURCE_FLAT_FILE ? OpenSource() : OpenSourceWithPartitions();
    if (!opened)
        return false;
    const bool scanned = RunRangeThenScan(IDD_CLUSTER_SCAN_RANGE, 1, IDD_DB_PAGE_SCAN);
    if (scanned)
        AddDbObjectRecords();
    m_flowFinished = 1;
    return scanned;
}

void CCorvessaDoc::RunRangeEditScanFlow()
{
    if (!m_skipFlowOpen) {
        // Cleared before the open, which can set it; a 1 left over from an earlier run would make
        // an NTFS source miss the found-folder step.
        m_partitionChosen = 0;
        if (!OpenSourceWithPartitions())
            return;
        if (!PassFoundFolderStep(m_partitionChosen == 0))
            return;
    } else if (!m_volume) {
        m_volume = m_engine.GetVolume();
    }
    RunRangeThenScan(IDD_CLUSTER_RANGE_EDIT, 0, IDD_MAIL_STORE_SCAN);
    m_flowFinished = 1;
}

void CCorvessaDoc::RunSignatureScanFlow()
{
    m_partitionChosen = 0;
    // The open has to come first: the argument of the step reads m_partitionChosen as the open
    // left it.
    if (!OpenSourceWithPartitions() || !PassFoundFolderStep(m_partitionChosen == 0))
        return;
    if (RunRangeThenScan(IDD_CLUSTER_SCAN_RANGE, 1, IDD_CLUSTER_EXAMINE))
        AddFileTypeFolders();
    m_flowFinished = 1;
}

void CCorvessaDoc::RunImageScanFlow()
{
    // Other sources return with m_flowFinished untouched, just as after a failed open.
    if (m_engine.GetSourceKind() != SOURCE_DISK_IMAGE)
        return;
    if (!OpenSourceWithPartitions() || !PassFoundFolderStep(m_volume && m_volume->m_wholeDrive == 1))
        return;
    if (RunRangeThenScan(IDD_CLUSTER_SCAN_RANGE, 1, IDD_CLUSTER_SCAN))
        AddFileTypeFolders();
    m_flowFinished = 1;
}
