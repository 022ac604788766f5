#include "mail/stores/ui/AddressBookDlg.h"

#include "core/FileNames.h"
#include "core/UniqueFileName.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Files.h"
#include "platform/win32/Locale.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "ui/DestinationDialogs.h"
#include "wizard/saving/OverwriteDialogs.h"
#include "wizard/saving/SaveHelpers.h"

#include <cstdio>
#include <string>

namespace {

// The locales of the user's language choice, in their order.
const LCID kLocales[] = {0x409, 0x411, 0x804, 0x412, 0x404};

const int kColumnWidths[] = {150, 230, 100, 100};

} // namespace

BEGIN_MESSAGE_MAP(CAddressBookDlg, CDialog)
    ON_WM_TIMER()
    ON_COMMAND(ID_ADDRESS_START, OnStart)
    ON_COMMAND(IDC_ADDRESS_EXPORT, ExportAddressBookCsv)
END_MESSAGE_MAP()

CAddressBookDlg::CAddressBookDlg(CWnd* parent, CCorvessaDoc* document, CListCtrl* resultList)
    : CDialog(IDD_ADDRESS_BOOK, parent), m_reader(nullptr), m_document(document), m_resultList(resultList)
{
}

CAddressBookDlg::~CAddressBookDlg() = default;

void CAddressBookDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ADDRESS_LIST, m_list);
    DDX_Text(dx, IDC_ADDRESS_FILE_NAME, m_fileName);
    DDX_Text(dx, IDC_ADDRESS_COUNT, m_countText);
}

BOOL CAddressBookDlg::OnInitDialog()
{
    const LCID locale = ResolveLocale(GetUserDefaultLCID());
    m_languageIndex = 0;
    m_localeCodePage = 0xFFFF;
    for (int i = 0; i < (int)(sizeof kLocales / sizeof kLocales[0]); ++i)
        if (kLocales[i] == locale) {
            m_languageIndex = i;
            m_localeCodePage = (WORD)AnsiCodePageOfLocale(locale);
        }
    m_codePage = AnsiCodePageOfLocale(locale);
    CDialog::OnInitDialog();
    if (!m_document || !m_document->m_currentList || !m_document->m_volume)
        return FALSE;
    m_rowsShown = 0;
    const int row = m_resultList ? m_resultList->GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row < 0 || row >= m_document->m_currentList->GetCount())
        return FALSE;
    m_fileRecord = m_document->m_currentList->GetAt(row);
    if (!m_fileRecord || m_fileRecord->IsDirectory())
        return FALSE;
    m_fileName = m_document->GetDisplayName(m_fileRecord);
    m_fileSize = m_fileRecord->m_size;
    m_reader.SetVolume(m_document->m_volume);
    if (!m_reader.Open(m_fileRecord, m_document->m_engine.m_freeTestFatCopy, TRUE))
        return FALSE;
    m_kind = DetectKind();
    if (m_kind == ADDRESS_BOOK_NONE) {
        PromptMessageId(IDS_ADDRESS_NOT_MAIL_FILE, MB_OK);
        EndDialog(0);
        return FALSE;
    }
    for (int i = 0; i < 4; ++i)
        m_list.InsertColumn(i, LoadStringText(IDS_ADDRESS_COLUMN_NAME + 2 * i).c_str(), LVCFMT_LEFT, kColumnWidths[i],
                            i);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    m_countText = "0";
    UpdateData(FALSE);
    SetTimer(kStartTimer, 100);
    return TRUE;
}

int CAddressBookDlg::DetectKind()
{
    return CAddressBookReader::DetectKind(&m_reader, m_fileRecord ? m_fileRecord->GetName() : nullptr);
}

void CAddressBookDlg::OnTimer(UINT_PTR id)
{
    if (id != kStartTimer || !IsWindowVisible())
        return;
    KillTimer(kStartTimer);
    PostMessage(WM_COMMAND, ID_ADDRESS_START, 0);
}

void CAddressBookDlg::OnStart()
{
    ReadAddresses(&m_reader, m_kind);
}

void CAddressBookDlg::OnRecordsRefused()
{
    // Once per walk: the walk stops at the refused record.
    PromptMessageId(IDS_ADDRESS_NO_MEMORY, MB_OK | MB_ICONEXCLAMATION);
}

void CAddressBookDlg::ShowRecord(const AddressRecord& record)
{
    const int row = m_list.InsertItem(LVIF_TEXT | LVIF_STATE, m_list.GetItemCount(), record.name,
                                      INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK, 0, 0);
    m_list.SetItemText(row, 1, record.email);
    m_list.SetItemText(row, 2, record.phoneB);
    m_list.SetItemText(row, 3, record.phoneA);
    ++m_rowsShown;
    m_countText.Format("%d", (int)m_rowsShown);
    SetDlgItemText(IDC_ADDRESS_COUNT, m_countText);
}

int CAddressBookDlg::AskOverwrite(int size)
{
    return AskOverwriteExistingFile(m_path, m_path, size, &m_doNotAsk, &m_answer);
}

void CAddressBookDlg::ExportAddressBookCsv()
{
    CSaveFolderDlg folder(m_document, this);
    if (folder.DoModal() != IDOK)
        return;
    m_folder = folder.m_folder;
    // The book's name up to its first dot, made a plain file name.
    CString base = m_fileRecord && m_fileRecord->GetName() ? m_fileRecord->GetName() : "";
    const int dot = base.Find('.');
    if (dot >= 0)
        base = base.Left(dot);
    m_path = m_folder;
    if (!EndsWithBackslashString(m_path))
        m_path += "\\";
    m_path += SanitizeFileNameStrictString(base) + ".csv";

    const std::string text = AddressBookCsvText(m_records);
    const int size = (int)text.size();
    const bool exists = GetFileAttributes(m_path) != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        if (!m_doNotAsk) {
            if (!AskOverwrite(size))
                return;
        }
        if (m_answer == IDNO || m_answer == IDCANCEL)
            return;
        if (m_answer == IDC_OVERWRITE_SAVE_AS) {
            const CString unique = MakeUniqueFileName(m_path);
            if (unique.IsEmpty())
                return;
            m_path = unique;
        }
    }
    // Written beside the target and renamed over it only when whole, so a
    // failed write leaves the old file as it was.
    CString temporary = MakeUniqueFileName(m_path + ".tmp");
    if (temporary.IsEmpty())
        return;
    if (!WriteBufferToFile(temporary, (const BYTE*)text.data(), size, 0, 0, nullptr, nullptr, this, nullptr)) {
        DeleteFile(temporary);
        return;
    }
    if (exists)
        SetFileAttributes(m_path, FILE_ATTRIBUTE_NORMAL);
    if (!MoveFileEx(temporary, m_path, MOVEFILE_REPLACE_EXISTING)) {
        ReportSaveError(m_path, -1);
        DeleteFile(temporary);
    }
}
