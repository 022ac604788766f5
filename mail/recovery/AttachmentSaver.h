// The attachment saving of the message viewer's general page: the shown
// message's attachments found again in its text (or taken from its PST
// attachment list), decoded and written into a folder the user chooses,
// with the existing-file question and unique names.
#pragma once

#include "mail/stores/MailMessageRecord.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>
#include <string>

class CEntryReader;
class CSaveOutlookAttach;
class CTextProgressCtrl;
class CWnd;
class IPstAttachmentList;

enum : UINT {
    IDS_ATTACHMENT_CHOOSE_FOLDER = 51237,
};

class CAttachmentSaver {
public:
    // The page's state of the shown message.
    int m_storeType = 0;
    CEntryReader* m_reader = nullptr;
    DWORD m_messageOffset = 0;
    DWORD m_messageSize = 0;
    int m_messageDeleted = 0;
    std::string m_originalText;
    IPstAttachmentList* m_pstAttachments = nullptr;
    int m_attachmentCount = 0;
    MimeAttachmentSlot m_slots[kMimeAttachmentSlots] = {};
    CString m_destFolder;
    int m_answer = 0;
    int m_applyToAll = 0;
    CWnd* m_owner = nullptr;

    // Command 1453: the folder, then the attachments.
    int OnSaveAttachments();
    // 1 when a usable folder was chosen (and exists, or was made).
    int AskDestinationFolder();
    int SaveShownAttachments();
    // onlyName: only attachments of that name; outputName: every one saved
    // under that name; progress: dialog 2006 running the save, or null.
    // 1 when the message was handled (also when nothing was saved).
    int SaveMessageAttachments(const char* onlyName, const char* outputName, CSaveOutlookAttach* progress);
    // 1 when written or skipped, 0 on cancel, no memory or a failed write.
    int SaveAttachment(const char* name, DWORD start, DWORD length, DWORD encoding, CTextProgressCtrl* bar,
                       int32_t* cancelFlag);
    void SetDestFolder(const char* path) { m_destFolder = path ? path : ""; }

    // What the last run did, for the hosts and tests.
    int m_savedCount = 0;
    int m_undecodableCount = 0;

private:
    // The shown message's text from the mail file; false when unreadable.
    bool RefreshOriginalText();
    int SavePstAttachments(const char* onlyName, const char* outputName, CSaveOutlookAttach* progress);
};
