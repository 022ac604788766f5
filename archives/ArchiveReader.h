// CArchiveReader: the interface every archive format's reader implements:
// listing members into an entry list and member trees, reading a member as
// bytes or as a stream, and extracting it into a destination folder.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <string>
#include <unordered_set>
#include <vector>

class CArchiveEntry;
class CArchiveEntryList;
class CArchiveFolderNode;
class CArchiveTreeNode;
class CRecoveredFile;
class CStreamIO;
class CWnd;

class CArchiveReader {
public:
    CArchiveReader() = default;
    virtual ~CArchiveReader();
    CArchiveReader(const CArchiveReader&) = delete;
    CArchiveReader& operator=(const CArchiveReader&) = delete;

    virtual bool OpenEntry(CArchiveEntry* entry);
    virtual int ReadEntry(BYTE* buffer, int length);
    virtual void CloseEntry();
    virtual int Rewind();
    virtual CStreamIO* OpenEntryStream(CArchiveEntry* entry);
    virtual ULONGLONG GetEntryEnd(CArchiveEntry* entry);
    virtual ULONGLONG Seek(LONGLONG offset, int origin);
    virtual LONGLONG Tell();
    virtual int GetKind() = 0;
    virtual CArchiveEntry* ReadNextEntry() = 0;
    virtual CArchiveEntry* ReadNextFileEntry() = 0;
    virtual bool OpenArchive(const char* path);
    virtual void CloseArchive();
    virtual void AttachStream(CStreamIO* stream);
    virtual ULONGLONG BuildEntryList();
    virtual CArchiveEntry* FindEntry(const char* name, int* index);
    virtual const char* ExtractEntry(CArchiveEntry* entry, CWnd* progress);
    virtual int AddEntryToNodeTree(CArchiveTreeNode* root, const char* name, CArchiveEntry* entry);
    virtual int AddEntryToFolderTree(CArchiveFolderNode* folder, const char* name, CArchiveEntry* entry);
    virtual int ListStreamIntoNodeTree(CStreamIO* stream, CArchiveTreeNode* root);
    virtual int ListRecordIntoNodeTree(CRecoveredFile* item, CArchiveTreeNode* root);
    virtual int ListRecordIntoFolderTree(CRecoveredFile* item, CArchiveFolderNode* folder);
    virtual CArchiveEntry* GetEntry(int index);
    virtual int GetEntryCount();
    virtual int IndexOfEntry(CArchiveEntry* entry);
    virtual const char* GetKindLetter() = 0;
    virtual void SetOwnsStream(int owns) { m_ownsStream = owns; }
    // A reader that must decode a member to know its size (gzip) lists it
    // with kEntrySizeUnknown and learns the size on the first read to its
    // end, for callers that read the member anyway. Off by default.
    void SetSizesLearntOnRead(bool on) { m_sizesOnRead = on; }
    // The member's size, decoded now when it is not known yet.
    virtual ULONGLONG GetEntrySize(CArchiveEntry* entry);

    // Extraction settings: the folder ends with its separator; the name is
    // the member's stored path, made safe component by component.
    void SetOutputFolder(const char* folder) { m_outputFolder = folder ? folder : ""; }
    void SetOutputName(const char* name) { m_outputName = name ? name : ""; }
    void SetPumpDialog(CWnd* dialog) { m_pumpDialog = dialog; }
    // Why the last open, read or extraction failed (empty when it did not).
    const CString& GetLastReason() const { return m_reason; }
    CStreamIO* GetStream() const { return m_stream; }
    CArchiveEntry* GetCurrentEntry() const { return m_currentEntry; }
    // Bytes ReadEntry delivered since the last OpenEntry, and a count that
    // changes whenever a member is opened or the archive stream is moved by
    // another call: an entry stream compares both to know its member is
    // still where it left it.
    ULONGLONG GetDelivered() const { return m_delivered; }
    ULONGLONG GetMoveSerial() const { return m_moveSerial; }

protected:
    // The stored data of the current member, for the readers' ExtractEntry.
    virtual bool CheckExtractable(CArchiveEntry* entry);
    // The path a member is written to: path itself, or when a member of
    // this reader already went there (names equal, or equal once cut to the
    // host's limit), the next free numbered name beside it.
    CString DistinctOutputPath(const CString& path);
    // A folder member's output: the folder at path (its parents made), the
    // path kept for the caller; null with m_reason when it cannot be made.
    const char* MakeFolderOutput(const CString& path);
    // m_entries, made when it is not there yet; false without memory.
    bool EnsureEntryList();
    // The output path of the member named m_outputName below m_outputFolder:
    // folder gets the destination without trailing separators, parts the
    // name's parts; empty with m_reason set when the path is unusable, would
    // leave the destination or is too long.
    CString MakeOutputPath(std::string& folder, std::vector<CString>& parts);
    // The path of a member in the folders the last member went to: only its
    // own name made safe and joined to them; empty when it lies elsewhere.
    CString JoinInLastFolders(const std::string& folder, const std::vector<CString>& parts);

    BYTE m_entryOpen = 0;
    int m_ownsStream = 0;
    CArchiveEntry* m_currentEntry = nullptr;
    CString m_outputFolder;
    CString m_outputName;
    CWnd* m_pumpDialog = nullptr;
    CStreamIO* m_stream = nullptr;
    CArchiveEntryList* m_entries = nullptr;
    CString m_reason;
    ULONGLONG m_delivered = 0;
    ULONGLONG m_moveSerial = 0;
    bool m_sizesOnRead = false;
    CString m_extractPath;
    // Every file path ExtractEntry wrote.
    std::unordered_set<std::string> m_writtenPaths;
    // The folders ExtractEntry joined for the last member: its output folder,
    // the member's folder components and their joined paths.
    CString m_folderBase;
    std::vector<CString> m_folderParts;
    std::vector<CString> m_folderPaths;
};

// Longest output path ExtractEntry writes.
constexpr int kMaxArchiveOutputPath = 1023;
