// Showing one found message: read back from the mail file by the store
// kind, rendered, and handed to the preview or the message viewer; the
// viewer's previous and next steps through the list.
#include "mail/recovery/EmailRecoverUI.h"

#include "core/CancelPump.h"
#include "core/CheckedAlloc.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "engine/RecoveryEngine.h"
#include "mail/mime/MimeRenderer.h"
#include "mail/mime/TextLines.h"
#include "mail/stores/TextStoreFields.h"
#include "platform/afx/ui/WinApp.h"

#include <algorithm>
#include <cstring>

namespace {

template <size_t N> CString FieldText(const char (&field)[N])
{
    return CString(field, (int)strnlen(field, N));
}

// The text whole, or its first limit bytes for the preview.
CString Capped(const CString& text, int full)
{
    return full || text.GetLength() < CEmailRecoverUI::kPreviewLimit ? text
                                                                     : text.Left(CEmailRecoverUI::kPreviewLimit);
}

// The previous current pump comes back however the read ends.
class CurrentPumpScope {
public:
    CurrentPumpScope(CCancelPump*& current, CCancelPump* pump) : m_current(current), m_saved(current)
    {
        current = pump;
    }
    ~CurrentPumpScope() { m_current = m_saved; }

private:
    CCancelPump*& m_current;
    CCancelPump* m_saved;
};

} // namespace

bool CEmailRecoverUI::ReadStoredMessage(const CMailMessageRecord& record, CString& text)
{
    const ULONGLONG fileSize = m_mailReader.GetSize();
    // The record's numbers are checked against the file before any buffer.
    if (!m_mailReader.IsOpen() || record.offset > fileSize || record.size > fileSize - record.offset)
        return false;
    const size_t size = record.size;
    if (AllocationShouldFail(size + 10))
        return false;
    char* buffer = static_cast<char*>(calloc(size + 10, 1));
    if (!buffer)
        return false;
    const bool read = m_mailReader.ReadAt(buffer, record.offset, size) == size;
    if (read)
        text = CString(buffer, (int)size);
    free(buffer);
    return read;
}

void CEmailRecoverUI::RenderIntoRecord(const CString& stored, CMailMessageRecord* record, int full)
{
    CCorvessaDoc* document = GetDocument();
    const CString raw(WithCrLfLineEnds(std::string_view(stored.GetString(), (size_t)stored.GetLength())));
    CMimeRenderer renderer(raw, raw.GetLength(), document ? document->m_mailRendererOption : 1, storeType, full, 0);
    m_viewer.m_bodyText = renderer.GetBody();
    if (storeType == MAIL_STORE_DOT_TERMINATED && renderer.m_attachmentCount <= 0) {
        // Without MIME parts the attachment lines name the files; they go
        // to the working record, the stored one keeps its slots.
        FindBeckyAttachments(raw.GetString(), raw.GetLength(), &current);
        return;
    }
    record->TakeAttachments(renderer);
}

int CEmailRecoverUI::ReadPstMessage(CMailMessageRecord* record, int full, CCancelPump* pump, CString& raw)
{
    m_pstItemValue = 0;
    CCorvessaDoc* document = GetDocument();
    if (!pst.isOpen || !document)
        return 0;
    PstMessageTexts texts;
    IPstAttachmentList* attachments = nullptr;
    int read;
    {
        CurrentPumpScope scope(m_currentPump, pump);
        read = document->GetPstMessage(&pst, record, texts, &attachments, full, nullptr);
    }
    if (!read) {
        delete attachments;
        return 0;
    }
    m_viewer.m_bodyText = texts.texts[0];
    raw = texts.texts[1];
    m_viewer.m_subject = texts.texts[2];
    m_viewer.m_from = texts.texts[3];
    m_viewer.m_to = texts.texts[4];
    m_viewer.m_cc = texts.texts[5];
    m_viewer.m_date = texts.texts[6];
    m_pstItemValue = texts.hasAttachments;
    m_viewer.m_general.m_storeType = MAIL_STORE_PST;
    m_viewer.m_original.m_storeType = MAIL_STORE_PST;
    if (attachments)
        m_viewer.SetPstAttachments(attachments);
    else
        m_viewer.ClearPstAttachments();
    return 1;
}

int CEmailRecoverUI::ShowMessage(int row, int full, int show)
{
    CWaitCursor wait;
    CWnd* window = GetOwnerWindow();
    const bool viewerShown = m_viewer.m_hWnd && m_viewer.m_open;
    if (viewerShown) {
        m_viewer.m_previousButton.EnableWindow(FALSE);
        m_viewer.m_nextButton.EnableWindow(FALSE);
    }
    m_stopFlag = 0;

    CCorvessaDoc* document = GetDocument();
    CMailResultModel* model = MailModelOf(document);
    const std::vector<CMailAttachmentRef>& rows = m_list.Rows();
    if (!model || row < 0 || (size_t)row >= rows.size())
        return 0;
    const DWORD index = rows[(size_t)row].messageIndex;
    if (index >= (DWORD)model->messages.GetCount())
        return 0;
    CMailMessageRecord* record = model->messages.GetAt((int)index);
    if (!record)
        return 0;

    m_viewer.m_from = FieldText(record->from);
    m_viewer.m_date = FieldText(record->date);
    m_viewer.m_subject = FieldText(record->subject);
    m_viewer.m_to = FieldText(record->to);
    m_viewer.m_cc.Empty();
    m_viewer.m_size = record->size;

    int32_t cancel = 0;
    CCancelPump pump(window, &cancel);
    CString raw;
    switch (storeType) {
    case MAIL_STORE_PST:
        if (!ReadPstMessage(record, full, &pump, raw))
            return 0;
        break;
    case MAIL_STORE_DBX: {
        CString display;
        int read;
        {
            CurrentPumpScope scope(m_currentPump, &pump);
            read = RenderDbxMessage(&m_mailReader, &raw, &display, record->size, record, full, &pump, nullptr);
        }
        if (!read)
            return 0;
        m_viewer.m_bodyText = display;
        break;
    }
    case MAIL_STORE_DOT_TERMINATED:
    case MAIL_STORE_MESSAGE:
    case MAIL_STORE_EUDORA:
    case MAIL_STORE_OE4:
        if (!ReadStoredMessage(*record, raw))
            return 0;
        RenderIntoRecord(raw, record, full);
        break;
    case MAIL_STORE_NETSCAPE: {
        // The mailbox is read again from a fresh open of the mail file.
        auto* source = static_cast<const CFileRecord*>(GetMailFile());
        CRecoveryEngine* engine = m_engine ? m_engine : document ? &document->m_engine : nullptr;
        m_mailReader.Close();
        if (!source || !engine || !m_mailReader.Open(source, engine->m_freeTestFatCopy, TRUE))
            return 0;
        if (!ReadStoredMessage(*record, raw))
            return 0;
        RenderIntoRecord(raw, record, full);
        break;
    }
    default:
        // AL-Mail folders are lists of message files this screen does not scan.
        return 0;
    }

    m_viewer.m_originalText = Capped(raw, full);
    m_viewer.m_bodyText = Capped(m_viewer.m_bodyText, full);
    m_viewer.m_attachmentCount = std::clamp((int)record->attachmentCount, 0, kMimeAttachmentSlots);
    for (int i = 0; i < m_viewer.m_attachmentCount; ++i) {
        m_viewer.m_attachments[i] = record->attachments[i];
        m_viewer.m_attachments[i].name[kMimeAttachmentNameSize - 1] = '\0';
    }
    m_viewer.m_document = document;

    if (show) {
        if (!m_viewer.m_open) {
            if (m_viewerNotCreated && window) {
                m_viewer.m_owner = window;
                m_viewer.m_general.m_document = document;
                if (m_viewer.Create(IDD_MESSAGE_VIEW, window))
                    m_viewerNotCreated = 0;
            }
            m_viewer.m_owner = window;
            m_viewer.m_open = 1;
        }
        UpdateViewerNavigation(record, row);
        CImageButton* focus = g_mailViewerNavigation == 1   ? &m_viewer.m_previousButton
                              : g_mailViewerNavigation == 2 ? &m_viewer.m_nextButton
                                                            : &m_viewer.m_exitButton;
        if (!focus->m_hWnd || !focus->IsWindowEnabled())
            focus = &m_viewer.m_exitButton;
        if (focus->m_hWnd)
            focus->SetFocus();
    }
    return 1;
}

void CEmailRecoverUI::UpdateViewerNavigation(const CMailMessageRecord* record, int row)
{
    CEmailViewGeneral& general = m_viewer.m_general;
    general.m_storeType = storeType;
    general.m_mailReader = &m_mailReader;
    general.m_messageOffset = record ? record->offset : 0;
    general.m_messageSize = record ? record->size : 0;
    const int last = (int)m_list.Rows().size() - 1;
    if (m_viewer.m_previousButton.m_hWnd)
        m_viewer.m_previousButton.EnableWindow(row != 0);
    if (row == 0)
        g_mailViewerNavigation = 2;
    if (m_viewer.m_nextButton.m_hWnd)
        m_viewer.m_nextButton.EnableWindow(row != last);
    if (row == last)
        g_mailViewerNavigation = 1;
    m_viewer.FillGeneralPage();
    general.UpdateAttachmentNames();
    if (general.m_saveButton.m_hWnd)
        general.m_saveButton.EnableWindow(m_viewer.HasAttachments());
    if (general.m_bodyEdit.m_hWnd)
        general.m_bodyEdit.SetWindowText(general.m_bodyText);
    m_viewer.m_original.ShowText();
    if (general.m_hWnd)
        general.UpdateData(FALSE);
    if (m_viewer.m_original.m_hWnd)
        m_viewer.m_original.UpdateData(FALSE);
}

int CEmailRecoverUI::OnListSelectionChanged(NMHDR*, LRESULT* result)
{
    if (result)
        *result = 0;
    const int row = m_list.m_hWnd ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row < 0)
        return 0;
    g_mailViewerNavigation = 0;
    // A row without a message shows nothing rather than the last message.
    const bool shown = ShowMessage(row, 0, 0) == 1;
    if (m_preview.m_hWnd)
        m_preview.SetWindowText(shown ? m_viewer.m_bodyText.GetString() : "");
    if (CWnd* owner = GetOwnerWindow())
        owner->UpdateData(FALSE);
    if (m_list.m_hWnd)
        m_list.SetFocus();
    return 1;
}

void CEmailRecoverUI::ViewSelectedMessage()
{
    const int row = m_list.m_hWnd ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row < 0)
        return;
    g_mailViewerNavigation = 0;
    OpenMessageViewer(row);
}

void CEmailRecoverUI::OpenMessageViewer(int row)
{
    ShowMessage(row, 1, 1);
    if (m_viewer.m_hWnd)
        m_viewer.ShowWindow(SW_SHOW);
}

int CEmailRecoverUI::ShowAdjacentMessage(int direction)
{
    if (!m_list.m_hWnd)
        return 0;
    int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    const int count = (int)m_list.Rows().size();
    if (row < 0 || count == 0)
        return 0;
    m_list.SetItemState(row, 0, LVIS_SELECTED);
    CImageButton& previous = m_viewer.m_previousButton;
    CImageButton& next = m_viewer.m_nextButton;
    auto enable = [](CImageButton& button, BOOL on) {
        if (button.m_hWnd)
            button.EnableWindow(on);
    };
    if (direction == 0) {
        row = std::max(row - 1, 0);
        if (row != 0) {
            enable(previous, TRUE);
            enable(next, TRUE);
            g_mailViewerNavigation = 1;
        } else {
            enable(previous, FALSE);
            g_mailViewerNavigation = 2;
        }
    } else {
        ++row;
        if (row >= count) {
            row = count - 1;
            enable(next, FALSE);
            g_mailViewerNavigation = 1;
        } else if (row != count - 1) {
            enable(next, TRUE);
            enable(previous, TRUE);
            g_mailViewerNavigation = 2;
        } else {
            enable(previous, TRUE);
            enable(next, FALSE);
            g_mailViewerNavigation = 1;
        }
    }
    m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    OpenMessageViewer(row);
    return 1;
}
