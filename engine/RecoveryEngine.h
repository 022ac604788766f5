// The recovery engine: the one engine object of the run. It chooses the
// platform, owns the current volume and the description of the source, and
// carries the folder enumeration: open a folder, read one record at a time,
// end. The enumeration is dispatched once per open to the folder source that
// fits the volume (entry-source mode first, then file-system code), so only
// one folder is enumerated at a time.
#pragma once

#include "core/DiskVolume.h"
#include "core/VolumeEngine.h"
#include "engine/EntryPath.h"
#include "engine/FatFolderReader.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Sockets.h"
#include "platform/win32/Win32Types.h"

#include <memory>
#include <vector>

class CFileRecord;
class CFileRecordList;
class CFolderSource;
class CMemberDisk;
class CFolderSourceTable;
class CEntryReader;
class CNtfsFolderReader;

// Platform ids of the operating-system version.
enum : DWORD {
    PLATFORM_WIN9X = 1,
    PLATFORM_NT = 2,
};

// Entry-source modes of the volume: the file system itself, a file-system
// backup file, the deletion log.
enum : int {
    ENTRY_SOURCE_FILE_SYSTEM = 0,
    ENTRY_SOURCE_BACKUP = 1,
    ENTRY_SOURCE_DELETION_LOG = 2,
};

// Templates of the lost-folder range and search dialogs.
enum : UINT {
    LOST_FOLDER_RANGE_DIALOG = 151,
    LOST_FOLDER_SEARCH_DIALOG = 218,
};

#define IDS_UNSUPPORTED_OS 51301
#define IDS_UNSUPPORTED_NT351 51213
#define IDS_PHYSICAL_DRIVE_NAME 51294
// The remote link's own texts (the ids the link once shared hold other screens' texts).
#define IDS_REMOTE_CONNECT_FAILED 51920
#define IDS_REMOTE_LINK_LOST 51921

// Remote link transports.
enum : DWORD {
    LINK_TCP = 0,
    LINK_SPX = 1,
};

class CRecoveryEngine : public IVolumeEngine {
public:
    CRecoveryEngine();
    ~CRecoveryEngine() override;
    CRecoveryEngine(const CRecoveryEngine&) = delete;
    CRecoveryEngine& operator=(const CRecoveryEngine&) = delete;

    // Start-up: platform test, the one volume, defaults. False (after message
    // 51301 or 51213) when the platform is refused.
    BOOL Initialize();
    // A new volume of the platform's class bound to this engine; null on an
    // unknown platform (Windows 95/98/Me volumes are not built yet).
    CDiskVolume* CreateDiskVolume();
    void DeleteDiskVolume(CDiskVolume* volume);

    // Source description.
    void ResetSource();
    void SetSource(int kind, int driveNumber, const char* path);
    BOOL IsSourceSet() const;
    BOOL IsPhysicalDriveSource() const;
    BOOL GetSourceDisplayName(CString& out) const;
    BOOL GetSourcePath(CString& out) const;
    BOOL GetComputerName();
    // Own address text and host network (IPv4 text cut after its last '.');
    // true only when a host network was found.
    BOOL GetHostAddress();
    const char* GetOwnAddress() const { return m_ownAddress; }
    const char* GetHostNetwork() const { return m_hostNetwork; }
    // A member-disk reader of type 1 (logical) or 2 (physical); null otherwise.
    CMemberDisk* CreateMemberDisk(int type) override;
    // ---- the remote disk link (engine/RecoveryEngineLink.cpp) ----
    // Connects to the agent at a dotted IPv4 address (TCP) or an IPX address
    // text (SPX); shows the connection-failure message on failure.
    BOOL ConnectRemote(const char* address, int port);
    // Sends the disconnect request and ends the link.
    void DisconnectRemote();
    // The whole length or -1 (failure, timeout, no link, the peer's close).
    int SendAll(const BYTE* bytes, int length);
    int ReceiveExact(BYTE* buffer, int length);
    // One frame: header (marker set here) and payload; false without a link,
    // and a failed send ends the link.
    BOOL SendPacket(BYTE* frame);
    // One frame into a buffer of capacity bytes; a payload that does not fit
    // ends the link. True when a well-formed frame arrived (types 9 and 10
    // too, after the link was ended).
    BOOL ReceivePacket(BYTE* frame, DWORD capacity);
    // Queries of the agent's drives; 0 or false on any failure.
    WORD GetRemoteDriveType(const char* root);
    WORD CountRemotePhysicalDisks();
    BOOL GetRemoteVolumeInformation(const char* root, char* volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                                    DWORD* maxComponentLength, DWORD* fileSystemFlags, char* fileSystemName,
                                    DWORD fileSystemNameSize);
    static BOOL ParseIpxAddress(const char* text, SOCKADDR_IPX& address);
    static int HexDigitValue(char c);
    // Takes a connected stream socket as the link (tests and replay tools).
    void AttachLinkSocket(SOCKET s);
    // The lost-folder range dialog, then on OK the search over the range it
    // gives (both through the dialog factory); true when the search ends with OK.
    BOOL RunLostFolderSearch();
    CDiskVolume* GetVolume() const { return m_volume; }
    DWORD GetPlatform() const { return m_platform; }
    int GetSourceKind() const { return m_sourceKind; }
    int GetDriveNumber() const { return m_driveNumber; }
    const char* GetSourcePathText() const { return m_sourcePath; }
    // The volume's entry-source mode (ENTRY_SOURCE_*).
    int GetEntrySourceMode() const override;

    // IVolumeEngine.
    int GetSkipAllDefault() const override { return m_skipAllDefault; }
    int GetPhysicalDriveCount() const override { return m_physicalDriveCount; }
    bool HasRemoteLink() const override { return m_linkSocket != INVALID_SOCKET; }
    DWORD GetRemoteLinkKind() const override { return m_linkKind; }
    bool SendRemotePacket(BYTE* frame) override { return SendPacket(frame) != FALSE; }
    bool ReceiveRemotePacket(BYTE* frame, DWORD capacity) override { return ReceivePacket(frame, capacity) != FALSE; }
    BYTE* EnsureRemoteBuffer(DWORD bytes) override;
    CString GetSourcePath() const override;
    bool IsUserAdmin() const override;
    bool HasSource() const override { return IsSourceSet() != FALSE; }

    // Folder enumeration (1 success, 0 failure or end; 0 on file-system code 0).
    int FindFirstEntry(DWORD location);
    int OpenEntryFolder(const CFileRecord& folder);
    int OpenFolderAndReadFirst(DWORD location, CFileRecord& out);
    int OpenEntryFolderAndReadFirst(const CFileRecord& folder, CFileRecord& out);
    int FindNextEntry(CFileRecord& out);
    int EndEnumeration() { return 1; }

    // Listings (new lists are the caller's), without "." and "..", and
    // without folders whose location is 0.
    CFileRecordList* ListFolder(DWORD location);
    CFileRecordList* ListEntryFolder(const CFileRecord& folder);
    CFileRecordList* NewFolderList(DWORD location);
    CFileRecordList* NewEntryFolderList(const CFileRecord& folder);
    int ListFolderInto(DWORD location, CFileRecordList& list);
    int FillEntryFolderList(const CFileRecord& folder, CFileRecordList& list);
    int FillFolderList(DWORD location, CFileRecordList& list);
    int ListEntryFolderInto(const CFileRecord& folder, CFileRecordList& list);

    // Folder tests.
    BOOL IsFolderEmpty(DWORD location, DWORD* parentLocation);
    BOOL HasSubfolder(DWORD location);

    // Entry queries.
    DWORD GetEntryClusterCount(const CFileRecord& record) override;
    bool GetEntryRuns(const CFileRecord& record, std::vector<RunEntry>& runs) override;
    ULONGLONG GetEntrySectorCount(const CFileRecord& record);
    ULONGLONG GetEntryByteSize(const CFileRecord& record);
    BOOL IsEntryDeleted(const CFileRecord* record);
    DWORD GetEntryFirstCluster(const CFileRecord& record);

    // FAT folder reader (the cursor lives in m_fat).
    int OpenFatFolder(DWORD cluster);
    int FindFirstFatEntry(DWORD cluster, CFileRecord& out);
    int ReadFatEntry(CFileRecord& out) { return m_fat.ReadEntry(out); }
    int ReadNextFatFolderSector() { return m_fat.ReadNextSector(); }
    const BYTE* NextFatEntrySlot() { return m_fat.NextEntrySlot(); }
    DWORD GetFatFolderPosition() const { return m_fat.GetPosition(); }
    DWORD GetFatEntryOffset() const { return m_fat.GetEntryOffset(); }
    int GetDotEntryLocations(DWORD* self, DWORD* parent);
    int ParseFatEntryRun(const BYTE* entries, int count, CFileRecord& out) { return m_fat.ParseEntryRun(entries, count, out); }
    CFatFolderReader& GetFatReader() { return m_fat; }

    // NTFS folders (engine/NtfsFolderReader.cpp): the folder of an MFT record
    // number, its live entries one at a time.
    int OpenNtfsFolder(DWORD recordNumber);
    int FindFirstNtfsEntry(DWORD recordNumber, CFileRecord& out);
    int ReadNtfsIndexEntry(CFileRecord& out);
    CNtfsFolderReader& GetNtfsReader();

    // Entry paths and folder lookups (engine/EntryPath.cpp). Paths are "\a\b"
    // (the folder holding the record; the root is "\"); a climb that stops
    // before the root begins with "#<cluster>" (FAT) or "?\" (NTFS).
    BOOL GetEntryPath(const CFileRecord& record, CString& text);
    BOOL GetFatEntryPath(const CFileRecord& record, CString& text);
    BOOL GetNtfsEntryPath(const CFileRecord& record, CString& text);
    BOOL GetLiveEntryPath(const CFileRecord& record, CString& text);
    BOOL FindFolderEntryInParent(DWORD location, DWORD* parentLocation, CFileRecord& out);
    // A new heap text (free) with the folder's name, "\" for the root; null when unknown.
    char* GetFolderName(DWORD location);
    BOOL FindFileByName(const CFileRecord& folder, const char* name, CFileRecord& out);
    BOOL FindSubfolderByName(const CFileRecord& folder, const char* name, CFileRecord& out);
    BOOL MakeUnnamedFolderRecord(DWORD location, CFileRecord& out);
    BOOL MakeRootRecord(CFileRecord& out);
    BOOL GetOutermostFolder(DWORD location, CFileRecord& out);
    BOOL FindFolderByPath(const char* path, CFileRecord& out);
    BOOL FindEntryByPath(const char* path, CFileRecord& out);
    CFolderPathCache& GetFolderPathCache() { return m_pathCache; }

    // ---- erasing a deleted file's entry (engine/RecoveryEngineErase.cpp) ----
    // Only a deleted entry read from a folder whose trace on the volume is
    // still that file: its FAT directory entries become blank deleted
    // entries, its MFT record a valid empty record. Every write goes through
    // the volume's write gate after a confirmation naming the file and the
    // sectors; the status becomes RECORD_STATUS_WIPED. 1 on success; why it
    // ended is in GetEraseOutcome.
    enum EraseOutcome { ERASE_DONE, ERASE_REFUSED, ERASE_CANCELLED, ERASE_GATE_REFUSED, ERASE_WRITE_FAILED };
    int EraseDeletedEntry(CFileRecord* record);
    // The same with the parent folder given, without emptying the cache.
    int EraseDeletedEntryIn(const CFileRecord& parent, CFileRecord* record);
    int EraseFatDirectoryEntry(const CFileRecord& parent, CFileRecord* record);
    int EraseMftRecord(const CFileRecord& parent, CFileRecord* record);
    EraseOutcome GetEraseOutcome() const { return m_eraseOutcome; }
    // Whether the record is a deleted FAT or NTFS entry read from a folder.
    BOOL IsErasableEntry(const CFileRecord* record);

    // The engine's own entry reader, bound to the volume at Initialize.
    CEntryReader* GetEntryReader() const { return m_reader.get(); }

    // Settings read by the readers (public as in the document's use).
    int m_listDeletedSaved = 1;
    int m_listDeleted = 1;
    int m_chainCheckSkipSaved = 1;
    int m_chainCheckSkip = 1;
    DWORD m_listIconStyle = 0x8004;
    // FAT copy for free tests (deleted tests, entry readers) and for chains
    // (folder reading; -1 reads a folder's sectors one after another).
    int m_freeTestFatCopy = 0;
    int m_chainFatCopy = 0;
    int m_skipAllDefault = 1;
    int m_mailTextOption = 1;
    DWORD m_linkKind = 0;
    DWORD m_agentPort = 2010;

private:
    friend class CFolderSourceTable;
    // The folder source for a folder location, or for a folder record (which
    // may name a deletion-log day); null when nothing can be enumerated.
    CFolderSource* SelectSource();
    CFolderSource* SelectSource(const CFileRecord& folder);
    bool IsFatVolume() const;
    BOOL FindByName(const CFileRecord& folder, const char* name, bool wantFolder, CFileRecord& out);
    BOOL FindByPath(const char* path, bool lastIsFile, CFileRecord& out);

    // Confirms, then writes whole sectors (volume-relative) through the gate.
    int WriteErasedSectors(CFileRecord& record, const std::vector<std::pair<ULONGLONG, std::vector<BYTE>>>& sectors);

    EraseOutcome m_eraseOutcome = ERASE_DONE;
    int m_physicalDriveCount = 0;
    DWORD m_platform = 0;
    int m_driveNumber = -1;
    int m_sourceKind = 0;
    char m_sourcePath[1024];
    CDiskVolume* m_volume = nullptr;
    SOCKET m_linkSocket = INVALID_SOCKET;
    std::vector<BYTE> m_receiveBuffer;
    // One small request with its reply in the packet buffer; the reply's
    // type must be expected. False on any failure.
    BOOL Transact(BYTE type, const char* text, BYTE expected, BYTE* reply);
    void EndLink();
    char m_computerName[16];
    char m_ownAddress[30];
    char m_hostNetwork[30];
    CFatFolderReader m_fat;
    std::unique_ptr<CFolderSourceTable> m_sources;
    CFolderSource* m_open = nullptr; // source of the folder being enumerated
    CFolderPathCache m_pathCache;
    std::unique_ptr<CEntryReader> m_reader;
};

// Process-wide switch for the network services (off by default).
void SetNetworkingEnabled(bool on);
bool IsNetworkingEnabled();
// Time limit of every send and receive on the remote link (60 s; tests
// shorten it).
void SetRemoteLinkTimeout(DWORD milliseconds);
DWORD GetRemoteLinkTimeout();
