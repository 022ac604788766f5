// The e-mail screen's commands on the selected rows: recovering messages,
// saving and opening attachments, the results file and the list's context
// menus.
#include "mail/recovery/EmailRecoverUI.h"

#include "core/CancelPump.h"
#include "core/FileNames.h"
#include "engine/CorvessaDoc.h"
#include "mail/recovery/EmailViewGeneral.h"
#include "mail/recovery/MailSavePath.h"
#include "mail/recovery/SaveMessagesDlg.h"
#include "mail/recovery/SaveOutlookAttach.h"
#include "mail/stores/MailStoreDetect.h"
#include "platform/afx/ui/FileDialog.h"
#include "platform/afx/ui/Menu.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/Launcher.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "ui/DestFolderBrowser.h"
#include "ui/ShellOpenGuarded.h"
#include "wizard/saving/LastDestination.h"
#include "wizard/saving/SaveHelpers.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kResultsFilter[] = "Email Information File (*.EIF)|*.EIF|All Files (*.*)|*.*||";

// Types a desktop would run or install rather than show.
const char* const kRunnableExtensions[] = {
    "exe", "com", "bat", "cmd", "scr", "pif", "msi", "msp", "cpl", "hta", "reg", "vbs", "vbe", "js",
    "jse", "wsf", "wsh", "ps1", "psm1", "jar", "sh", "bash", "csh", "ksh", "zsh", "py", "pl", "rb",
    "desktop", "lnk", "url", "inf", "scf", "gadget", "application", "appimage", "run", "bin", "deb", "rpm",
    "apk", "dll", "sys", "so", "elf", "out", "command", "tool", "workflow", "action", "xbap", "chm",
};

// Reads at most n bytes from the start of a host file.
size_t ReadHead(const std::string& hostPath, char* head, size_t n)
{
    FILE* f = fopen(hostPath.c_str(), "rb");
    if (!f)
        return 0;
    const size_t got = fread(head, 1, n, f);
    fclose(f);
    return got;
}

} // namespace

std::vector<int> CEmailRecoverUI::SelectedRows()
{
    std::vector<int> rows;
    if (!m_list.m_hWnd)
        return rows;
    POSITION position = m_list.GetFirstSelectedItemPosition();
    while (position && rows.size() < m_list.Rows().size())
        rows.push_back(m_list.GetNextSelectedItem(position));
    return rows;
}

bool CEmailRecoverUI::IsRunnableAttachmentName(const char* name)
{
    if (!name)
        return true;
    // Trailing dots and blanks are dropped by Windows when it runs a file.
    std::string text(name);
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = text.substr(dot + 1);
    for (const char* runnable : kRunnableExtensions)
        if (strcasecmp(extension.c_str(), runnable) == 0)
            return true;
    return false;
}

void CEmailRecoverUI::RecoverSelectedMessages()
{
    CWnd* owner = GetOwnerWindow();
    CCorvessaDoc* document = GetDocument();
    if (!document || SelectedRows().empty())
        return;
    CDestFolderBrowser browser(IDS_ATTACHMENT_CHOOSE_FOLDER, LastDestinationFolder(), owner);
    if (browser.DoModal() != IDOK)
        return;
    CString folder = browser.GetFolderPath();
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] != '\\')
        folder += "\\";
    LastDestinationFolder() = folder;
    m_destFolder = folder;
    m_stopFlag = 0;
    if (document->RefuseSameDriveDestination(folder)) {
        m_list.SetFocus();
        return;
    }
    DWORD attributes = GetFileAttributes(folder);
    if (!(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) &&
        !CreateDirectoryPath(folder)) {
        ReportSaveError(folder, SAVE_ERROR_CANNOT_CREATE);
        return;
    }
    OnStatusText(IDS_MAIL_WRITING_MESSAGES, 0);
    CSaveMessagesDlg dialog(owner);
    dialog.m_list = &m_list;
    dialog.m_mailRecord = static_cast<CFileRecord*>(GetMailFile());
    dialog.m_reader = &m_mailReader;
    dialog.m_alMailList = m_fileList;
    dialog.m_storeType = storeType;
    dialog.m_inputKind = inputType;
    dialog.m_pst = &pst;
    dialog.m_document = document;
    dialog.m_destFolder = folder;
    dialog.DoModal();
    OnStatusText(IDS_MAIL_WRITING_DONE, 0);
    m_list.SetFocus();
}

namespace {

// The general page of the viewer, given the shown message of a row.
CEmailViewGeneral& PageForRecord(CMessageViewDlg& viewer, int storeType, CEntryReader* reader,
                                 const CMailMessageRecord* record)
{
    viewer.FillGeneralPage();
    CEmailViewGeneral& page = viewer.m_general;
    page.m_storeType = storeType;
    page.m_mailReader = reader;
    if (record) {
        page.m_messageOffset = record->offset;
        page.m_messageSize = record->size;
        page.m_messageDeleted = record->IsDeleted() ? 1 : 0;
    }
    return page;
}

} // namespace

void CEmailRecoverUI::SaveSelectedAttachments()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    ShowMessage(rows.front(), 1, 0);
    const DWORD index = m_list.Rows()[(size_t)rows.front()].messageIndex;
    CEmailViewGeneral& page = PageForRecord(m_viewer, storeType, &m_mailReader, MailRecordAt(GetDocument(), index));
    page.PrepareSaver().m_owner = GetOwnerWindow();
    if (!page.AskDestinationFolder())
        return;
    CSaveOutlookAttach dialog(GetOwnerWindow(), ID_MAIL_STEP_SAVE_ROWS);
    m_attachDialog = &dialog;
    dialog.DoModal();
    m_attachDialog = nullptr;
}

namespace {

// One step of the save-attachments dialog over the selected rows: each
// row's message shown, then saved by the page; false ends the loop.
template <typename SaveRow>
void RunAttachmentStep(CEmailRecoverUI& screen, SaveRow saveRow)
{
    const std::vector<int> rows = screen.SelectedRows();
    const int n = (int)rows.size();
    if (n == 0)
        return;
    CSaveOutlookAttach* dialog = screen.m_attachDialog;
    if (dialog) {
        dialog->SetSecondBarMode(5);
        dialog->SetSecondBarRange(0, n);
    }
    int number = 0;
    for (int row : rows) {
        ++number;
        screen.ShowMessage(row, 1, 0);
        const CMailAttachmentRef& ref = screen.m_list.Rows()[(size_t)row];
        const CMailMessageRecord* record = MailRecordAt(screen.GetDocument(), ref.messageIndex);
        if (!record)
            break;
        CEmailViewGeneral& page = PageForRecord(screen.m_viewer, screen.storeType, &screen.m_mailReader, record);
        if (!saveRow(page, ref, dialog))
            break;
        if (!screen.m_attachDialog || !::IsWindow(dialog->m_hWnd))
            return;
        dialog->SetSecondBarPos(number);
        PumpOneMessage(dialog);
        if (dialog->m_cancelFlag)
            break;
    }
    if (screen.m_attachDialog)
        dialog->SetSecondBarPos(n);
}

} // namespace

void CEmailRecoverUI::SaveAttachmentRows()
{
    RunAttachmentStep(*this, [](CEmailViewGeneral& page, const CMailAttachmentRef& ref, CSaveOutlookAttach* dialog) {
        return page.SaveMessageAttachments(ref.name, ref.name, dialog) != 0;
    });
}

void CEmailRecoverUI::SaveAllAttachmentsOfRows()
{
    RunAttachmentStep(*this, [](CEmailViewGeneral& page, const CMailAttachmentRef&, CSaveOutlookAttach* dialog) {
        return page.SaveMessageAttachments("", "", dialog) != 0;
    });
}

void CEmailRecoverUI::SaveAttachmentToTemp()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1 || m_tempAttachmentName.IsEmpty())
        return;
    ShowMessage(rows.front(), 1, 0);
    const CMailAttachmentRef& ref = m_list.Rows()[(size_t)rows.front()];
    const CMailMessageRecord* record = MailRecordAt(GetDocument(), ref.messageIndex);
    if (!record)
        return;
    CEmailViewGeneral& page = PageForRecord(m_viewer, storeType, &m_mailReader, record);
    page.SaveMessageAttachments(ref.name, m_tempAttachmentName, m_attachDialog);
}

void CEmailRecoverUI::OpenAttachmentExternally()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    CWnd* owner = GetOwnerWindow();
    const CMailAttachmentRef& ref = m_list.Rows()[(size_t)rows.front()];
    const CString name = ref.name;
    CString text;
    text.Format(LoadStringText(IDS_MAIL_OPEN_ATTACHMENT_ASK).c_str(), (const char*)name);
    if (PromptMessage(IDS_MAIL_OPEN_ATTACHMENT_ASK, (const char*)text, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const CString clean = CleanMessageFileName(name);
    auto refuse = [&]() {
        CString why;
        why.Format(LoadStringText(IDS_MAIL_OPEN_ATTACHMENT_REFUSED).c_str(), (const char*)name);
        PromptMessage(IDS_MAIL_OPEN_ATTACHMENT_REFUSED, (const char*)why, MB_OK | MB_ICONEXCLAMATION);
    };
    if (IsRunnableAttachmentName(name) || IsRunnableAttachmentName(clean)) {
        refuse();
        return;
    }
    // A new file of this user's private temporary folder, under a random
    // name that keeps the attachment's type.
    const CString folder = GetTempFolder();
    char path[1024] = {};
    if (folder.IsEmpty() || !MakeRandomTempName(folder, path, sizeof path, clean)) {
        PromptMessageId(IDS_MAIL_OPEN_ATTACHMENT_NO_TEMP, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::string hostPath;
    MappedPath mapped;
    if (MapWindowsPath(path, mapped) && mapped.kind == PathKind::File)
        hostPath = mapped.hostPath;
    if (hostPath.empty()) {
        PromptMessageId(IDS_MAIL_OPEN_ATTACHMENT_NO_TEMP, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_openedAttachments.push_back(hostPath);
    const char* slash = strrchr(path, '\\');
    m_tempAttachmentName = slash ? slash + 1 : path;

    ShowMessage(rows.front(), 1, 0);
    CEmailViewGeneral& page = PageForRecord(m_viewer, storeType, &m_mailReader,
                                            MailRecordAt(GetDocument(), ref.messageIndex));
    CAttachmentSaver& saver = page.PrepareSaver();
    saver.m_owner = owner;
    saver.SetDestFolder(folder);
    // The empty file made for it is written over without a question.
    const int savedAnswer = saver.m_answer, savedApply = saver.m_applyToAll;
    saver.m_answer = IDYES;
    saver.m_applyToAll = 1;
    INT_PTR result;
    {
        CSaveOutlookAttach dialog(owner, ID_MAIL_STEP_SAVE_TO_TEMP);
        m_attachDialog = &dialog;
        result = dialog.DoModal();
        m_attachDialog = nullptr;
    }
    saver.m_answer = savedAnswer;
    saver.m_applyToAll = savedApply;
    m_tempAttachmentName.Empty();
    if (result != IDOK)
        return;
    // The saver may have made the file anew: only its owner may read it,
    // and nobody may run it.
    chmod(hostPath.c_str(), 0600);
    char head[64];
    const size_t got = ReadHead(hostPath, head, sizeof head);
    if (got == 0)
        return; // nothing was written
    if (IsRunnableContent(head, got)) {
        unlink(hostPath.c_str());
        refuse();
        return;
    }
    ShellOpenDocument(owner ? owner->m_hWnd : nullptr, path, SW_SHOWNORMAL);
}

void CEmailRecoverUI::DeleteOpenedAttachments()
{
    for (const std::string& path : m_openedAttachments)
        unlink(path.c_str());
    m_openedAttachments.clear();
}

void CEmailRecoverUI::SaveResultsFile()
{
    CCorvessaDoc* document = GetDocument();
    CFileDialog dialog(FALSE, "EIF", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kResultsFilter,
                       GetOwnerWindow());
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    if (document && document->RefuseSameDriveDestination(path))
        return;
    WriteEifFile(path);
}

void CEmailRecoverUI::LoadResultsFile()
{
    CFileDialog dialog(TRUE, "EIF", "*.EIF", 0, kResultsFilter, GetOwnerWindow());
    if (dialog.DoModal() != IDOK)
        return;
    if (!ReadEifFile(dialog.GetPathName()))
        return;
    ClearPreview();
    m_list.Rows().clear();
    m_list.SetItemCount(0);
    // The loaded folders replace the tree: the old items' view codes would
    // index the new folder maps.
    if (m_tree.m_hWnd) {
        m_tree.DeleteAllItems();
        m_allItem = m_liveItem = m_deletedItem = m_attachmentsItem = m_currentItem = nullptr;
        InitFolderTree();
        UpdateFolderCounts();
        CMailResultModel* model = MailModelOf(GetDocument());
        if (model && (model->liveFolders.GetCount() || model->deletedFolders.GetCount())) {
            AddFolders(0);
            AddFolders(1);
        }
        ExpandAllFolders(m_allItem);
        if (m_allItem)
            m_tree.SelectItem(m_allItem);
    }
    m_viewCode = kMailViewAll;
    m_list.SetView(kMailViewAll);
    OnStatusText(IDS_MAIL_DETECTION_DONE, 0);
    OnProgress(100, 100);
}

BOOL CEmailRecoverUI::SelectionHasAttachments()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return FALSE;
    if (rows.size() == 1)
        return m_attachmentsAllowed ? TRUE : FALSE;
    for (int row : rows) {
        const CMailMessageRecord* record = MailRecordAt(GetDocument(), m_list.Rows()[(size_t)row].messageIndex);
        if (record && record->attachmentCount > 0)
            return TRUE;
    }
    return FALSE;
}

void CEmailRecoverUI::OnListRightClick(NMHDR*, LRESULT* result)
{
    if (result)
        *result = 0;
    CWnd* owner = GetOwnerWindow();
    POINT at{0, 0};
    GetCursorPos(&at);
    CMenu menu;
    auto state = [](bool on) { return on ? MF_ENABLED : (MF_GRAYED | MF_DISABLED); };
    if (m_list.GetView() == kMailViewAttachments) {
        if (!menu.LoadMenu(IDR_MAIL_ATTACHMENT_MENU))
            return;
        CMenu* popup = menu.GetSubMenu(0);
        if (!popup)
            return;
        popup->EnableMenuItem(ID_MAIL_OPEN_ATTACHMENT, MF_BYCOMMAND | state(m_list.GetSelectedCount() == 1));
        popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, owner);
        return;
    }
    if (!menu.LoadMenu(IDR_MAIL_MESSAGE_MENU))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    popup->EnableMenuItem(ID_MAIL_VIEW_MESSAGE, MF_BYCOMMAND | state(m_viewAllowed != 0));
    popup->EnableMenuItem(ID_MAIL_SAVE_MESSAGE, MF_BYCOMMAND | state(m_recoverAllowed != 0));
    popup->EnableMenuItem(ID_MAIL_SAVE_MESSAGE_ATTACHMENTS, MF_BYCOMMAND | state(SelectionHasAttachments() != 0));
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, owner);
}

void CEmailRecoverUI::SaveAttachmentsOfSelection()
{
    if (m_list.GetView() == kMailViewAttachments) {
        SaveSelectedAttachments();
        return;
    }
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    CWnd* owner = GetOwnerWindow();
    if (rows.size() == 1) {
        g_mailViewerNavigation = 0;
        ShowMessage(rows.front(), 1, 0);
        const CMailMessageRecord* record =
            MailRecordAt(GetDocument(), m_list.Rows()[(size_t)rows.front()].messageIndex);
        CEmailViewGeneral& page = PageForRecord(m_viewer, storeType, &m_mailReader, record);
        page.PrepareSaver().m_owner = owner;
        page.m_saver.OnSaveAttachments();
        return;
    }
    ShowMessage(rows.front(), 1, 0);
    CEmailViewGeneral& page = PageForRecord(m_viewer, storeType, &m_mailReader,
                                            MailRecordAt(GetDocument(), m_list.Rows()[(size_t)rows.front()].messageIndex));
    page.PrepareSaver().m_owner = owner;
    if (!page.AskDestinationFolder())
        return;
    CSaveOutlookAttach dialog(owner, ID_MAIL_STEP_SAVE_ALL_OF_ROWS);
    m_attachDialog = &dialog;
    dialog.DoModal();
    m_attachDialog = nullptr;
}
