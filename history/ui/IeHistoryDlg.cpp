/*
 * Fills a list with the entries of the index files selected in the owner's list and shows a cached
 * page or an address in a browser pane. Refresh walks the selection, and each record goes through
 * ParseIndexDat, which appends to the list's entries and filters them again. The list calls back
 * through its owner interface for options, cached files and pages, and pages reach the pane
 * through ShowPage. Menu commands edit the shared options and then have the list rebuild what
 * depends on them. The document and owner pointers have to be set before Refresh can read
 * anything.
 */
#include "history/ui/IeHistoryDlg.h"

#include "core/CheckedFile.h"
#include "engine/CorvessaDoc.h"
#include "engine/RecoveredFile.h"
#include "history/HistoryExport.h"
#include "history/HistoryOptionDialogs.h"
#include "history/IndexDatReader.h"
#include "history/ui/HistorySaveFile.h"
#include "html/MyHtmlView.h"
#include "platform/afx/ui/CmdUI.h"
#include "platform/afx/ui/ListCtrl.h"
#include "resources/resource.h"

#include <algorithm>
#include <cstring>

namespace {

// Most bytes of a cached file shown in the pane.
constexpr ULONGLONG kMaxShownBytes = 4u << 20;

// A zero byte becomes a blank because ShowPage hands the page on as a C string, which would end at
// the zero.
std::string EscapeHtml(const char* text, size_t length)
{
    std::string out;
    out.reserve(length + 16);
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\0': out += ' '; break;
        default: out += c; break;
        }
    }
    return out;
}

// Pages and text files are shown as they are; anything with zero or other
// control bytes in its head as a line about the file.
bool LooksLikeText(const std::string& bytes)
{
    // Only the first 4096 bytes are judged. An empty string passes, so the caller tests for that
    // itself.
    const size_t n = std::min<size_t>(bytes.size(), 4096);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = (unsigned char)bytes[i];
        // Bytes from 0x80 up pass, so text in double-byte code pages or UTF-8 counts as text.
        // Escape passes too, as ISO-2022-JP text contains it.
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != 0x1B && c != '\f')
            return false;
    }
    return true;
}

// Searches a lower-case copy of the first 1024 bytes, so "<HTML" matches as well. A page whose
// first such tag comes later is shown as plain text.
bool LooksLikeHtml(const std::string& bytes)
{
    const size_t n = std::min<size_t>(bytes.size(), 1024);
    std::string head(bytes, 0, n);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return (char)tolower(c); });
    return head.find("<html") != std::string::npos || head.find("<!doctype html") != std::string::npos ||
           head.find("<head") != std::string::npos || head.find("<body") != std::string::npos;
}

// Callback for both export writers. The context must be the CCorvessaDoc pointer itself, as the
// cast from void* is unchecked; without a document or a record the folder stays empty.
std::string FolderOfEntry(const UrlCacheEntry& entry, void* context)
{
    auto* document = static_cast<CCorvessaDoc*>(context);
    std::string folder;
    if (document && entry.m_record)
        GetIndexFolderPath(*document, entry.m_record, folder);
    return folder;
}

} // namespace

// The group commands are routed as one range, 32962 to 32967, so a new one needs an id between
// those ends and a case in GroupModeOfCommand.
BEGIN_MESSAGE_MAP(CIeHistoryDlg, CSplitterDialog)
    ON_COMMAND(ID_HISTORY_EXPORT_TEXT, OnExportText)
    ON_COMMAND(ID_HISTORY_EXPORT_BINARY, OnExportBinary)
    ON_COMMAND(ID_HISTORY_FILTER, OnFilterOptions)
    ON_COMMAND(ID_HISTORY_INCLUDE, OnIncludePatterns)
    ON_COMMAND(ID_HISTORY_COLUMNS, OnColumnOptions)
    ON_COMMAND_RANGE(ID_HISTORY_GROUP_NONE, ID_HISTORY_GROUP_FOLDER, OnGroupMode)
    ON_COMMAND(ID_HISTORY_SHOW_RECORD, OnShowRecord)
    ON_COMMAND(ID_HISTORY_BROWSER_PANE, OnBrowserPane)
    ON_UPDATE_COMMAND_UI_RANGE(ID_HISTORY_GROUP_NONE, ID_HISTORY_GROUP_FOLDER, OnUpdateGroupMode)
    ON_UPDATE_COMMAND_UI(ID_HISTORY_BROWSER_PANE, OnUpdateBrowserPane)
    ON_NOTIFY(LVN_KEYDOWN, IDC_HISTORY_LIST, OnListKeyDown)
    ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

CIeHistoryDlg::CIeHistoryDlg(CWnd* parent) : CSplitterDialog(IDD_HISTORY_VIEWER, parent), m_list(*this) {}

CIeHistoryDlg::~CIeHistoryDlg()
{
    if (m_browser) {
        if (m_browser->m_hWnd)
            m_browser->DestroyWindow();
        delete m_browser;
        m_browser = nullptr;
    }
    if (m_list.m_hWnd)
        m_list.ClearAll();
}

void CIeHistoryDlg::OnInitMenuPopup(CMenu* popup, UINT, BOOL system)
{
    // The window's system menu is left alone; its items are not commands of this map.
    if (!system)
        CCmdUI::UpdateMenuItems(popup, this, FALSE, TRUE);
}

int& CIeHistoryDlg::CtrlKeyDown()
{
    static int down = 0;
    return down;
}

CMyHtmlView* CIeHistoryDlg::CreateBrowserPane()
{
    RECT client{};
    GetClientRect(&client);
    CView* view = CreateViewInPlace(this, client, RUNTIME_CLASS(CMyHtmlView), nullptr);
    // The cast gives null both when no view was made and when it is of another class, and
    // OnInitDialog then goes on with one pane.
    return dynamic_cast<CMyHtmlView*>(view);
}

BOOL CIeHistoryDlg::OnInitDialog()
{
    CSplitterDialog::OnInitDialog();
    // Uses the list control of the dialog template if there is one, otherwise creates it over the
    // whole client area. LVS_OWNERDATA makes it a virtual list that asks for the text of its rows.
    if (!m_list.SubclassDlgItem(IDC_HISTORY_LIST, this)) {
        RECT client{};
        GetClientRect(&client);
        m_list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA, client, this,
                      IDC_HISTORY_LIST);
    }
    m_browser = CreateBrowserPane();
    auto* first = new CSplitterPane;
    first->m_wnd = &m_list;
    first->m_minWidth = 50;
    first->m_minHeight = 100;
    CSplitterPane* second = nullptr;
    if (m_browser) {
        second = new CSplitterPane;
        second->m_wnd = m_browser;
        second->m_minWidth = 50;
        second->m_minHeight = 100;
    }
    // The panes point at the two windows, so both must have been made by now. A null second pane
    // leaves the list alone in the dialog.
    SetPanes(first, second, 50);
    m_list.Init();
    return TRUE;
}

void CIeHistoryDlg::OnCancel()
{
    // The close box hides the viewer; it lives as long as its view.
    ShowWindow(SW_HIDE);
}

BOOL CIeHistoryDlg::Refresh()
{
    // Page and list are emptied before the checks below, so a missing owner or an empty selection
    // leaves an empty viewer, not the previous entries.
    if (m_browser)
        m_browser->ClearPage();
    m_shownPage.clear();
    m_list.ClearAll();
    if (!m_ownerList || !m_ownerList->m_hWnd || !m_ownerView)
        return FALSE;
    int row = m_ownerList->GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return FALSE;
    int read = 0;
    const CFileRecord* last = nullptr;
    for (; row >= 0; row = m_ownerList->GetNextItem(row, LVNI_SELECTED)) {
        const CFileRecord* record = m_ownerView->GetHistoryListItem(row);
        if (!record)
            return TRUE;
        // The result is not looked at: a file that cannot be opened adds nothing, still counts in
        // read, and the walk goes on.
        ParseIndexDat(record);
        last = record;
        ++read;
    }
    // With several files no single folder fits, so the title stays as it was.
    if (read == 1)
        SetTitleFromRecord(last);
    return TRUE;
}

void CIeHistoryDlg::SetFileList(int count, const DWORD* files)
{
    m_fileCount = count;
    // The array stays the caller's and must remain valid while the pointer is held. The Refresh
    // that follows takes its records from the owner's selection.
    m_files = files;
    Refresh();
}

void CIeHistoryDlg::ClearFileList()
{
    m_fileCount = 0;
    m_files = nullptr;
}

int CIeHistoryDlg::ParseIndexDat(const CFileRecord* record)
{
    if (!m_document || !record)
        return 0;
    CRecoveredFile file(m_document, record);
    if (!file.Open())
        return 0;
    // Entries are appended to those already held, which is how several index files end up in one
    // list. Refresh does the emptying beforehand.
    const int ran = ReadIndexDatEntries(file, record, record->m_size, m_list.AllEntries());
    file.Close();
    // Filters run again after each file, so the rows include the entries just added.
    if (ran)
        m_list.ApplyFilters();
    return ran;
}

void CIeHistoryDlg::FocusListPane()
{
    if (m_first && m_first->m_wnd && m_first->m_wnd->m_hWnd)
        m_first->m_wnd->SetFocus();
}

void CIeHistoryDlg::SetTitleFromRecord(const CFileRecord* record)
{
    if (!m_document || !record)
        return;
    CString path;
    // When the path cannot be found the old title stays, whereas an empty path blanks it.
    if (!m_document->m_engine.GetEntryPath(*record, path))
        return;
    if (path.IsEmpty()) {
        SetWindowText(path);
        return;
    }
    CString title;
    title.LoadString(IDS_HISTORY_TITLE);
    title += " - ";
    title += path;
    SetWindowText(title);
}

void CIeHistoryDlg::ShowPage(const std::string& html)
{
    // The page is remembered even without a pane, so GetShownPage works in both cases.
    m_shownPage = html;
    if (m_browser)
        m_browser->PutBodyInnerHtml(html.c_str());
}

void CIeHistoryDlg::ShowCachedFile(const CFileRecord& record)
{
    if (!m_document)
        return;
    std::string bytes;
    CRecoveredFile file(m_document, &record);
    if (file.Open()) {
        // Caps the read: a file of 5,242,880 bytes is read up to 4,194,304.
        const ULONGLONG size = std::min<ULONGLONG>(record.m_size, kMaxShownBytes);
        bytes.resize((size_t)size);
        file.Seek(0, 0);
        const ULONGLONG got = size ? file.Read(bytes.data(), (size_t)size) : 0;
        // Cuts the buffer to what was read, so that no zero filling is taken for content. If 600
        // of 1000 bytes arrive, 600 stay; if none do, the text is empty and the line with name and
        // size is shown.
        bytes.resize((size_t)std::min<ULONGLONG>(got, size));
        file.Close();
    }
    if (!bytes.empty() && LooksLikeText(bytes)) {
        // Shown offline: the pane fetches nothing and has no base address.
        if (LooksLikeHtml(bytes))
            ShowPage(bytes);
        else
            ShowPage("<html><body><pre>" + EscapeHtml(bytes.data(), bytes.size()) + "</pre></body></html>");
        return;
    }
    const char* name = record.GetName();
    // The largest 64-bit number has 20 digits, so it fits with its terminator.
    char size[32];
    snprintf(size, sizeof size, "%llu", (unsigned long long)record.m_size);
    ShowPage("<html><body><p>" + EscapeHtml(name, strlen(name)) + " (" + size + " bytes)</p></body></html>");
}

void CIeHistoryDlg::ShowUrlText(const char* url)
{
    if (!url)
        return;
    // Escaping keeps the address plain text: "a&b" shows as written and a script address does not
    // become markup.
    ShowPage("<html><body><p>" + EscapeHtml(url, strlen(url)) + "</p></body></html>");
}

void CIeHistoryDlg::ShowRecordInFileHex(const CFileRecord* record, ULONGLONG position)
{
    if (m_ownerView)
        m_ownerView->ShowRecordInFileHex(record, position, 128);
}

int CIeHistoryDlg::FindCachedFile(const UrlCacheEntry& entry, CFileRecord* out)
{
    if (!m_document)
        return CACHED_FILE_NO_FOLDER;
    // Made at the first question and kept for later ones, tied to the engine of the document set
    // at that time.
    if (!m_lookup)
        m_lookup = std::make_unique<CEngineCachedFileLookup>(m_document->m_engine);
    return m_lookup->FindCachedFile(entry, out);
}

void CIeHistoryDlg::RestoringFocus(void (CIeHistoryDlg::*command)())
{
    HWND focus = ::GetFocus();
    (this->*command)();
    if (focus && ::IsWindow(focus))
        ::SetFocus(focus);
}

void CIeHistoryDlg::ExportText()
{
    CCheckedFile file;
    if (!OpenHistorySaveFile(this, m_document, "ths", nullptr, "Text Files(*.ths)|*.ths|All Files (*.*)|*.*||", file))
        return;
    // Writes all entries read, not just the rows the filters let through.
    WriteHistoryText(file, m_list.AllEntries(), FolderOfEntry, m_document);
    file.Close();
}

// The destination check as for the text export: nothing is written to the
// scanned source.
void CIeHistoryDlg::ExportBinary()
{
    CCheckedFile file;
    if (!OpenHistorySaveFile(this, m_document, "bhs", nullptr, "Binary Files(*.bhs)|*.bhs|All Files (*.*)|*.*||",
                             file))
        return;
    WriteHistoryBinary(file, m_list.AllEntries(), FolderOfEntry, m_document);
    file.Close();
}

void CIeHistoryDlg::OnFilterOptions()
{
    // A cancelled dialog changes nothing. Otherwise the filters run before the regrouping, so the
    // groups are formed after the new choice has taken effect.
    if (EditHiddenKinds(this, m_options)) {
        m_list.ApplyFilters();
        m_list.Regroup();
    }
}

void CIeHistoryDlg::OnIncludePatterns()
{
    if (EditIncludePatterns(this, m_options)) {
        m_list.ApplyFilters();
        m_list.Regroup();
    }
}

void CIeHistoryDlg::OnColumnOptions()
{
    // Columns do not decide which entries pass, so neither filters nor groups are run again.
    if (EditShownColumns(this, m_options))
        m_list.RebuildColumns();
}

// Ids and modes are matched by name, not by arithmetic. Both the command and its check mark use
// this, so they cannot disagree.
int CIeHistoryDlg::GroupModeOfCommand(UINT id)
{
    switch (id) {
    case ID_HISTORY_GROUP_NONE: return HISTORY_GROUP_NONE;
    case ID_HISTORY_GROUP_HOST: return HISTORY_GROUP_HOST;
    case ID_HISTORY_GROUP_MODIFIED: return HISTORY_GROUP_LAST_MODIFIED;
    case ID_HISTORY_GROUP_ACCESSED: return HISTORY_GROUP_LAST_ACCESSED;
    case ID_HISTORY_GROUP_EXTENSION: return HISTORY_GROUP_EXTENSION;
    case ID_HISTORY_GROUP_FOLDER: return HISTORY_GROUP_FOLDER;
    default: return -1;
    }
}

void CIeHistoryDlg::OnGroupMode(UINT id)
{
    const int mode = GroupModeOfCommand(id);
    if (mode >= 0)
        m_list.SetGroupMode(mode);
}

void CIeHistoryDlg::OnShowRecord()
{
    m_list.ShowRecordOfSelection();
}

void CIeHistoryDlg::OnBrowserPane()
{
    if (!m_browser)
        return;
    if (m_browserShown) {
        // The flag changes before the layout does, so IsBrowserPaneVisible already gives the new
        // state while the panes are being moved.
        m_browserShown = 0;
        Collapse();
    } else {
        m_browserShown = 1;
        Expand();
    }
}

void CIeHistoryDlg::OnUpdateGroupMode(CCmdUI* cmd)
{
    cmd->SetCheck(GroupModeOfCommand(cmd->m_nID) == m_list.GetGroupMode() ? 1 : 0);
}

void CIeHistoryDlg::OnUpdateBrowserPane(CCmdUI* cmd)
{
    cmd->Enable(m_browser != nullptr);
    if (!m_browser)
        return;
    CString text;
    // The text names what the command will do, so a visible pane gets the "hide" text.
    text.LoadString(m_browserShown ? IDS_HISTORY_HIDE_PANE : IDS_HISTORY_SHOW_PANE);
    cmd->SetText(text);
}

void CIeHistoryDlg::OnListKeyDown(NMHDR* header, LRESULT* result)
{
    *result = 0;
    // The cast holds because the map routes only LVN_KEYDOWN here, whose structure begins with the
    // NMHDR.
    const WORD key = reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey;
    if (key == VK_CONTROL) {
        CtrlKeyDown() = 1;
        return;
    }
    // The flag is read before it is cleared below. Ctrl, A therefore flattens the list, while in
    // Ctrl, X, A the X uses up the flag and A does nothing. Releasing Ctrl does not clear it.
    const bool run = key == 'A' && CtrlKeyDown();
    CtrlKeyDown() = 0;
    if (run)
        OnGroupMode(ID_HISTORY_GROUP_NONE);
}
