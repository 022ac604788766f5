// The scans of the scan pages: the FAT folder walk (deleted files and
// folders, or mail stores of one client), the NTFS record scan for deleted
// records and the NTFS mail-store search, and the filing of mail-store
// candidates. They run on the UI thread inside a page's command handler; the
// page gives them one step per examined entry (animation, one pumped
// message, the cancel flag) through IScanSteps.
#pragma once

#include "wizard/WizardModes.h"

#include "engine/LocationList.h"
#include "platform/win32/Win32Types.h"

#include <string>
#include <unordered_set>

class CCorvessaDoc;
class CEntryReader;
class CFileRecord;
class CFileRecordList;

// Wizard modes the scans look at.
enum : DWORD {
    SCAN_MODE_DELETED_FILES = 1013,
    SCAN_MODE_RECENTLY_DELETED = 1014,
    SCAN_MODE_LOST_DATA = 1016,
    SCAN_MODE_LOST_DRIVE = 1017,
    SCAN_MODE_BECKY = 1019,
    SCAN_MODE_OUTLOOK_EXPRESS = 1020,
    SCAN_MODE_NETSCAPE = 1021,
    SCAN_MODE_EUDORA = 1022,
    SCAN_MODE_OUTLOOK = 1064,
};

// String ids of the scan pages.
#define IDS_SCANNING_DISK 51228
#define IDS_SCANNING_MAIL 51288
#define IDS_FOLDER_PATH_TOO_LONG 51249

// The document's candidate list of a mail-client mode; null for other modes.
CFileRecordList* GetMailCandidateList(CCorvessaDoc& doc, DWORD mode);
// Files the record under the client that the detected kind belongs to, with
// that client's kind code, when the wizard mode is that client; 1 when filed.
int AddMailStoreCandidate(CCorvessaDoc& doc, int detectedKind, CFileRecord& record);

class IScanSteps {
public:
    virtual ~IScanSteps() = default;
    // One step of a scan loop: animation and one pumped message. True when
    // the user has cancelled.
    virtual bool Step() = 0;
    // The FAT walk entered a folder.
    virtual void FolderEntered(const std::string& path) { (void)path; }
    // The NTFS scans' percentage, only when it changed.
    virtual void Progress(int percent) { (void)percent; }
};

enum class FatWalkKind { DeletedFiles, MailStores };

// The FAT folder walk over the document's current volume. Files first (in
// list order), then folders, depth first; "." and "..", the root and folders
// already visited are never entered.
class CFatFolderWalk {
public:
    // Sub-paths of this length or more are refused (question 51249).
    static constexpr size_t kLongPath = 1025;

    CFatFolderWalk(CCorvessaDoc& doc, IScanSteps& steps, FatWalkKind kind);
    ~CFatFolderWalk();
    CFatFolderWalk(const CFatFolderWalk&) = delete;
    CFatFolderWalk& operator=(const CFatFolderWalk&) = delete;

    void SetPath(const char* path) { m_path = path ? path : ""; }
    const std::string& GetPath() const { return m_path; }
    // 0 when the whole walk must stop (cancel, or No to the long-path
    // question), else 1.
    int Walk(CFileRecordList& listing);

private:
    int WalkFiles(CFileRecordList& listing);
    void ExamineMailCandidate(CFileRecord& entry);
    bool IsWalkableFolder(const CFileRecord& entry) const;

    CCorvessaDoc& m_doc;
    IScanSteps& m_steps;
    FatWalkKind m_kind;
    std::string m_path;
    // Hash-set membership in the known lists while the walk lives; sorted when it ends.
    CLocationListWalk m_listWalk;
    CEntryReader* m_reader = nullptr;
};

struct NtfsScanResult {
    bool ran = false;          // the volume had a non-resident MFT to walk
    bool cancelled = false;
    ULONGLONG recordCount = 0; // records of the MFT
    ULONGLONG examined = 0;    // records filled (the skipped known ones left out)
    ULONGLONG unreadable = 0;  // records whose MFT entry could not be read
};

// Records 16 to count - 1 not already listed: deleted folders and files go to
// the document's deleted lists, data starts to the data-start list. An
// unreadable record is counted and passed over; the four lists are sorted on
// every way out.
NtfsScanResult ScanNtfsDeletedRecords(CCorvessaDoc& doc, IScanSteps& steps);
// The same walk offering every file record to the mail-store detection.
NtfsScanResult SearchNtfsMailStores(CCorvessaDoc& doc, IScanSteps& steps);

// Sorts the visited-folder, known-file-cluster and known-record lists.
void SortFatWalkLists(CCorvessaDoc& doc);
