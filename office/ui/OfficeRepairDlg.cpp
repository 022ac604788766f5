/*
 * Repairs a list of Office files one by one on the window thread, driven by two timers that work
 * as one-shot steps. OnTimer turns each timer into a posted command: OnNextFile closes the last
 * source and opens the next file, and StartFile keeps its reader and record and sets the timer for
 * OnRepairFile. That step tests the destination, repairs the file by one of two ways, adds a
 * result and sets the first timer again. The loop ends through Finish when the inputs run out, the
 * user cancels or the destination is refused. The reader and record are borrowed from the host's
 * document, so they serve only until the next file is taken.
 */
#include "office/ui/OfficeRepairDlg.h"

#include "core/DiskVolume.h"
#include "core/RawArray.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "engine/RecoveryEngine.h"
#include "office/OoxmlPackage.h"
#include "office/OoxmlRepairers.h"
#include "office/Ole2Reader.h"
#include "office/RepairEntry.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/LastError.h"
#include "ui/DialogColors.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Texts for the outcomes. Those passed to FormatWithName take the record's name; the others are
// shown as they are, except the refusal, which takes the first character of the destination.
enum : UINT {
    IDS_REPAIRING = 61356,
    IDS_KIND_UNKNOWN = 61357,
    IDS_NO_MEMORY = 61358,
    IDS_NOTHING_USABLE = 61359,
    IDS_NOT_DAMAGED = 61360,
    IDS_REPAIRED = 61392,
    IDS_NOTHING_WRITTEN = 61393,
    IDS_DESTINATION_REFUSED = 63640,
};

const COLORREF kProgressGrey = 0xD2D2D2;
const int kCancelIcon = 241;
// Probe names tried before the destination counts as refused.
const int kProbeNames = 100;

// The dialog's progress bar as the repair entries' progress target.
class CBarProgress : public IRepairProgress {
public:
    // Only a reference is kept, so the bar must outlive this object; OnRepairFile makes one on its
    // stack for each repair.
    explicit CBarProgress(CProgressCtrl& bar) : m_bar(bar) {}
    void SetProgress(int percent) override
    {
        // Without a window behind the control there is nothing to move, and the repair runs on
        // without a display.
        if (m_bar.m_hWnd)
            m_bar.SetPos(percent);
    }
    void ShowStage(const char*) override {}

private:
    CProgressCtrl& m_bar;
};

// Modes 1023 to 1025 become task kinds 1 to 3; another mode gives -1, which is still handed on to
// the assessment and repair calls.
int TaskKindOfMode(DWORD mode)
{
    switch (mode) {
    case 1023:
        return 1;
    case 1024:
        return 2;
    case 1025:
        return 3;
    default:
        return -1;
    }
}

} // namespace

// IDC_REPAIR_FILE and IDC_NEXT_FILE arrive here as commands that OnTimer posts to the dialog
// itself.
BEGIN_MESSAGE_MAP(COfficeRepairDlg, CDialog)
    ON_COMMAND(IDC_REPAIR_FILE, OnRepairFile)
    ON_COMMAND(IDC_NEXT_FILE, OnNextFile)
    ON_WM_TIMER()
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

COfficeRepairDlg::COfficeRepairDlg(const char* destination, DWORD mode, CWnd* parent, IOfficeRepairHost* host,
                                   CRawArray* results, CRawArray* inputs)
    : CDialog(IDD, parent), m_taskKind(TaskKindOfMode(mode)), m_results(results), m_inputs(inputs), m_host(host)
{
    // The probe path adds its own backslash, so "D:\" is kept as "D:" and gives "D:\_name". A null
    // destination becomes an empty one, at which OnRepairFile ends the run.
    std::string folder = destination ? destination : "";
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    snprintf(m_destination, sizeof m_destination, "%s", folder.c_str());
}

void COfficeRepairDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDCANCEL, m_cancelButton);
    DDX_Control(dx, IDC_REPAIR_PROGRESS, m_progress);
}

BOOL COfficeRepairDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_cancelButton.SetBkColor(kDialogGrey, TRUE);
    m_cancelButton.SetFlat(FALSE, FALSE);
    m_cancelButton.SetIconIds(kCancelIcon, kCancelIcon, 16, 16);
    if (m_progress.m_hWnd) {
        m_progress.SetRange(0, 100);
        m_progress.SetBkColor(kProgressGrey);
    }
    // Starts the run, but only after this function has returned and messages are handled again.
    SetTimer(kNextFileTimer, 0, nullptr);
    // Shows the first name already while the dialog waits for its first timer; the entry itself is
    // taken later by OnNextFile.
    if (CRepairEntry* first = GetRepairEntryAt(m_inputs, 0))
        if (first->fileName)
            SetDlgItemText(IDC_REPAIR_TEXT, *first->fileName);
    return TRUE;
}

void COfficeRepairDlg::OnDestroy()
{
    KillTimer(kNextFileTimer);
    KillTimer(kRepairTimer);
    CDialog::OnDestroy();
}

HBRUSH COfficeRepairDlg::OnCtlColor(CDC* dc, CWnd*, UINT kind)
{
    if (kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC) {
        if (dc)
            dc->SetBkColor(kDialogGrey);
        return (HBRUSH)DialogGreyBrush();
    }
    return (HBRUSH)Default();
}

// The base class is not called, as it would close the dialog in the middle of a run. OnNextFile
// and OnRepairFile test the flag, and RepairDocument is given its address.
void COfficeRepairDlg::OnCancel()
{
    // Only noticed between steps; the run ends itself.
    m_cancel = 1;
}

void COfficeRepairDlg::OnTimer(UINT_PTR id)
{
    if (id != kNextFileTimer && id != kRepairTimer)
        return;
    // The first file is taken once the dialog is on the screen.
    if (!::IsWindowVisible(m_hWnd))
        return;
    // Killing the timer makes it fire once per SetTimer. While the dialog is hidden the function
    // returns before this, so the timer keeps ticking until the window shows.
    KillTimer(id);
    PostMessage(WM_COMMAND, id == kNextFileTimer ? IDC_NEXT_FILE : IDC_REPAIR_FILE, 0);
}

void COfficeRepairDlg::Finish()
{
    // Posted rather than called, so the current handler returns before the dialog closes.
    PostMessage(WM_COMMAND, IDOK, 0);
}

void COfficeRepairDlg::OnNextFile()
{
    // The index moves on before anything can fail, so a file that does not open is passed over and
    // not tried again. Past the last input the entry is null, which ends the run below.
    CRepairEntry* entry = GetRepairEntryAt(m_inputs, m_nextIndex++);
    if (m_cancel) {
        Finish();
        return;
    }
    // Done before the test for the end of the list, so that the last file's source is closed too.
    if (m_host)
        m_host->CloseCurrentSource();
    if (!entry) {
        Finish();
        return;
    }
    CCorvessaDoc* document = m_host ? m_host->GetRepairDocument() : nullptr;
    // A file that cannot be opened gets no entry; the run goes on.
    if (!entry->fileName || !document || !m_host->OpenFileAsSource(*entry->fileName)) {
        // Goes back through the timer instead of looping, which lets a click on Cancel be handled
        // between two files.
        SetTimer(kNextFileTimer, 0, nullptr);
        return;
    }
    // Both pointers lead into the document and are good for this source only.
    StartFile(*entry->fileName, &document->m_entryReader, &document->m_currentRecord);
}

void COfficeRepairDlg::StartFile(const char* fileName, CEntryReader* reader, CFileRecord* record)
{
    m_fileName = fileName ? fileName : "";
    m_reader = reader;
    m_record = record;
    SetDlgItemText(IDC_REPAIR_TEXT, m_fileName);
    if (m_progress.m_hWnd)
        m_progress.SetPos(0);
    SetTimer(kRepairTimer, 0, nullptr);
}

CString COfficeRepairDlg::RecordName() const
{
    // The long name is preferred, the short name stands in when it is missing or empty, and
    // without a record the result is empty.
    if (!m_record)
        return "";
    if (m_record->GetName() && *m_record->GetName())
        return m_record->GetName();
    return m_record->m_shortName;
}

CString COfficeRepairDlg::FormatWithName(UINT id) const
{
    CString text;
    text.Format(LoadStringText(id).c_str(), (const char*)RecordName());
    return text;
}

int COfficeRepairDlg::ProbeDestination()
{
    // "_<name>", made new and removed again; when a file of that name is
    // left in the folder the next free "_<name>(n)" is tried, so that it
    // never reads as a full or write-protected drive.
    const CString name = RecordName();
    // Tries "_name", then "_name(1)" up to "_name(99)".
    for (int n = 0; n < kProbeNames; ++n) {
        CString path;
        if (n == 0)
            path.Format("%s\\_%s", m_destination, (const char*)name);
        else
            path.Format("%s\\_%s(%d)", m_destination, (const char*)name, n);
        // CREATE_NEW fails on an existing file instead of opening it, so the delete below can only
        // hit the file made here.
        HANDLE probe = CreateFile(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            CloseHandle(probe);
            DeleteFile(path);
            return 1;
        }
        // Only a taken name is worth another try; any other error would come back with the next
        // name as well.
        if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    CString text;
    text.Format(LoadStringText(IDS_DESTINATION_REFUSED).c_str(), m_destination[0]);
    PromptMessage(IDS_DESTINATION_REFUSED, (const char*)text, MB_OK | MB_ICONERROR);
    return 0;
}

void COfficeRepairDlg::AddResult(int code, const CString& text)
{
    CRepairEntry entry;
    entry.code = code;
    // The entry holds plain pointers to new strings, which from here on belong to the owner of the
    // results array.
    entry.fileName = new CString(m_fileName);
    entry.text = new CString(text);
    AddRepairEntry(m_results, entry);
}

void COfficeRepairDlg::OnRepairFile()
{
    // Ends the whole run, not just this file.
    if (!m_reader || !m_record || m_cancel || !m_destination[0]) {
        Finish();
        return;
    }
    // Later files would go to the same folder, so one refusal stops the run and the user sees the
    // message once.
    if (!ProbeDestination()) {
        Finish();
        return;
    }
    if (IsOoxmlFileName(m_fileName)) {
        OnRepairPackage();
        return;
    }
    COle2Reader repairer;
    const UINT codePage = GetRepairCodePage();
    CBarProgress progress(m_progress);
    // The code decides what follows: 0, 5, 11 and 12 are final and only choose a text, while any
    // other code is passed on to RepairDocument. In each case it is stored in the result, where
    // the result dialog turns it into a damage level.
    const int code = COle2Reader::AssessDamage(m_reader, m_record->m_size, m_taskKind, &progress);
    CString text;
    switch (code) {
    case 0:
        text = FormatWithName(IDS_NOT_DAMAGED);
        break;
    case 5:
        text = FormatWithName(IDS_NOTHING_USABLE);
        break;
    case 11:
        text = FormatWithName(IDS_KIND_UNKNOWN);
        break;
    case 12:
        text = LoadStringText(IDS_NO_MEMORY).c_str();
        break;
    default: {
        SetDlgItemText(IDC_REPAIR_TEXT, LoadStringText(IDS_REPAIRING).c_str());
        int written = 0;
        repairer.RepairDocument(m_reader, m_record, code, m_taskKind, codePage, m_destination, 1, &m_cancel,
                                &progress, nullptr, this, &written);
        // Success is told only when a file was written.
        text = LoadStringText(written > 0 ? IDS_REPAIRED : IDS_NOTHING_WRITTEN).c_str();
        break;
    }
    }
    AddResult(code, text);
    SetTimer(kNextFileTimer, 0, nullptr);
}

// The way for zip-based files: the package is read from the volume through its record, not through
// m_reader. The next file is scheduled whether or not this one gave a result.
void COfficeRepairDlg::OnRepairPackage()
{
    std::unique_ptr<COoxmlRepairer> handler = MakePackageRepairer(m_taskKind);
    CCorvessaDoc* document = m_host ? m_host->GetRepairDocument() : nullptr;
    CDiskVolume* volume = document ? document->m_volume : nullptr;
    PackageRepairResult result;
    // A package that does not open or holds no parts of the task's kind
    // gets no entry.
    if (handler && volume && handler->OpenVolumeRecord(volume, m_record, document->m_engine.m_freeTestFatCopy) &&
        RepairPackage(m_taskKind, handler.get(), m_destination, result)) {
        CString text;
        // Code 5 has the same meaning as in OnRepairFile; for other codes the text depends on
        // whether a file was written.
        if (result.code == 5)
            text = FormatWithName(IDS_NOTHING_USABLE);
        else
            text = LoadStringText(result.written > 0 ? IDS_REPAIRED : IDS_NOTHING_WRITTEN).c_str();
        AddResult(result.code, text);
    }
    SetTimer(kNextFileTimer, 0, nullptr);
}

UINT RepairCodePageOfCharset(BYTE charset)
{
    // Font character sets and their ANSI code pages; ANSI and every set
    // not listed give 1252.
    static const struct {
        BYTE charset;
        UINT codePage;
    } kPages[] = {{128, 932},  {129, 949},  {130, 949},  {134, 936},  {136, 950}, {161, 1253},
                  {162, 1254}, {177, 1255}, {178, 1256}, {186, 1257}, {222, 874}, {238, 1250}};
    // Charset 128 gives 932, while 129 and 130 share 949; charset 0 is not in the table and falls
    // through to 1252.
    for (const auto& row : kPages)
        if (row.charset == charset)
            return row.codePage;
    return 1252;
}

UINT GetRepairCodePage()
{
    HDC screen = ::GetDC(nullptr);
    TEXTMETRIC metrics{};
    // Stays in force when there is no screen DC or the metrics cannot be read, so the fallback
    // code page is 932.
    BYTE charset = SHIFTJIS_CHARSET;
    if (screen) {
        // The old font is kept because it must be selected back before the DC is released.
        HGDIOBJ old = ::SelectObject(screen, ::GetStockObject(DEFAULT_GUI_FONT));
        if (::GetTextMetrics(screen, &metrics))
            charset = metrics.tmCharSet;
        ::SelectObject(screen, old);
        ::ReleaseDC(nullptr, screen);
    }
    return RepairCodePageOfCharset(charset);
}
