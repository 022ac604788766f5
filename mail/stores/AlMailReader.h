// AL-Mail folders read from the recovered folder tree: an account folder
// holds "<name>.box" mailbox folders of ".alm" message files, an entry.ini
// with the box's title and a trash.box listing thrown-away messages. The
// reader turns boxes into pseudo folder records, collects trashed messages
// and takes the header values of one message. It never writes.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <string>

class CCorvessaDoc;
class CDiskVolume;
class CEntryReader;
class CFileRecord;
class CFileRecordList;
class CRecoveryEngine;
class CWnd;

// Pseudo folder records of AL-Mail boxes.
enum : LONG {
    ALMAIL_STATUS_BOX = 7,
};

// The preview read of the message display.
enum : DWORD {
    ALMAIL_PREVIEW_BYTES = 46080,
    ALMAIL_MEASURE_LIMIT = 10485760,
};

// ReadLine's buffer holds at least this many bytes.
constexpr size_t ALMAIL_LINE_BUFFER = 2048;
// Header values are cut at this many characters, titles and account names
// at ALMAIL_NAME_LIMIT.
constexpr size_t ALMAIL_VALUE_LIMIT = 1024;
constexpr size_t ALMAIL_NAME_LIMIT = 256;

class CAlMailReader {
public:
    // Folder jobs; reads and folder walks pump one message of window (may be
    // null) per byte or entry.
    CAlMailReader(CWnd* pumpWindow, CCorvessaDoc* document, DWORD dataSize);
    // Message jobs over an open message file (borrowed).
    CAlMailReader(CEntryReader* stream, CCorvessaDoc* document, DWORD dataSize);
    CAlMailReader(int ignored, CEntryReader* stream, CCorvessaDoc* document, DWORD dataSize);
    ~CAlMailReader();
    CAlMailReader(const CAlMailReader&) = delete;
    CAlMailReader& operator=(const CAlMailReader&) = delete;

    // Message jobs. ReadData: mode 1 reads at most ALMAIL_PREVIEW_BYTES of
    // the data size; 1 when read. ReadAll reads the whole data size.
    int ReadData(int mode);
    int ReadAll();
    // Fills the From, Subject and Date values and the attachment mark.
    int ParseAlMailHeader(const char* text);
    int IsAlMailMessage();
    // One line, CR LF kept, into buffer (ALMAIL_LINE_BUFFER bytes); 0 at
    // the end, on a zero byte, a read failure or a line over 1,025 bytes.
    int ReadLine(char* buffer);
    // The bytes of all lines, 0 from ALMAIL_MEASURE_LIMIT on.
    DWORD MeasureText();

    // Folder jobs over one account folder's listing.
    void AddFolderRecords(CFileRecordList& accountFolders, const char* accountName, int* trashFound);
    void CollectBoxMessages(CFileRecordList& accountFolders);
    // The listing of the first box whose display name contains name +
    // ".box" (the caller deletes it), its folder name in boxFolderName.
    CFileRecordList* FindFolderByName(CFileRecordList& accountFolders, const char* name, CString& boxFolderName);
    CString ReadAlMailTitle(CFileRecordList& folder);
    DWORD SumAlmSizes(const CFileRecordList& folder) const;
    CString FindAccountName(CFileRecordList& folder);
    CString FindAccountNameIn(CFileRecordList& folder, const char* namePart);

    // The rest of a header line from position: at most ALMAIL_VALUE_LIMIT
    // characters, a leading double quote skipped, ending after its LF.
    static std::string ExtractHeaderValue(const char* text, size_t length, size_t position);

    const char* GetData() const { return m_data; }
    DWORD GetDataSize() const { return m_dataSize; }
    const CString& GetFrom() const { return m_from; }
    const CString& GetSubject() const { return m_subject; }
    const CString& GetDate() const { return m_date; }
    DWORD GetAttachmentMark() const { return m_attachmentMark; }
    const std::string& GetTrashText() const { return m_trash; }

private:
    void Init();
    void Pump();
    char* AllocateData();
    int ReadDataBytes();
    // The listing of a ".box" folder entry (the caller deletes it), or null.
    CFileRecordList* ListBox(const CFileRecord* entry);
    void ReadTrashList(const CFileRecord& record);
    void ReadTrashOf(CFileRecordList& accountFolders, int* trashFound, bool pump);
    void CollectTrashedMessages(CFileRecordList& folder, const char* folderName);
    CString DisplayName(const char* folderName, CFileRecordList& folder);
    CString ReadAccountValue(const CFileRecord& record, const char* key);
    std::string ReadFirstSector(const CFileRecord& record);

    CWnd* m_pumpWindow = nullptr;
    CCorvessaDoc* m_document = nullptr;
    DWORD m_dataSize = 0;
    CEntryReader* m_stream = nullptr;
    CDiskVolume* m_volume = nullptr;
    CRecoveryEngine* m_engine = nullptr;
    char* m_data = nullptr;
    CString m_from, m_subject, m_date;
    std::string m_trash;
    DWORD m_attachmentMark = 0;
    DWORD m_total = 0;
};

// Registers the reader behind the document's AL-Mail searches.
void RegisterAlMailReaders();
