/*
 * Walks a volume's folder tree depth first from the document's root entries and sorts what it
 * meets into the document's lists, with the walk's kind deciding what is collected. Run resets the
 * counts and the path, then WalkList handles the files of one listing before its subfolders, and
 * WalkFolder lists a subfolder and hands it back to WalkList. A false result from these methods
 * means stop and is passed straight up to Run. The visited-folder list is shared by the whole
 * descent and keeps a folder from being walked twice. Mail walks end with a pass over the account
 * folders gathered on the way.
 */
#include "scans/core/FolderTreeWalk.h"

#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecordList.h"
#include "mail/stores/AlMailReader.h"
#include "mail/stores/MailStoreDetect.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "unixfs/UnixVolume.h"

#include "scans/core/MftRecordScan.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace {

bool IsDotName(const char* name)
{
    return name && (strcmp(name, ".") == 0 || strcmp(name, "..") == 0);
}

// Volumes whose data start is taken from the file's first disk cluster.
bool TakesFirstCluster(WORD fsCode)
{
    return fsCode == UNIX_FS_EXT2 || fsCode == UNIX_FS_EXT2 + 1;
}

std::string Lower(const char* text)
{
    std::string out = text ? text : "";
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    for (char& c : out)
        c = (char)tolower((unsigned char)c);
    return out;
}

// Levels LabelMailFolders descends at most (a medium can claim any depth).
const int kMaxLabelDepth = 256;

// Renames inbox and outbox folders in place, going down depth first. A branch past the depth limit
// counts as success, while a folder that cannot be listed gives 0 and ends the whole labelling;
// names changed before that stay changed.
int LabelLevel(CCorvessaDoc& doc, CFileRecordList& list, int depth)
{
    if (depth > kMaxLabelDepth)
        return 1;
    for (int i = 0; i < list.GetCount(); ++i) {
        CFileRecord* entry = list.GetAt(i);
        if (!entry || !entry->IsDirectory() || IsDotName(entry->GetName()))
            continue;
        std::string name = Lower(entry->GetName());
        if (name.find("inbox.box") != std::string::npos)
            entry->SetName(LoadStringText(IDS_INBOX_LABEL).c_str());
        else if (name.find("outbox.box") != std::string::npos)
            entry->SetName(LoadStringText(IDS_OUTBOX_LABEL).c_str());
        std::unique_ptr<CFileRecordList> children(doc.m_engine.ListEntryFolder(*entry));
        if (!children || !LabelLevel(doc, *children, depth + 1))
            return 0;
    }
    return 1;
}

} // namespace

// Returns the listing of the first folder whose name matches without regard to case, or null. The
// caller owns the listing. If listing that first match fails, later folders of the same name are
// not tried.
CFileRecordList* FindSubfolderByName(CCorvessaDoc& doc, CFileRecordList& list, const char* name)
{
    const std::string wanted = Lower(name);
    for (int i = 0; i < list.GetCount(); ++i) {
        CFileRecord* entry = list.GetAt(i);
        if (entry && entry->IsDirectory() && Lower(entry->GetName()) == wanted)
            return doc.m_engine.ListEntryFolder(*entry);
    }
    return nullptr;
}

int LabelMailFolders(CCorvessaDoc& doc, CFileRecordList& list)
{
    return LabelLevel(doc, list, 0);
}

bool AskLongPathQuestion(const std::string& path)
{
    // The path is spliced in by hand instead of through a format call, so a percent sign in a
    // folder name stays plain text. A string without the placeholder still shows the path, on a
    // line of its own above it.
    std::string format = LoadStringText(IDS_FOLDER_PATH_TOO_LONG);
    std::string text;
    size_t at = format.find("%s");
    if (at == std::string::npos)
        text = path + "\n" + format;
    else
        text = format.substr(0, at) + path + format.substr(at + 2);
    return PromptMessage(IDS_FOLDER_PATH_TOO_LONG, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

CFolderTreeWalk::CFolderTreeWalk(CCorvessaDoc& doc, IFolderWalkHost& host, FolderWalkKind kind)
    : m_doc(doc), m_host(host), m_kind(kind)
{
}

// Gives IDOK only when the whole tree was walked; a stop or a document without a volume gives
// IDCANCEL. Only the mail walk empties lists first. The other kinds add to what is there, so
// folders already in the visited list are passed over.
int CFolderTreeWalk::Run(const std::string& startPath)
{
    m_counts = CFolderWalkCounts();
    m_path = startPath;
    const bool mail = m_kind == FolderWalkKind::MailStores;
    if (mail) {
        for (CFileRecordList* list : {&m_doc.m_dbxStores, &m_doc.m_oe4Stores, &m_doc.m_eudoraStores,
                                      &m_doc.m_netscapeStores, &m_doc.m_alMailStores, &m_doc.m_pstStores,
                                      &m_doc.m_bmfStores, &m_doc.m_alMailBoxMessages, &m_doc.m_alMailFolders,
                                      &m_doc.m_alMailBoxFolders, &m_doc.m_deletedFiles})
            list->RemoveAll();
        for (CLocationList* list : {&m_doc.m_knownFileRecords, &m_doc.m_visitedFolderClusters, &m_doc.m_knownFileClusters})
            list->RemoveAll();
    }
    CFileRecordList accounts;
    // The member points at a local list, so it is valid only during this call and is set back to
    // null before returning.
    m_accountFolders = &accounts;
    int result = IDCANCEL;
    {
        // The last two lists are passed only for the kinds that add to them: claimed clusters for
        // Walk and mail, deleted file clusters for mail alone. The braces end this object's life
        // before the account pass starts.
        CLocationListWalk lists{&m_doc.m_visitedFolderClusters, &m_doc.m_knownFileClusters, &m_doc.m_knownFileRecords,
                                m_kind == FolderWalkKind::Walk || mail ? &m_doc.m_claimedClusters : nullptr,
                                mail ? &m_doc.m_deletedFileClusters : nullptr};
        // The methods below use the volume without testing it, so this check guards them all.
        if (m_doc.m_volume)
            result = WalkList(m_doc.m_rootEntries) ? IDOK : IDCANCEL;
    }
    // After a stop too.
    if (mail && m_doc.m_volume)
        RunAccountPass();
    m_accountFolders = nullptr;
    return result;
}

// Lists each gathered account folder again and lets the mail reader add its folder records, then
// adds one summary record per account label.
void CFolderTreeWalk::RunAccountPass()
{
    if (m_accountFolders->GetCount() > 0) {
        m_accounts.clear();
        for (int i = 0; i < m_accountFolders->GetCount(); ++i) {
            CFileRecord* folder = m_accountFolders->GetAt(i);
            std::unique_ptr<CFileRecordList> listing(folder ? m_doc.m_engine.ListEntryFolder(*folder) : nullptr);
            if (!listing)
                continue;
            std::string name = Lower(folder->GetName());
            std::string account;
            // Keeps the part before the first backslash, at most 63 characters: "account1\x" gives
            // "account1". Without a backslash, find returns the largest size_t, so the limit of 63
            // applies.
            if (name.find("account") != std::string::npos)
                account = name.substr(0, std::min<size_t>(name.find('\\'), 63));
            // Clamped before the cast, which would otherwise drop the high bits: a size of
            // 0x100000010 would turn into 0x10.
            CAlMailReader reader((CWnd*)nullptr, &m_doc, (DWORD)std::min<ULONGLONG>(folder->m_size, 0xFFFFFFFFull));
            const int before = m_doc.m_alMailBoxFolders.GetCount();
            int trash = 0;
            reader.AddFolderRecords(*listing, account.c_str(), &trash);
            // A folder earns a label only if the reader added records for it. Past kMaxAccounts
            // the records are still added, just without a label.
            if (m_doc.m_alMailBoxFolders.GetCount() > before && m_accounts.size() < kMaxAccounts)
                m_accounts.push_back(LoadStringText(IDS_ACCOUNT_LABEL) + "(" + account + ")");
        }
    }
    if (m_accounts.empty())
        return;
    CAlMailReader reader((CWnd*)nullptr, &m_doc, 0);
    // The sum is taken once over all mailbox messages, so each account record carries the same
    // total, not its own share.
    const DWORD sum = reader.SumAlmSizes(m_doc.m_alMailBoxMessages);
    for (const std::string& name : m_accounts) {
        CFileRecord record;
        record.m_kind = RECORD_KIND_MAIL_ITEM;
        record.m_attributes = 0x20;
        record.SetName(name.c_str());
        record.m_location = 0;
        record.m_recordNumber = 0;
        record.m_status = RECORD_STATUS_MAIL_OTHER;
        record.m_size = sum;
        m_doc.m_alMailFolders.Add(record);
    }
}

// An entry that cannot be opened gives 0. The kind is reset when detection fails, so a value half
// set by the detector cannot get out.
int CFolderTreeWalk::DetectStore(CFileRecord& entry)
{
    CEntryReader reader(m_doc.m_volume);
    if (!reader.Open(&entry, m_doc.m_engine.m_freeTestFatCopy, TRUE))
        return 0;
    int kind = MAIL_FILE_NONE;
    if (!DetectMailFileKind(reader, kind))
        kind = MAIL_FILE_NONE;
    reader.Close();
    return kind;
}

// Returns false to stop the walk. On NTFS, deleted files are recorded without looking at their
// contents and locations are kept as absolute sectors; on other file systems deleted files are
// examined too and the location is kept as it stands.
bool CFolderTreeWalk::WalkMailFile(CFileRecord& entry, bool ntfs)
{
    CDiskVolume& volume = *m_doc.m_volume;
    const bool deleted = m_doc.IsEntryDeleted(&entry) != FALSE;
    if (ntfs) {
        if (deleted) {
            m_doc.m_deletedFiles.Add(entry);
            m_doc.m_deletedFileClusters.Add(entry.m_location);
            ++m_counts.mailDeleted;
        } else {
            const int kind = DetectStore(entry);
            WORD code = 0;
            CFileRecordList* list = kind != MAIL_FILE_AL_MAIL ? GetMailStoreList(m_doc, kind, code) : nullptr;
            if (list) {
                m_doc.m_deletedFileClusters.Add(entry.m_location);
                // The store code is set on a copy, so the entry in the folder listing keeps its
                // own kind.
                CFileRecord store(entry);
                store.m_kind = code;
                list->Add(store);
                ++m_counts.mailFound;
                m_host.AddListLine(entry.GetName() ? entry.GetName() : "");
            }
            volume.MarkEntryRunsInFat(entry);
            m_doc.m_knownFileClusters.Add(volume.ToAbsoluteSector(entry.m_location));
        }
        m_doc.m_knownFileRecords.Add(entry.m_recordNumber);
        ++m_counts.checked;
        m_host.ShowCounts(m_counts);
        if (entry.m_dataStart != 0)
            m_doc.m_claimedClusters.Add(entry.m_dataStart);
        return !PumpAndTest();
    }
    // Relies on WalkList taking live files first: a deleted entry with the location of a live file
    // in the same folder is dropped here, uncounted.
    if (m_doc.m_knownFileClusters.Contains(entry.m_location))
        return true;
    const int kind = DetectStore(entry);
    WORD code = 0;
    CFileRecordList* list = GetMailStoreList(m_doc, kind, code);
    if (list && deleted) {
        m_doc.m_deletedFileClusters.Add(entry.m_location);
        m_doc.m_deletedFiles.Add(entry);
        CFileRecord store(entry);
        store.m_kind = code;
        // Deleted Becky message files keep the status they came with; the other kinds are marked
        // deleted.
        if (kind != MAIL_FILE_BECKY_MESSAGES)
            store.m_status = RECORD_STATUS_DELETED;
        list->Add(store);
        // Deleted AL-Mail files go into the lists but are neither counted as mail nor shown. Their
        // mailboxes are counted by folder, in LabelMailbox.
        if (kind != MAIL_FILE_AL_MAIL) {
            ++m_counts.mailDeleted;
            m_host.AddListLine(entry.GetName() ? entry.GetName() : "");
        }
    } else if (list && kind != MAIL_FILE_AL_MAIL) {
        CFileRecord store(entry);
        store.m_kind = code;
        list->Add(store);
        ++m_counts.mailFound;
        m_host.AddListLine(entry.GetName() ? entry.GetName() : "");
    }
    ++m_counts.checked;
    m_doc.m_knownFileClusters.Add(entry.m_location);
    m_doc.m_knownFileRecords.Add(entry.m_recordNumber);
    m_host.ShowCounts(m_counts);
    return !PumpAndTest();
}

// Counts and shows a folder whose name contains ".box", without renaming the entry. Boxes other
// than inbox and outbox take their title from the folder's own listing.
void CFolderTreeWalk::LabelMailbox(CFileRecord& entry, CFileRecordList& folder)
{
    std::string name = Lower(entry.GetName());
    if (name.find(".box") == std::string::npos)
        return;
    std::string label;
    if (name.find("inbox.box") != std::string::npos) {
        label = LoadStringText(IDS_INBOX_LABEL);
    } else if (name.find("outbox.box") != std::string::npos) {
        label = LoadStringText(IDS_OUTBOX_LABEL);
    } else {
        CAlMailReader reader((CWnd*)nullptr, &m_doc, 0);
        label = std::string(reader.ReadAlMailTitle(folder).GetString()) + ".box";
    }
    ++m_counts.mailFound;
    m_host.AddListLine(label);
}

// True means stop, so callers return the opposite. Pumping comes first so that a cancel handled by
// the pump is seen in the same call.
bool CFolderTreeWalk::PumpAndTest()
{
    m_host.Pump();
    return m_host.IsCancelRequested();
}

void CFolderTreeWalk::CollectIndexDat(CFileRecord& entry, bool deleted)
{
    CDiskVolume& volume = *m_doc.m_volume;
    if (deleted) {
        m_doc.m_deletedIndexDatFiles.Add(entry);
        ++m_counts.indexDatDeleted;
    } else {
        m_doc.m_indexDatFiles.Add(entry);
        ++m_counts.indexDatLive;
        volume.MarkEntryRunsInFat(entry);
        if (volume.m_fsCode != FS_NTFS)
            m_host.AddListLine(entry.GetName() ? entry.GetName() : "");
    }
    // Must use the same unit as WalkMailFile does for this list: absolute sectors on NTFS, the
    // plain location elsewhere.
    m_doc.m_knownFileClusters.Add(volume.m_fsCode == FS_NTFS ? volume.ToAbsoluteSector(entry.m_location)
                                                             : entry.m_location);
}

// Returns false to stop. An index.dat walk counts each file as checked and remembers its record
// number, but collects only the matching ones; the other kinds sort files into deleted and live.
bool CFolderTreeWalk::WalkFile(CFileRecord& entry)
{
    CDiskVolume& volume = *m_doc.m_volume;
    const bool deleted = m_doc.IsEntryDeleted(&entry) != FALSE;
    if (m_kind == FolderWalkKind::IndexDat) {
        if (IsIndexDatFile(&entry))
            CollectIndexDat(entry, deleted);
        ++m_counts.checked;
        m_doc.m_knownFileRecords.Add(entry.m_recordNumber);
        m_host.ShowCounts(m_counts);
        return !PumpAndTest();
    }
    if (deleted) {
        m_doc.m_deletedFiles.Add(entry);
        ++m_counts.deletedFiles;
    } else {
        if (m_kind == FolderWalkKind::Walk)
            volume.MarkEntryRunsInFat(entry);
        ++m_counts.liveFiles;
    }
    m_doc.m_knownFileClusters.Add(entry.m_location);
    m_doc.m_knownFileRecords.Add(entry.m_recordNumber);
    if (m_kind == FolderWalkKind::Walk) {
        // A start of 0 means there is no cluster to claim, so it is kept out of the list.
        ULONGLONG start = entry.m_dataStart;
        if (TakesFirstCluster(volume.m_fsCode))
            start = m_doc.m_engine.GetEntryFirstCluster(entry);
        if (start != 0)
            m_doc.m_claimedClusters.Add(start);
    }
    m_host.ShowCounts(m_counts);
    return !PumpAndTest();
}

// Dot entries lead back to the folder itself or its parent. Walk refuses nothing else here and
// leaves repeats to the visited list. The other kinds also pass over folders without a parent,
// except index.dat and mail walks on NTFS, and folders at cluster 0 or at the root's cluster,
// which would start the tree again.
bool CFolderTreeWalk::IsSkippedFolder(const CFileRecord& entry) const
{
    if (IsDotName(entry.GetName()))
        return true;
    if (m_kind == FolderWalkKind::Walk)
        return false;
    const bool ntfs = m_doc.m_volume->m_fsCode == FS_NTFS;
    const bool allWalk = m_kind == FolderWalkKind::IndexDat || m_kind == FolderWalkKind::MailStores;
    if (entry.m_parentLocation == RECORD_NO_PARENT && !(allWalk && ntfs))
        return true;
    DWORD cluster = m_doc.m_volume->GetEntryLocationCluster(entry);
    return cluster == 0 || m_doc.m_volume->IsRootCluster(cluster);
}

bool CFolderTreeWalk::WalkFolder(CFileRecord& entry)
{
    CDiskVolume& volume = *m_doc.m_volume;
    const bool deleted = m_doc.IsEntryDeleted(&entry) != FALSE;
    if (m_kind == FolderWalkKind::Scan && deleted) {
        // Counted before any other test, even when it cannot be listed.
        m_doc.m_deletedFolders.Add(entry);
        ++m_counts.deletedFolders;
    }
    if (m_doc.m_visitedFolderClusters.Contains(entry.m_location))
        return true;
    std::string child = m_path;
    if (!EndsWithBackslash(child.c_str()))
        child += '\\';
    const char* name = m_doc.GetDisplayName(&entry);
    child += name ? name : "";
    // The host's answer is the result: true leaves out this folder and goes on with its siblings,
    // false ends the whole walk.
    if (child.size() >= kLongPath)
        return m_host.AskPassOverLongPath(child);
    std::unique_ptr<CFileRecordList> folder(m_doc.m_engine.ListEntryFolder(entry));
    if (!folder)
        return true;
    if (m_kind == FolderWalkKind::MailStores) {
        LabelMailbox(entry, *folder);
        // Only live folders are gathered. They are listed afresh in RunAccountPass, since this
        // listing is freed when the call returns.
        if (!deleted && Lower(entry.GetName()).find("account") != std::string::npos && m_accountFolders)
            m_accountFolders->Add(entry);
    }
    // Recorded only once the listing has succeeded, and before the descent, so a damaged tree in
    // which a folder contains itself does not loop.
    m_doc.m_visitedFolderClusters.Add(entry.m_location);
    m_doc.m_knownFileRecords.Add(entry.m_recordNumber);
    if (!deleted) {
        if (m_kind == FolderWalkKind::Walk)
            volume.MarkEntryRunsInFat(entry);
        // For kinds other than Scan, a deleted folder counts only if its listing holds something;
        // Scan has already counted it above.
        ++m_counts.liveFolders;
    } else if (m_kind != FolderWalkKind::Scan && folder->GetCount() > 0) {
        m_doc.m_deletedFolders.Add(entry);
        ++m_counts.deletedFolders;
    }
    // The child path begins with the old path, so cutting back to the old length restores it:
    // "E:\" (3) grows to "E:\DOCS" (7) and returns to 3. After a stop the path stays deep, and the
    // next Run sets it anew.
    const size_t cut = m_path.size();
    m_path = child;
    m_host.ShowFolder(m_path);
    m_host.ShowCounts(m_counts);
    if (PumpAndTest())
        return false;
    if (!WalkList(*folder))
        return false;
    m_path.resize(cut);
    return true;
}

bool CFolderTreeWalk::WalkList(CFileRecordList& list)
{
    if (m_kind == FolderWalkKind::MailStores) {
        const bool ntfs = m_doc.m_volume->m_fsCode == FS_NTFS;
        // NTFS: one pass in list order; else the live files, then the deleted.
        for (int pass = 0; pass < (ntfs ? 1 : 2); ++pass)
            for (int i = 0; i < list.GetCount(); ++i) {
                CFileRecord* entry = list.GetAt(i);
                if (!entry || entry->IsDirectory())
                    continue;
                // Pass 0 lets through entries that are not deleted, pass 1 the deleted ones, so
                // each file is handled in exactly one pass.
                if (!ntfs && (m_doc.IsEntryDeleted(entry) != FALSE) != (pass == 1))
                    continue;
                if (!WalkMailFile(*entry, ntfs))
                    return false;
            }
    } else {
        for (int i = 0; i < list.GetCount(); ++i) {
            CFileRecord* entry = list.GetAt(i);
            if (entry && !entry->IsDirectory() && !WalkFile(*entry))
                return false;
        }
    }
    // Subfolders come after all files of this listing, so a folder's own files are already in the
    // known lists when its subfolders are walked.
    for (int i = 0; i < list.GetCount(); ++i) {
        CFileRecord* entry = list.GetAt(i);
        if (!entry || !entry->IsDirectory() || IsSkippedFolder(*entry))
            continue;
        if (!WalkFolder(*entry))
            return false;
    }
    return true;
}
