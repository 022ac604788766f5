// What the document holds of subsystems above the engine. The engine may not
// include them, so it declares these small interfaces; each subsystem
// registers its object with the document at start-up. Until then the
// document uses the empty objects of this file, which answer "none".
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CCorvessaDoc;
class CEntryReader;
class CFileRecordList;
class CMailMessageRecord;
class CWnd;

// The content recognisers with their per-type found-file lists.
class IFileTypeRegistry {
public:
    virtual ~IFileTypeRegistry() = default;
    // Types of the current list.
    virtual int GetTypeCount() const = 0;
    virtual int GetBuiltinCount(const CCorvessaDoc& document) const = 0;
    // Index of the first enabled type matching the data, or -1; size (0
    // unknown) and, for some types, a name (name empty otherwise).
    virtual int DetectFileType(CCorvessaDoc& document, CEntryReader* reader, ULONGLONG sector, const BYTE* data,
                               ULONGLONG& size, int mode, char* name, size_t nameSize) = 0;
    // The type's name, an extension text such as ".JPG"; "" out of range.
    virtual const char* GetTypeName(const CCorvessaDoc& document, int type) const = 0;
    // The found-file list of a type; null out of range.
    virtual CFileRecordList* GetFoundList(int type) = 0;
    virtual void ClearFoundLists() = 0;
    // 1 when the type matches the item read through the reader.
    virtual int MatchTypeAt(int type, CCorvessaDoc& document, CEntryReader& reader, BYTE* data) = 0;
    // 1 when any found-file list holds a record.
    virtual int HasFoundFiles() const { return 0; }
    // False when the size the last detection gave for the type is fixed or
    // guessed, not measured.
    virtual bool MeasuresSize(int) const { return true; }
};

// The two collections of database objects found by the page scans.
enum DbObjectCollection : int {
    DB_OBJECTS_NORMAL = 0,
    DB_OBJECTS_DELETED = 1,
};

class IDbObjectCollections {
public:
    virtual ~IDbObjectCollections() = default;
    virtual void RemoveAll(DbObjectCollection which) = 0;
    virtual int GetCount(DbObjectCollection which) const = 0;
    // False when there is no object at that index.
    virtual bool GetSectorCount(DbObjectCollection which, int index, ULONGLONG& sectors) const = 0;
};

// A result model the document keeps but only empties or frees (the mail
// result model, the table definitions, the user-defined formats).
class IDocumentModel {
public:
    virtual ~IDocumentModel() = default;
    virtual void RemoveAll() = 0;
};

// The mail result model of the mail readers, as far as the document reads
// and fills it: the three lists of 24-byte Outlook store entries (1 live
// items, 2 deleted items, 3 the list the PST reader is pointed at while a
// message is read) and the found-message records.
class IMailResultModel : public IDocumentModel {
public:
    static constexpr int MAIL_ATTACHMENT_SLOTS = 32;
    static constexpr int MAIL_ATTACHMENT_NAME_BYTES = 1152;
    static constexpr int STORE_ENTRY_BYTES = 24;
    // The list (1 to 3) as the PST reader takes it; null when there is none.
    virtual void* GetStoreEntryList(int) { return nullptr; }
    virtual int GetStoreEntryCount(int) const { return 0; }
    // STORE_ENTRY_BYTES bytes, or null out of range.
    virtual const BYTE* GetStoreEntry(int, int) const { return nullptr; }
    // Bit 0: deleted.
    virtual DWORD GetMessageFlags(const CMailMessageRecord*) const { return 0; }
    // The message's position in list 1 or 2.
    virtual DWORD GetMessageEntryIndex(const CMailMessageRecord*) const { return 0; }
    virtual void SetAttachmentCount(CMailMessageRecord*, DWORD) {}
    // Slot 0 to 31; the name is cut to its slot.
    virtual void SetAttachmentName(CMailMessageRecord*, int, const char*) {}
};

// The attachment list of a PST message read with its attachments: a cursor
// over the attachments in list order.
class IPstAttachmentList {
public:
    virtual ~IPstAttachmentList() = default;
    virtual void Rewind() = 0;
    // Moves to the next attachment (the first after Rewind); false at the end.
    virtual bool Next() = 0;
    // The current attachment cannot be saved (it lacks its data, size or name).
    virtual bool IsUnusable() const = 0;
    virtual DWORD GetSize() const = 0;
    // Code page 932; empty when the attachment has none.
    virtual const char* GetLongName() const = 0;
    virtual const char* GetShortName() const = 0;
};

// The e-mail part of an item the PST reader read (texts in code page 932).
struct PstMailPart {
    std::string body, htmlBody, rtfSyncBodyTag, subject, senderName, displayTo, displayCc;
    // The sender's Internet address, and the To recipients of the recipient
    // table as (display name, address); empty where the store has none.
    std::string senderAddress;
    std::vector<std::pair<std::string, std::string>> toRecipients;
    bool hasSentTime = false, hasDeliveryTime = false;
    SYSTEMTIME sentTime = {}, deliveryTime = {};
    DWORD messageFlags = 0;
};

// What the PST reader is asked for: the entry's first two words and the
// index entries of its two further ids, the rest zero.
struct PstItemRequest {
    DWORD words[2] = {0, 0};
    const void* indexEntries[2] = {nullptr, nullptr};
    DWORD rest[4] = {0, 0, 0, 0};
};

// The PST reader of the mail stores; every answer is "none" until it registers.
class IPstReader {
public:
    virtual ~IPstReader() = default;
    virtual void SetCurrentEntryList(void* pstFile, void* list) = 0;
    // The index entry of a 64-bit id given as two halves; null when none.
    virtual const void* FindIndexEntry(void* pstFile, DWORD low, DWORD high) = 0;
    // An item read with or without its attachments; null when it cannot be read.
    virtual void* ReadItem(void* pstFile, const PstItemRequest& request, void* extra, bool withAttachments) = 0;
    // The item's e-mail part; null when it has none.
    virtual const PstMailPart* GetMailPart(void* item) = 0;
    // The item's attachment list (still the item's); null without one.
    virtual IPstAttachmentList* GetAttachments(void* item) = 0;
    // Hands the list over: the caller deletes it, the item no longer owns it.
    virtual IPstAttachmentList* TakeAttachments(void* item) = 0;
    virtual void ReleaseItem(void* item) = 0;
};

// Turns an HTML message text into plain text.
class IMimeRenderer {
public:
    virtual ~IMimeRenderer() = default;
    virtual bool RenderText(const char* source, size_t length, int mailTextOption, std::string& out) = 0;
};

// An AL-Mail reader over one account folder.
class IAlMailReader {
public:
    virtual ~IAlMailReader() = default;
    // The message list of the .box folder whose display name contains the
    // box name, or null (the caller owns the list); foundName receives the
    // found folder's name.
    virtual CFileRecordList* FindFolderByName(CFileRecordList& folderList, const char* boxName,
                                              CString& foundName) = 0;
    // Adds the messages of the boxes that the account's trash.box names to
    // the document's box message list.
    virtual void CollectBoxMessages(CFileRecordList& folderList) = 0;
};

class IAlMailReaders {
public:
    virtual ~IAlMailReaders() = default;
    virtual std::unique_ptr<IAlMailReader> CreateReader(CWnd* window, CCorvessaDoc& document,
                                                         ULONGLONG dataSize) = 0;
};

// The mail readers register themselves here (null: none).
void SetPstReader(IPstReader* reader);
IPstReader* GetPstReader();
void SetMimeRenderer(IMimeRenderer* renderer);
IMimeRenderer* GetMimeRenderer();
void SetAlMailReaders(IAlMailReaders* readers);
IAlMailReaders* GetAlMailReaders();

// The empty objects used until a subsystem registers its own.
IMailResultModel& GetEmptyMailResultModel();
IFileTypeRegistry& GetEmptyFileTypeRegistry();
IDbObjectCollections& GetEmptyDbObjectCollections();
IDocumentModel& GetEmptyDocumentModel();

// The database object collections are process-wide (two static objects of
// the database recovery); null restores the empty one.
void SetDbObjectCollections(IDbObjectCollections* collections);
IDbObjectCollections& GetDbObjectCollections();
