#include "mail/recovery/SaveMessagesDlg.h"

#include "core/CancelPump.h"
#include "core/FileNames.h"
#include "core/NumberedFileName.h"
#include "core/SafeName.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "engine/FileRecordList.h"
#include "mail/mime/Base64Codec.h"
#include "mail/mime/MessageWriter.h"
#include "mail/recovery/MailListCtrl.h"
#include "mail/recovery/MailSavePath.h"
#include "mail/stores/DbxMessageObject.h"
#include "mail/stores/MailStoreDetect.h"
#include "mail/stores/PstAttachment.h"
#include "mail/stores/PstAttachmentCursor.h"
#include "platform/afx/AfxException.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dc.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MbcsLead.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/Time.h"
#include "resources/resource.h"
#include "wizard/saving/RenameFileDlg.h"
#include "wizard/saving/SaveHelpers.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

const UINT_PTR START_TIMER = 1;
const COLORREF kDialogColor = 0xE6E6E6;
const COLORREF kBarColor = 0xD2D2D2;
// Bytes of the sender that name a file.
constexpr int kSenderNameBytes = 64;

HBRUSH DialogBrush()
{
    static HBRUSH brush = CreateSolidBrush(kDialogColor);
    return brush;
}

CString WithSeparator(const CString& folder)
{
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == '\\')
        return folder;
    return folder + "\\";
}

void ShowSystemError(UINT id, const char* format, const char* second)
{
    CString text;
    text.Format(format, GetSystemErrorText(GetLastError()).c_str(), second ? second : "");
    PromptMessage(id, text.GetString(), MB_OK | MB_ICONSTOP);
}

// The path of fileName in folder, numbered (and *numbered set) when an
// earlier message of the run took it; with ask, an existing file is asked
// about (see BuildMessageFileName). 0 to skip or stop as there.
int PlaceMessageFile(const char* folder, const CString& fileName, int size, int* doNotAsk, int* answer,
                     const std::unordered_set<std::string>* writtenThisRun, bool ask, CString& path, bool* numbered = nullptr)
{
    path = WithSeparator(folder ? folder : "") + MakeSafeFileName(fileName);
    if (!CheckMailSavePath(folder, path)) {
        if (answer)
            *answer = IDCANCEL;
        return 0;
    }
    if (writtenThisRun && writtenThisRun->count(path.Str())) {
        if (numbered)
            *numbered = true;
        path = MakeNumberedFileName(path);
        if (path.IsEmpty())
            return 0;
    } else if (!ask) {
        return 1;
    } else if (!PrepareSaveTarget(path, fileName, size, doNotAsk, answer)) {
        return 0;
    }
    if (!CheckMailSavePath(folder, path)) {
        if (answer)
            *answer = IDCANCEL;
        return 0;
    }
    return 1;
}

} // namespace

int BuildMessageFileName(const char* sender, const char* dateText, const char* extension, const char* folder,
                         CString& baseName, BOOL withFolder, int size, int* doNotAsk, int* answer, CString& fileName,
                         const std::unordered_set<std::string>* writtenThisRun)
{
    CString name;
    const char* s = sender ? sender : "";
    const int senderLength = (int)strnlen(s, kMailTextSize);
    for (int i = 0; i < senderLength && i < kSenderNameBytes; ++i) {
        const BYTE c = (BYTE)s[i];
        if (c == '@')
            break;
        if (!IsValidFileNameChar(c) || c <= 32)
            continue;
        name += (char)c;
        if (IsDBCSLeadByte(c) && i + 1 < senderLength)
            name += s[++i];
    }
    if (name.IsEmpty())
        name = "Noname";
    const char* d = dateText ? dateText : "";
    const int dateLength = (int)strnlen(d, kMailDateSize);
    for (int i = 2; i < dateLength; ++i)
        if (IsValidFileNameChar((BYTE)d[i]))
            name += d[i];
    baseName = MakeSafeFileName(SanitizeFileNameStrictString(name));
    fileName = baseName + (extension ? extension : ".eml");
    if (!withFolder)
        return 1;
    CString path;
    if (!PlaceMessageFile(folder, fileName, size, doNotAsk, answer, writtenThisRun, true, path))
        return 0;
    fileName = path;
    return 1;
}

BEGIN_MESSAGE_MAP(CSaveMessagesDlg, CDialog)
    ON_WM_DESTROY()
    ON_COMMAND(IDC_SAVE_MESSAGES_START, OnSaveFile)
    ON_WM_TIMER()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CSaveMessagesDlg::CSaveMessagesDlg(CWnd* parent)
    : CDialog(IDD_SAVE_MESSAGES, parent)
{
}

void CSaveMessagesDlg::CurrentMessage::Take(const CMailMessageRecord& record)
{
    memcpy(from, record.from, sizeof from);
    memcpy(date, record.date, sizeof date);
    size = record.size;
}

CSaveMessagesDlg::~CSaveMessagesDlg() = default;

void CSaveMessagesDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDCANCEL, m_cancelButton);
    DDX_Control(dx, IDC_SAVE_MESSAGES_ALL_BAR, m_allBar);
    DDX_Control(dx, IDC_SAVE_MESSAGES_FILE_BAR, m_fileBar);
    DDX_Text(dx, IDC_SAVE_MESSAGES_FILE, m_fileText);
    DDX_Text(dx, IDC_SAVE_MESSAGES_SIZE, m_sizeText);
}

BOOL CSaveMessagesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_cancelButton.SetBkColor(kDialogColor, TRUE);
    m_cancelButton.SetFlat(FALSE, FALSE);
    m_cancelButton.SetIconIds(IDI_CANCEL, IDI_CANCEL, 16, 16);
    for (CTextProgressCtrl* bar : {&m_fileBar, &m_allBar}) {
        bar->SetBkColor(kBarColor);
        bar->SetPos(0);
        bar->SetRange(0, 100);
        bar->SetDisplayMode(TEXT_PROGRESS_PERCENT);
    }
    m_cancelFlag = 0;
    SetTimer(START_TIMER, 0, nullptr);
    return TRUE;
}

void CSaveMessagesDlg::OnTimer(UINT_PTR id)
{
    if (id != START_TIMER || !::IsWindowVisible(m_hWnd))
        return;
    KillTimer(START_TIMER);
    PostMessage(WM_COMMAND, IDC_SAVE_MESSAGES_START, 0);
}

void CSaveMessagesDlg::OnDestroy()
{
    KillTimer(START_TIMER);
    CDialog::OnDestroy();
}

HBRUSH CSaveMessagesDlg::OnCtlColor(CDC* dc, CWnd*, UINT kind)
{
    if (kind != CTLCOLOR_DLG && kind != CTLCOLOR_STATIC)
        return nullptr;
    if (dc)
        dc->SetBkColor(kDialogColor);
    return DialogBrush();
}

void CSaveMessagesDlg::OnCancel()
{
    m_cancelFlag = 1;
    if (m_currentPump)
        m_currentPump->SetCancelFlag(1);
}

void CSaveMessagesDlg::OnSaveFile()
{
    EndDialog(RunSelected());
}

int CSaveMessagesDlg::RunSelected()
{
    m_selected = m_list ? (int)m_list->GetSelectedCount() : 0;
    if (m_selected <= 0)
        return IDCANCEL;
    m_done = 0;
    m_doNotAsk = m_initialDoNotAsk;
    m_answer = m_initialAnswer;
    m_cancelFlag = 0;
    m_results.clear();
    m_written.clear();
    m_failure.Empty();
    int shown = 0;
    auto showAllBar = [&] {
        const int percent = m_done * 100 / m_selected;
        if (percent != shown && m_allBar.m_hWnd) {
            shown = percent;
            m_allBar.SetPos(percent);
        }
    };
    DWORD barShown = GetTickCount();
    bool stopped = false;
    try {
        for (int row = m_list->GetNextItem(-1, LVNI_SELECTED); row >= 0;
             row = m_list->GetNextItem(row, LVNI_SELECTED)) {
            int go;
            switch (m_storeType) {
            case MAIL_STORE_PST:
                go = SaveOutlookMessage(row);
                break;
            case MAIL_STORE_DBX:
                go = SaveDbxMessage(row);
                break;
            case MAIL_STORE_AL_MAIL_FOLDER:
                go = SaveAlMailMessage(row);
                break;
            default:
                go = SaveStoredMessage(row);
                break;
            }
            if (!go || m_cancelFlag) {
                stopped = !go;
                break;
            }
            ++m_done;
            // Drawn a few times a second, as the file texts are, and at the end.
            const DWORD now = GetTickCount();
            if (now - barShown >= kShowInterval) {
                barShown = now;
                showAllBar();
            }
        }
    } catch (CFinishException* e) {
        e->Delete();
        return IDCANCEL;
    }
    showAllBar();
    if (m_cancelFlag)
        return IDCANCEL;
    if (stopped && !m_failure.IsEmpty()) {
        PromptMessage(IDS_SAVE_MESSAGES_STOPPED, m_failure.GetString(), MB_OK | MB_ICONSTOP);
        return IDABORT;
    }
    if (m_hWnd)
        UpdateData(TRUE);
    return IDOK;
}

void CSaveMessagesDlg::Note(int row, MessageSaveOutcome outcome, const CString& text)
{
    DWORD index = (DWORD)row;
    if (m_list && row >= 0 && row < (int)m_list->Rows().size())
        index = m_list->Rows()[(size_t)row].messageIndex;
    if (outcome == MessageSaveOutcome::Written)
        m_written.insert(text.Str());
    m_results.push_back({index, outcome, text});
}

int CSaveMessagesDlg::Fail(int row, UINT reasonId)
{
    const CString reason = LoadStringText(reasonId).c_str();
    Note(row, MessageSaveOutcome::Failed, reason);
    CString what;
    what.Format("%d", row + 1);
    if (m_current.from[0])
        what.AppendFormat(" (%s)", m_current.from);
    m_failure.Format(LoadStringText(IDS_SAVE_MESSAGES_STOPPED).c_str(), what.GetString(), reason.GetString());
    return 0;
}

CMailMessageRecord* CSaveMessagesDlg::RowMessage(int row)
{
    CMailResultModel* model = MailModelOf(m_document);
    if (!model || !m_list || row < 0 || row >= (int)m_list->Rows().size())
        return nullptr;
    return model->messages.GetAt((int)m_list->Rows()[(size_t)row].messageIndex);
}

void CSaveMessagesDlg::ShowFile(const CString& name, DWORD size)
{
    m_fileText = name;
    // Many small messages: the texts are drawn a few times a second, not once each.
    const DWORD now = GetTickCount();
    if (m_hWnd && now - m_lastShown >= kShowInterval) {
        m_lastShown = now;
        m_sizeText.Format("%ld", (long)size);
        UpdateData(FALSE);
        UpdateWindow();
    }
}

int CSaveMessagesDlg::SaveOutlookMessage(int row)
{
    m_current.Clear();
    if (!m_pst || !m_document)
        return Fail(row, IDS_SAVE_MESSAGES_UNREADABLE);
    CMailMessageRecord* message = RowMessage(row);
    if (!message)
        return Fail(row, IDS_SAVE_MESSAGES_UNREADABLE);
    PstMessageTexts texts;
    IPstAttachmentList* list = nullptr;
    if (!m_document->GetPstMessage(m_pst, message, texts, &list, 1, nullptr))
        return Fail(row, IDS_SAVE_MESSAGES_UNREADABLE);
    std::unique_ptr<IPstAttachmentList> attachments(list);
    if (!texts.texts[3].IsEmpty())
        snprintf(m_current.from, sizeof m_current.from, "%.255s", texts.texts[3].GetString());
    if (!texts.texts[6].IsEmpty())
        snprintf(m_current.date, sizeof m_current.date, "%04d/%02d/%02d %02d:%02d:%02d", texts.sent.wYear,
                 texts.sent.wMonth, texts.sent.wDay, texts.sent.wHour, texts.sent.wMinute, texts.sent.wSecond);

    CMimeMessageWriter writer;
    writer.m_from = texts.texts[3];
    writer.m_fromAddress = texts.senderAddress;
    // The recipient table where the store has one, else the names of To.
    if (!texts.toRecipients.empty()) {
        for (const auto& [name, address] : texts.toRecipients)
            writer.AddRecipient(address, name);
    } else {
        writer.AddRecipients(texts.texts[4]);
    }
    writer.m_subject = texts.texts[2];
    // 1980 (or nothing) marks an unknown time.
    auto known = [](const SYSTEMTIME& t) { return t.wYear != 1980 && t.wYear != 0; };
    writer.m_dateFlag = known(texts.sent);
    if (writer.m_dateFlag)
        writer.m_dateTime = texts.sent;
    writer.m_receivedFlag = known(texts.delivery);
    if (writer.m_receivedFlag)
        writer.m_receivedTime = texts.delivery;
    writer.m_body = !texts.texts[0].IsEmpty() ? texts.texts[0] : texts.texts[1];
    // The HTML body goes along as the store holds it.
    if (!texts.texts[0].IsEmpty() && !texts.texts[1].IsEmpty())
        writer.AddPart(texts.texts[1], nullptr, 0, MAIL_PART_HTML, "", 0, 0);
    auto* cursor = dynamic_cast<CPstAttachmentCursor*>(attachments.get());
    if (cursor) {
        cursor->Rewind();
        while (cursor->Next()) {
            PstAttachment* attachment = cursor->GetCurrent();
            if (!attachment || attachment->IsUnusable())
                continue;
            DWORD size = 0;
            const BYTE* data = attachment->DecodeData(&size);
            if (!data)
                break;
            writer.AddPart(attachment->GetName(), data, size, MAIL_PART_ATTACHMENT, "", 4, 1);
        }
    }
    SetBase64Progress(m_fileBar.m_hWnd ? &m_fileBar : nullptr, &m_cancelFlag, IDS_BASE64_CONVERTING);
    try {
        writer.Prepare();
    } catch (CFinishException* e) {
        ClearBase64Progress();
        e->Delete();
        return 0;
    } catch (CMemoryException* e) {
        ClearBase64Progress();
        e->Delete();
        return Fail(row, IDS_SAVE_MESSAGES_NO_MEMORY);
    }
    ClearBase64Progress();
    const std::string bytes = writer.m_header.Str() + writer.m_body.Str();
    ShowFile(m_fileText, (DWORD)bytes.size());
    CString path;
    if (!BuildMessageFileName(m_current.from, m_current.date, nullptr, m_destFolder, m_baseName, TRUE,
                              (int)bytes.size(), &m_doNotAsk, &m_answer, path, &m_written)) {
        if (m_answer == IDCANCEL)
            return 0;
        Note(row, MessageSaveOutcome::Skipped, "");
        return 1;
    }
    ShowFile(path, (DWORD)bytes.size());
    // A failed write is shown by the file layer; the run goes on.
    if (WriteBufferToFile(path, (const BYTE*)bytes.data(), (int)bytes.size(), 0, 0,
                          m_fileBar.m_hWnd ? &m_fileBar : nullptr, nullptr, nullptr, nullptr))
        Note(row, MessageSaveOutcome::Written, path);
    else
        Note(row, MessageSaveOutcome::Failed, LoadStringText(IDS_SAVE_MESSAGES_NOT_WRITTEN).c_str());
    return 1;
}

int CSaveMessagesDlg::SaveDbxMessage(int row)
{
    CMailMessageRecord* message = RowMessage(row);
    if (!message || !m_reader)
        return Fail(row, IDS_SAVE_MESSAGES_UNREADABLE);
    CCancelPump pump(this, &m_cancelFlag);
    m_currentPump = &pump;
    std::unique_ptr<CDbxMessageObject> object;
    try {
        object = std::make_unique<CDbxMessageObject>(m_reader, message->offset, message->IsDeleted() ? 1 : 0,
                                                     message->size, 1, &pump);
    } catch (...) {
        m_currentPump = nullptr;
        throw;
    }
    m_currentPump = nullptr;
    const char* text = object->GetText();
    const DWORD length = text ? (DWORD)strlen(text) : 0;
    m_current.Clear();
    m_current.size = length;
    snprintf(m_current.from, sizeof m_current.from, "%.255s", message->from);
    snprintf(m_current.date, sizeof m_current.date, "%.63s", message->date);
    if (length == 0) {
        Note(row, MessageSaveOutcome::Skipped, "");
        return 1;
    }
    return SaveRawMessage((const BYTE*)text, row, length);
}

int CSaveMessagesDlg::SaveStoredMessage(int row)
{
    CMailMessageRecord* message = RowMessage(row);
    if (!message || !m_reader)
        return Fail(row, IDS_SAVE_MESSAGES_UNREADABLE);
    m_current.Take(*message);
    std::string bytes;
    try {
        bytes.resize(message->size);
    } catch (const std::bad_alloc&) {
        return Fail(row, IDS_SAVE_MESSAGES_NO_MEMORY);
    }
    if (m_reader->Seek(message->offset) != message->offset ||
        (message->size && m_reader->Read(bytes.data(), bytes.size()) != bytes.size())) {
        Note(row, MessageSaveOutcome::Skipped, LoadStringText(IDS_SAVE_MESSAGES_UNREADABLE).c_str());
        return 1;
    }
    // A mailbox's "From " separator line is no part of the message, nor is
    // the empty line an LF mailbox puts before the next one.
    size_t start = 0, end = bytes.size();
    if ((m_storeType == MAIL_STORE_NETSCAPE || m_storeType == MAIL_STORE_EUDORA) && bytes.compare(0, 5, "From ") == 0) {
        const size_t lineEnd = bytes.find('\n');
        start = lineEnd == std::string::npos ? bytes.size() : lineEnd + 1;
        if (end >= start + 2 && bytes[end - 1] == '\n' && bytes[end - 2] == '\n')
            --end;
    }
    return SaveRawMessage((const BYTE*)bytes.data() + start, row, (DWORD)(end - start));
}

int CSaveMessagesDlg::SaveAlMailMessage(int row)
{
    CMailMessageRecord* message = RowMessage(row);
    CFileRecord* file = message && m_alMailList ? m_alMailList->GetAt((int)message->offset) : nullptr;
    if (!file || !m_document)
        return Fail(row, IDS_SAVE_MESSAGES_UNREADABLE);
    CEntryReader reader;
    reader.SetVolume(m_document->m_volume);
    if (!reader.Open(file, m_document->m_engine.m_freeTestFatCopy, TRUE))
        return Fail(row, IDS_SAVE_MESSAGES_UNREADABLE);
    m_current.Take(*message);
    std::string bytes;
    try {
        bytes.resize(message->size);
    } catch (const std::bad_alloc&) {
        return Fail(row, IDS_SAVE_MESSAGES_NO_MEMORY);
    }
    if (reader.Seek(0) != 0 || (message->size && reader.Read(bytes.data(), bytes.size()) != bytes.size())) {
        Note(row, MessageSaveOutcome::Skipped, LoadStringText(IDS_SAVE_MESSAGES_UNREADABLE).c_str());
        return 1;
    }
    return SaveRawMessage((const BYTE*)bytes.data(), row, message->size);
}

int CSaveMessagesDlg::SaveRawMessage(const BYTE* bytes, int row, DWORD size)
{
    // Whether the name is taken is learnt from creating the file: the
    // question comes only then, before anything is written.
    CString name, path;
    BuildMessageFileName(m_current.from, m_current.date, nullptr, m_destFolder, m_baseName, FALSE, (int)size,
                         nullptr, nullptr, name);
    bool numbered = false;
    if (!PlaceMessageFile(m_destFolder, name, (int)size, &m_doNotAsk, &m_answer, &m_written, false, path,
                          &numbered)) {
        if (m_answer == IDCANCEL)
            return 0;
        Note(row, MessageSaveOutcome::Skipped, "");
        return 1;
    }
    m_askName = numbered ? CString() : name;
    m_fileText = path;
    ShowFile(path, size);
    m_bytes = bytes;
    return WriteMessageFile(size, row);
}

void CSaveMessagesDlg::SetFileBar(int percent)
{
    if (m_fileBar.m_hWnd && m_fileBar.GetPos() != percent)
        m_fileBar.SetPos(percent);
}

int CSaveMessagesDlg::WriteMessageFile(DWORD size, int row)
{
    // A file of one piece goes from full to full: the bar is not redrawn
    // for each of many small messages.
    const bool pieces = size > kWritePiece;
    if (pieces)
        SetFileBar(0);
    CString path = m_fileText;
    int fallbacks = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (;;) {
        file = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
            // A taken message name is asked about; a fallback name or an
            // answered one is replaced.
            if (!m_askName.IsEmpty()) {
                const CString name = m_askName;
                m_askName.Empty();
                if (!PrepareSaveTarget(path, name, (int)size, &m_doNotAsk, &m_answer)) {
                    if (m_answer == IDCANCEL)
                        return 0;
                    Note(row, MessageSaveOutcome::Skipped, "");
                    return 1;
                }
                if (!CheckMailSavePath(m_destFolder, path)) {
                    m_answer = IDCANCEL;
                    return 0;
                }
                m_fileText = path;
                ShowFile(path, size);
                continue;
            }
            file = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        m_askName.Empty();
        if (file != INVALID_HANDLE_VALUE)
            break;
        const DWORD error = GetLastError();
        if (error != ERROR_INVALID_NAME && error != ERROR_PATH_NOT_FOUND) {
            CString cannot;
            cannot.Format(LoadStringText(IDS_SAVE_CANNOT_MAKE).c_str(), path.GetString());
            ShowSystemError(IDS_SAVE_CANNOT_MAKE, "%s\n%s", cannot);
            return Fail(row, IDS_SAVE_MESSAGES_NOT_WRITTEN);
        }
        const CString folder = WithSeparator(m_destFolder);
        CString next;
        if (fallbacks++ == 0) {
            const char* display = m_document && m_mailRecord ? m_document->GetDisplayName(m_mailRecord) : "";
            CString name;
            name.Format("%s-Eml-%d", display ? display : "", row);
            next = folder + MakeSafeFileName(name);
        } else {
            if (!m_askForNames) {
                Note(row, MessageSaveOutcome::Skipped, path);
                return 1;
            }
            CRenameFileDlg rename(this);
            rename.m_currentName = path;
            if (rename.DoModal() != IDOK) {
                Note(row, MessageSaveOutcome::Skipped, "");
                return 1;
            }
            next = folder + CleanMessageFileName(rename.m_newName);
        }
        if (!CheckMailSavePath(m_destFolder, next)) {
            Note(row, MessageSaveOutcome::Skipped, "");
            return 1;
        }
        path = next;
        m_fileText = path;
        ShowFile(path, size);
    }
    DWORD written = 0;
    while (written < size) {
        PumpOneMessage(this);
        if (m_cancelFlag == 1) {
            // A partial message would pass for a whole one.
            CloseHandle(file);
            DeleteFile(path);
            return 0;
        }
        const DWORD piece = size - written < kWritePiece ? size - written : kWritePiece;
        DWORD done = 0;
        if (!WriteFile(file, m_bytes + written, piece, &done, nullptr) || done != piece) {
            ShowSystemError(IDS_SAVE_CANNOT_MAKE, "%s\n%s", nullptr);
            CloseHandle(file);
            DeleteFile(path);
            return Fail(row, IDS_SAVE_MESSAGES_NOT_WRITTEN);
        }
        written += piece;
        if (pieces)
            SetFileBar((int)((ULONGLONG)written * 100 / size));
    }
    CloseHandle(file);
    SetFileBar(100);
    Note(row, MessageSaveOutcome::Written, path);
    return 1;
}
