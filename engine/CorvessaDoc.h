// The application document: the one object of a run through which every
// page, dialog, scanner, viewer and saver reaches the engine, the current
// volume and the result lists. It is a static object built before the
// application object, so its constructor makes no window and no Qt object.
#pragma once

#include "core/HpuxLvm.h"
#include "core/PartitionList.h"
#include "core/SectorSave.h"
#include "engine/DocumentServices.h"
#include "engine/LocationList.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "engine/FileRecordArray.h"
#include "engine/FileRecordList.h"
#include "engine/RecoveryEngine.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/Win32Types.h"

#include <string>
#include <utility>
#include <vector>

class CArchive;
class CDiskVolume;

// Dialog templates the document runs (the program's resource.h may already
// define them as macros with the same values).
#ifndef IDD_LOST_FOLDER_RANGE
#define IDD_LOST_FOLDER_RANGE 151
#endif
#ifndef IDD_LOST_FOLDER_SEARCH
#define IDD_LOST_FOLDER_SEARCH 218
#endif
#ifndef IDD_UNIX_LABEL_SCAN
#define IDD_UNIX_LABEL_SCAN 149
#endif
#ifndef IDD_PARTITION_CHOICE
#define IDD_PARTITION_CHOICE 150
#endif
#ifndef IDD_PARTITION_LIST
#define IDD_PARTITION_LIST 286
#endif
// The dialogs of the scan flows (their owners build them; the document runs
// them through the dialog interface).
#ifndef IDD_FOLDER_SCAN
#define IDD_FOLDER_SCAN 131
#endif
#ifndef IDD_CLUSTER_SCAN_RANGE
#define IDD_CLUSTER_SCAN_RANGE 152
#endif
#ifndef IDD_CLUSTER_SCAN
#define IDD_CLUSTER_SCAN 155
#endif
#ifndef IDD_LOST_RECORD_SCAN
#define IDD_LOST_RECORD_SCAN 172
#endif
#ifndef IDD_FOLDER_WALK
#define IDD_FOLDER_WALK 179
#endif
#ifndef IDD_DB_PAGE_SCAN
#define IDD_DB_PAGE_SCAN 270
#endif
#ifndef IDD_MAIL_STORE_SCAN
#define IDD_MAIL_STORE_SCAN 288
#endif
#ifndef IDD_MAILBOX_SEARCH
#define IDD_MAILBOX_SEARCH 290
#endif
#ifndef IDD_LOST_NTFS_SCAN
#define IDD_LOST_NTFS_SCAN 292
#endif
#ifndef IDD_INDEX_DAT_SEARCH
#define IDD_INDEX_DAT_SEARCH 435
#endif
#ifndef IDD_INDEX_DAT_SCAN
#define IDD_INDEX_DAT_SCAN 436
#endif
#ifndef IDD_CLUSTER_EXAMINE
#define IDD_CLUSTER_EXAMINE 437
#endif
#ifndef IDD_CLUSTER_RANGE_EDIT
#define IDD_CLUSTER_RANGE_EDIT 447
#endif

// Record kinds and statuses the document's texts know.
enum : WORD {
    RECORD_KIND_PARENT_PLACEHOLDER = 140,
    RECORD_KIND_LOST_FOLDER = 145,
    RECORD_KIND_STORE_NETSCAPE = 289,
    RECORD_KIND_STORE_DBX_OR_PST = 291,
    RECORD_KIND_STORE_EUDORA = 293,
    RECORD_KIND_STORE_ADDRESS_BOOK = 343,
    RECORD_KIND_STORE_OE4 = 344,
    RECORD_KIND_STORE_BMF = 611,
};


// String ids of the texts.
#define IDS_SAME_DRIVE_DESTINATION 51235
#define IDS_TYPE_FOLDER 51266
#define IDS_STATE_NORMAL 51267
#define IDS_STATE_CLUSTERS_FREE 51268
#define IDS_STATE_FIRST_CLUSTER_FREE 51269
#define IDS_STATE_CHAIN_BROKEN 51270
#define IDS_STATE_FOLDER 51272
#define IDS_STATE_DELETED_FOLDER 51273
#define IDS_STATE_DELETED_FILE 51297
#define IDS_STATE_DB_OBJECT 51434
#define IDS_STATE_DB_DELETED 51435
#define IDS_STATE_LOST_FOLDER 51508
#define IDS_STATE_LOST_FILE 51509

// One entry of the found-MFT table: kept sorted by parent, highest first.
struct FoundMftEntry {
    DWORD isFolder;
    DWORD recordNumber;
    DWORD parentRecordNumber;
};

// The texts of one Outlook message for the viewer: body, HTML body,
// subject, sender, To, Cc, sent and delivery dates as long dates; the two
// times; 1 when the message has attachments.
struct PstMessageTexts {
    CString texts[8];
    // The sender's address and the To recipients (name, address) as the store holds them.
    CString senderAddress;
    std::vector<std::pair<CString, CString>> toRecipients;
    SYSTEMTIME sent = {};
    SYSTEMTIME delivery = {};
    DWORD hasAttachments = 0;
};

// Where AddFoundFile filed a find: its type, its index in the type's found
// list, and whether its recogniser measured it (else the default size holds).
struct FoundFilePlace {
    int type = -1;
    int index = -1;
    bool measured = false;
};

class CCorvessaDoc : public IRecordSortContext, public ISectorSaveDocument {
public:
    CCorvessaDoc();
    ~CCorvessaDoc() override;
    CCorvessaDoc(const CCorvessaDoc&) = delete;
    CCorvessaDoc& operator=(const CCorvessaDoc&) = delete;

    // ---- the document (CorvessaDoc.cpp) ----
    // Initialises the engine; its result.
    BOOL OnNewDocument();
    void Serialize(CArchive&) {}
    void ClearResults();
    void SetCurrentList(CFileRecordList* list, DWORD owned);
    CDiskVolume* CreateDiskVolume() { return m_engine.CreateDiskVolume(); }
    void DeleteDiskVolume(CDiskVolume* volume) { m_engine.DeleteDiskVolume(volume); }
    BOOL IsEntryDeleted(const CFileRecord* record) { return m_engine.IsEntryDeleted(record); }
    BOOL IsSourceSet() const override { return m_engine.IsSourceSet(); }
    // ISectorSaveDocument: the engine's current volume.
    CDiskVolume* GetSaveVolume() override { return m_engine.GetVolume(); }
    int IsNameInList(const char* name) const;
    // The same static record for every successful call; null when not found.
    CFileRecord* FindFolderRecordByPath(const char* path);
    int GetFileTypeCount() const { return m_fileTypes->GetBuiltinCount(*this); }
    int DetectTypeAt(const CFileRecord* record, int type, BYTE* data);
    WORD GetVolumeSectorSize() const;
    int ReadClusterFirstSector(DWORD cluster, BYTE* buffer);

    // Subsystems above the engine register their objects here (null: the
    // empty stand-in). Not owned.
    void SetFileTypeRegistry(IFileTypeRegistry* registry);
    IFileTypeRegistry& GetFileTypes() { return *m_fileTypes; }
    void SetMailModel(IMailResultModel* model) { m_mail = model ? model : &GetEmptyMailResultModel(); }
    IMailResultModel& GetMailModel() const { return *m_mail; }
    void SetDbTables(IDocumentModel* model) { m_dbTables = model ? model : &GetEmptyDocumentModel(); }
    void SetCustomFormats(IDocumentModel* model) { m_customFormats = model ? model : &GetEmptyDocumentModel(); }
    IDocumentModel& GetCustomFormats() const { return *m_customFormats; }

    // IRecordSortContext.
    LONG GetStateTextId(const CFileRecord& record) const override;
    const CDiskVolume* GetVolume() const override { return m_volume; }

    // ---- opening sources (CorvessaDocOpen.cpp) ----
    int OpenSource();
    int OpenSourceWithPartitions();
    int ChoosePartition();
    int ChooseForeignLabel();
    void ResetSource() { m_engine.ResetSource(); }
    // The HP-UX logical-volume map built by the last partition choice.
    const CHpuxLvmMap& GetLogicalVolumeMap() const { return m_lvMap; }

    // ---- scan flows (CorvessaDocFlows.cpp) ----
    // Each opens the source, runs the found-folder step, asks for a cluster
    // range and runs the scan over it; m_flowFinished is set at every end
    // but a refused open.
    void RunFoundFolderFlow();
    // True when the page scan ran over a chosen range.
    bool RunDbClusterScanFlow();
    void RunRangeEditScanFlow();
    void RunSignatureScanFlow();
    void RunImageScanFlow();
    // Steps: 1 go on, 0 stop.
    int RunFoundFolderStep();
    int RunLostRecordFlow();
    int RunMailboxSearch();
    int RunIndexDatSearch();

    // ---- cluster examination (CorvessaDocExamine.cpp) ----
    // One cluster (a sector of an MFT record on NTFS) as a lost folder, a
    // found MFT record or a file for the detection; 0 when it could not be
    // read and the volume reports an error, else 1.
    int ExamineCluster(DWORD cluster, DWORD high);
    int ExamineFatCluster(DWORD cluster, DWORD high);
    int ExamineMftRecord(DWORD low, DWORD high);
    int ExamineUnixCluster(DWORD cluster, DWORD high);

    // ---- mail and database hand-offs (CorvessaDocMail.cpp) ----
    void ClearMailResults() { m_mail->RemoveAll(); }
    // One Outlook message for the viewer through the PST reader: 1 read,
    // 0 not found (the texts are left as they were).
    int GetPstMessage(void* pstFile, CMailMessageRecord* message, PstMessageTexts& texts,
                      IPstAttachmentList** attachments, int withAttachments, void* extra);
    // The record list the AL-Mail tree entry stands for, or null.
    CFileRecordList* LoadAlMailFolders(const CFileRecord& record, CWnd* window, const int* cancel,
                                       CFileRecordList** boxOut, int* parsedOut);
    void ParseAlMailBoxName(const CFileRecord& record);
    CFileRecordList* FindAlMailAccountBox(CFileRecordList& folders, CWnd* window, const int* cancel,
                                          CFileRecordList** boxOut);
    void LoadAlMailBox(const char* account, CWnd* window, const int* cancel);

    // ---- found items (CorvessaDocFound.cpp) ----
    // A file found by signature in cluster (high word high) from its first
    // sector's data, appended to its type's found list; 0 when no type matched.
    // place (or null) receives where the find was filed.
    int AddFoundFile(DWORD cluster, DWORD high, const BYTE* data, FoundFilePlace* place = nullptr);
    // The same for the first sector of a file at a sector of the volume (as
    // ClusterToSector numbers them), for the sector-wise scans.
    int AddFoundFileAtSector(ULONGLONG sector, const BYTE* data);
    // A mail store found by signature (a sector on NTFS, a cluster elsewhere,
    // high word high), asked of the e-mail types and appended to its store
    // list; name (nameSize bytes, or null) receives the name given. 0 when
    // the position is known or no store type matched.
    int AddFoundMailStore(DWORD position, DWORD high, const BYTE* data, char* name, size_t nameSize);
    // One kind-170 folder per type with found files, into m_fileTypeFolders.
    void AddFileTypeFolders();
    // A record per database object ("N%05d" found, "D%05d" deleted).
    void AddDbObjectRecords();
    // Placeholder folders "# <n>" in m_deletedFolders for the parents of
    // found MFT records that are neither the root nor found themselves.
    void AddLostNtfsParentFolders();
    // 1 when the cluster is a visited folder, known file or claimed cluster
    // (the lists sorted before).
    int IsClusterKnown(ULONGLONG cluster) const;

    // ---- record texts (CorvessaDocTexts.cpp) ----
    // Each returns a buffer of this thread that the next call overwrites.
    const char* GetDisplayName(const CFileRecord* record);
    const char* GetDisplayShortName(const CFileRecord* record);
    void ReplaceDeletedMark(char* text, int forceTwo) const;
    void GetTypeText(const CFileRecord* record, CString& out);
    void GetStateText(const CFileRecord* record, CString& out);
    LONG GetStateTextId(const CFileRecord* record) const;
    int IsEntryShown(const CFileRecord* record) const;

    // ---- destination checks (CorvessaDocDestination.cpp) ----
    // 1 when the path lies on the scanned source: the scanned drive, the
    // same device under another letter, a partition of the scanned disk, or
    // the scanned image file itself.
    int IsOnScannedDrive(const char* path);
    // The same test; message 51235 when refused.
    int RefuseSameDriveDestination(const char* path) override;
    // 1 when the delete-protection service guards the path; 0 without a
    // main window (none is registered yet).
    int IsDeleteProtectedDestination(const char* path) override;

    // ---- folder listings (CorvessaDocFolders.cpp) ----
    CFileRecordList* GetFolderList(ULONGLONG key);
    CFileRecordList* GetEntryFolderList(const CFileRecord& record);
    int FillFolderList(ULONGLONG key, CFileRecordList& list);
    int FillEntryFolderList(const CFileRecord& record, CFileRecordList& list);
    int HasSubfolder(ULONGLONG key);
    int AddFoundNtfsChildren(CFileRecordList& list, DWORD parent);
    int HasFoundNtfsSubfolder(DWORD parent) const;
    const FoundMftEntry* FindFoundMftChildren(DWORD parent) const;
    // Replaces the found-MFT table (sorted here by parent, highest first).
    void SetFoundMftEntries(const std::vector<FoundMftEntry>& entries, DWORD recordCount);
    int GetFoundMftCount() const { return m_foundMftCount; }

    // ---- members, in the order of the document ----
    CPartitionList m_partitions;
    CFileRecord m_currentRecord;
    CEntryReader m_entryReader;
    DWORD m_mode = 0;
    DWORD m_recoveryKind = 1;
    DWORD m_deletedMarkMode = 0;
    char m_deletedMarkChar = '#';
    char m_deletedMarkLead = '#';
    char m_deletedMarkTrail = '#';
    SHORT m_fatCopyMode = 1;
    DWORD m_continueToClusterScan = 1;
    DWORD m_partitionChosen = 0;
    DWORD m_flowFinished = 0;
    // 1 reads DBX stores by their raw blocks instead of the folder tree.
    int m_rawDbxScan = 0;
    // Handed to the message renderer by the mail-store readers.
    int m_mailRendererOption = 1;
    CString m_selectedFolderPath;
    CDiskVolume* m_volume = nullptr;
    CRecoveryEngine m_engine;
    CFileRecordArray m_parentStack;
    DWORD m_ownsCurrentList = 0;
    CFileRecordList* m_currentList = nullptr;

    CFileRecordList m_foundFolders;
    CFileRecordList m_rootEntries;
    CFileRecordList m_deletedFolders;
    CFileRecordList m_deletedFiles;
    CFileRecordList m_lostItems;
    CFileRecordList m_fileTypeFolders;
    CFileRecordList m_foundMftFiles;
    CFileRecordList m_spareList;
    CFileRecordList m_deletionLogEntries;

    DWORD m_filterWords[7] = {0, 0, 0, 0, 0, 0, 0};
    CString m_filterExtension;
    std::vector<CString> m_filterNames;
    DWORD m_filterDateMode = 0;
    FILETIME m_filterDates[2] = {};

    CFileRecordList m_dbNormalObjects;
    CFileRecordList m_dbDeletedObjects;
    ULONGLONG m_foundFileSize = 0x100000;
    DWORD m_lostNameOption = 1;
    DWORD m_clusterScanOption = 0;

    CLocationList m_visitedFolderClusters;
    CLocationList m_knownFileClusters;
    CLocationList m_deletedFolderClusters;
    CLocationList m_deletedFileClusters;
    CLocationList m_scanClusters;
    CLocationList m_knownFileRecords;
    CLocationList m_claimedClusters;
    CLocationList m_tarHeaderSectors;

    DWORD m_dbEngine = 1;
    DWORD m_dbEngineVersion = 0;
    DWORD m_dbSetting = 0;
    char m_dbLineBreak[4] = {'\r', '\n', 0, 0};
    void* m_dbExtractorContext = nullptr;
    DWORD m_dbOutput = 0;
    char m_dbCsvSeparator[10] = ",";
    char m_dbUnloadSeparator[10] = "|";
    char m_dbQuote[10] = "\"";
    // Byte orders: 0 not known, 1 little-endian, 2 big-endian. The first is
    // handed to extractors of found objects, the second to the scans'.
    DWORD m_dbByteOrder = 0;
    DWORD m_dbScanByteOrder = 0;
    DWORD m_dbSybaseVersion = 0;
    char m_dbRecordTerminator[10] = "";
    BYTE m_dbFlag = 0;
    DWORD m_dbLastWord = 0;

    CString m_indexDatSearchPath;
    BYTE m_indexDatSearchFlag = 0;

    CFileRecordList m_indexDatFiles;
    CFileRecordList m_deletedIndexDatFiles;
    CFileRecordList m_oe4Stores;
    CFileRecordList m_dbxStores;
    CFileRecordList m_netscapeStores;
    CFileRecordList m_eudoraStores;
    CFileRecordList m_bmfStores;
    CFileRecordList m_alMailFolders;
    CFileRecordList m_alMailStores;
    CFileRecordList m_alMailBoxMessages;
    CFileRecordList m_alMailBoxFolders;
    CFileRecordList m_pstStores;

    // Visibility of list columns 1 to 9 (index 0 is column 1).
    DWORD m_columnFlags[10] = {0, 1, 1, 1, 0, 1, 0, 1, 1, 0};
    DWORD m_viewStyle = 1;
    DWORD m_skipFlowOpen = 0;
    DWORD m_addFilesFromClusters = 1;
    DWORD m_recogniserOptions[4] = {0, 0, 0, 1};
    DWORD m_skipLostFolders = 0;
    // Cluster ranges (both ends included) the cluster scans pass over, in
    // the order they are tested; and whether they pass over clusters whose
    // number is the FAT's bad-cluster mark.
    struct SkipRange {
        ULONGLONG first;
        ULONGLONG last;
    };
    std::vector<SkipRange> m_skipRanges;
    DWORD m_skipBadClusterMarks = 1;
    DWORD m_selectedFolderData = 0;
    DWORD m_mailStoreKind = 0;
    // What the current list holds: 2 database objects, 3 mail stores and
    // address books, anything else files.
    DWORD m_contentKind = 0;

    CString m_alMailFolderTitle;
    CString m_alMailBoxName;
    CString m_alMailFoundFolder;

    // The root listing of the found-folder steps (into m_rootEntries).
    void ListRootForFlow();

private:
    void PrepareOpen(bool plain);
    // A flow dialog on this document, its engine and volume; IDOK or not.
    int RunFlowDialog(UINT templateId, DialogRequest& request);
    // The search dialog, then on NTFS the scan dialog; 0 when the search is cancelled.
    int RunSearchThenNtfsScan(UINT searchId, UINT ntfsScanId);
    // The folder walk, then the lost record scan; false when either is cancelled.
    bool RunFolderWalkThenRecordScan();
    // The range dialog (the volume's clusters, its choice preset), then the
    // scan dialog over the range; false when the range is cancelled.
    bool RunRangeThenScan(UINT rangeId, int choice, UINT scanId);
    // A flow's found-folder step before its cluster scan (on NTFS only when
    // ntfsToo); false, the flow finished, when the step ends the flow.
    bool PassFoundFolderStep(bool ntfsToo);
    // Fills the request's range with the volume's clusters.
    void PrepareRangeRequest(DialogRequest& request) const;
    bool IsBackupSource() const;
    // The found-folder step of a flow after its open; false ends the flow.
    bool RunFlowFoundFolderStep();
    BOOL OpenVolume();
    void CloseVolume();
    int ReadLogicalVolumeMap(const CPartitionEntry& entry);
    bool IsNtfs() const;
    // Set while an AL-Mail search lists folders between pumped messages.
    int m_alMailSearching = 0;
    void FreeFoundMftEntries();
    LONG FatStateTextId(const CFileRecord& record) const;

    IFileTypeRegistry* m_fileTypes;
    IMailResultModel* m_mail;
    IDocumentModel* m_dbTables;
    IDocumentModel* m_customFormats;
    CHpuxLvmMap m_lvMap;

    int m_foundMftCount = 0;
    DWORD m_foundMftRecordCount = 0;
    FoundMftEntry* m_foundMftEntries = nullptr;
};

// The document of the run: set by its constructor, cleared by its destructor.
CCorvessaDoc* GetDocument();

// Reads count sectors from member (1 the first) of the current volume's set;
// 0 without a document, a volume or member disks.
int ReadCurrentMemberSectors(int member, BYTE* buffer, ULONGLONG first, int count);

// The main window's delete-protection test behind IsDeleteProtectedDestination;
// answers the test registered before.
typedef int (*DeleteProtectionTest)(const char* path);
DeleteProtectionTest SetDeleteProtectionTest(DeleteProtectionTest test);

// A temporary name "<letters><number>.<ext>" in folder (null: the private
// temporary folder of this user); the file is created empty, exclusively and
// with mode 0600, so an existing file is never reused. out receives the
// Windows path. False when no file could be made.
BOOL MakeRandomTempName(const char* folder, char* out, size_t outSize, const char* sourceName);
// The private temporary folder of this user as a Windows path ending in
// '\', or empty when it cannot be had.
CString GetTempFolder();
