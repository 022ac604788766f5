// The item of one store node: message, folder, contact, journal entry,
// appointment or the store itself, with its attachments.
#pragma once

#include "mail/stores/PstAttachment.h"
#include "mail/stores/PstProperties.h"

struct PstNode;

struct PstSubject {
    DWORD prefix1;
    DWORD prefix2;
    char* text;
};

struct PstMessageFields {
    BYTE* arrivalTime;
    LONG autoForward;
    char* body;
    char* ccText;
    char* commonName;
    DWORD conversationIndex;
    int conversionProhibited;
    int deleteAfterSubmit;
    int deliveryReport;
    BYTE* body6F04;
    DWORD body6F04Size;
    BYTE* body6F02;
    DWORD body6F02Size;
    DWORD messageFlags;
    char* transportHeaders;
    char* htmlBody;
    DWORD importance;
    char* inReplyTo;
    int ccMe;
    int recipMe;
    int toMe;
    char* messageId;
    DWORD origSensitivity;
    BYTE* receivedBySearchKey;
    BYTE* receivedRepresentingSearchKey;
    BYTE* sentRepresentingSearchKey;
    char* sentRepresentingName;
    BYTE* senderSearchKey;
    DWORD priority;
    char* conversationTopic;
    int readReceipt;
    char* receivedByAddrType;
    char* receivedByAddress;
    char* receivedRepresentingAddrType;
    char* receivedRepresentingAddress;
    int replyRequested;
    char* replyRecipientNames;
    char* text1046;
    DWORD rtfSyncBodyCount;
    DWORD rtfSyncBodyCrc;
    char* rtfSyncBodyTag;
    BYTE* rtfCompressed;
    DWORD rtfCompressedSize;
    int rtfInSync;
    DWORD rtfPrefixCount;
    DWORD rtfTrailingCount;
    char* sentRepresentingAddrType;
    char* sentRepresentingAddress;
    char* senderAddrType;
    char* senderAddress;
    DWORD sensitivity;
    BYTE* submitTime;
    BYTE* sentMailEntryId;
    char* displayTo;
    char* senderSmtpAddress;
    char* sentRepresentingSmtpAddress;
    PstSubject* subject;
};

// One row of a message's recipient table.
struct PstRecipient {
    char* displayName;
    char* emailAddress;
    char* addressType;
    char* smtpAddress;
    DWORD recipientType; // 1 To, 2 Cc, 3 Bcc
    PstRecipient* next;
};

struct PstFolderFields {
    DWORD messageCount;
    DWORD unreadCount;
    DWORD associatedCount;
    int hasSubfolders;
};

struct PstStoreFields {
    BYTE* deletedItemsEntryId;
    DWORD deletedItemsEntryIdSize;
    BYTE* searchRootEntryId;
    DWORD searchRootEntryIdSize;
    BYTE* topFolderEntryId;
    DWORD topFolderEntryIdSize;
    BYTE value7C07[24];
    DWORD validFolderMask;
    DWORD passwordChecksum;
};

struct PstJournalFields {
    char* text[3];
};

struct PstAppointmentFields {
    char* text[5];
    DWORD value8205;
    DWORD value8214;
};

constexpr int kPstContactFieldCount = 89;
struct PstContactFields {
    char* text[kPstContactFieldCount];
    DWORD value3A4D;
    int flag3A0E;
    int flag3A40;
};

struct PstItem {
    PstMessageFields* message;
    PstFolderFields* folder;
    PstContactFields* contact;
    PstAttachment* attachments;
    PstAttachment* currentAttachment;
    // The recipient table in row order (read with the attachment list).
    PstRecipient* recipients;
    PstStoreFields* store;
    PstJournalFields* journal;
    PstAppointmentFields* appointment;
    int typeCode;
    char* classText;
    char* displayName;
    char* comment;
    DWORD messageSize;
    char* text8554;
    BYTE* recordKey;
    DWORD recordKeySize;
    int responseRequested;
    BYTE* creationTime;
    BYTE* modificationTime;
    int reassignmentProhibited;
};

PstItem* PstReadItem(PstFile* file, const PstNode* node, CCancelPump* pump);
PstItem* PstReadItemAttachmentList(PstFile* file, const PstNode* node, CCancelPump* pump);
PstItem* PstReadItemWithAttachments(PstFile* file, const PstNode* node, CCancelPump* pump);
int PstProcessItem(PstPropertyRow* rows, PstItem* item, CCancelPump* pump);
int FreePstItem(PstItem* item);
int IsPstMessageItem(const PstItem* item);
// The store's own items that are no messages: schedule data
// (IPM.Microsoft...) and hidden configuration (IPM.Configuration.*).
int IsPstHiddenItemClass(const char* text);
int PstCompareNoCase(const char* pattern, const char* text);
int PstCompareNoCaseN(const char* pattern, const char* text, size_t n);
// The type code of a message class (0x001A) or a container class (0x3613).
int PstTypeCodeOfMessageClass(const char* text);
int PstTypeCodeOfContainerClass(const char* text);

// A FILETIME as the C library's local-time text and broken-down UTC time;
// 16-bit text narrowed by keeping each unit's first byte.
const char* PstFileTimeToText(const BYTE* fileTime);
bool PstFileTimeToUtc(const BYTE* fileTime, struct tm* out);
char* PstNarrowWide(const BYTE* wide, size_t bytes);
