/*
 * Walks the MFT records of an NTFS volume in rising order and files those no longer in use in the
 * document's lists. Run reads each record not yet known into one reused inode and record, notes it
 * in the known lists, and passes it to HandleDeleted when its in-use flag is clear. For a
 * mail-store scan HandleDeleted goes on to TestMailStore, which opens the file and asks the
 * detector for its kind. A false from either comes back to Run as a cancel, and what was found
 * until then stays filed.
 */
#include "scans/core/MftRecordScan.h"

#include "core/DiskVolume.h"
#include "core/NtfsFile.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecordList.h"
#include "engine/LocationList.h"
#include "engine/NtfsFolderReader.h"
#include "engine/NtfsInode.h"
#include "mail/stores/MailStoreDetect.h"
#include "platform/win32/Time.h"

#include <algorithm>
#include <memory>

namespace {

const ULONGLONG kReservedRecords = 1 << 20;

struct StoreRow {
    int detectedKind;
    WORD kindCode;
    CFileRecordList CCorvessaDoc::*list;
};

// Several detected kinds may share a record kind and still go to different lists: DBX and PST
// files have the same code but separate lists.
const StoreRow kStoreRows[] = {
    {MAIL_FILE_OE4_MAILBOX, RECORD_KIND_STORE_DBX_OR_PST, &CCorvessaDoc::m_dbxStores},
    {MAIL_FILE_DBX, RECORD_KIND_STORE_DBX_OR_PST, &CCorvessaDoc::m_dbxStores},
    {MAIL_FILE_EUDORA_MAILBOX, RECORD_KIND_STORE_EUDORA, &CCorvessaDoc::m_eudoraStores},
    {MAIL_FILE_NETSCAPE_MAILBOX, RECORD_KIND_STORE_NETSCAPE, &CCorvessaDoc::m_netscapeStores},
    {MAIL_FILE_AL_MAIL, RECORD_KIND_MAIL_ITEM, &CCorvessaDoc::m_alMailStores},
    {MAIL_FILE_PST, RECORD_KIND_STORE_DBX_OR_PST, &CCorvessaDoc::m_pstStores},
    {MAIL_FILE_BECKY_MESSAGES, RECORD_KIND_STORE_BMF, &CCorvessaDoc::m_bmfStores},
};

} // namespace

// kindCode is written only when a row matches; on a null return it keeps the caller's value.
CFileRecordList* GetMailStoreList(CCorvessaDoc& doc, int detectedKind, WORD& kindCode)
{
    for (const StoreRow& row : kStoreRows)
        if (row.detectedKind == detectedKind) {
            kindCode = row.kindCode;
            return &(doc.*row.list);
        }
    return nullptr;
}

CMftRecordScan::CMftRecordScan(CCorvessaDoc& doc, IRecordScanHost& host, RecordScanKind kind)
    : m_doc(doc), m_host(host), m_kind(kind), m_detect(DetectMailFileKind)
{
}

// Needs m_reader, which Run sets for the mail-store scan only. False means a volume error that
// must end the walk; a file that is no store still gives true.
bool CMftRecordScan::TestMailStore(CFileRecord& record)
{
    CDiskVolume* volume = m_doc.m_volume;
    if (!m_reader->Open(&record, m_doc.m_engine.m_freeTestFatCopy, TRUE)) {
        // A file that cannot be opened is passed over; a volume error ends the walk.
        return volume->m_status == VOLUME_OK;
    }
    int kind = MAIL_FILE_NONE;
    WORD code = 0;
    CFileRecordList* list = nullptr;
    if (m_detect && m_detect(*m_reader, kind))
        list = GetMailStoreList(m_doc, kind, code);
    // Closed before the result is looked at, so the reader is free for the next record whether or
    // not a store was found.
    m_reader->Close();
    if (list) {
        if (record.m_dataStart != 0)
            m_doc.m_deletedFileClusters.Add(record.m_dataStart);
        // Status and kind are changed on a copy, since the caller has filed this record as a plain
        // deleted file.
        CFileRecord store(record);
        store.m_status = RECORD_STATUS_DELETED;
        store.m_kind = code;
        list->Add(store);
        ++m_files;
    }
    return true;
}

bool CMftRecordScan::HandleDeleted(CFileRecord& record)
{
    if (record.m_kind == RECORD_KIND_FOLDER) {
        m_doc.m_deletedFolders.Add(record);
        if (m_kind == RecordScanKind::LostRecords) {
            m_doc.m_deletedFolderClusters.Add(record.m_location);
            ++m_folders;
            m_host.ShowCounts(m_folders, m_files);
        }
        return true;
    }
    if (record.m_kind != RECORD_KIND_FILE)
        return true;
    // Filed for every scan kind, before the narrower tests, so a mail-store or INDEX.DAT scan also
    // fills the list of deleted files.
    m_doc.m_deletedFiles.Add(record);
    bool goOn = true;
    if (m_kind == RecordScanKind::LostRecords) {
        // The lost-record scan notes where the record itself lies; the other two scans note where
        // the file's data starts, and only for their finds.
        m_doc.m_deletedFileClusters.Add(record.m_location);
        ++m_files;
    } else if (m_kind == RecordScanKind::MailStores) {
        goOn = TestMailStore(record);
    } else if (IsIndexDatFile(&record)) {
        if (record.m_dataStart != 0)
            m_doc.m_deletedFileClusters.Add(record.m_dataStart);
        CFileRecord found(record);
        found.m_status = RECORD_STATUS_DELETED;
        m_doc.m_deletedIndexDatFiles.Add(found);
        ++m_files;
    }
    m_host.ShowCounts(m_folders, m_files);
    return goOn;
}

int CMftRecordScan::Run()
{
    m_folders = m_files = 0;
    m_read = 0;
    CDiskVolume* volume = m_doc.m_volume;
    // Sorted on every way out, so that later binary searches hold.
    CLocationListWalk lists{&m_doc.m_deletedFolderClusters, &m_doc.m_deletedFileClusters,
                            &m_doc.m_knownFileClusters, &m_doc.m_knownFileRecords, &m_doc.m_claimedClusters};
    auto* mft = volume ? dynamic_cast<CNtfsInode*>(volume->GetMftInode()) : nullptr;
    // Without an NTFS MFT the lost-record scan has nothing to do and ends well, while the other
    // two report a cancel.
    if (!mft)
        return m_kind == RecordScanKind::LostRecords ? IDOK : IDCANCEL;
    CNtfsAttribute* data = mft->FindDataAttribute();
    if (!data || data->IsResident())
        return IDCANCEL;
    const ULONGLONG count = volume->GetMftRecordCount();
    // Every record read joins the known lists, most of them the claimed
    // one: room for them at once (up to a million), not by doubling as they
    // come.
    if (count > NTFS_FIRST_USER_RECORD) {
        const size_t expected = (size_t)std::min<ULONGLONG>(count - NTFS_FIRST_USER_RECORD, kReservedRecords);
        for (CLocationList* list : {&m_doc.m_knownFileClusters, &m_doc.m_knownFileRecords, &m_doc.m_claimedClusters})
            list->ReserveWalk(expected);
    }
    // The times of every record are made local in the zone the scan began in.
    CTimeZoneHold timeZone;
    std::unique_ptr<CEntryReader> reader;
    if (m_kind == RecordScanKind::MailStores) {
        reader = std::make_unique<CEntryReader>(volume);
        m_reader = reader.get();
    }
    // The records known before the scan, by cursor: those it adds are all
    // below the record it stands at.
    CRisingLookup known(m_doc.m_knownFileRecords);
    CNtfsInode inode;
    CFileRecord record;
    int lastPercent = 0;
    int result = IDOK;
    for (ULONGLONG n = NTFS_FIRST_USER_RECORD; n < count; ++n) {
        if (known.Contains(n))
            continue;
        // Only the records no longer in use are listed whole.
        if (!FillRecordFromMft(inode, volume, n, record, NtfsFill::PlacesWhenInUse)) {
            result = IDCANCEL;
            break;
        }
        // A record that does not load is neither counted nor noted, yet it still moves the bar and
        // pumps the host.
        if (inode.IsLoaded()) {
            ++m_read;
            m_doc.m_knownFileClusters.Add(volume->ToAbsoluteSector(record.m_location));
            m_doc.m_knownFileRecords.Add(n);
            if (record.m_dataStart != 0)
                m_doc.m_claimedClusters.Add(record.m_dataStart);
            // Bit 0 of the flags marks a record in use; such records only join the known lists
            // above.
            if (!(inode.GetRecordFlags() & 1) && !HandleDeleted(record)) {
                result = IDCANCEL;
                break;
            }
        }
        if (count > NTFS_FIRST_USER_RECORD) {
            // The last record stays short of 100: with 100 records to walk it gives 99 * 100 / 100
            // = 99. The first gives 0, which equals lastPercent and so is not shown.
            int percent = (int)((n - NTFS_FIRST_USER_RECORD) * 100 / (count - NTFS_FIRST_USER_RECORD));
            if (percent != lastPercent) {
                lastPercent = percent;
                m_host.ShowPosition((ULONGLONG)percent);
            }
        }
        m_host.Pump();
        if (m_host.IsCancelRequested()) {
            result = IDCANCEL;
            break;
        }
    }
    // The reader belongs to this call, so the member must not keep pointing at it after the
    // return.
    m_reader = nullptr;
    return result;
}
