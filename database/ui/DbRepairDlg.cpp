#include "database/ui/DbRepairDlg.h"

#include "core/CancelPump.h"
#include "core/FileNames.h"
#include "database/DbObjectPages.h"
#include "database/DbTableExtractor.h"
#include "database/ui/DbDocumentServices.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/Gdi.h"
#include "resources/resource.h"
#include "wizard/saving/SaveHelpers.h"

#include <cstdio>
#include <string>

namespace {

const UINT_PTR START_TIMER = 1;

HBRUSH DialogBrush()
{
    static HBRUSH brush = CreateSolidBrush(kDbRepairDialogColor);
    return brush;
}

CString Decimal(ULONGLONG value)
{
    return CString(std::to_string(value));
}

} // namespace

CString AddOutputExtension(const char* base, int mode)
{
    const char* extension = "";
    switch (mode) {
    case DB_OUTPUT_SQLLOADER:
    case DB_OUTPUT_RECOVERY:
        extension = ".dat";
        break;
    case DB_OUTPUT_ISQL:
        extension = "-0.dat";
        break;
    case DB_OUTPUT_CSV:
        extension = ".csv";
        break;
    case DB_OUTPUT_UNLOAD:
        extension = ".unl";
        break;
    case DB_OUTPUT_EXCEL:
        extension = ".xls";
        break;
    case DB_OUTPUT_ACCESS:
        extension = ".mdb";
        break;
    default:
        break;
    }
    return CString(std::string(base ? base : "") + extension);
}

bool ConfirmOverwrite(const char* path)
{
    if (!path || GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES)
        return true;
    CString text;
    text.Format(LoadStringText(IDS_DB_OVERWRITE_QUESTION).c_str(), path, path);
    if (PromptMessage(IDS_DB_OVERWRITE_QUESTION, text.Str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFile(path);
    return true;
}

BEGIN_MESSAGE_MAP(CDbRepairDlg, CDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_COMMAND(IDC_DB_REPAIR_START, OnStart)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDbRepairDlg::CDbRepairDlg(CWnd* parent) : CDialog(IDD_DB_REPAIR, parent) {}

CDbRepairDlg::~CDbRepairDlg()
{
    CloseTable();
}

void CDbRepairDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_DB_REPAIR_TABLE, m_tableText);
    DDX_Text(dx, IDC_DB_REPAIR_TOTAL, m_totalText);
    DDX_Text(dx, IDC_DB_REPAIR_CURRENT, m_currentText);
}

BOOL CDbRepairDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (::GetDlgItem(m_hWnd, IDCANCEL)) {
        m_cancelButton.SubclassDlgItem(IDCANCEL, this);
        m_cancelButton.SetBkColor(kDbRepairDialogColor, TRUE);
        m_cancelButton.SetFlat(FALSE, FALSE);
    }
    if (::GetDlgItem(m_hWnd, IDC_DB_REPAIR_PROGRESS)) {
        m_progress.SubclassDlgItem(IDC_DB_REPAIR_PROGRESS, this);
        m_progress.SetRange(0, 100);
    }
    m_extractor = nullptr;
    m_engine = m_document ? &m_document->m_engine : nullptr;
    m_volume = m_document ? m_document->m_volume : nullptr;
    if (!m_volume || !m_document->IsSourceSet() || !m_records || m_records->GetCount() == 0) {
        EndDialog(IDOK);
        return TRUE;
    }
    m_recordCount = m_records->GetCount();
    SetTimer(START_TIMER, 0, nullptr);
    return TRUE;
}

void CDbRepairDlg::OnTimer(UINT_PTR id)
{
    if (id != START_TIMER || !::IsWindowVisible(m_hWnd))
        return;
    KillTimer(START_TIMER);
    PostMessage(WM_COMMAND, IDC_DB_REPAIR_START, 0);
}

void CDbRepairDlg::OnStart()
{
    if (m_running)
        return;
    m_running = true;
    bool done = RunRepair();
    m_running = false;
    EndDialog(done ? IDOK : IDCANCEL);
}

bool CDbRepairDlg::RunRepair()
{
    m_tablesWritten = 0;
    for (int i = 0; i < m_recordCount; ++i) {
        m_ok = true;
        m_reported = false;
        m_index = i;
        m_record = m_records->GetAt(i);
        if (!m_record ||
            (m_record->m_status != RECORD_STATUS_DB_LIVE && m_record->m_status != RECORD_STATUS_DB_DELETED))
            continue;
        // Each failure to open was reported once (or needed no message): the run ends as failed.
        if (!OpenTable())
            return false;
        WriteRecords();
        if (!CloseTable() && !m_reported) {
            ReportSaveError(m_filePath.GetString(), SAVE_ERROR_DRIVE);
            m_ok = false;
        }
        if (m_ok)
            ++m_tablesWritten;
        if (m_cancel || !m_ok)
            return false;
    }
    return true;
}

bool CDbRepairDlg::WriteRecords()
{
    ULONGLONG total = m_extractor->GetRecordCount();
    m_totalText = Decimal(total);
    int shown = 0;
    m_progress.SetPos(0);
    UpdateData(FALSE);
    for (ULONGLONG j = 0; j < total; ++j) {
        if (!m_extractor->WriteRecord() && m_extractor->GetStatus() != DB_STATUS_NONE) {
            // An ODBC failure was shown with the driver's own text.
            if (m_extractor->GetStatus() != DB_STATUS_ODBC_FAILED)
                ReportSaveError(m_filePath.GetString(), m_extractor->GetStatus());
            m_ok = false;
            m_reported = true;
            return false;
        }
        // The next record, or the end of the object: a record is never written twice.
        if (j + 1 < total && !m_extractor->MoveNext() && !m_extractor->SeekRecord(j + 1)) {
            CString text;
            text.Format(LoadStringText(IDS_DB_RECORD_UNREACHABLE).c_str(), m_tableText.GetString(),
                        (unsigned long long)(j + 1));
            PromptMessage(IDS_DB_RECORD_UNREACHABLE, text.Str(), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        int percent = (int)(j * 100 / total);
        if (percent != shown) {
            shown = percent;
            m_progress.SetPos(percent);
            m_currentText = Decimal(j);
            UpdateData(FALSE);
        }
        PumpOneMessage(this);
        if (m_cancel)
            break;
    }
    return true;
}

bool CDbRepairDlg::OpenTable()
{
    CString base;
    const std::string output = m_outputPath.Str();
    if (!output.empty() && output.back() == '\\') {
        base = JoinPathString(m_outputPath, m_record->GetName());
        m_filePath = AddOutputExtension(base.GetString(), m_mode);
        if (!ConfirmOverwrite(m_filePath.GetString()))
            return false;
    } else {
        base = m_outputPath;
        m_filePath = m_outputPath;
    }
    CloseTable();
    CDbTableDef* def = FindDbTableInfo(*m_document, m_record);
    if (!def) {
        CString text;
        text.Format(LoadStringText(IDS_DB_NO_DEFINITION).c_str(), m_document->GetDisplayName(m_record));
        PromptMessage(IDS_DB_NO_DEFINITION, text.Str(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // The engine that found the object reads it, whatever the document's type is now.
    m_extractor = CreateDbExtractor(*m_document, m_record, def, DbObjectEngine(*m_document, m_record));
    if (!m_extractor)
        return false;
    if (!m_extractor->OpenExtractorOutput(m_record, base.GetString(), m_outputPath.GetString(), m_mode)) {
        bool unsafeName = m_extractor->GetStatus() == DB_STATUS_UNSAFE_NAME;
        CloseTable();
        if (unsafeName) {
            // The table's or a column's name cannot be written in this output: say so.
            CString text;
            text.Format(LoadStringText(IDS_DB_UNSAFE_NAME).c_str(), def->name);
            PromptMessage(IDS_DB_UNSAFE_NAME, text.Str(), MB_OK | MB_ICONEXCLAMATION);
        } else {
            ReportSaveError(base.GetString(), SAVE_ERROR_CANNOT_CREATE);
        }
        return false;
    }
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
    m_tableText = m_document->GetDisplayName(m_record);
    return true;
}

bool CDbRepairDlg::CloseTable()
{
    if (!m_extractor)
        return true;
    m_extractor->Close();
    int status = m_extractor->GetStatus();
    if (status == DB_STATUS_ODBC_FAILED)
        m_reported = true;
    DeleteDbExtractor(m_extractor);
    m_extractor = nullptr;
    return status == DB_STATUS_NONE;
}

void CDbRepairDlg::OnCancel()
{
    // Cancel only stops the run; the run ends the dialog.
    m_cancel = 1;
    if (!m_running)
        EndDialog(IDCANCEL);
}

HBRUSH CDbRepairDlg::OnCtlColor(CDC* dc, CWnd*, UINT kind)
{
    if (kind != CTLCOLOR_DLG && kind != CTLCOLOR_STATIC)
        return nullptr;
    if (dc)
        dc->SetBkColor(kDbRepairDialogColor);
    return DialogBrush();
}

void CDbRepairDlg::OnDestroy()
{
    KillTimer(START_TIMER);
    CloseTable();
    CDialog::OnDestroy();
}
