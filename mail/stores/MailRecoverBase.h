// The base of every screen that reads a mail store: it tells the kind of an
// opened mail file, walks it message by message and hands each message, as
// a CMailMessageRecord, to the document's mail result model. The screens
// supply the document and the progress display.
#pragma once

#include "mail/mime/MimeDecoder.h"
#include "mail/stores/MailMessageRecord.h"
#include "mail/stores/MailResultModel.h"
#include "mail/stores/MailStoreDetect.h"
#include "mail/stores/Oe4MailboxReader.h"
#include "mail/stores/PstFile.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

class CCancelPump;
class CCorvessaDoc;
class CDbxFolderTree;
struct CDbxSummary;
class CMessageTextBuffer;
class CEntryReader;
class CEntryStream;
class CEudoraMailboxReader;
class CNetscapeMailboxReader;
class CWnd;
class IPstAttachmentList;
struct PstItem;
struct PstNode;

// One 24-byte Outlook store entry, passed by value.
struct MailStoreEntry {
    BYTE bytes[IMailResultModel::STORE_ENTRY_BYTES];
};

// Status-line texts of the scans.
enum : UINT {
    IDS_MAIL_RESTORING_FILE = 61362,
    IDS_MAIL_FINDING_LIVE = 61363,
    IDS_MAIL_FINDING_DELETED = 61364,
    IDS_MAIL_FINDING_MESSAGES = 61365,
    // The folders of deleted Outlook messages, by message class.
    IDS_MAIL_DELETED_NOTE = 61405,
    IDS_MAIL_DELETED_OTHER = 61411,
};

// The folders of deleted Outlook messages.
constexpr int kPstDeletedFolderCount = 7;

class CMailRecoverBase {
public:
    // A Netscape scan stops once this many live messages are stored.
    static const DWORD kNetscapeMessageLimit = 20000;
    static const DWORD kOe4Marker = 0x7F007F00;
    static const DWORD kOe4LengthLimit = 0xFFFFFF;

    CMailRecoverBase();
    virtual ~CMailRecoverBase();
    CMailRecoverBase(const CMailRecoverBase&) = delete;
    CMailRecoverBase& operator=(const CMailRecoverBase&) = delete;

    // Slots 0 and 1: the screen's.
    virtual CCorvessaDoc* GetDocument() = 0;
    virtual void* GetMailFile() = 0;
    // Slots 2 to 9: the model operations.
    // Appends current; 0 when memory ran out (the caller ends its scan).
    virtual int AddMessage(IPstAttachmentList* pstItem, CFolderIndexList* folderList);
    // Overwrites the last stored message with current; 0 without one.
    virtual int UpdateLastMessage();
    virtual int HasMessageAt(DWORD offset);
    // The index in entry list 1, or -1.
    virtual int AddTreeEntry(MailStoreEntry entry);
    // The 20-byte form widened into entry list 3; the index or -1.
    virtual int AddTreeEntryB(const BYTE* record20);
    // Into entry list 2 unless list 1 or 2 holds it (-2); the index or -1.
    virtual int AddTreeEntryUnique(MailStoreEntry entry);
    // The folder's message-index list, found or created; null on failure.
    virtual CFolderIndexList* AddFolder(CString name);
    virtual CFolderIndexList* AddDeletedFolder(CString name);
    // Slots 10 to 14: the screen's progress and status display.
    virtual void OnScanProgress(DWORD found, ULONGLONG position, ULONGLONG total) = 0;
    virtual void OnMessageCounts(DWORD live, DWORD deleted) = 0;
    virtual void OnScanPosition(ULONGLONG position) = 0;
    virtual void OnProgress(ULONGLONG done, ULONGLONG total) = 0;
    virtual void OnStatusText(UINT id, int zero) = 0;

    // 1 when the store type of the file open on reader is known.
    int DetectStoreType(CEntryReader* reader, int inputType);
    // Keeps the reader, the window pumped by the Outlook Express 4 scan and
    // the cancel flag (1 cancels); resets both message counters.
    int SetScanContext(CEntryReader* reader, CWnd* pumpWindow, int32_t* cancelFlag);
    // 1 when the store type has a scan. What was stored before a failure or
    // a cancel stays in the model. storeRead tells whether the store could be read.
    int ScanStore(CCancelPump* pump);

    // One message at a time.
    int OpenStore(CEntryReader* reader, void* progress);
    // 1 or more when a message was handled; 0 or -1 when none was read
    // (-1 also on an error or a cancel). textOut is left alone by the text
    // stores.
    int ReadNextMessage(CEntryReader* reader, CString* textOut, int live, CCancelPump* pump);
    int ReadNextLiveMessage(CEntryReader* reader, CString* textOut, CCancelPump* pump);
    int ReadNextDeletedMessage(CEntryReader* reader, CString* textOut, CCancelPump* pump);
    int CloseStore(CEntryReader* reader);
    int OpenFolders(CEntryReader* reader);
    void FinishStore(CEntryReader* reader);
    // No effect; always -1.
    int ExtractMessage(CEntryReader* reader, void* output, int number, int live, void* extra);
    int ExtractLiveMessage(CEntryReader* reader, void* output, int number, void* extra);
    int ExtractDeletedMessage(CEntryReader* reader, int number, void* extra);

    // The attachment references of a stored message: from the PST item when
    // both it and a folder list are given, else from current's slots.
    void AddAttachmentRefs(DWORD messageIndex, IPstAttachmentList* pstItem, CFolderIndexList* folderList);
    void RemoveAttachmentRefs(DWORD messageIndex);

    // The sort comparator of the e-mail screen's attachment list (qsort
    // form over CMailAttachmentRef), by the process-wide column and
    // direction (1 ascending) and the process-wide document.
    static int CompareAttachmentRefs(const void* a, const void* b);
    static void SetAttachmentSortOrder(int column, int direction);

    // The text-store scans: open, per-message read (1 handled, 0 at the
    // end, -1 on an error or a cancel), close.
    int OpenNetscapeScan(CEntryReader* reader);
    int ReadNextNetscapeMessage(CEntryReader* reader, CCancelPump* pump);
    void CloseNetscapeScan(CEntryReader* reader);
    int OpenEudoraScan(CEntryReader* reader);
    int ReadNextEudoraMessage(CEntryReader* reader, CCancelPump* pump);
    void CloseEudoraScan(CEntryReader* reader);
    int OpenOe4Scan(CEntryReader* reader);
    int ReadNextOe4Message(CEntryReader* reader, CCancelPump* pump);
    void CloseOe4Scan(CEntryReader* reader);
    int OpenDotScan(CEntryReader* reader);
    int ReadNextDotMessage(CEntryReader* reader, CCancelPump* pump);
    void CloseDotScan(CEntryReader* reader);
    // 0 when the open failed; else 1 after a normal end, 0 after -1.
    int ScanNetscape(CCancelPump* pump);
    int ScanEudora(CCancelPump* pump);
    int ScanDotTerminated(CCancelPump* pump);

    // The Outlook Express 5/6 walks: the message tree, the deleted-item
    // chain. Steps give 1 when a message was handled, 0 at the end, -1 when
    // memory ran out or the scan was cancelled.
    int OpenDbxTreeWalk(CEntryReader* reader);
    int ReadNextDbxTreeMessage(CEntryReader* reader, CCancelPump* pump, CMessageTextBuffer* textBuffer);
    void CloseDbxTreeWalk(CEntryReader* reader);
    int OpenDbxDeletedWalk(CEntryReader* reader, int resetCount);
    int ReadNextDbxDeletedMessage(CEntryReader* reader, CEntryStream* entryStream, LONG limit, CCancelPump* pump,
                                  CMessageTextBuffer* textBuffer);
    void EndDbxDeletedWalk(CEntryReader* reader);
    int ScanDbxTree(CCancelPump* pump);
    int ScanDbxDeleted(CCancelPump* pump);
    // The block scan: message blocks searched byte by byte from 60,116 on.
    int OpenDbxBlockScan(CEntryReader* reader);
    int DbxBlockScanStep(CEntryReader* reader, CEntryStream* entryStream, LONG limit, CCancelPump* pump,
                         CMessageTextBuffer* textBuffer);
    void CloseDbxBlockScan(CEntryReader* reader);
    int ScanDbxRaw(CCancelPump* pump);
    // One step read of a DBX store: the next live (tree or block scan) or
    // deleted message stored, its text in textOut and its attachments
    // completed from the rendering; -1 when none is left.
    int ReadNextDbxStepMessage(CEntryReader* reader, CString* textOut, int live, CCancelPump* pump);

    // The Outlook store passes: the live items below the top folder, in
    // folders named by their path, then the items of deleted nodes, in
    // seven folders by message class. Steps give 1 when a message was
    // stored, 0 at the end, -1 on an error or a cancel.
    int OpenPst(CCancelPump* progress);
    int OpenPstLivePass(CEntryReader* reader, CCancelPump* pump);
    int ReadNextPstLiveMessage(CEntryReader* reader, CCancelPump* pump);
    void ClosePstLivePass(CEntryReader* reader);
    int OpenPstDeletedPass(CEntryReader* reader);
    int ReadNextPstDeletedMessage(CEntryReader* reader, CCancelPump* pump);
    void ClosePstDeletedPass(CEntryReader* reader);
    // 0 when the open failed; else 1 after a normal end, 0 after -1.
    int ScanPstLive(CCancelPump* pump);
    int ScanPstDeleted(CCancelPump* pump);
    // Fills current from currentItem; value is the item's index in entry
    // list 1 (live) or 2 (deleted).
    void PstItemToRecord(int deleted, int value);
    // The deleted folder of a message class: 0 to 6.
    static int PstDeletedFolderSlot(const char* messageClass);
    // At the reader's position: 1 when the blocks there hold a message head.
    int IsDbxMessageStart(CEntryReader* reader);
    // The total data length of the chain at the reader's position, or 0.
    DWORD MeasureDbxMessage(CEntryReader* reader, CCancelPump* pump);
    // Renders a stored message (from textBuffer when it holds the text, else
    // from its blocks): rawText gets the text, bodyOut the rendered body,
    // record the attachment slots. 0 after a cancel.
    int RenderDbxMessage(CEntryReader* reader, CString* rawText, CString* bodyOut, DWORD size,
                         CMailMessageRecord* record, int wholeText, CCancelPump* pump,
                         CMessageTextBuffer* textBuffer);

    int storeType = MAIL_STORE_UNKNOWN;
    int inputType = 0;
    DWORD totalSize = 0;
    DWORD blockHeader[4] = {};
    // 32-bit: a store may hold more than 65,535 messages.
    DWORD liveCount = 0;
    DWORD deletedCount = 0;
    // 0 when the last ScanStore could not read its store's structure (or was
    // cancelled or ran out of memory); the text stores always read.
    int storeRead = 0;
    LONG dbxOffsetBias = 0;
    CEntryStream* dotStream = nullptr;
    ULONGLONG dotPosition = 0;
    CMailMessageRecord current;
    CMailMessageRecord previous;
    DWORD savedHeader[4] = {};
    DWORD firstBlock = 0;
    CMimeDecoder headerDecoder;
    COe4MailboxReader oe4Reader;
    BYTE oe4FileHeader[COe4MailboxReader::kFileHeaderSize] = {};
    BYTE oe4MessageHeader[COe4MailboxReader::kMessageHeaderSize] = {};
    DWORD deletedPassOpen = 0;
    CString sourceName;
    ULONGLONG dbxRawPosition = 0;
    CNetscapeMailboxReader* netscapeReader = nullptr;
    CEudoraMailboxReader* eudoraReader = nullptr;
    CEntryReader* stream = nullptr;
    int32_t* cancelFlag = nullptr;
    CWnd* pumpWindow = nullptr;
    // Outlook Express 5/6 walk state.
    DWORD dbxTreeRoot = 0;
    DWORD dbxItemCount = 0;
    CDbxFolderTree* dbxTree = nullptr;
    DWORD messagesRead = 0;
    DWORD chainPos = 0;
    DWORD rawStart = 60116;
    int chainMode = 0;
    // Chain items already followed (a damaged chain may loop).
    std::unordered_set<DWORD> dbxChainSeen;
    // Outlook store pass state.
    PstFile pst;
    PstNode* topCursor = nullptr;
    PstNode* subCursor = nullptr;
    PstItem* currentItem = nullptr;
    std::vector<PstNode*> siblingStack;
    std::vector<CFolderIndexList*> folderListStack;
    std::vector<CString> pathStack;
    MailStoreEntry pendingEntry = {};
    int liveState = 0;
    CFolderIndexList* currentFolderList = nullptr;
    CFolderIndexList* deletedFolderLists[kPstDeletedFolderCount] = {};

private:
    int ScanOe4Mailbox();
    int ScanDbxStore(CCancelPump* pump);
    int ScanPstStore(CCancelPump* pump);
    // The document's raw switch for DBX stores is set.
    bool RawDbxScan();
    void FreeCurrentItem();
    void ClearPstFolderStack();
    // Stores currentItem, read from node, in currentFolderList: 1 or -1.
    int StorePstLiveMessage(const PstNode* node);
    // Fills current from an index summary, or from the message text when
    // fullParse is set (read as deleted when deleted is set).
    // The code page of the index texts of the summary (932, 1250, 1252 or
    // UTF-8), from the bytes and the message's own header.
    UINT DbxIndexCodePage(CEntryReader* reader, const CDbxSummary& summary, DWORD deleted, CCancelPump* pump);
    void FillDbxCurrent(CEntryReader* reader, const CDbxSummary& summary, bool fullParse, DWORD deleted,
                        CCancelPump* pump, CMessageTextBuffer* textBuffer);
    // The document's mail result model, or null.
    CMailResultModel* Model();
    // Parses text into current with the document's renderer option.
    int ParseCurrent(const char* text, int length);
    // The message header at the reader's position when it is a marked
    // header whose text fits the file; see the scans for what else ends.
    enum class Oe4Header { Found, Skip, End };
    Oe4Header ReadOe4Header(CEntryReader* reader);
    // Reads, parses and stores the text behind the header read at headerAt
    // (OnMessageCounts first when countsFirst): 1 stored, 0 not a message,
    // -1 no memory or no text, -2 the model is full.
    int ReadOe4Text(CEntryReader* reader, ULONGLONG headerAt, bool countsFirst);
    DWORD Oe4AnnouncedCount() const;
    // The reader's size, held in 32 bits.
    static DWORD SizeOf(CEntryReader* reader);
    // Allocates n zeroed bytes; null when memory ran out.
    static char* AllocText(size_t n);
};
