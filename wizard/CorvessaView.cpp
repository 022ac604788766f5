#include "wizard/CorvessaView.h"

#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "core/TextFormat.h"
#include "database/ui/DbRecordListDlg.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/FrameWnd.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/Modules.h"
#include "platform/winui/CommCtrl.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "ui/ResultFolderTree.h"
#include "wizard/ListFillProgressDlg.h"
#include "wizard/ThumbBitmapArray.h"
#include "wizard/RecordDisplay.h"
#include "wizard/ResultListRows.h"

#include <cstdio>
#include <cstring>

IMPLEMENT_DYNCREATE(CCorvessaView, CListView)

BEGIN_MESSAGE_MAP(CCorvessaView, CListView)
ON_NOTIFY_REFLECT(LVN_GETDISPINFO, OnGetDispInfo)
ON_NOTIFY_REFLECT(LVN_ODFINDITEM, OnFindItem)
ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, OnColumnClick)
ON_NOTIFY_REFLECT(LVN_ENDLABELEDIT, OnEndLabelEdit)
ON_NOTIFY_REFLECT(NM_DBLCLK, OnDoubleClick)
ON_NOTIFY_REFLECT(NM_RCLICK, OnRightClick)
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
ON_WM_KEYDOWN()
ON_WM_DESTROY()
ON_COMMAND(VIEW_MODE_DETAILS, OnViewDetails)
ON_COMMAND(VIEW_MODE_THUMBNAILS, OnViewThumbnails)
ON_MESSAGE(WM_THUMBNAILS_READY, OnThumbnailsReady)
ON_COMMAND(ID_LIST_RECOVER_ALL, OnRecoverAll)
ON_COMMAND(ID_LIST_RECOVER_SELECTED, OnRecoverSelected)
ON_COMMAND(ID_LIST_REPAIR_ZIP, OnRepairZip)
ON_COMMAND(ID_LIST_SELECT_ALL, OnSelectAll)
ON_COMMAND(ID_LIST_SELECT_DELETED, OnSelectDeleted)
ON_COMMAND(ID_LIST_INVERT_SELECTION, OnInvertSelection)
ON_COMMAND(ID_LIST_RENAME, OnRename)
ON_COMMAND(ID_LIST_CLUSTER_HEX, OnClusterView)
ON_COMMAND(ID_LIST_FILE_HEX, OnFileHexView)
ON_COMMAND(ID_LIST_PREVIEW, OnPreview)
ON_COMMAND(ID_LIST_SPLIT_EXPORT, OnSplitExport)
ON_COMMAND(ID_LIST_FIND_NEXT_START, OnFindNextStart)
ON_COMMAND(ID_LIST_MAIL_RECOVERY, OnMailRecovery)
ON_COMMAND(ID_LIST_PICK_TABLE_NAME, OnPickTableName)
ON_COMMAND(ID_LIST_HISTORY_VIEWER, OnHistoryViewer)
ON_COMMAND(ID_LIST_MESSENGER_LOG, OnMessengerLog)
ON_COMMAND(ID_LIST_WIPE_FILE, OnWipeFile)
ON_COMMAND(ID_LIST_ERASE_ENTRY, OnEraseEntry)
ON_COMMAND(ID_LIST_SECTOR_SAVE, OnSectorSave)
ON_COMMAND(ID_LIST_FAT_COPY_FILES, OnFatCopyForFiles)
ON_COMMAND(ID_LIST_FAT_COPY_FOLDERS, OnFatCopyForFolders)
ON_COMMAND(ID_LIST_FILE_FAT, OnFileFatWindow)
ON_COMMAND(ID_LIST_DISK_FAT, OnDiskFatViewer)
ON_COMMAND(ID_LIST_CLUSTER_COMPARE, OnClusterCompare)
ON_COMMAND(ID_LIST_COMPARE, CompareSelected)
ON_COMMAND(32798, OnEmptyCommand)
ON_COMMAND(32803, OnEmptyCommand)
ON_COMMAND(32814, OnEmptyCommand)
ON_COMMAND(32833, OnEmptyCommand)
ON_COMMAND(32834, OnEmptyCommand)
ON_COMMAND(32922, OnEmptyCommand)
ON_COMMAND(32923, OnEmptyCommand)
ON_COMMAND(32924, OnEmptyCommand)
ON_COMMAND(32928, OnEmptyCommand)
ON_COMMAND(32931, OnEmptyCommand)
ON_COMMAND(32935, OnEmptyCommand)
ON_COMMAND(32960, OnEmptyCommand)
END_MESSAGE_MAP()

namespace {

const UINT IDS_CANNOT_OPEN_FOLDER = 51254;
const UINT kListSourceIconStyle = 0x8004;
const BYTE kDeletedMark = 0xE5;

struct ColumnInfo {
    UINT title;
    int width;
    int format;
};

const ColumnInfo kColumns[CCorvessaView::MAX_COLUMNS] = {
    // The status and the three times as wide as their longest texts in the program's font.
    {51225, 150, LVCFMT_LEFT},  {51261, 110, LVCFMT_LEFT},  {51234, 200, LVCFMT_LEFT},  {51217, 80, LVCFMT_RIGHT},
    {51231, 80, LVCFMT_RIGHT},  {51262, 150, LVCFMT_LEFT},  {51233, 150, LVCFMT_LEFT},  {51264, 150, LVCFMT_LEFT},
    {51232, 130, LVCFMT_LEFT},  {51230, 300, LVCFMT_LEFT},  {51432, 150, LVCFMT_RIGHT}, {51433, 130, LVCFMT_RIGHT},
    {51559, 80, LVCFMT_LEFT},   {51731, 150, LVCFMT_LEFT},
};

const UINT kIcons[CCorvessaView::ICON_COUNT] = {140, 142, 144, 145, 170, 162, 147, 148, 201,
                                                 203, 206, 209, 178, 291, 289, 293, 323, 343};

HICON LoadViewIcon(UINT id)
{
    if (CWinApp* app = AfxGetApp())
        if (HICON icon = app->LoadIcon(id))
            return icon;
    return ::LoadIcon(nullptr, MAKEINTRESOURCE(id));
}

bool IsFatVolume(const CDiskVolume* volume)
{
    return volume && (volume->m_fsCode == FS_FAT || volume->m_fsCode == FS_FAT32);
}

} // namespace

CCorvessaView::~CCorvessaView()
{
    // The thread is joined before anything it reports to goes.
    StopThumbnails();
    ThumbBitmaps().RemoveAllBitmaps();
}

int& CCorvessaView::SortColumn()
{
    static int column = RECORD_COLUMN_NAME;
    return column;
}

int& CCorvessaView::SortDirection()
{
    static int direction = 1;
    return direction;
}

BOOL CCorvessaView::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                           CCreateContext* context)
{
    m_oldControls = CommonControlsAreOld();
    style |= LVS_REPORT | LVS_SHOWSELALWAYS | LVS_EDITLABELS | (m_oldControls ? 0 : LVS_OWNERDATA);
    return CListView::Create(className, windowName, style, rect, parent, id, context);
}

CCorvessaDoc* CCorvessaView::GetDoc() const
{
    auto* document = dynamic_cast<CResultDocument*>(GetDocument());
    return document ? document->m_doc : nullptr;
}

CFileRecord* CCorvessaView::GetListItem(int index) const
{
    CCorvessaDoc* doc = GetDoc();
    if (!doc || !doc->m_currentList || index < 0 || index >= doc->m_currentList->GetCount())
        return nullptr;
    return doc->m_currentList->GetAt(index);
}

int CCorvessaView::GetSourceKind() const
{
    CCorvessaDoc* doc = GetDoc();
    return doc ? doc->m_engine.GetSourceKind() : 0;
}

int CCorvessaView::IconIndex(UINT iconId)
{
    for (int i = 0; i < ICON_COUNT; ++i)
        if (kIcons[i] == iconId)
            return i;
    return -1;
}

void CCorvessaView::OnInitialUpdate()
{
    if (m_firstTime) {
        BuildColumns();
        BuildImageLists();
        m_firstTime = 0;
    }
    CListView::OnInitialUpdate();
}

void CCorvessaView::OnUpdate(CView*, LPARAM, CObject*)
{
    CCorvessaDoc* doc = GetDoc();
    if (doc && doc->m_currentList)
        Refill();
    else
        ShowNoList();
}

void CCorvessaView::OnDraw(CDC*) {}

void CCorvessaView::AddColumn(int column)
{
    if (column < 0 || column >= MAX_COLUMNS || m_shownColumns >= MAX_COLUMNS)
        return;
    char title[101];
    lstrcpyn(title, LoadStringText(kColumns[column].title).c_str(), (int)sizeof title);
    GetListCtrl().InsertColumn(m_shownColumns, title, kColumns[column].format, kColumns[column].width);
    m_columnMap[m_shownColumns++] = column;
}

void CCorvessaView::BuildColumns()
{
    CListCtrl& list = GetListCtrl();
    // Column 0 stays; the others follow the content kind.
    if (m_shownColumns == 0)
        AddColumn(0);
    while (m_shownColumns > 1) {
        list.DeleteColumn(m_shownColumns - 1);
        --m_shownColumns;
    }
    CCorvessaDoc* doc = GetDoc();
    if (!doc)
        return;
    if (doc->m_contentKind == 2) {
        for (int column : {10, 11, 4, 2})
            AddColumn(column);
        if (doc->m_dbEngine == 3 || doc->m_dbEngine == 4)
            AddColumn(13);
        return;
    }
    for (int column = 1; column <= 9; ++column)
        if (doc->m_columnFlags[column - 1])
            AddColumn(column);
}

void CCorvessaView::BuildImageLists()
{
    m_largeIcons.Create(32, 32, ILC_COLOR24 | ILC_MASK, 8, 2);
    m_smallIcons.Create(16, 16, ILC_COLOR24 | ILC_MASK, 8, 2);
    for (UINT id : kIcons) {
        HICON icon = LoadViewIcon(id);
        m_largeIcons.Add(icon);
        m_smallIcons.Add(icon);
    }
    GetListCtrl().SetImageList(&m_smallIcons, LVSIL_SMALL);
    GetListCtrl().SetImageList(&m_largeIcons, LVSIL_NORMAL);
}

void CCorvessaView::ShowNoList()
{
    if (!GetSafeHwnd())
        return;
    if (m_oldControls)
        GetListCtrl().DeleteAllItems();
    else
        GetListCtrl().SetItemCount(0);
    DropStaleToolRecords();
}

bool CCorvessaView::CommonControlsAreOld()
{
    HMODULE module = ::GetModuleHandle(COMMON_CONTROLS_MODULE);
    auto getVersion = module ? (DLLGETVERSIONPROC)::GetProcAddress(module, "DllGetVersion") : nullptr;
    DWORD major = 4, minor = 0;
    if (getVersion) {
        DLLVERSIONINFO info{};
        info.cbSize = sizeof info;
        if (getVersion(&info) == 0) {
            major = info.dwMajorVersion;
            minor = info.dwMinorVersion;
        }
    }
    return major < 4 || (major == 4 && minor < 70);
}

void CCorvessaView::InsertRow(CListCtrl& list, int index, CFileRecord* record)
{
    if (!record)
        return;
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = index;
    item.lParam = (LPARAM)record;
    if (!m_oldControls) {
        item.pszText = LPSTR_TEXTCALLBACK;
        item.iImage = I_IMAGECALLBACK;
        list.InsertItem(&item);
        return;
    }
    char text[1024];
    GetColumnText(record, GetShownColumn(0), text, sizeof text);
    item.pszText = text;
    item.iImage = GetItemImage(record);
    const int row = list.InsertItem(&item);
    for (int position = 1; row >= 0 && position < m_shownColumns; ++position) {
        GetColumnText(record, GetShownColumn(position), text, sizeof text);
        list.SetItemText(row, position, text);
    }
}

void CCorvessaView::Fill(int column)
{
    SortColumn() = column;
    Refill();
}

void CCorvessaView::RefillIfSource()
{
    if (GetSourceKind())
        Refill();
}

void CCorvessaView::Refill()
{
    CCorvessaDoc* doc = GetDoc();
    if (!doc || !doc->m_currentList || !GetSafeHwnd())
        return;
    CWaitCursor wait;
    ShowNoList();
    // The viewer's entries point into the list being replaced.
    if (m_history.m_hWnd) {
        m_history.ClearFileList();
        m_history.Refresh();
    }
    CFileRecordList& records = *doc->m_currentList;
    records.m_compare = CompareFileRecords;
    records.Sort(SortColumn(), SortDirection(), doc);
    m_lastList = &records;
    m_lastColumn = SortColumn();
    DropStaleToolRecords();
    ResetThumbnailJobs();
    if (m_oldControls) {
        // Rows one by one; many under the progress dialog, whose Cancel keeps the rows so far.
        if (records.GetCount() > kFillProgressRows) {
            CListFillProgressDlg progress(this, this);
            progress.DoModal();
        } else {
            for (int i = 0; i < records.GetCount(); ++i)
                InsertRow(GetListCtrl(), i, records.GetAt(i));
        }
        Invalidate();
        return;
    }
    GetListCtrl().SetItemCountEx(records.GetCount(), 0);
    Invalidate();
}

void CCorvessaView::GetColumnText(const CFileRecord* record, int column, char* text, int textSize)
{
    if (!text || textSize <= 0)
        return;
    text[0] = 0;
    CCorvessaDoc* doc = GetDoc();
    if (!record || !doc || !doc->m_currentList || !doc->m_volume)
        return;
    char buffer[1024];
    buffer[0] = 0;
    CString part;
    switch (column) {
    case 0: lstrcpyn(buffer, doc->GetDisplayName(record), (int)sizeof buffer); break;
    case 1: lstrcpyn(buffer, doc->GetDisplayShortName(record), (int)sizeof buffer); break;
    case 2:
        doc->GetStateText(record, part);
        lstrcpyn(buffer, part, (int)sizeof buffer);
        break;
    case 3: {
        const unsigned long low = (unsigned long)(DWORD)record->m_location;
        if (record->m_status == RECORD_STATUS_LOG_FOLDER || record->m_status == RECORD_STATUS_LOG_FOLDER + 1 ||
            record->IsDirectory()) {
            snprintf(buffer, sizeof buffer, "%lu", low);
            break;
        }
        DWORD cluster = GetFirstDataCluster(doc, record);
        if (doc->m_volume->m_fsCode == FS_NTFS && cluster == 0) {
            if (record->m_location != 0)
                cluster = doc->m_volume->SectorToCluster(record->m_location);
            else {
                snprintf(buffer, sizeof buffer, "%lu", low);
                break;
            }
        }
        snprintf(buffer, sizeof buffer, "%lu", (unsigned long)cluster);
        break;
    }
    case 4: FormatSizeText(record->m_size, buffer, sizeof buffer); break;
    case 5: FormatRecordTime(record->m_created, buffer, sizeof buffer); break;
    case 6: FormatRecordTime(record->m_modified, buffer, sizeof buffer); break;
    case 7: FormatRecordTime(record->m_accessed, buffer, sizeof buffer); break;
    case 8:
        doc->GetTypeText(record, part);
        lstrcpyn(buffer, part, (int)sizeof buffer);
        break;
    case 9:
        if (!doc->m_engine.GetEntryPath(*record, part))
            break;
        lstrcpyn(buffer, part, (int)sizeof buffer);
        // The deletion mark of the first folder (after the leading backslash).
        if (buffer[0] == '\\' && (BYTE)buffer[1] == kDeletedMark)
            doc->ReplaceDeletedMark(buffer + 1, 0);
        break;
    default:
        // Database object names, row counts and page ranges come from the
        // database subsystem's object pages; none are known here.
        break;
    }
    lstrcpyn(text, buffer, textSize);
}

int CCorvessaView::FatItemIcon(const CFileRecord& record)
{
    CCorvessaDoc& doc = *GetDoc();
    const bool sourceIcons = doc.m_engine.m_listIconStyle == kListSourceIconStyle;
    switch (record.m_kind) {
    case 140: return IconIndex(140);
    case 142:
    case 170: return IconIndex(142);
    case 144: return sourceIcons ? IconIndex(140) : IconIndex(144);
    case 145: return sourceIcons ? IconIndex(142) : IconIndex(145);
    case 148: return IconIndex(148);
    case 162: return IconIndex(162);
    default: break;
    }
    const bool marked = (BYTE)record.m_shortName[0] == kDeletedMark;
    if (record.m_size == 0)
        return IconIndex(marked ? 206 : 147);
    UINT icon = marked ? 209 : 147;
    const CDiskVolume* volume = doc.m_volume;
    const int copies = volume->GetFatCopiesInUse();
    for (int copy = 0; copy < copies; ++copy) {
        if (volume->AreFileClustersFree(record, copy))
            icon = 206;
        else if (volume->IsFirstClusterFree(record, copy))
            icon = 178;
        else if (!volume->IsChainComplete(record, copy)) {
            if (copy == 0)
                icon = 201;
            else if (icon == 147)
                icon = 203;
        } else if (marked)
            icon = 209;
        else if (icon == 201)
            icon = 203;
    }
    return IconIndex(icon);
}

int CCorvessaView::GetItemImage(const CFileRecord* record)
{
    CCorvessaDoc* doc = GetDoc();
    if (!record || !doc)
        return -1;
    if (doc->m_contentKind == 3) {
        switch (record->m_kind) {
        case 289: return IconIndex(289);
        case 291:
        case 344: return IconIndex(291);
        case 293: return IconIndex(293);
        case 323: return IconIndex(323);
        case 343: return IconIndex(343);
        default: return -1;
        }
    }
    if (IsFatVolume(doc->m_volume))
        return FatItemIcon(*record);
    if (record->IsDirectory())
        return IconIndex(142);
    return IconIndex(doc->IsEntryDeleted(record) ? 209 : 147);
}

void CCorvessaView::OnGetDispInfo(NMHDR* header, LRESULT* result)
{
    *result = 0;
    auto* info = reinterpret_cast<NMLVDISPINFO*>(header);
    CCorvessaDoc* doc = GetDoc();
    if (!doc || !doc->m_currentList || !doc->m_volume || info->item.iItem == -1)
        return;
    const CFileRecord* record = GetListItem(info->item.iItem);
    if (!record)
        return;
    if ((info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0)
        GetColumnText(record, GetShownColumn(info->item.iSubItem), info->item.pszText, info->item.cchTextMax);
    if (info->item.mask & LVIF_IMAGE) {
        int image = 0;
        if (m_viewMode == VIEW_MODE_THUMBNAILS && GetThumbnailImage(const_cast<CFileRecord*>(record), info->item.iItem, image))
            info->item.iImage = image;
        else
            info->item.iImage = GetItemImage(record);
    }
    if (info->item.mask & LVIF_INDENT)
        info->item.iIndent = 0;
}

void CCorvessaView::OnFindItem(NMHDR* header, LRESULT* result)
{
    CCorvessaDoc* doc = GetDoc();
    const int focused = GetListCtrl().GetNextItem(-1, LVNI_FOCUSED);
    if (!doc || !doc->m_currentList) {
        *result = -1;
        return;
    }
    *result = FindResultRowByPrefix(*doc, doc->m_currentList, focused, *reinterpret_cast<NMLVFINDITEM*>(header));
}

void CCorvessaView::OnColumnClick(NMHDR* header, LRESULT* result)
{
    *result = 0;
    CCorvessaDoc* doc = GetDoc();
    if (!doc || !doc->m_currentList)
        return;
    const int column = GetShownColumn(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
    if (column < 0)
        return;
    SortColumn() = column;
    if (m_lastList == doc->m_currentList && m_lastColumn == column)
        SortDirection() = SortDirection() == 1 ? 2 : 1;
    Refill();
}

void CCorvessaView::OnEndLabelEdit(NMHDR* header, LRESULT* result)
{
    *result = 0;
    auto* info = reinterpret_cast<NMLVDISPINFO*>(header);
    const char* text = info->item.pszText;
    if (!text)
        return;
    const size_t length = std::strlen(text);
    if (length < 1 || length > 255 || !CheckFileNameOrWarn(text))
        return;
    CFileRecord* record = GetListItem(info->item.iItem);
    if (!record || !record->SetName(text))
        return;
    GetListCtrl().RedrawItems(info->item.iItem, info->item.iItem);
    *result = 1;
}

void CCorvessaView::OpenFocused(bool firstSelected)
{
    CCorvessaDoc* doc = GetDoc();
    if (!doc || !doc->m_currentList)
        return;
    const int row = GetListCtrl().GetNextItem(-1, firstSelected ? LVNI_SELECTED : LVNI_FOCUSED);
    CFileRecord* record = GetListItem(row);
    if (!record)
        return;
    auto tellTree = [&] {
        if (m_folderTree && m_folderTree->GetSafeHwnd())
            m_folderTree->SendMessage(WM_RESULT_TREE_OPEN_FOLDER, 0, (LPARAM)record);
    };
    if (doc->m_currentList == &doc->m_fileTypeFolders) {
        tellTree();
        return;
    }
    if (!record->IsDirectory() || !doc->IsSourceSet())
        return;
    if (!doc->m_engine.OpenEntryFolder(*record)) {
        char text[1024];
        snprintf(text, sizeof text, LoadStringText(IDS_CANNOT_OPEN_FOLDER).c_str(), doc->GetDisplayName(record));
        PromptMessage(IDS_CANNOT_OPEN_FOLDER, text, MB_OK | MB_ICONSTOP);
        return;
    }
    tellTree();
}

void CCorvessaView::OnDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    OpenFocused(false);
}

void CCorvessaView::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (key == VK_RETURN) {
        if (m_skipEnter)
            m_skipEnter = 0;
        else
            OpenFocused(true);
        return;
    }
    if (key == VK_TAB && m_folderTree && m_folderTree->GetSafeHwnd()) {
        m_folderTree->SetFocus();
        return;
    }
    Default();
    FollowFocus();
    (void)repeat;
    (void)flags;
}

void CCorvessaView::PrepareListMenu(CMenu& popup)
{
    // The frame's two enabling queries answer no.
    popup.EnableMenuItem(ID_LIST_OPEN_WITH, MF_BYCOMMAND | MF_GRAYED);
    popup.EnableMenuItem(ID_LIST_RECOVER_ALL, MF_BYCOMMAND | MF_GRAYED);
    const UINT selected = GetListCtrl().GetSelectedCount();
    bool folder = false;
    if (selected == 1) {
        const CFileRecord* record = GetListItem(GetListCtrl().GetNextItem(-1, LVNI_SELECTED));
        folder = record && record->IsDirectory();
    }
    const UINT single[] = {ID_LIST_REPAIR_ZIP, ID_LIST_FILE_HEX, ID_LIST_PREVIEW, ID_LIST_DETAILS};
    for (UINT id : single)
        popup.EnableMenuItem(id, MF_BYCOMMAND | (selected == 1 && !folder ? MF_ENABLED : MF_GRAYED));
    popup.EnableMenuItem(ID_LIST_RECOVER_SELECTED, MF_BYCOMMAND | MF_ENABLED);
    popup.EnableMenuItem(ID_LIST_RENAME, MF_BYCOMMAND | (selected == 1 ? MF_ENABLED : MF_GRAYED));
    AddEraseItem(popup);
}

void CCorvessaView::OnRightClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    CCorvessaDoc* doc = GetDoc();
    if (!doc)
        return;
    POINT at{};
    ::GetCursorPos(&at);
    CMenu menu;
    if (doc->m_contentKind == 3) {
        if (menu.LoadMenu(IDR_MENU_MAIL_KIND))
            if (CMenu* popup = menu.GetSubMenu(0))
                popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, GetParentFrame());
        return;
    }
    if (GetListCtrl().GetSelectedCount() == 0 || !menu.LoadMenu(IDR_MENU_LIST_POPUP))
        return;
    if (CMenu* popup = menu.GetSubMenu(0)) {
        PrepareListMenu(*popup);
        popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, GetParentFrame());
    }
}

void CCorvessaView::OnDestroy()
{
    StopThumbnails();
    if (GetSafeHwnd()) {
        GetListCtrl().SetImageList((HIMAGELIST) nullptr, LVSIL_SMALL);
        GetListCtrl().SetImageList((HIMAGELIST) nullptr, LVSIL_NORMAL);
    }
    Default();
}

void CCorvessaView::OnPickTableName()
{
    CCorvessaDoc* doc = GetDoc();
    const int row = GetListCtrl().GetNextItem(-1, LVNI_SELECTED);
    CFileRecord* record = GetListItem(row);
    if (!doc || !record || (record->m_status != RECORD_STATUS_DB_LIVE && record->m_status != RECORD_STATUS_DB_DELETED))
        return;
    if (ChooseDbObjectDefinition(*doc, record, this))
        GetListCtrl().RedrawItems(row, row);
}
