#include "wizard/FileResultPage.h"

#include "core/DiskVolume.h"
#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryPath.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/Time.h"
#include "platform/winui/ShellInfo.h"
#include "resources/resource.h"
#include "ui/PageFurniture.h"
#include "ui/PageUtilities.h"
#include "ui/TypeFilterDlg.h"
#include "wizard/RecordDisplay.h"

#include <cstdio>
#include <cstring>

namespace {

enum : int {
    IDC_LOGO = 1007,
    IDC_HELP_BUTTON = 1008,
    IDC_LIST = 1034,
    IDC_RECOVER = 1035,
    IDC_FILTER = 1036,
    IDC_DONE = 1037,
    IDC_MESSAGE = 1038,
    IDC_PREVIEW = 1065,
};

enum : int {
    CMD_HELP = 1008,
    CMD_DONE = 1037,
};

const UINT IDS_HINT = 51229;
const COLORREF kMessageBackground = 0xEFD6BC;

const int kInsertedColumns = 5;

} // namespace

BEGIN_MESSAGE_MAP(CFileResultPage, CResultListPage)
    ON_WM_DESTROY()
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_LIST, OnItemChanged)
    ON_BN_CLICKED(IDC_PREVIEW, OnPreview)
    ON_BN_CLICKED(IDC_FILTER, OnFilter)
    ON_BN_CLICKED(IDC_DONE, OnDone)
    ON_BN_CLICKED(IDC_HELP_BUTTON, OnHelpButton)
END_MESSAGE_MAP()

CFileResultPage::CFileResultPage(CWnd* parent) : CResultListPage(IDD, parent) {}

CFileResultPage::~CFileResultPage()
{
    FreeShownCopy();
}

void CFileResultPage::DoDataExchange(CDataExchange* dx)
{
    CWizardPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_LIST, m_list);
    DDX_Control(dx, IDC_MESSAGE, m_message);
    DDX_Control(dx, IDC_PREVIEW, m_preview);
    DDX_Control(dx, IDC_RECOVER, m_recover);
    DDX_Control(dx, IDC_FILTER, m_filter);
    DDX_Control(dx, IDC_DONE, m_done);
    DDX_Control(dx, IDC_HELP_BUTTON, m_help);
    DDX_Control(dx, IDC_LOGO, m_logo);
}

BOOL CFileResultPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    m_document = GetDocument();

    m_help.SetBitmapIds(IDB_HELP_U, IDB_HELP_D, IDB_HELP_F, 0);
    m_help.SizeToBitmap();
    m_help.SetWindowPos(nullptr, 682, 13, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_logo.SetBitmapIds(IDB_LOGO_U, IDB_LOGO_D, IDB_LOGO_F, 0);
    m_logo.SizeToBitmap();
    m_logo.SetWindowPos(nullptr, 30, 525, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_logo.ShowWindow(SW_HIDE);

    m_message.SetBkColor(kMessageBackground);
    PlaceInstructionBand(m_message);
    m_message.SetWindowText(LoadStringText(IDS_HINT).c_str());

    m_list.SetWindowPos(nullptr, 46, 150, 705, 322, SWP_NOZORDER);
    struct {
        CSkinButton* button;
        UINT up, down, hover, disabled;
        int x, y;
    } buttons[] = {
        {&m_preview, IDB_PREVIEW_U, IDB_PREVIEW_D, IDB_PREVIEW_F, IDB_PREVIEW_X, 157, 497},
        {&m_recover, IDB_RECOVER_U, IDB_RECOVER_D, IDB_RECOVER_F, IDB_RECOVER_X, 307, 497},
        {&m_filter, IDB_FILTER_U, IDB_FILTER_D, IDB_FILTER_F, 0, 457, 497},
        {&m_done, IDB_DONE_U, IDB_DONE_D, IDB_DONE_F, 0, 608, 497},
    };
    for (auto& b : buttons) {
        b.button->SetBitmapIds(b.up, b.down, b.hover, b.disabled);
        b.button->SizeToBitmap();
        b.button->SetWindowPos(nullptr, b.x, b.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }

    PrepareListImages();
    InsertListColumns(kInsertedColumns);

    BuildShownList();
    SortAndShow();
    SetWindowEnabledAndRedraw(&m_preview, FALSE);
    SetWindowEnabledAndRedraw(&m_recover, FALSE);
    AddFrameRect(46, 150, 705, 322);
    m_list.InitCheckImages();
    return TRUE;
}

void CFileResultPage::FreeShownCopy()
{
    if (m_shownList && (!m_document || m_shownList != m_document->m_currentList))
        delete m_shownList;
    m_shownList = nullptr;
}

int CFileResultPage::BuildShownList()
{
    FreeShownCopy();
    m_columns.Forget();
    if (!m_document || !m_document->m_currentList)
        return 0;
    CCorvessaDoc& doc = *m_document;
    if (!IsFilterActive(doc)) {
        m_shownList = doc.m_currentList;
        return 1;
    }
    auto* copy = new CFileRecordList();
    CFileRecordList& current = *doc.m_currentList;
    for (int i = 0; i < current.GetCount(); ++i) {
        const CFileRecord* r = current.GetAt(i);
        if (r && PassesTypeFilter(doc, *r) && PassesDateFilter(doc, *r) && !copy->Add(r))
            break; // out of memory: the records so far are shown
    }
    m_shownList = copy;
    return 1;
}

int CFileResultPage::ResultColumnToRecordColumn(int columnId)
{
    switch (columnId) {
    case RESULT_COLUMN_SIZE: return RECORD_COLUMN_SIZE;
    case RESULT_COLUMN_TYPE: return RECORD_COLUMN_EXTENSION;
    case RESULT_COLUMN_MODIFIED: return RECORD_COLUMN_MODIFIED;
    case RESULT_COLUMN_FOLDER: return RECORD_COLUMN_PARENT;
    case RESULT_COLUMN_STATE: return RECORD_COLUMN_STATE;
    default: return RECORD_COLUMN_NAME;
    }
}

void CFileResultPage::SortAndShow()
{
    SortAndShowList();
}

void CFileResultPage::OnListShown()
{
    SetItemButtons();
}

void CFileResultPage::GetColumnText(const CFileRecord* record, int columnId, char* text, int textSize)
{
    if (!text || textSize <= 0)
        return;
    text[0] = 0;
    if (!record || !m_document)
        return;
    CCorvessaDoc& doc = *m_document;
    switch (columnId) {
    case RESULT_COLUMN_NAME: lstrcpyn(text, doc.GetDisplayName(record), textSize); break;
    case RESULT_COLUMN_SIZE: FormatSizeText(record->m_size, text, (size_t)textSize); break;
    case RESULT_COLUMN_TYPE: {
        CString type;
        doc.GetTypeText(record, type);
        lstrcpyn(text, type, textSize);
        break;
    }
    case RESULT_COLUMN_MODIFIED: FormatRecordTime(record->m_modified, text, (size_t)textSize); break;
    case RESULT_COLUMN_FOLDER: {
        CString path;
        if (!doc.m_engine.GetEntryPath(*record, path))
            break;
        char buffer[1024];
        lstrcpyn(buffer, path, (int)sizeof buffer);
        WORD code = doc.m_volume ? doc.m_volume->m_fsCode : 0;
        if (code == FS_FAT || code == FS_FAT32) {
            // Every deleted folder on the way shows its mark replaced.
            for (const auto& part : MarkedPathComponents(buffer)) {
                char name[sizeof buffer];
                memcpy(name, buffer + part.first, part.second);
                name[part.second] = 0;
                doc.ReplaceDeletedMark(name, 0);
                memcpy(buffer + part.first, name, part.second);
            }
        } else if (buffer[0] && (BYTE)buffer[1] == 0xE5) {
            doc.ReplaceDeletedMark(buffer + 1, 0);
        }
        const char* rest = buffer[0] == '\\' ? buffer + 1 : buffer;
        // An image's path has no closing backslash of its own.
        const char* source = doc.m_engine.GetSourcePathText();
        size_t n = strlen(source);
        const char* last = n ? _mbsdec(source, source + n) : nullptr;
        bool join = last && rest[0] && !(last == source + n - 1 && *last == '\\');
        snprintf(text, (size_t)textSize, "%s%s%s", source, join ? "\\" : "", rest);
        break;
    }
    case RESULT_COLUMN_STATE: {
        CString state;
        doc.GetStateText(record, state);
        lstrcpyn(text, state, textSize);
        break;
    }
    default: break;
    }
}

void CFileResultPage::SetItemButtons()
{
    BOOL any = m_list.GetSafeHwnd() && m_list.GetSelectedCount() > 0;
    SetWindowEnabledAndRedraw(&m_preview, any);
    SetWindowEnabledAndRedraw(&m_recover, any);
}

void CFileResultPage::OnItemChanged(NMHDR* header, LRESULT* result)
{
    *result = 0;
    NMLISTVIEW* change = (NMLISTVIEW*)header;
    SetItemButtons();
    if (m_previewerCreated && m_previewer.m_open) {
        int item = m_list.GetNextItem(-1, LVNI_SELECTED);
        if (CFileRecord* record = ShownRecordAt(item))
            OpenPreviewer(m_previewer, record, m_document);
    }
    m_list.OnItemStateChanged(change);
}

void CFileResultPage::OnPreview()
{
    int item = m_list.GetNextItem(-1, LVNI_SELECTED);
    CFileRecord* record = ShownRecordAt(item);
    if (!record)
        return;
    if (!m_previewerCreated) {
        if (!m_previewer.Create(CPreviewerDlg::IDD, this))
            return;
        m_previewerCreated = 1;
    }
    OpenPreviewer(m_previewer, record, m_document);
}

void CFileResultPage::OnFilter()
{
    CTypeFilterDlg dialog(nullptr, m_document);
    if (dialog.DoModal() != IDOK)
        return;
    BuildShownList();
    SortAndShow();
}

void CFileResultPage::SendCommand(int command)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, 0, (LPARAM)command);
}

void CFileResultPage::OnDone()
{
    SendCommand(CMD_DONE);
}

void CFileResultPage::OnHelpButton()
{
    SendCommand(CMD_HELP);
}

void CFileResultPage::OnDestroy()
{
    CWizardPage::OnDestroy();
    ReleaseListAndPreviewer();
    FreeShownCopy();
}
