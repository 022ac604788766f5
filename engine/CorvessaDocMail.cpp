// What the e-mail screens find in the document: one Outlook message read for
// the viewer through the PST reader, and the AL-Mail tree entries resolved
// into lists of message records. The readers belong to the mail subsystems
// and are reached through the interfaces they register.
#include "engine/CorvessaDoc.h"

#include "core/CancelPump.h"
#include "platform/win32/DateFormat.h"
#include "platform/win32/Locale.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/StringTable.h"

#include <cstring>
#include <memory>
#include <string>

namespace {
const UINT IDS_ALMAIL_ROOT = 51535;
const UINT IDS_ALMAIL_ACCOUNT = 51537;
// Texts of the AL-Mail names are cut to this many bytes.
const size_t kAlMailTextBytes = 255;
const int kLongDateChars = 40;
const DWORD kMessageDeleted = 1;
const DWORD kMessageHasAttachments = 0x10;

CString LongDate(const SYSTEMTIME& time)
{
    char text[kLongDateChars + 1] = {0};
    if (GetDateFormat(LOCALE_SYSTEM_DEFAULT, DATE_LONGDATE, &time, nullptr, text, kLongDateChars) <= 0)
        text[0] = 0;
    return CString(text);
}

std::string Cut(const std::string& text)
{
    return text.size() > kAlMailTextBytes ? text.substr(0, kAlMailTextBytes) : text;
}

std::string Lower(const std::string& text)
{
    std::string out = text;
    if (!out.empty())
        _mbslwr(out.data());
    return out;
}

// Marks an AL-Mail search as running for its lifetime.
class SearchGuard {
public:
    explicit SearchGuard(int& flag) : m_flag(flag) { ++m_flag; }
    ~SearchGuard() { --m_flag; }

private:
    int& m_flag;
};

// The folder's own path: the path of the folder holding it and its name.
std::string FolderPath(CRecoveryEngine& engine, const CFileRecord& folder)
{
    CString holder;
    engine.GetEntryPath(folder, holder);
    std::string path = holder.GetString();
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path + (folder.GetName() ? folder.GetName() : "");
}

bool Cancelled(const int* cancel)
{
    return cancel && *cancel == 1;
}
}

int CCorvessaDoc::GetPstMessage(void* pstFile, CMailMessageRecord* message, PstMessageTexts& texts,
                                IPstAttachmentList** attachments, int withAttachments, void* extra)
{
    IPstReader* reader = GetPstReader();
    if (!reader || !message)
        return 0;
    reader->SetCurrentEntryList(pstFile, m_mail->GetStoreEntryList(3));
    int list = (m_mail->GetMessageFlags(message) & kMessageDeleted) ? 2 : 1;
    DWORD index = m_mail->GetMessageEntryIndex(message);
    if ((LONGLONG)index >= (LONGLONG)m_mail->GetStoreEntryCount(list))
        return 0;
    const BYTE* entry = m_mail->GetStoreEntry(list, (int)index);
    if (!entry)
        return 0;
    auto word = [&](int offset) {
        return (DWORD)entry[offset] | (DWORD)entry[offset + 1] << 8 | (DWORD)entry[offset + 2] << 16 |
               (DWORD)entry[offset + 3] << 24;
    };
    PstItemRequest request;
    request.words[0] = word(0);
    request.words[1] = word(4);
    request.indexEntries[0] = reader->FindIndexEntry(pstFile, word(16), word(20));
    request.indexEntries[1] = reader->FindIndexEntry(pstFile, word(8), word(12));
    void* item = reader->ReadItem(pstFile, request, extra, withAttachments != 0);
    if (!item)
        return 0;
    const PstMailPart* mail = reader->GetMailPart(item);
    if (!mail) {
        reader->ReleaseItem(item);
        return 0;
    }
    bool bodySet = false, htmlSet = false;
    if (!mail->body.empty()) {
        texts.texts[0] = mail->body.c_str();
        bodySet = true;
    } else if (!mail->rtfSyncBodyTag.empty()) {
        texts.texts[0] = mail->rtfSyncBodyTag.c_str();
        bodySet = true;
    }
    if (!mail->htmlBody.empty()) {
        texts.texts[1] = mail->htmlBody.c_str();
        htmlSet = true;
    }
    texts.texts[2] = mail->subject.c_str();
    texts.texts[3] = mail->senderName.c_str();
    texts.texts[4] = mail->displayTo.c_str();
    texts.senderAddress = mail->senderAddress.c_str();
    texts.toRecipients.clear();
    for (const auto& [name, address] : mail->toRecipients)
        texts.toRecipients.emplace_back(name.c_str(), address.c_str());
    texts.texts[5] = mail->displayCc.c_str();
    // A message never sent (or kept without its submit time) is dated by
    // its delivery.
    if (mail->hasSentTime || mail->hasDeliveryTime) {
        texts.sent = mail->hasSentTime ? mail->sentTime : mail->deliveryTime;
        texts.texts[6] = LongDate(texts.sent);
    }
    if (mail->hasDeliveryTime) {
        texts.delivery = mail->deliveryTime;
        texts.texts[7] = LongDate(mail->deliveryTime);
    }
    texts.hasAttachments = (mail->messageFlags & kMessageHasAttachments) ? 1 : 0;
    std::string html = mail->htmlBody;
    if (withAttachments) {
        m_mail->SetAttachmentCount(message, 0);
        if (IPstAttachmentList* list = reader->GetAttachments(item)) {
            DWORD count = 0;
            list->Rewind();
            while (count < (DWORD)IMailResultModel::MAIL_ATTACHMENT_SLOTS && list->Next()) {
                const char* name = list->GetLongName();
                if (!name || !name[0])
                    name = list->GetShortName();
                m_mail->SetAttachmentName(message, (int)count, name ? name : "");
                m_mail->SetAttachmentCount(message, ++count);
            }
            if (attachments)
                *attachments = reader->TakeAttachments(item);
        }
    }
    reader->ReleaseItem(item);
    if (!bodySet && htmlSet) {
        std::string text;
        IMimeRenderer* renderer = GetMimeRenderer();
        if (renderer && renderer->RenderText(html.data(), html.size(), (int)m_engine.m_mailTextOption, text))
            texts.texts[0] = text.c_str();
    }
    return 1;
}

void CCorvessaDoc::ParseAlMailBoxName(const CFileRecord& record)
{
    std::string name = record.GetName() ? record.GetName() : "";
    size_t box = name.find(".box");
    if (box == std::string::npos) {
        m_alMailBoxName = "";
        m_alMailFolderTitle = "";
        return;
    }
    m_alMailBoxName = Cut(name.substr(0, box)).c_str();
    size_t open = name.find('(');
    std::string title;
    if (open != std::string::npos && open + 1 < name.size())
        title = name.substr(open + 1, name.size() - open - 2);
    m_alMailFolderTitle = Cut(title).c_str();
}

CFileRecordList* CCorvessaDoc::LoadAlMailFolders(const CFileRecord& record, CWnd* window, const int* cancel,
                                                 CFileRecordList** boxOut, int* parsedOut)
{
    if (boxOut)
        *boxOut = nullptr;
    if (parsedOut)
        *parsedOut = 0;
    // A command pumped during a search may not start another one: the
    // engine's cursor belongs to the search.
    if (m_alMailSearching)
        return nullptr;
    std::string name = record.GetName() ? record.GetName() : "";
    std::string root = LoadStringText(IDS_ALMAIL_ROOT);
    if (name == root)
        return &m_alMailStores;
    std::string account = LoadStringText(IDS_ALMAIL_ACCOUNT);
    size_t at = account.empty() ? std::string::npos : name.find(account);
    if (at == std::string::npos) {
        ParseAlMailBoxName(record);
        if (parsedOut)
            *parsedOut = 1;
        CFileRecordList* found = FindAlMailAccountBox(m_alMailFolders, window, cancel, boxOut);
        return found;
    }
    m_alMailBoxMessages.RemoveAll();
    size_t start = at + account.size() + 1;
    std::string text = start < name.size() ? name.substr(start) : "";
    size_t close = text.find(')');
    if (close != std::string::npos)
        text.resize(close);
    LoadAlMailBox(Cut(text).c_str(), window, cancel);
    return &m_alMailBoxMessages;
}

CFileRecordList* CCorvessaDoc::FindAlMailAccountBox(CFileRecordList& folders, CWnd* window, const int* cancel,
                                                    CFileRecordList** boxOut)
{
    m_alMailFoundFolder = "";
    CFileRecordList* found = nullptr;
    IAlMailReaders* readers = GetAlMailReaders();
    SearchGuard guard(m_alMailSearching);
    std::string title = Lower(m_alMailFolderTitle.GetString());
    for (int i = 0; i < folders.GetCount() && !found; ++i) {
        PumpOneMessage(window);
        if (Cancelled(cancel))
            return nullptr;
        const CFileRecord* folder = folders.GetAt(i);
        if (!folder || !folder->IsDirectory())
            continue;
        std::string lower = Lower(FolderPath(m_engine, *folder));
        CFileRecordList* list = m_engine.ListEntryFolder(*folder);
        if (!list)
            continue;
        std::unique_ptr<IAlMailReader> reader =
            readers ? readers->CreateReader(window, *this, folder->m_size) : nullptr;
        size_t at = lower.find("account");
        if (reader && at != std::string::npos) {
            std::string part = lower.substr(at, lower.find('\\', at) - at);
            if (part.find(title) != std::string::npos) {
                CString foundName;
                found = reader->FindFolderByName(*list, m_alMailBoxName.GetString(), foundName);
                m_alMailFoundFolder = foundName;
                if (boxOut)
                    *boxOut = found;
            }
        }
        list->Delete();
    }
    return found;
}

void CCorvessaDoc::LoadAlMailBox(const char* account, CWnd* window, const int* cancel)
{
    IAlMailReaders* readers = GetAlMailReaders();
    SearchGuard guard(m_alMailSearching);
    std::string wanted = Lower(account ? account : "");
    for (int i = 0; i < m_alMailFolders.GetCount(); ++i) {
        PumpOneMessage(window);
        if (Cancelled(cancel))
            return;
        const CFileRecord* folder = m_alMailFolders.GetAt(i);
        if (!folder || !folder->IsDirectory())
            continue;
        if (Lower(FolderPath(m_engine, *folder)).find(wanted) == std::string::npos)
            continue;
        CFileRecordList* list = m_engine.ListEntryFolder(*folder);
        if (!list)
            continue;
        if (std::unique_ptr<IAlMailReader> reader =
                readers ? readers->CreateReader(window, *this, folder->m_size) : nullptr)
            reader->CollectBoxMessages(*list);
        list->Delete();
        return;
    }
}
