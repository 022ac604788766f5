/*
 * Finds deleted files and folders, or the mail stores of one client, on FAT and NTFS volumes. On
 * FAT, CFatFolderWalk recurses through folder listings, noting the locations and record numbers it
 * has seen; on NTFS, WalkMftRecords goes through the MFT by number, skips the records already
 * noted, and hands the others to a lambda for the task at hand. Both mail searches pass a detected
 * kind to AddMailStoreCandidate, which files it by the one table kCandidateRows. Findings go into
 * the document's lists, so they remain there after a cancel.
 */
#include "wizard/DeletedFileScans.h"

#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/NtfsFolderReader.h"
#include "engine/NtfsInode.h"
#include "mail/stores/MailStoreDetect.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "scans/core/FolderTreeWalk.h"

#include <cstring>
#include <memory>

namespace {

struct CandidateRow {
    int detectedKind;
    DWORD mode;
    WORD kindCode;
    CFileRecordList CCorvessaDoc::*list;
};

// Each detected kind has one row, but a mode may have several. Rows of the same mode must name the
// same list, because GetMailCandidateList stops at the first match. DBX and PST share a kind code,
// so only the list tells them apart.
const CandidateRow kCandidateRows[] = {
    {MAIL_FILE_OE4_MAILBOX, SCAN_MODE_OUTLOOK_EXPRESS, RECORD_KIND_STORE_DBX_OR_PST, &CCorvessaDoc::m_dbxStores},
    {MAIL_FILE_DBX, SCAN_MODE_OUTLOOK_EXPRESS, RECORD_KIND_STORE_DBX_OR_PST, &CCorvessaDoc::m_dbxStores},
    {MAIL_FILE_EUDORA_MAILBOX, SCAN_MODE_EUDORA, RECORD_KIND_STORE_EUDORA, &CCorvessaDoc::m_eudoraStores},
    {MAIL_FILE_NETSCAPE_MAILBOX, SCAN_MODE_NETSCAPE, RECORD_KIND_STORE_NETSCAPE, &CCorvessaDoc::m_netscapeStores},
    {MAIL_FILE_PST, SCAN_MODE_OUTLOOK, RECORD_KIND_STORE_DBX_OR_PST, &CCorvessaDoc::m_pstStores},
    {MAIL_FILE_BECKY_MESSAGES, SCAN_MODE_BECKY, RECORD_KIND_STORE_BMF, &CCorvessaDoc::m_bmfStores},
};

bool IsDotName(const char* name)
{
    return name && (strcmp(name, ".") == 0 || strcmp(name, "..") == 0);
}

// The walk over MFT records shared by the two NTFS scans. fileAction gets
// every readable record that is neither skipped nor handled as a folder.
template <typename Examine>
NtfsScanResult WalkMftRecords(CCorvessaDoc& doc, IScanSteps& steps, Examine examine)
{
    NtfsScanResult result;
    CDiskVolume* volume = doc.m_volume;
    // The cast gives null when the volume's MFT inode is not an NTFS one, and the scan then ends
    // with ran still false.
    auto* mft = volume ? dynamic_cast<CNtfsInode*>(volume->GetMftInode()) : nullptr;
    const BYTE* data = mft ? mft->GetDataAttribute() : nullptr;
    // Hash-set membership while walking; sorted on every way out.
    CLocationListWalk listWalk{&doc.m_deletedFolderClusters, &doc.m_deletedFileClusters, &doc.m_knownFileRecords,
                               &doc.m_claimedClusters};
    // Byte 8 of an NTFS attribute header is the non-resident flag. With 0 the MFT has no run of
    // clusters to walk.
    if (!data || data[8] == 0)
        return result;
    result.ran = true;
    result.recordCount = volume->GetMftRecordCount();
    const ULONGLONG count = result.recordCount;
    CNtfsInode inode;
    CFileRecord record;
    int lastPercent = 0;
    for (ULONGLONG n = NTFS_FIRST_USER_RECORD; n < count; ++n) {
        if (doc.m_knownFileRecords.Contains(n))
            continue;
        ++result.examined;
        if (!FillRecordFromMft(inode, volume, n, record)) {
            // Passed over and counted; the volume's failure does not stick to later records.
            ++result.unreadable;
            // A false result from examine skips both the progress report and the step, although
            // the record is already counted as examined. An unreadable record still gets both.
            volume->m_status = VOLUME_OK;
        } else if (!examine(record, inode)) {
            continue;
        }
        if (count > NTFS_FIRST_USER_RECORD) {
            // With 116 records and the first user record at 16, record 66 gives 50 * 100 / 100 =
            // 50. The last record, 115, gives 99, so 100 is not reported from here.
            int percent = (int)((n - NTFS_FIRST_USER_RECORD) * 100 / (count - NTFS_FIRST_USER_RECORD));
            if (percent != lastPercent) {
                lastPercent = percent;
                steps.Progress(percent);
            }
        }
        if (steps.Step()) {
            result.cancelled = true;
            break;
        }
    }
    return result;
}

void AddDataStart(CCorvessaDoc& doc, const CFileRecord& record)
{
    // A start of 0 means there is no data cluster to note.
    if (record.m_dataStart != 0)
        doc.m_claimedClusters.Add(record.m_dataStart);
}

} // namespace

CFileRecordList* GetMailCandidateList(CCorvessaDoc& doc, DWORD mode)
{
    for (const CandidateRow& row : kCandidateRows)
        if (row.mode == mode)
            return &(doc.*row.list);
    return nullptr;
}

int AddMailStoreCandidate(CCorvessaDoc& doc, int detectedKind, CFileRecord& record)
{
    for (const CandidateRow& row : kCandidateRows) {
        if (row.detectedKind != detectedKind)
            continue;
        // Ends the search at once, since no later row has the same detected kind. A DBX file met
        // in Outlook mode is therefore refused with its kind code unchanged.
        if (doc.m_mode != row.mode)
            return 0;
        record.m_kind = row.kindCode;
        return (doc.*row.list).Add(record) ? 1 : 0;
    }
    return 0;
}

// These are the same three lists that CFatFolderWalk registers in m_listWalk.
void SortFatWalkLists(CCorvessaDoc& doc)
{
    doc.m_visitedFolderClusters.Sort();
    doc.m_knownFileClusters.Sort();
    doc.m_knownFileRecords.Sort();
}

CFatFolderWalk::CFatFolderWalk(CCorvessaDoc& doc, IScanSteps& steps, FatWalkKind kind)
    : m_doc(doc), m_steps(steps), m_kind(kind),
      m_listWalk{&doc.m_visitedFolderClusters, &doc.m_knownFileClusters, &doc.m_knownFileRecords}
{
    // Only the mail search reads file contents; for deleted files the reader stays null, and the
    // destructor's delete is then harmless.
    if (kind == FatWalkKind::MailStores)
        m_reader = new CEntryReader(doc.m_volume);
}

CFatFolderWalk::~CFatFolderWalk()
{
    delete m_reader;
}

void CFatFolderWalk::ExamineMailCandidate(CFileRecord& entry)
{
    if (!m_reader || !m_reader->Open(&entry, m_doc.m_engine.m_freeTestFatCopy, TRUE))
        return;
    int kind = MAIL_FILE_NONE;
    // The result of the filing is not needed: a store of another client is simply left out, and
    // the reader is closed either way.
    if (DetectMailFileKind(*m_reader, kind))
        AddMailStoreCandidate(m_doc, kind, entry);
    m_reader->Close();
}

int CFatFolderWalk::WalkFiles(CFileRecordList& listing)
{
    for (int i = 0; i < listing.GetCount(); ++i) {
        CFileRecord* entry = listing.GetAt(i);
        if (!entry || CFileRecord::IsDirectory(entry))
            continue;
        if (m_kind == FatWalkKind::DeletedFiles) {
            if (m_doc.IsEntryDeleted(entry))
                m_doc.m_deletedFiles.Add(entry);
        } else {
            ExamineMailCandidate(*entry);
        }
        // Noted for living and deleted files alike, and before the cancel check, so an entry
        // already examined is recorded even when the walk stops on it.
        m_doc.m_knownFileClusters.Add(entry->m_location);
        m_doc.m_knownFileRecords.Add(entry->m_recordNumber);
        if (m_steps.Step())
            return 0;
    }
    return 1;
}

bool CFatFolderWalk::IsWalkableFolder(const CFileRecord& entry) const
{
    if (!entry.IsDirectory() || entry.m_parentLocation == RECORD_NO_PARENT || IsDotName(entry.GetName()))
        return false;
    // Needs a volume, which Walk has checked before any call. A folder entry that leads to cluster
    // 0 or back to the root would restart the walk from the top.
    DWORD cluster = m_doc.m_volume->GetEntryLocationCluster(entry);
    if (cluster == 0 || m_doc.m_volume->IsRootCluster(cluster))
        return false;
    return !m_doc.m_visitedFolderClusters.Contains(entry.m_location);
}

int CFatFolderWalk::Walk(CFileRecordList& listing)
{
    if (!m_doc.m_volume)
        return 1;
    // m_path is shared by all levels of the recursion. Entered with "C:\" the length is 3; after
    // the walk of "C:\Docs" the path is cut back to 3 characters for the next folder. When the
    // walk stops early, the path stays at the folder where it stopped.
    const size_t entryLength = m_path.size();
    if (!WalkFiles(listing))
        return 0;
    for (int i = 0; i < listing.GetCount(); ++i) {
        CFileRecord* entry = listing.GetAt(i);
        if (!entry || !IsWalkableFolder(*entry))
            continue;
        std::string subPath = m_path;
        if (!EndsWithBackslash(subPath.c_str()))
            subPath += '\\';
        subPath += m_doc.GetDisplayName(entry);
        // A path of 1024 characters still passes and 1025 does not. Depending on the answer,
        // either this folder alone is skipped or every level of the walk returns 0.
        if (subPath.size() >= kLongPath) {
            if (!AskLongPathQuestion(subPath))
                return 0;
            continue;
        }
        std::unique_ptr<CFileRecordList> folder(m_doc.m_engine.ListEntryFolder(*entry));
        if (!folder)
            continue;
        // Marked before the recursion, so a damaged folder that contains itself is refused by
        // IsWalkableFolder instead of recursing without end. A folder that could not be listed is
        // not marked.
        m_doc.m_visitedFolderClusters.Add(entry->m_location);
        m_doc.m_knownFileRecords.Add(entry->m_recordNumber);
        // A deleted folder is filed only when its listing still has entries, yet an empty one is
        // walked all the same.
        if (m_kind == FatWalkKind::DeletedFiles && m_doc.IsEntryDeleted(entry) && folder->GetCount() > 0)
            m_doc.m_deletedFolders.Add(entry);
        m_path = subPath;
        m_steps.FolderEntered(m_path);
        if (m_steps.Step())
            return 0;
        if (!Walk(*folder))
            return 0;
        m_path.resize(entryLength);
    }
    return 1;
}

NtfsScanResult ScanNtfsDeletedRecords(CCorvessaDoc& doc, IScanSteps& steps)
{
    return WalkMftRecords(doc, steps, [&doc](CFileRecord& record, CNtfsInode& inode) {
        // Comes before the in-use test, so the clusters of living files are noted as well as those
        // of deleted ones.
        AddDataStart(doc, record);
        // Bit 0 of the MFT record flags means the record is in use, so what passes this line is
        // deleted.
        if (inode.GetRecordFlags() & 1)
            return true;
        if (record.m_kind == RECORD_KIND_FOLDER) {
            doc.m_deletedFolders.Add(record);
            doc.m_deletedFolderClusters.Add(record.m_location);
        } else if (record.m_kind == RECORD_KIND_FILE) {
            doc.m_deletedFiles.Add(record);
            doc.m_deletedFileClusters.Add(record.m_location);
        }
        return true;
    });
}

NtfsScanResult SearchNtfsMailStores(CCorvessaDoc& doc, IScanSteps& steps)
{
    // One reader serves the whole search; it is closed after each record it opened, before the
    // next is tried.
    CEntryReader reader(doc.m_volume);
    return WalkMftRecords(doc, steps, [&doc, &reader](CFileRecord& record, CNtfsInode& inode) {
        if (record.m_kind == RECORD_KIND_FOLDER)
            return false;
        AddDataStart(doc, record);
        // Living and deleted files are both offered as stores. The status is set before filing, so
        // that the filed record carries it.
        record.m_status = (inode.GetRecordFlags() & 1) ? RECORD_STATUS_NORMAL : RECORD_STATUS_DELETED;
        if (record.m_kind == RECORD_KIND_FILE && reader.Open(&record, doc.m_engine.m_freeTestFatCopy, TRUE)) {
            int kind = MAIL_FILE_NONE;
            if (DetectMailFileKind(reader, kind))
                AddMailStoreCandidate(doc, kind, record);
            reader.Close();
        }
        return true;
    });
}
