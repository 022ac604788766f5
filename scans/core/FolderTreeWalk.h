// The walk of the whole folder tree of the opened volume from the document's
// root entries. It records in the document which places the tree accounts
// for (known folder and file locations, known record numbers) and which
// deleted folders and files it still shows, so that the lost-data scans pass
// the known places over.
//
// Two kinds: the folder scan (volumes other than NTFS and UNIX) counts live
// and deleted folders and files; the folder walk (NTFS and UNIX volumes,
// before the lost-record scan) also marks live entries' clusters as used in
// the allocation copy and records the files' data starts. The known lists are
// sorted when the walk ends, whichever way it ends. The INDEX.DAT search
// walks the same tree collecting the live and deleted INDEX.DAT files.
#pragma once

#include "scans/core/ScanProgress.h"

#include "platform/win32/Win32Types.h"

#include <string>
#include <vector>

class CCorvessaDoc;
class CFileRecord;
class CFileRecordList;

#define IDS_FOLDER_PATH_TOO_LONG 51249
#define IDS_INBOX_LABEL 51525
#define IDS_OUTBOX_LABEL 51527
#define IDS_ACCOUNT_LABEL 51537

// Question 51249 with the path in it (Yes/No); true for Yes.
bool AskLongPathQuestion(const std::string& path);

// The mail file search: the same tree, mail stores told by content into the
// document's store lists, AL-Mail ".box" and account folders.
enum class FolderWalkKind { Scan, Walk, IndexDat, MailStores };

struct CFolderWalkCounts {
    int liveFolders = 0;
    int liveFiles = 0;
    int deletedFolders = 0;
    int deletedFiles = 0;
    // The INDEX.DAT search: live and deleted INDEX.DAT files, files examined.
    int indexDatLive = 0;
    int indexDatDeleted = 0;
    int checked = 0;
    // The mail file search: stores and mailbox folders found, deleted stores.
    int mailFound = 0;
    int mailDeleted = 0;
};

class IFolderWalkHost : public IScanHost {
public:
    // The counters changed (after each file and each folder entered).
    virtual void ShowCounts(const CFolderWalkCounts& counts) = 0;
    // The walk entered a folder.
    virtual void ShowFolder(const std::string& path) = 0;
    // Question 51249 about a child path too long to enter: true (Yes)
    // passes the folder over, false (No) ends the walk.
    virtual bool AskPassOverLongPath(const std::string& path) = 0;
    // The INDEX.DAT search found a live INDEX.DAT file (not on NTFS); the
    // mail file search a store or a mailbox folder.
    virtual void AddListLine(const std::string& name) { (void)name; }
};

class CFolderTreeWalk {
public:
    // Child paths of this many characters or more are never entered.
    static constexpr size_t kLongPath = 1025;

    CFolderTreeWalk(CCorvessaDoc& doc, IFolderWalkHost& host, FolderWalkKind kind);

    // Walks the document's root entries from startPath (the source's display
    // name); IDOK when the whole tree was walked, IDCANCEL on a stop. The
    // mail file search empties the document's mail lists first and, after
    // the walk however it ended, runs the AL-Mail account pass.
    int Run(const std::string& startPath);

    // The mail file search's AL-Mail account names ("(アカウント:" + name + ")"), at most 128.
    const std::vector<std::string>& AccountNames() const { return m_accounts; }
    static constexpr size_t kMaxAccounts = 128;

    const CFolderWalkCounts& Counts() const { return m_counts; }
    const std::string& Path() const { return m_path; }

private:
    bool WalkList(CFileRecordList& list);
    bool WalkFile(CFileRecord& entry);
    void CollectIndexDat(CFileRecord& entry, bool deleted);
    bool WalkMailFile(CFileRecord& entry, bool ntfs);
    // The store kind DetectMailFileKind tells of the entry, 0 for none.
    int DetectStore(CFileRecord& entry);
    void LabelMailbox(CFileRecord& entry, CFileRecordList& folder);
    void RunAccountPass();
    bool WalkFolder(CFileRecord& entry);
    bool IsSkippedFolder(const CFileRecord& entry) const;
    // One message passed on; true when the walk is to stop.
    bool PumpAndTest();

    CCorvessaDoc& m_doc;
    IFolderWalkHost& m_host;
    FolderWalkKind m_kind;
    CFolderWalkCounts m_counts;
    std::string m_path;
    CFileRecordList* m_accountFolders = nullptr;
    std::vector<std::string> m_accounts;
};

// The entries of the first folder of the list named name (any case), as a
// new list the caller deletes; null when none matches or it cannot be listed.
CFileRecordList* FindSubfolderByName(CCorvessaDoc& doc, CFileRecordList& list, const char* name);
// Renames every folder of the list, and of the folders below it, whose name
// holds "inbox.box" or "outbox.box" (any case) to the texts 51525 and 51527;
// 0 when a folder below cannot be listed.
int LabelMailFolders(CCorvessaDoc& doc, CFileRecordList& list);
