/*
 * Runs the wizard page where a folder tree and a file list let the user pick documents to repair
 * or one file to open. The wizard mode in the document decides the extension filter, the starting
 * folder and the buttons. A tree selection sets m_currentFolder, and the row paths, the button
 * state and the message line are worked out from it. Done opens the focused file through OpenFile,
 * which resets the engine, the volume and the entry reader in a fixed order, and then moves the
 * wizard on. In the Office modes Repair instead collects the selected rows and hands them to the
 * repair dialog, with the page as its host.
 */
#include "wizard/OfficeFileListPage.h"

#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "core/MailStoreLocations.h"
#include "core/RawArray.h"
#include "core/RegistryText.h"
#include "engine/CorvessaDoc.h"
#include "mail/stores/MailStoreDetect.h"
#include "office/RepairEntry.h"
#include "office/ui/OfficeRepairDlg.h"
#include "office/ui/OfficeRepairResultDlg.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/SystemInfo.h"
#include "resources/resource.h"
#include "ui/DestFolderBrowser.h"
#include "ui/PageUtilities.h"
#include "wizard/PageFurniture.h"
#include "wizard/ResultListState.h"
#include "wizard/WizardModes.h"

#include <cstdlib>
#include <string>

namespace {

const UINT IDS_CHOOSE_MAIL_FOLDER = 51285;
const UINT IDS_CHOOSE_OFFICE_FOLDER = 51286;
const UINT IDS_CHOOSE_ACCESS_FOLDER = 61400;
const UINT IDS_NOT_A_MAIL_FILE = 51412;
const UINT IDS_NO_DOCUMENT_OF_KIND = 63655;
// A COLORREF holds blue, green and red from the high byte down, so this is red 188, green 214,
// blue 239, a light blue.
const COLORREF kMessageBackground = 0xEFD6BC;

// In these lists nullptr marks the end, because SetExtensionList is given no count. A new
// extension has to go before it.
const char* const kAccessExtensions[] = {".MDB", ".ACCDB", nullptr};
const char* const kWordExtensions[] = {".DOC", ".DOCX", "WPS", nullptr};
const char* const kExcelExtensions[] = {".XLS", ".XLT", ".XLC", ".XLM", ".XLW", ".XLSX", "et", nullptr};
const char* const kPowerPointExtensions[] = {".PPT", ".PPS", ".POT", ".PPTX", "DPS", nullptr};

// The kind named in the nothing-found line; null for the mail modes.
const char* DocumentKindOfMode(DWORD mode)
{
    switch (mode) {
    case 1023: return "Word";
    case 1024: return "Excel";
    case 1025: return "PowerPoint";
    case 2014: return "Access";
    default: return nullptr;
    }
}

// Mode 2014 gets null here just like the mail modes, since OnInitDialog passes kAccessExtensions
// to the list itself.
const char* const* OfficeExtensionsOfMode(DWORD mode)
{
    switch (mode) {
    case 1023: return kWordExtensions;
    case 1024: return kExcelExtensions;
    case 1025: return kPowerPointExtensions;
    default: return nullptr;
    }
}

// A path whose attributes cannot be read counts as a folder: it is never opened.
bool IsFolderPath(const char* path)
{
    DWORD attributes = GetFileAttributes(path);
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// True for a file and a folder alike. Unlike IsFolderPath, it answers false when the attributes
// cannot be read.
bool PathExists(const char* path)
{
    return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

std::string UserName()
{
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    const char* name = std::getenv("USERNAME");
    return name ? name : "";
}

// "C:" of the system folder.
std::string SystemDrive()
{
    char folder[MAX_PATH] = {};
    UINT length = GetSystemDirectory(folder, sizeof folder);
    // With too small a buffer the call returns the size it needs, so a length at or above the
    // buffer size means no path was stored. Below 2 there is no drive to cut off.
    if (length < 2 || length >= sizeof folder)
        return "";
    return std::string(folder, 2);
}

// Empty on failure. The callers test for that before appending, or they would build a path without
// a drive.
std::string WindowsFolder()
{
    char folder[MAX_PATH] = {};
    UINT length = GetWindowsDirectory(folder, sizeof folder);
    return length > 0 && length < sizeof folder ? std::string(folder, length) : std::string();
}

} // namespace

// The Windows platform and version choose the place. Windows 9x uses a folder below the Windows
// folder and NT before 4 the user's profile. Later systems use the registered store root, or the
// identity's folder if there is none. Whether the folder exists is not checked here;
// StartingFolderOfMode does that.
CString GetOutlookExpressStoreFolder()
{
    OSVERSIONINFO version{};
    // GetVersionEx fails unless the structure's size is filled in first.
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionEx(&version))
        return CString();
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        std::string windows = WindowsFolder();
        return windows.empty() ? CString() : CString((windows + "\\Application").c_str());
    }
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return CString();
    if (version.dwMajorVersion < 4) {
        std::string windows = WindowsFolder();
        std::string user = UserName();
        if (windows.empty() || user.empty())
            return CString();
        return CString((windows + "\\Profiles\\" + user).c_str());
    }
    CString root;
    if (GetOutlookExpressStoreRoot(root))
        return root;
    // Outlook Express 4 keeps its store below the identity's folder.
    CString appData, identity;
    if (!ReadExplorerRegistryText("Shell Folders", "Local AppData", appData) ||
        !ReadUserRegistryText("Identities", "Default User ID", identity))
        return CString();
    // With "C:\AppData" and the identity "{0A1B}" this gives
    // "C:\AppData\Identities\{0A1B}\Microsoft\Outlook Express".
    std::string folder = std::string((const char*)appData) + "\\Identities\\" + (const char*)identity +
                         "\\Microsoft\\Outlook Express";
    return CString(folder.c_str());
}

CString GetNetscapeMailFolder()
{
    std::string user = UserName();
    std::string drive = SystemDrive();
    if (user.empty() || drive.empty())
        return CString();
    WIN32_FIND_DATA found{};
    HANDLE search = FindFirstFile((drive + "\\Program Files\\Netscape\\Netscape*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return CString();
    std::string version;
    // Takes the first match that is a folder, in the order the file system returns them, and
    // passes over plain files. Finding "Netscape6" for the user "taro" leads to "C:\Program
    // Files\Netscape\Netscape6\Users\taro\Mail".
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            version = found.cFileName;
            break;
        }
    } while (FindNextFile(search, &found));
    FindClose(search);
    if (version.empty())
        return CString();
    return CString((drive + "\\Program Files\\Netscape\\" + version + "\\Users\\" + user + "\\Mail").c_str());
}

// One *.mbx file is enough to accept the program's own folder, so the search is closed without
// reading what it found. Otherwise a folder named after the user is tried, and returned only if it
// exists.
CString GetEudoraMailFolder()
{
    std::string drive = SystemDrive();
    if (drive.empty())
        return CString();
    WIN32_FIND_DATA found{};
    HANDLE search = FindFirstFile((drive + "\\Program Files\\Qualcomm\\Eudora\\*.mbx").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        return CString((drive + "\\Program Files\\Qualcomm\\Eudora").c_str());
    }
    std::string user = UserName();
    if (user.empty())
        return CString();
    std::string folder = drive + "\\Program Files\\" + user + "\\application";
    return PathExists(folder.c_str()) ? CString(folder.c_str()) : CString();
}

// An empty file and a failed size query also give 0, so a caller cannot tell these from a file
// that did not open.
ULONGLONG GetFileSize64(const char* path)
{
    HANDLE file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size{};
    BOOL known = GetFileSizeEx(file, &size);
    CloseHandle(file);
    return known && size.QuadPart > 0 ? (ULONGLONG)size.QuadPart : 0;
}

BEGIN_MESSAGE_MAP(COfficeFileListPage, CWizardPage)
    ON_MESSAGE(WM_FOLDER_TREE_SELECTED, OnFolderSelected)
    ON_NOTIFY(NM_CLICK, COfficeFileListPage::kListId, OnListClick)
    ON_NOTIFY(NM_DBLCLK, COfficeFileListPage::kListId, OnListDoubleClick)
    ON_BN_CLICKED(COfficeFileListPage::kDoneId, OnDone)
    ON_BN_CLICKED(COfficeFileListPage::kRepairId, OnRepair)
END_MESSAGE_MAP()

COfficeFileListPage::COfficeFileListPage(CWnd* parent) : CWizardPage(IDD, parent) {}

void COfficeFileListPage::DoDataExchange(CDataExchange* dx)
{
    CWizardPage::DoDataExchange(dx);
    DDX_Control(dx, kMessageId, m_message);
    DDX_Control(dx, kTreeId, m_tree);
    DDX_Control(dx, kListId, m_list);
}

BOOL COfficeFileListPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Help, logo and similar commands get the first chance, and only with notification code 0,
    // which is a button click. Whatever they do not take goes on to the base class.
    if (HIWORD(wParam) == 0 && HandlePageFurnitureCommand(this, LOWORD(wParam), true))
        return TRUE;
    return CWizardPage::OnCommand(wParam, lParam);
}

// False without a document. OnDone tests this before kAccessMode, so its Access branch depends on
// IsOfficeKindMode being false for that mode.
bool COfficeFileListPage::IsOfficeMode() const
{
    CCorvessaDoc* document = GetDocument();
    return document && IsOfficeKindMode(document->m_mode);
}

CString COfficeFileListPage::StartingFolderOfMode(DWORD mode)
{
    CString folder;
    switch (mode) {
    case 1020: folder = GetOutlookExpressStoreFolder(); break;
    case 1021: folder = GetNetscapeMailFolder(); break;
    case 1022: folder = GetEudoraMailFolder(); break;
    case 1064: GetOutlookDataFolder(folder); break;
    default: break;
    }
    // Some of the finders only put a path together from its parts, so it may name nothing on this
    // disk. Emptying it makes OnInitDialog start the tree at drive C.
    if (!folder.IsEmpty() && !PathExists(folder))
        folder.Empty();
    return folder;
}

BOOL COfficeFileListPage::OnInitDialog()
{
    // The base call runs DoDataExchange, which binds m_message, m_tree and m_list to their
    // windows. It has to come before the first use of them.
    CWizardPage::OnInitDialog();
    PlaceHelpAndLogo(this, m_help, m_logo);
    m_message.SetBkColor(kMessageBackground);
    m_message.SetWindowPos(nullptr, 46, 120, 670, 32, SWP_NOZORDER);
    m_tree.SetWindowPos(nullptr, 46, 166, 200, 306, SWP_NOZORDER);
    m_list.SetWindowPos(nullptr, 275, 166, 470, 306, SWP_NOZORDER);
    PlaceSkinButton(this, m_repair, {kRepairId, IDB_REPAIR_U, IDB_REPAIR_D, IDB_REPAIR_F, 250, 495, IDB_REPAIR_X});
    PlaceBackButton(this, m_back, 420);

    CCorvessaDoc* document = GetDocument();
    const DWORD mode = document ? document->m_mode : 0;
    UINT message = IDS_CHOOSE_MAIL_FOLDER;
    SkinButtonPlace done{kDoneId, IDB_NEXT_U, IDB_NEXT_D, IDB_NEXT_F, 590, 495, IDB_NEXT_X};
    CString start;
    // Access mode filters the list and hides Repair. The Office modes keep Repair, filter by kind
    // and allow several rows. The remaining modes set no filter, hide Repair and may have a
    // starting folder.
    if (mode == kAccessMode) {
        m_repair.ShowWindow(SW_HIDE);
        message = IDS_CHOOSE_ACCESS_FOLDER;
        m_list.SetExtensionList(kAccessExtensions);
    } else if (IsOfficeKindMode(mode)) {
        message = IDS_CHOOSE_OFFICE_FOLDER;
        done = {kDoneId, IDB_DONE_U, IDB_DONE_D, IDB_DONE_F, 590, 495};
        m_list.ModifyStyle(LVS_SINGLESEL, 0);
        // Goes together with the style change above: HasSelectedFile looks at all selected rows
        // only when this is set, and otherwise at the focused row.
        m_multiSelect = 1;
        m_list.SetExtensionList(OfficeExtensionsOfMode(mode));
    } else {
        start = StartingFolderOfMode(mode);
        m_repair.ShowWindow(SW_HIDE);
    }
    PlaceSkinButton(this, m_done, done);
    m_message.SetWindowText(LoadStringText(message).c_str());

    // The links and the extension filter are in place before the tree is initialised, so a folder
    // selected during m_tree.Init or SelectPath finds them ready.
    m_list.SetLinkedTree(&m_tree);
    m_tree.SetLinkedList(&m_list);
    m_list.Init();
    if (start.IsEmpty()) {
        m_tree.Init('C');
    } else {
        m_tree.Init(start[0]);
        // One level per name below the drive.
        std::string rest = start.GetLength() > 3 ? (const char*)start + 3 : "";
        // "C:\AppData\Microsoft\Outlook" leaves "AppData\Microsoft\Outlook" after the drive, so
        // three names are selected in turn, each below the one before. After the last name "at" is
        // one past the size, which ends the loop.
        for (size_t at = 0; at <= rest.size();) {
            size_t end = rest.find('\\', at);
            if (end == std::string::npos)
                end = rest.size();
            m_tree.SelectPath(rest.substr(at, end - at).c_str());
            at = end + 1;
        }
    }
    EnableActionButton(FALSE);
    AddFrameRect(46, 166, 200, 306);
    AddFrameRect(275, 166, 470, 306);
    // Stored last on purpose: while m_chooseText is empty, ShowWhetherDocumentsListed leaves the
    // message line alone.
    m_message.GetWindowText(m_chooseText);
    return TRUE;
}

void COfficeFileListPage::ShowWhetherDocumentsListed()
{
    CCorvessaDoc* document = GetDocument();
    const char* kind = document ? DocumentKindOfMode(document->m_mode) : nullptr;
    // Until the page is up, the line keeps telling the user to choose.
    if (!kind || m_chooseText.IsEmpty())
        return;
    // Having no current folder counts as listed, so the page's own text comes back. Otherwise one
    // row that is not a folder is enough, because the extension filter has already dropped files
    // of other kinds.
    bool listed = m_currentFolder.IsEmpty();
    for (int row = 0; !listed && row < m_list.GetRowCount(); ++row)
        listed = !(m_list.GetRow(row)->attributes & FILE_ATTRIBUTE_DIRECTORY);
    CString text = m_chooseText;
    // The string resource must take its two texts in this order, the folder and then the kind.
    if (!listed)
        text.Format(LoadStringText(IDS_NO_DOCUMENT_OF_KIND).c_str(), (const char*)m_currentFolder, kind);
    m_message.SetWindowText(text);
}

void COfficeFileListPage::EnableActionButton(BOOL enable)
{
    // The Office modes switch Repair and leave Done as it is. The other modes switch Done.
    SetWindowEnabledAndRedraw(IsOfficeMode() ? &m_repair : &m_done, enable);
}

LRESULT COfficeFileListPage::OnFolderSelected(WPARAM wParam, LPARAM)
{
    const auto* path = reinterpret_cast<const CString*>(wParam);
    // A tree item that is not a file system folder empties m_currentFolder, and then no row counts
    // as a selected file. This is set before the message line is updated, which reads it along
    // with the list's rows.
    m_currentFolder = path && m_tree.m_pathCode == kFolderPathCode ? *path : CString();
    EnableActionButton(FALSE);
    ShowWhetherDocumentsListed();
    return 0;
}

CString COfficeFileListPage::RowPath(int row) const
{
    const CFolderFileList::Row* entry = m_list.GetRow(row);
    if (!entry || entry->name.empty())
        return CString();
    // The folder has to end in a backslash, since none is added: "E:\Docs\" and "memo.doc" give
    // "E:\Docs\memo.doc".
    CString path = m_currentFolder;
    path += entry->name.c_str();
    return path;
}

CString COfficeFileListPage::GetSelectedFilePath()
{
    // Goes by the focused row, not by the selection, so it names at most one file even when
    // several are selected.
    int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
    if (row < 0 || m_currentFolder.IsEmpty())
        return CString();
    CString path = RowPath(row);
    return path.IsEmpty() || IsFolderPath(path) ? CString() : path;
}

BOOL COfficeFileListPage::HasSelectedFile()
{
    if (m_currentFolder.IsEmpty())
        return FALSE;
    if (!m_multiSelect)
        return !GetSelectedFilePath().IsEmpty();
    // Selected folders are skipped, so a selection of folders alone does not enable Repair.
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list.GetNextItem(row, LVNI_SELECTED)) {
        CString path = RowPath(row);
        if (!path.IsEmpty() && !IsFolderPath(path))
            return TRUE;
    }
    return FALSE;
}

void COfficeFileListPage::OnListClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    EnableActionButton(HasSelectedFile());
}

void COfficeFileListPage::OnListDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    // Office documents are repaired by the Repair button only.
    if (!IsOfficeMode())
        OnDone();
}

// Returns 1 with the volume and the entry reader both open on the file, otherwise 0. The earlier
// results and source are dropped before the file is tried, so a failure does not bring them back.
int COfficeFileListPage::OpenFile(const char* path, DWORD kind, bool database)
{
    CCorvessaDoc* document = GetDocument();
    if (!path || !*path || !document)
        return 0;
    CRecoveryEngine& engine = document->m_engine;
    CDiskVolume* volume = engine.GetVolume();
    document->ClearResults();
    engine.ResetSource();
    if (!volume)
        return 0;
    if (database)
        document->m_partitionChosen = 0;
    volume->ResetSourceState(FALSE);
    // A document or store is one file, not a drive: no file system is
    // looked for in it, its bytes are read as they stand.
    volume->m_wholeDrive = 0;
    // A database takes its drive from the path, 'E' for "E:\Db\Sales.mdb". Any other file keeps
    // the drive number the engine already has.
    engine.SetSource((int)kind, database ? (BYTE)path[0] : engine.GetDriveNumber(), path);
    volume->m_partition.m_startSector = 0;
    document->m_volume = volume;
    // The volume reports its own errors.
    if (volume->OpenSource(path, kind) != 1)
        return 0;
    // The whole file is described as one record at location 0 with the file's full size, so the
    // entry reader can treat it like a file found on a disk.
    CFileRecord record;
    record.m_attributes = FILE_ATTRIBUTE_ARCHIVE;
    record.m_kind = RECORD_KIND_FILE;
    record.m_location = 0;
    record.m_parentLocation = 0;
    record.m_size = GetFileSize64(path);
    char name[1025];
    GetFileNamePart(path, name, (int)sizeof name);
    record.SetName(name);
    document->m_entryReader.SetVolume(volume);
    // The reader is given a pointer to the document's copy, because the local record is gone once
    // this method returns.
    document->m_currentRecord = record;
    if (document->m_entryReader.Open(&document->m_currentRecord, engine.m_freeTestFatCopy, TRUE))
        return 1;
    volume->Close();
    return 0;
}

int COfficeFileListPage::OpenFileAsSource(const char* path)
{
    return OpenFile(path, SOURCE_DISK_IMAGE, false);
}

void COfficeFileListPage::CloseCurrentSource()
{
    CCorvessaDoc* document = GetDocument();
    if (!document)
        return;
    // The reader is closed before the volume it reads from.
    document->m_entryReader.Close();
    if (CDiskVolume* volume = document->m_engine.GetVolume())
        volume->Close();
}

CCorvessaDoc* COfficeFileListPage::GetRepairDocument()
{
    return GetDocument();
}

int COfficeFileListPage::OpenFileAsDatabaseSource(const char* path)
{
    return OpenFile(path, SOURCE_FLAT_FILE, true);
}

void COfficeFileListPage::OnDone()
{
    if (IsOfficeMode()) {
        SendPageCommand(this, kDoneId);
        return;
    }
    CString path = GetSelectedFilePath();
    CCorvessaDoc* document = GetDocument();
    // A double click gets here without passing the button's enabled state, so a focused folder or
    // an empty list has to be turned away here.
    if (path.IsEmpty() || !document)
        return;
    if (document->m_mode == kAccessMode) {
        if (!OpenFileAsDatabaseSource(path))
            return;
    } else {
        if (!OpenFileAsSource(path))
            return;
        // Detection reads through the entry reader that OpenFileAsSource has just opened, so it
        // cannot come earlier. An unknown type keeps the user on this page.
        if (DetectMailStoreType(&document->m_entryReader, (int)document->m_mailStoreKind) == MAIL_STORE_UNKNOWN) {
            PromptMessageId(IDS_NOT_A_MAIL_FILE, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    SendPageCommand(this, kNextCommand);
}

void COfficeFileListPage::OnRepair()
{
    if (!HasSelectedFile())
        return;
    CDestFolderBrowser browser(IDS_DEST_CHOOSE_TITLE, LastDestinationFolder(), this);
    if (browser.DoModal() != IDOK)
        return;
    // Stored before the check below, so even a refused folder is what the browser is given next
    // time.
    LastDestinationFolder() = browser.GetFolderPath();
    if (LastDestinationFolder() == m_currentFolder) {
        PromptMessageId(IDS_DEST_SAME_DRIVE, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CRawArray results;
    CRawArray inputs;
    results.Init(sizeof(CRepairEntry));
    inputs.Init(sizeof(CRepairEntry));
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list.GetNextItem(row, LVNI_SELECTED)) {
        CString path = RowPath(row);
        if (path.IsEmpty() || IsFolderPath(path))
            continue;
        CRepairEntry entry;
        // The entry holds a plain pointer, and this string must outlive the loop. It is deleted at
        // the end of the method.
        entry.fileName = new CString(path);
        AddRepairEntry(&inputs, entry);
    }
    CCorvessaDoc* document = GetDocument();
    COfficeRepairDlg repair(LastDestinationFolder(), document ? document->m_mode : 0, this, this, &results, &inputs);
    repair.DoModal();
    if (results.GetCount() > 0) {
        COfficeRepairResultDlg report(&results, this);
        report.DoModal();
    }
    // Runs after both dialogs have closed, since they work on these entries. Each entry must own
    // its strings: one shared between the two arrays would be deleted twice. The inner loop ends
    // when GetRepairEntryAt returns null past the last entry.
    for (CRawArray* array : {&results, &inputs}) {
        for (int i = 0; CRepairEntry* entry = GetRepairEntryAt(array, i); ++i) {
            delete entry->fileName;
            delete entry->text;
        }
    }
}
