#include "mail/stores/PstReaderService.h"

#include "core/CancelPump.h"
#include "engine/DocumentServices.h"
#include "mail/stores/CompressedRtf.h"
#include "mail/stores/PstAttachmentCursor.h"
#include "mail/stores/PstItem.h"
#include "mail/stores/PstNodeTree.h"
#include "platform/afx/AfxException.h"
#include "platform/win32/Time.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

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

// An Internet address (an Exchange store keeps X.500 names in the same
// properties).
bool IsInternetAddress(const char* text)
{
    return text && strchr(text, '@') && !strchr(text, '/');
}

const char* FirstInternetAddress(std::initializer_list<const char*> texts)
{
    for (const char* t : texts)
        if (IsInternetAddress(t))
            return t;
    return nullptr;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

std::string TrimmedName(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '"'))
        s.pop_back();
    size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t' || s[b] == '"'))
        ++b;
    return s.substr(b);
}

// The mailboxes (display name, address) of the transport header fields
// named (lower case, with the colon), unfolded; header block only.
std::vector<std::pair<std::string, std::string>> HeaderMailboxes(const char* headers,
                                                                  std::initializer_list<const char*> names)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (!headers)
        return out;
    std::string value;
    bool wanted = false;
    auto flush = [&] {
        if (!wanted)
            return;
        wanted = false;
        size_t start = 0;
        bool quoted = false;
        int angle = 0;
        for (size_t i = 0; i <= value.size(); ++i) {
            const char c = i < value.size() ? value[i] : ',';
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && c == '<')
                ++angle;
            else if (!quoted && c == '>' && angle)
                --angle;
            if (c != ',' || quoted || angle)
                continue;
            std::string piece = value.substr(start, i - start);
            start = i + 1;
            const size_t open = piece.find('<'), close = piece.rfind('>');
            if (open != std::string::npos && close != std::string::npos && close > open)
                out.emplace_back(TrimmedName(piece.substr(0, open)), TrimmedName(piece.substr(open + 1, close - open - 1)));
            else
                out.emplace_back("", TrimmedName(piece));
        }
    };
    for (const char* line = headers; *line;) {
        const char* end = line;
        while (*end && *end != '\n')
            ++end;
        size_t n = (size_t)(end - line);
        if (n && line[n - 1] == '\r')
            --n;
        if (n == 0)
            break;
        if (*line == ' ' || *line == '\t') {
            if (wanted)
                value.append(line, n);
        } else {
            flush();
            const std::string field = Lower(std::string(line, n));
            for (const char* name : names)
                if (field.compare(0, strlen(name), name) == 0) {
                    wanted = true;
                    value.assign(line + strlen(name), n - strlen(name));
                }
        }
        line = *end ? end + 1 : end;
    }
    flush();
    return out;
}

// The Internet address of a name among header mailboxes, or null.
const char* AddressOfName(const std::vector<std::pair<std::string, std::string>>& mailboxes, const char* name)
{
    if (!name || !*name)
        return nullptr;
    const std::string wanted = Lower(name);
    for (const auto& [display, address] : mailboxes)
        if (Lower(display) == wanted && IsInternetAddress(address.c_str()))
            return address.c_str();
    return nullptr;
}

void FillAddresses(const PstItem& item, PstMailPart& mail)
{
    const PstMessageFields& m = *item.message;
    const auto from = HeaderMailboxes(m.transportHeaders, {"from:"});
    const char* sender = FirstInternetAddress({m.sentRepresentingSmtpAddress, m.sentRepresentingAddress,
                                               m.senderSmtpAddress, m.senderAddress});
    if (!sender && !from.empty() && IsInternetAddress(from[0].second.c_str()))
        sender = from[0].second.c_str();
    mail.senderAddress = Text(sender);
    const auto to = HeaderMailboxes(m.transportHeaders, {"to:", "cc:"});
    int guard = 0;
    for (const PstRecipient* r = item.recipients; r && guard < 0x10000; r = r->next, ++guard) {
        if (r->recipientType != 1)
            continue;
        const char* address = FirstInternetAddress({r->smtpAddress, r->emailAddress});
        if (!address)
            address = AddressOfName(to, r->displayName);
        mail.toRecipients.emplace_back(Text(r->displayName), Text(address ? address : r->emailAddress));
    }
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
            // A message whose body is only compressed RTF: its text.
            if (mail.body.empty() && !(m->htmlBody && *m->htmlBody) && m->rtfCompressed) {
                std::string rtf;
                if (DecompressRtf(m->rtfCompressed, m->rtfCompressedSize, rtf))
                    mail.body = RtfToPlainText(rtf);
            }
            mail.htmlBody = Text(m->htmlBody);
            mail.rtfSyncBodyTag = Text(m->rtfSyncBodyTag);
            mail.subject = m->subject ? Text(m->subject->text) : "";
            mail.senderName = Text(m->sentRepresentingName);
            mail.displayTo = Text(m->displayTo);
            mail.displayCc = Text(m->ccText);
            mail.hasSentTime = TimeOf(m->submitTime, mail.sentTime);
            mail.hasDeliveryTime = TimeOf(m->arrivalTime, mail.deliveryTime);
            mail.messageFlags = m->messageFlags;
            FillAddresses(*read->item, mail);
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
