#include "mail/stores/PstReaderService.h"

#include "core/CancelPump.h"
#include "engine/DocumentServices.h"
#include "mail/stores/PstAttachmentCursor.h"
#include "mail/stores/PstItem.h"
#include "mail/stores/PstNodeTree.h"
#include "platform/afx/AfxException.h"
#include "platform/win32/Time.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

struct ReadItem {
    PstItem* item = nullptr;
    PstMailPart mail;
    bool hasMail = false;
    std::unique_ptr<CPstAttachmentCursor> attachments;
    ~ReadItem()
    {
        attachments.reset();
        if (item)
            FreePstItem(item);
    }
};

std::string Text(const char* text)
{
    return text ? text : "";
}

bool TimeOf(const BYTE* fileTime, SYSTEMTIME& out)
{
    if (!fileTime)
        return false;
    FILETIME value;
    memcpy(&value, fileTime, sizeof value);
    return FileTimeToSystemTime(&value, &out) != 0;
}

class CPstReaderService : public IPstReader {
public:
    void SetCurrentEntryList(void* pstFile, void* list) override
    {
        if (pstFile)
            static_cast<PstFile*>(pstFile)->index = static_cast<CMailEntryArray*>(list);
    }

    const void* FindIndexEntry(void* pstFile, DWORD low, DWORD high) override
    {
        if (!pstFile)
            return nullptr;
        auto* file = static_cast<PstFile*>(pstFile);
        if (!file->index)
            return nullptr;
        return PstFindIndexEntry(file, (ULONGLONG)high << 32 | low, -1);
    }

    void* ReadItem(void* pstFile, const PstItemRequest& request, void* extra, bool withAttachments) override
    {
        if (!pstFile)
            return nullptr;
        auto* file = static_cast<PstFile*>(pstFile);
        PstNode node = {};
        node.id = (ULONGLONG)request.words[1] << 32 | request.words[0];
        node.subnodeEntry = const_cast<PstIndexEntry*>(static_cast<const PstIndexEntry*>(request.indexEntries[0]));
        node.dataEntry = const_cast<PstIndexEntry*>(static_cast<const PstIndexEntry*>(request.indexEntries[1]));
        auto* pump = static_cast<CCancelPump*>(extra);
        auto read = std::make_unique<::ReadItem>();
        try {
            read->item = withAttachments ? PstReadItemWithAttachments(file, &node, pump) : PstReadItem(file, &node, pump);
        } catch (CException* e) {
            e->Delete();
            return nullptr;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        if (!read->item)
            return nullptr;
        if (const PstMessageFields* m = read->item->message) {
            PstMailPart& mail = read->mail;
            mail.body = Text(m->body);
            mail.htmlBody = Text(m->htmlBody);
            mail.rtfSyncBodyTag = Text(m->rtfSyncBodyTag);
            mail.subject = m->subject ? Text(m->subject->text) : "";
            mail.senderName = Text(m->sentRepresentingName);
            mail.displayTo = Text(m->displayTo);
            mail.displayCc = Text(m->ccText);
            mail.hasSentTime = TimeOf(m->submitTime, mail.sentTime);
            mail.hasDeliveryTime = TimeOf(m->arrivalTime, mail.deliveryTime);
            mail.messageFlags = m->messageFlags;
            read->hasMail = true;
        }
        if (read->item->attachments)
            read->attachments = std::make_unique<CPstAttachmentCursor>(read->item->attachments, false);
        return read.release();
    }

    const PstMailPart* GetMailPart(void* item) override
    {
        auto* read = static_cast<::ReadItem*>(item);
        return read && read->hasMail ? &read->mail : nullptr;
    }

    IPstAttachmentList* GetAttachments(void* item) override
    {
        auto* read = static_cast<::ReadItem*>(item);
        return read ? read->attachments.get() : nullptr;
    }

    IPstAttachmentList* TakeAttachments(void* item) override
    {
        auto* read = static_cast<::ReadItem*>(item);
        if (!read || !read->item || !read->item->attachments)
            return nullptr;
        read->attachments.reset();
        PstAttachment* list = read->item->attachments;
        read->item->attachments = nullptr;
        read->item->currentAttachment = nullptr;
        return new CPstAttachmentCursor(list, true);
    }

    void ReleaseItem(void* item) override { delete static_cast<::ReadItem*>(item); }
};

} // namespace

void RegisterPstReader()
{
    static CPstReaderService service;
    SetPstReader(&service);
}
