#include "wizard/RecoverDlg.h"

#include "core/CancelPump.h"
#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "engine/RecoveryEngine.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dc.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/WinResources.h"
#include "resources/resource.h"
#include "ui/DestFolderBrowser.h"
#include "wizard/saving/OverwriteDialogs.h"
#include "wizard/saving/SaveHelpers.h"

#include <cstdio>
#include <cstring>

namespace {

const UINT_PTR START_TIMER = 1;
// An item without an image (-1 would ask the parent for one).
const int NO_IMAGE = -2;
const UINT IDS_CHOOSE_DESTINATION = 51237;
const UINT IDS_OUT_OF_MEMORY = 51303;
const UINT IDS_ZERO_FILLED_FILES = 51841;
const UINT IDS_FAT_COPY_NO_FAT = 51842;
const UINT IDS_FAT_COPY_MESSAGE = 51843;

HBRUSH DialogBrush()
{
    static HBRUSH brush = CreateSolidBrush(kRecoverDialogColor);
    return brush;
}

CString FormatInfo(ULONGLONG size, const FILETIME& localTime)
{
    char date[kSaveDateTextSize] = {};
    char time[kSaveDateTextSize] = {};
    FileTimeToDateText(&localTime, date);
    FileTimeToTimeText(&localTime, time);
    CString text;
    std::string format = LoadStringText(IDS_OVERWRITE_FILE_INFO);
    text.Format(format.c_str(), FormatSizeString(size).GetString(), date, time);
    return text;
}

} // namespace

// ---- CRecoverFilesDlg ----

BEGIN_MESSAGE_MAP(CRecoverFilesDlg, CDialog)
    ON_WM_TIMER()
    ON_COMMAND(IDC_RECOVER_START, OnSave)
    ON_WM_PAINT()
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CRecoverFilesDlg::CRecoverFilesDlg(CWnd* parent) : CDialog(IDD_RECOVER_PROGRESS, parent) {}

CRecoverFilesDlg::~CRecoverFilesDlg() = default;

void CRecoverFilesDlg::SetDestinationFolder(const char* folder)
{
    snprintf(m_destinationFolder, sizeof m_destinationFolder, "%s", folder ? folder : "");
    m_currentDestination = m_destinationFolder;
}

void CRecoverFilesDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_RECOVER_FILE, m_fileName);
    DDX_Text(dx, IDC_RECOVER_SIZE, m_fileSize);
    DDX_Text(dx, IDC_RECOVER_FOLDER, m_folderText);
}

BOOL CRecoverFilesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_widthChars = 30;
    m_firstPaint = 1;
    if (::GetDlgItem(m_hWnd, IDCANCEL)) {
        m_cancelButton.SubclassDlgItem(IDCANCEL, this);
        m_cancelButton.SetBkColor(kRecoverDialogColor, TRUE);
        m_cancelButton.SetFlat(FALSE, FALSE);
        m_cancelButton.SetIconIds(IDI_CANCEL, IDI_CANCEL, 16, 16);
    }
    // The start command's button is never shown nor pressed.
    if (HWND start = ::GetDlgItem(m_hWnd, IDC_RECOVER_START)) {
        ::ShowWindow(start, SW_HIDE);
        ::EnableWindow(start, FALSE);
    }
    if (::GetDlgItem(m_hWnd, IDC_RECOVER_PROGRESS)) {
        m_progress.SubclassDlgItem(IDC_RECOVER_PROGRESS, this);
        m_progress.SetBkColor(kRecoverProgressColor);
        m_progress.SetRange(0, 100);
    }
    bool ready = m_document && m_recordList && m_listView && m_listView->m_hWnd && m_document->IsSourceSet() &&
                 m_listView->GetSelectedCount() > 0 && m_listView->GetNextItem(-1, LVNI_SELECTED) >= 0;
    if (ready) {
        m_loop = std::make_unique<CRecoveryLoop>(*m_document, *this);
        ready = m_loop->Begin();
    }
    if (!ready) {
        UpdateData(FALSE);
        EndDialog(IDOK);
        return TRUE;
    }
    SetTimer(START_TIMER, 0, nullptr);
    return TRUE;
}

void CRecoverFilesDlg::OnTimer(UINT_PTR id)
{
    if (id != START_TIMER || !::IsWindowVisible(m_hWnd))
        return;
    KillTimer(START_TIMER);
    PostMessage(WM_COMMAND, IDC_RECOVER_START, 0);
}

void CRecoverFilesDlg::OnSave()
{
    if (m_running || !m_loop)
        return;
    m_running = true;
    int count = (int)m_listView->GetSelectedCount();
    std::vector<int> rows;
    try {
        rows.reserve((size_t)count);
    } catch (const std::bad_alloc&) {
        PromptMessage(IDS_OUT_OF_MEMORY, LoadStringText(IDS_OUT_OF_MEMORY), MB_OK | MB_ICONEXCLAMATION);
        EndDialog(IDCANCEL);
        return;
    }
    CFileRecordList selected;
    int row = m_listView->GetNextItem(-1, LVNI_SELECTED);
    for (int i = 0; i < count && row >= 0; ++i) {
        if (const CFileRecord* record = m_recordList->GetAt(row))
            selected.Add(*record);
        rows.push_back(row);
        row = m_listView->GetNextItem(row, LVNI_SELECTED);
    }
    int result = m_loop->Run(selected, m_currentDestination);
    m_running = false;
    if (m_zeroFilledCount > 0) {
        std::string format = LoadStringText(IDS_ZERO_FILLED_FILES);
        CString text;
        text.Format(format.c_str(), m_zeroFilledCount);
        PromptMessage(IDS_ZERO_FILLED_FILES, text.Str(), MB_OK | MB_ICONEXCLAMATION);
    }
    UpdateData(TRUE);
    EndDialog(result ? IDOK : IDCANCEL);
}

void CRecoverFilesDlg::OnCancel()
{
    // Cancel only stops the run; the run ends the dialog.
    if (m_loop && m_running)
        m_loop->RequestStop();
    else if (!m_running)
        EndDialog(IDCANCEL);
}

void CRecoverFilesDlg::OnPaint()
{
    CPaintDC dc(this);
    if (!m_firstPaint)
        return;
    HWND folder = ::GetDlgItem(m_hWnd, IDC_RECOVER_FOLDER);
    TEXTMETRIC metrics = {};
    if (folder && dc.GetTextMetrics(&metrics) && metrics.tmAveCharWidth > 0) {
        RECT r;
        ::GetClientRect(folder, &r);
        int width = (r.right - r.left - 2 * metrics.tmAveCharWidth) / metrics.tmAveCharWidth;
        if (width > 0)
            m_widthChars = width;
    }
    m_firstPaint = 0;
}

HBRUSH CRecoverFilesDlg::OnCtlColor(CDC* dc, CWnd*, UINT kind)
{
    if (kind != CTLCOLOR_DLG && kind != CTLCOLOR_STATIC)
        return nullptr;
    if (dc)
        dc->SetBkColor(kRecoverDialogColor);
    return DialogBrush();
}

void CRecoverFilesDlg::OnDestroy()
{
    CDialog::OnDestroy();
    KillTimer(START_TIMER);
    if (m_loop)
        m_loop->CloseDestination();
}

int CRecoverFilesDlg::RecoverItems(CFileRecordList& list)
{
    return m_loop ? m_loop->RecoverItems(list) : 0;
}

int CRecoverFilesDlg::PrepareDestination()
{
    return m_loop ? m_loop->PrepareDestination() : 0;
}

int CRecoverFilesDlg::CloseDestination()
{
    return m_loop ? m_loop->CloseDestination() : 1;
}

int CRecoverFilesDlg::AskOverwrite()
{
    if (!m_askRecord || !m_document)
        return 0;
    HANDLE file = CreateFile(m_askPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM,
                             nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        CString text;
        text.Format(LoadStringText(IDS_SAVE_CANNOT_ACCESS).c_str(), m_askPath.GetString());
        PromptMessage(IDS_SAVE_CANNOT_ACCESS, text.Str(), MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    COverwriteFileDlg dialog(this);
    CString name = m_document->GetDisplayName(m_askRecord);
    dialog.m_fileName = name;
    dialog.m_questionText.Format(LoadStringText(IDS_OVERWRITE_FILE_QUESTION).c_str(), name.GetString());
    // The record's times are local already.
    dialog.m_newFileText = FormatInfo(m_askRecord->m_size, m_askRecord->m_modified);
    LARGE_INTEGER length = {};
    GetFileSizeEx(file, &length);
    FILETIME written = {}, localWritten = {};
    GetFileTime(file, nullptr, nullptr, &written);
    if (!FileTimeToLocalFileTime(&written, &localWritten))
        localWritten = written;
    CloseHandle(file);
    dialog.m_existingFileText = FormatInfo((ULONGLONG)length.QuadPart, localWritten);
    dialog.DoModal();
    m_askAnswer = dialog.m_answer;
    m_askDoNotAsk = dialog.m_doNotAsk;
    return 1;
}

int CRecoverFilesDlg::AskFolderOverwrite(const char* folderPath)
{
    COverwriteFolderDlg dialog(this);
    dialog.m_questionText.Format(LoadStringText(IDS_OVERWRITE_FOLDER_QUESTION).c_str(), folderPath ? folderPath : "");
    dialog.DoModal();
    m_askAnswer = dialog.m_answer;
    m_askDoNotAsk = dialog.m_doNotAsk;
    return 1;
}

void CRecoverFilesDlg::ShowFile(const char* name, ULONGLONG size)
{
    m_fileName = name ? name : "";
    m_fileSize.Format("%llu", (unsigned long long)size);
    if (m_hWnd)
        UpdateData(FALSE);
}

void CRecoverFilesDlg::ShowFolder(const char* relativePath)
{
    m_folderText = relativePath ? relativePath : "";
    ShortenPathForDisplay(m_folderText, m_widthChars, true);
    if (m_hWnd)
        UpdateData(FALSE);
}

void CRecoverFilesDlg::SetProgress(int percent)
{
    if (m_progress.m_hWnd)
        m_progress.SetPos(percent);
}

void CRecoverFilesDlg::Pump()
{
    PumpOneMessage(this);
}

void CRecoverFilesDlg::AskOverwrite(const char* path, const char*, const CFileRecord& record, int& answer,
                                    int& doNotAsk)
{
    m_askRecord = &record;
    m_askPath = path ? path : "";
    m_askAnswer = OVERWRITE_CANCEL;
    m_askDoNotAsk = 0;
    // The loop has checked that the file can be examined; a failure here
    // (it went away meanwhile) skips the file.
    if (!AskOverwrite())
        m_askAnswer = OVERWRITE_NO;
    answer = m_askAnswer;
    doNotAsk = m_askAnswer == OVERWRITE_CANCEL ? 0 : m_askDoNotAsk;
    m_askRecord = nullptr;
}

void CRecoverFilesDlg::AskFolderOverwrite(const char* path, int& answer, int& doNotAsk)
{
    m_askAnswer = OVERWRITE_CANCEL;
    m_askDoNotAsk = 0;
    AskFolderOverwrite(path);
    answer = m_askAnswer;
    doNotAsk = m_askDoNotAsk;
}

bool CRecoverFilesDlg::ChooseDestination(CString& folder)
{
    CDestFolderBrowser browser(IDS_CHOOSE_DESTINATION, m_loop ? m_loop->GetDestinationBase().GetString() : "", this);
    if (browser.DoModal() != IDOK)
        return false;
    folder = browser.GetFolderPath();
    return !folder.IsEmpty();
}

int CRecoverFilesDlg::ChooseFatCopy(CRecoveryEngine& engine, const CFileRecord& record)
{
    CFatCopyChoiceDlg dialog(nullptr);
    dialog.m_engine = &engine;
    dialog.m_record = &record;
    return (int)dialog.DoModal();
}

void CRecoverFilesDlg::OnRecordDone(const CFileRecord&, int, int, RecoveryOutcome outcome, const char*)
{
    switch (outcome) {
    case RecoveryOutcome::Written:
        ++m_writtenCount;
        break;
    case RecoveryOutcome::ZeroFilled:
        ++m_writtenCount;
        ++m_zeroFilledCount;
        break;
    case RecoveryOutcome::Failed:
        ++m_failedCount;
        break;
    case RecoveryOutcome::Skipped:
        break;
    }
}

INT_PTR RunRecoverFilesDialog(CWnd* parent, CCorvessaDoc* document, CFileRecordList* list, CListCtrl* listView,
                              const char* folder)
{
    CRecoverFilesDlg dialog(parent);
    dialog.m_document = document;
    dialog.m_recordList = list;
    dialog.m_listView = listView;
    dialog.SetDestinationFolder(folder);
    return dialog.DoModal();
}

// ---- CFatCopyChoiceDlg ----

BEGIN_MESSAGE_MAP(CFatCopyChoiceDlg, CDialog)
    ON_NOTIFY(NM_DBLCLK, IDC_FAT_COPY_LIST, OnDoubleClick)
END_MESSAGE_MAP()

CFatCopyChoiceDlg::CFatCopyChoiceDlg(CWnd* parent) : CDialog(IDD_FAT_COPY_CHOICE, parent) {}

void CFatCopyChoiceDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FAT_COPY_LIST, m_list);
    DDX_Text(dx, IDC_FAT_COPY_MESSAGE, m_message);
}

BOOL CFatCopyChoiceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_engine) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    m_message.Format(LoadStringText(IDS_FAT_COPY_MESSAGE).c_str(), m_engine->m_freeTestFatCopy + 1);
    m_engine->m_freeTestFatCopy = -1;
    CDiskVolume* volume = m_engine->GetVolume();
    int copies = volume ? volume->GetFatCopiesInUse() : 0;
    if (copies <= 0 || !m_record) {
        UpdateData(TRUE);
        EndDialog(IDOK);
        return TRUE;
    }
    m_largeImages.Create(32, 32, ILC_COLOR32 | ILC_MASK, 2, 1);
    m_smallImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 1);
    for (UINT icon : {(UINT)IDI_NO_FAT, (UINT)IDI_FAT_COPY_FITS}) {
        m_largeImages.Add((HICON)LoadImage(nullptr, MAKEINTRESOURCE(icon), IMAGE_ICON, 32, 32, LR_SHARED));
        m_smallImages.Add((HICON)LoadImage(nullptr, MAKEINTRESOURCE(icon), IMAGE_ICON, 16, 16, LR_SHARED));
    }
    m_list.SetImageList(&m_largeImages, LVSIL_NORMAL);
    m_list.SetImageList(&m_smallImages, LVSIL_SMALL);
    RECT r;
    ::GetClientRect(m_list.m_hWnd, &r);
    m_list.InsertColumn(0, "FAT", LVCFMT_LEFT, r.right - r.left);
    m_list.InsertItem(0, LoadStringText(IDS_FAT_COPY_NO_FAT).c_str(), 0);
    for (int k = 1; k <= copies; ++k) {
        char text[16];
        snprintf(text, sizeof text, "FAT%d", k);
        bool fits = volume->IsChainComplete(*m_record, k - 1) || volume->IsFirstClusterFree(*m_record, k - 1);
        if (fits)
            m_list.InsertItem(k, text, 1);
        else
            m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE, k, text, 0, 0, NO_IMAGE, 0);
    }
    UpdateData(FALSE);
    return TRUE;
}

void CFatCopyChoiceDlg::OnOK()
{
    int row = m_list.m_hWnd ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row < 0 || !m_engine)
        return;
    m_engine->m_freeTestFatCopy = row - 1;
    EndDialog(IDOK);
}

void CFatCopyChoiceDlg::OnDoubleClick(NMHDR*, LRESULT* result)
{
    OnOK();
    if (result)
        *result = 0;
}
