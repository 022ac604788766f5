#include "mail/recovery/AttachmentSaver.h"

#include "core/FileNames.h"
#include "engine/EntryReader.h"
#include "mail/mime/AttachmentDecoding.h"
#include "mail/mime/MimeDecoder.h"
#include "mail/mime/TextLines.h"
#include "mail/recovery/MailSavePath.h"
#include "mail/recovery/SaveAttachmentDlg.h"
#include "mail/recovery/SaveOutlookAttach.h"
#include "mail/stores/DbxMessageObject.h"
#include "mail/stores/MailMessageParser.h"
#include "mail/stores/MailStoreDetect.h"
#include "mail/stores/PstAttachment.h"
#include "mail/stores/PstAttachmentCursor.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "ui/DestFolderBrowser.h"
#include "ui/TextProgressCtrl.h"
#include "wizard/saving/LastDestination.h"
#include "wizard/saving/SaveHelpers.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The project's own: a BinHex attachment whose text does not decode.
const UINT IDS_ATTACHMENT_NOT_DECODED = 61480;


bool ReadRange(CEntryReader* reader, ULONGLONG offset, DWORD size, std::string& out)
{
    if (!reader)
        return false;
    try {
        out.assign(size, '\0');
    } catch (const std::bad_alloc&) {
        return false;
    }
    return reader->Seek(offset) == offset && (size == 0 || reader->Read(out.data(), size) == size);
}

} // namespace

int CAttachmentSaver::OnSaveAttachments()
{
    if (!AskDestinationFolder())
        return 0;
    return SaveShownAttachments();
}

int CAttachmentSaver::AskDestinationFolder()
{
    m_answer = 0;
    m_applyToAll = 0;
    CDestFolderBrowser browser(IDS_ATTACHMENT_CHOOSE_FOLDER, LastDestinationFolder(), m_owner);
    if (browser.DoModal() != IDOK)
        return 0;
    CString folder = browser.GetFolderPath();
    LastDestinationFolder() = folder;
    m_destFolder = folder;
    DWORD attributes = GetFileAttributes(folder);
    if ((attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) ||
        CreateDirectoryPath(folder))
        return 1;
    ReportSaveError(folder, SAVE_ERROR_CANNOT_CREATE);
    return 0;
}

int CAttachmentSaver::SaveShownAttachments()
{
    m_savedCount = 0;
    m_undecodableCount = 0;
    if (m_storeType == MAIL_STORE_PST) {
        if (!m_pstAttachments)
            return 0;
        CSaveOutlookAttach dialog(nullptr, 0);
        dialog.m_attachments = m_pstAttachments;
        dialog.m_folder = m_destFolder;
        dialog.m_doNotAsk = &m_applyToAll;
        dialog.m_answer = &m_answer;
        return dialog.DoModal() == IDOK;
    }
    return SaveMessageAttachments("", "", nullptr);
}

bool CAttachmentSaver::RefreshOriginalText()
{
    switch (m_storeType) {
    case MAIL_STORE_AL_MAIL_FOLDER:
        return ReadRange(m_reader, 0, m_messageSize, m_originalText);
    case MAIL_STORE_EUDORA:
    case MAIL_STORE_NETSCAPE:
    case MAIL_STORE_OE4:
        if (!ReadRange(m_reader, m_messageOffset, m_messageSize, m_originalText))
            return false;
        // The attachment ranges are those of the CR LF form the scan parsed.
        MakeCrLfLineEnds(m_originalText);
        return true;
    case MAIL_STORE_DBX: {
        if (!m_reader)
            return false;
        CDbxMessageObject object(m_reader, m_messageOffset, m_messageDeleted ? 1 : 0, m_messageSize, 1, nullptr);
        m_originalText = object.GetText() ? object.GetText() : "";
        return true;
    }
    default:
        return true;
    }
}

int CAttachmentSaver::SaveMessageAttachments(const char* onlyName, const char* outputName,
                                             CSaveOutlookAttach* progress)
{
    CTextProgressCtrl* bar = progress ? progress->GetFirstBar() : nullptr;
    int32_t ownCancel = 0;
    int32_t* cancel = progress ? &progress->m_cancelFlag : &ownCancel;
    if (m_storeType == MAIL_STORE_PST)
        return SavePstAttachments(onlyName, outputName, progress);
    if (!RefreshOriginalText())
        return 0;
    auto record = std::make_unique<CMailMessageRecord>();
    record->Clear();
    ParseMessageIntoRecord(m_storeType, m_originalText.data(), (int)m_originalText.size(), record.get());
    m_attachmentCount = record->attachmentCount < 0 ? 0
                        : record->attachmentCount > kMimeAttachmentSlots ? kMimeAttachmentSlots
                                                                          : record->attachmentCount;
    for (int i = 0; i < m_attachmentCount; ++i) {
        const MimeAttachmentSlot& slot = record->attachments[i];
        if (onlyName && *onlyName && strcmp(onlyName, slot.name) != 0)
            continue;
        if (progress)
            progress->SetFileNameText(slot.name);
        m_slots[i] = slot;
        const char* fileName = outputName && *outputName ? outputName : slot.name;
        if (!SaveAttachment(fileName, slot.start, slot.length, slot.encoding, bar, cancel))
            return 0;
        if (progress)
            progress->AppendLogLine(slot.name);
    }
    return 1;
}

int CAttachmentSaver::SavePstAttachments(const char* onlyName, const char* outputName, CSaveOutlookAttach* progress)
{
    auto* cursor = dynamic_cast<CPstAttachmentCursor*>(m_pstAttachments);
    if (!cursor)
        return 1;
    CTextProgressCtrl* bar = progress ? progress->GetFirstBar() : nullptr;
    int ownCancel = 0;
    int* cancel = progress ? &progress->m_cancelFlag : &ownCancel;
    m_pstAttachments->Rewind();
    while (m_pstAttachments->Next()) {
        PstAttachment* attachment = cursor->GetCurrent();
        if (!attachment || attachment->IsUnusable())
            continue;
        CString name = attachment->GetName();
        if (onlyName && *onlyName && name != onlyName)
            continue;
        DWORD size = 0;
        const BYTE* data = attachment->DecodeData(&size);
        if (!data)
            continue;
        if (progress)
            progress->SetFileNameText(name);
        if (outputName && *outputName)
            name = outputName;
        CString path;
        if (!BuildMailSavePath(m_destFolder, name, path)) {
            attachment->FreeDecodedData();
            continue;
        }
        const int length = (int)(size > INT_MAX ? INT_MAX : size);
        if (!PrepareSaveTarget(path, CleanMessageFileName(name), (int)attachment->size, &m_applyToAll,
                               &m_answer)) {
            attachment->FreeDecodedData();
            return m_answer == IDCANCEL ? 0 : 1;
        }
        const int written = CheckMailSavePath(m_destFolder, path) &&
                            WriteBufferToFile(path, data, length, 0, 0, bar, nullptr, m_owner, cancel);
        attachment->FreeDecodedData();
        if (!written)
            return 0;
        ++m_savedCount;
        if (progress)
            progress->AppendLogLine(name);
    }
    return 1;
}

int CAttachmentSaver::SaveAttachment(const char* name, DWORD start, DWORD length, DWORD encoding,
                                     CTextProgressCtrl* bar, int32_t* cancelFlag)
{
    CString path;
    if (!BuildMailSavePath(m_destFolder, name, path))
        return 1;
    // Slots may come from a results file: the range stays inside the text.
    const size_t textLength = m_originalText.size();
    const size_t from = start < textLength ? start : textLength;
    size_t count = length < textLength - from ? length : textLength - from;
    if (count > (size_t)INT_MAX / 2)
        count = (size_t)INT_MAX / 2;
    const CString cleanName = CleanMessageFileName(name);
    if (GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES) {
        if (!PrepareSaveTarget(path, cleanName, (int)count, &m_applyToAll, &m_answer))
            return m_answer == IDCANCEL ? 0 : 1;
        if (!CheckMailSavePath(m_destFolder, path))
            return 1;
    }
    CMimeDecoder decoder;
    if (bar) {
        bar->SetRange(0, (int)count);
        if (cancelFlag) {
            decoder.m_progress = bar;
            decoder.m_cancelFlag = cancelFlag;
        }
    }
    std::string bytes;
    const int decoded = DecodeAttachmentText(m_originalText.data() + from, (int)count, (int)encoding, decoder, bytes);
    if ((cancelFlag && *cancelFlag) || decoded == ATTACHMENT_STOPPED)
        return 0;
    if (bar)
        bar->SetPos((int)count);
    if (decoded == ATTACHMENT_UNDECODABLE) {
        ++m_undecodableCount;
        CString text;
        text.Format(LoadStringText(IDS_ATTACHMENT_NOT_DECODED).c_str(), cleanName.GetString());
        PromptMessage(IDS_ATTACHMENT_NOT_DECODED, text.GetString(), MB_OK | MB_ICONEXCLAMATION);
        return 1;
    }
    CSaveAttachmentDlg dialog(m_owner);
    dialog.m_folder = m_destFolder;
    dialog.m_path = path;
    dialog.m_sizeText.Format("%ld", (long)bytes.size());
    dialog.m_data = (const BYTE*)bytes.data();
    if (dialog.DoModal() != IDOK)
        return 0;
    ++m_savedCount;
    return 1;
}
