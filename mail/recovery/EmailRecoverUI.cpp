#include "mail/recovery/EmailRecoverUI.h"

#include "core/CancelPump.h"
#include "core/CheckedAlloc.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "engine/FileRecordList.h"
#include "mail/stores/MailMessageParser.h"
#include "engine/RecoveryEngine.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Prompt.h"

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kTreeTextLimit = 127;
constexpr int kSplitterMinimum = 60;
constexpr COLORREF kListImageMask = RGB(0, 128, 128);

} // namespace

CEmailRecoverUI::CEmailRecoverUI() = default;

CEmailRecoverUI::~CEmailRecoverUI()
{
    DeleteOpenedAttachments();
}

void CEmailRecoverUI::OnMessageCounts(DWORD live, DWORD deleted)
{
    liveCount = live;
    deletedCount = deleted;
    UpdateFolderCounts();
    if (CWnd* owner = GetOwnerWindow())
        owner->UpdateData(FALSE);
}

int CEmailRecoverUI::OpenMailFile()
{
    CCorvessaDoc* document = GetDocument();
    m_volume = document ? document->m_volume : nullptr;
    if (!m_volume)
        return 0;
    auto* record = static_cast<const CFileRecord*>(GetMailFile());
    if (!record)
        return 0;
    CRecoveryEngine* engine = m_engine ? m_engine : &document->m_engine;
    m_mailReader.SetVolume(m_volume);
    if (!m_mailReader.Open(record, engine->m_freeTestFatCopy, TRUE))
        return 0;
    if (!DetectStoreType(&m_mailReader, (int)record->m_status)) {
        PromptMessageId(IDS_MAIL_NOT_A_MAIL_FILE, MB_OK | MB_ICONEXCLAMATION);
        if (auto* dialog = dynamic_cast<CDialog*>(GetOwnerWindow()))
            dialog->EndDialog(0);
    }
    if (m_listImages.GetSafeHandle() || m_listImages.Create(IDB_MAIL_LIST_IMAGES, 16, 1, kListImageMask))
        m_list.SetImageList(&m_listImages, LVSIL_SMALL);
    SetupListColumns(0);
    if (m_list.m_hWnd) {
        m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
        m_list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    }
    m_listedCount = -1;
    InitSplitters();
    InitFolderTree();
    m_currentItem = m_allItem;
    return 1;
}

void CEmailRecoverUI::InitSplitters()
{
    CWnd* owner = GetOwnerWindow();
    if (!owner)
        return;
    if (m_xSplitter.Attach(owner, IDC_MAIL_SPLIT_X)) {
        m_xSplitter.SetMinimums(0, kSplitterMinimum);
        m_xSplitter.RemoveAllPanes();
        m_xSplitter.AddFirstPane(IDC_MAIL_FOLDER_TREE);
        for (UINT id : {IDC_MAIL_LIST, IDC_MAIL_PREVIEW, IDC_MAIL_SPLIT_Y})
            m_xSplitter.AddSecondPane(id);
    }
    if (m_ySplitter.Attach(owner, IDC_MAIL_SPLIT_Y)) {
        m_ySplitter.SetMinimums(0, kSplitterMinimum);
        m_ySplitter.RemoveAllPanes();
        m_ySplitter.AddFirstPane(IDC_MAIL_LIST);
        m_ySplitter.AddSecondPane(IDC_MAIL_PREVIEW);
    }
    if (m_xSplitter.m_hWnd)
        m_xSplitter.Relayout();
    if (m_ySplitter.m_hWnd)
        m_ySplitter.Relayout();
}

void CEmailRecoverUI::InitFolderTree()
{
    if (!m_treeImages.GetSafeHandle() && m_treeImages.Create(16, 16, ILC_COLORDDB | ILC_MASK, 4, 2)) {
        for (UINT id = IDI_MAIL_FOLDER_FIRST; id < IDI_MAIL_FOLDER_FIRST + 4; ++id)
            if (HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(id) : nullptr)
                m_treeImages.Add(icon);
    }
    if (!m_tree.m_hWnd)
        return;
    m_tree.SetImageList(&m_treeImages, TVSIL_NORMAL);
    m_allItem = InsertTreeItemById(TVI_ROOT, IDS_MAIL_TREE_ALL, kMailViewAll, 0);
    m_liveItem = m_deletedItem = m_attachmentsItem = nullptr;
    if (storeType != MAIL_STORE_DOT_TERMINATED) {
        m_liveItem = InsertTreeItemById(m_allItem, IDS_MAIL_TREE_LIVE, kMailViewLive, 0);
        m_deletedItem = InsertTreeItemById(m_allItem, IDS_MAIL_TREE_DELETED, kMailViewDeleted, 0);
        m_attachmentsItem = InsertTreeItemById(m_allItem, IDS_MAIL_TREE_ATTACHMENTS, kMailViewAttachments, 0);
    }
    m_tree.Expand(m_allItem, TVE_EXPAND);
}

HTREEITEM CEmailRecoverUI::InsertTreeItem(HTREEITEM parent, const char* text, DWORD viewCode)
{
    if (!m_tree.m_hWnd)
        return nullptr;
    char shown[kTreeTextLimit + 1];
    snprintf(shown, sizeof shown, "%s", text ? text : "");
    TVINSERTSTRUCT insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = shown;
    insert.item.lParam = (LPARAM)viewCode;
    insert.item.iImage = viewCode == kMailViewNone ? 3 : 0;
    insert.item.iSelectedImage = viewCode == kMailViewNone ? 2 : 1;
    return m_tree.InsertItem(&insert);
}

HTREEITEM CEmailRecoverUI::InsertTreeItemById(HTREEITEM parent, UINT stringId, DWORD viewCode, DWORD count)
{
    CString format, text;
    format.LoadString(stringId);
    text.Format(format, (unsigned long)count);
    return InsertTreeItem(parent, text, viewCode);
}

HTREEITEM CEmailRecoverUI::InsertFolderItem(HTREEITEM parent, const char* name, DWORD viewCode, DWORD count)
{
    CString text;
    text.Format("%s(%lu)", name ? name : "", (unsigned long)count);
    return InsertTreeItem(parent, text, viewCode);
}

void CEmailRecoverUI::UpdateFolderCounts()
{
    CMailResultModel* model = MailModelOf(GetDocument());
    // 32-bit counters: the sum wraps only past four thousand million.
    SetFolderCountText(m_allItem, liveCount + deletedCount);
    SetFolderCountText(m_liveItem, liveCount);
    SetFolderCountText(m_deletedItem, deletedCount);
    SetFolderCountText(m_attachmentsItem, model ? (DWORD)model->attachmentRefs.size() : 0);
}

CString CEmailRecoverUI::StripCountSuffix(const CString& text)
{
    const int length = text.GetLength();
    if (length == 0 || text[length - 1] != ')')
        return text;
    const int open = text.ReverseFind('(');
    return open < 0 ? text : text.Left(open);
}

void CEmailRecoverUI::SetFolderCountText(HTREEITEM item, DWORD count)
{
    if (!item || !m_tree.m_hWnd)
        return;
    CString text;
    text.Format("%s(%lu)", StripCountSuffix(m_tree.GetItemText(item)).GetString(), (unsigned long)count);
    m_tree.SetItemText(item, text);
}

void CEmailRecoverUI::AddFolders(int deleted)
{
    CMailResultModel* model = MailModelOf(GetDocument());
    HTREEITEM top = deleted ? m_deletedItem : m_liveItem;
    if (!model || !top)
        return;
    const CMailFolderMap& folders = deleted ? model->deletedFolders : model->liveFolders;
    const DWORD flag = deleted ? kMailViewDeletedFolder : kMailViewLiveFolder;
    for (int n = 0; n < folders.GetCount(); ++n) {
        const CString path = folders.GetName(n);
        if (path.IsEmpty())
            continue;
        const CFolderIndexList* list = folders.GetList(n);
        const int cut = path.ReverseFind('\\');
        const CString name = cut < 0 ? path : path.Mid(cut + 1);
        HTREEITEM parent = top;
        if (cut >= 0) {
            parent = FindFolderPath(top, path.Left(cut));
            if (!parent)
                parent = TVI_ROOT;
        }
        CString text;
        text.Format("%s(%lu)", name.GetString(), (unsigned long)(list ? list->GetCount() : 0));
        InsertTreeItem(parent, text, flag + (DWORD)n);
    }
}

HTREEITEM CEmailRecoverUI::FindFolderPath(HTREEITEM start, const CString& parentPath)
{
    HTREEITEM item = start;
    int from = 0;
    while (item && from <= parentPath.GetLength()) {
        int next = parentPath.Find('\\', from);
        if (next < 0)
            next = parentPath.GetLength();
        item = FindChildByName(item, parentPath.Mid(from, next - from));
        from = next + 1;
    }
    return item;
}

HTREEITEM CEmailRecoverUI::FindChildByName(HTREEITEM parent, const CString& name)
{
    for (HTREEITEM child = m_tree.GetChildItem(parent); child; child = m_tree.GetNextSiblingItem(child))
        if (StripCountSuffix(m_tree.GetItemText(child)) == name)
            return child;
    return nullptr;
}

void CEmailRecoverUI::ExpandAllFolders(HTREEITEM item)
{
    if (!m_tree.m_hWnd)
        return;
    std::vector<HTREEITEM> pending;
    for (HTREEITEM child = m_tree.GetChildItem(item); child; child = m_tree.GetNextSiblingItem(child))
        pending.push_back(child);
    // Depth first, in child order.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        HTREEITEM at = pending.back();
        pending.pop_back();
        HTREEITEM first = m_tree.GetChildItem(at);
        if (!first)
            continue;
        m_tree.Expand(at, TVE_EXPAND);
        std::vector<HTREEITEM> children;
        for (HTREEITEM child = first; child; child = m_tree.GetNextSiblingItem(child))
            children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    if (m_allItem)
        m_tree.EnsureVisible(m_allItem);
}

void CEmailRecoverUI::OnFolderSelected(NMHDR* notification, LRESULT* result)
{
    if (result)
        *result = 0;
    const HWND focus = ::GetFocus();
    auto* change = reinterpret_cast<NMTREEVIEW*>(notification);
    if (!change)
        return;
    m_currentItem = change->itemNew.hItem;
    m_viewCode = m_currentItem ? (DWORD)m_tree.GetItemData(m_currentItem) : kMailViewAll;
    m_list.Rows().clear();
    SetupListColumns(m_viewCode == kMailViewAttachments);
    if (CWnd* owner = GetOwnerWindow())
        owner->SendMessage(WM_COMMAND, IDC_MAIL_REFRESH_COMMANDS, 0);
    ClearPreview();
    m_list.SetView(m_viewCode);
    m_listedCount = -1;
    if (CWnd* owner = GetOwnerWindow())
        owner->UpdateData(FALSE);
    if (focus && focus == m_tree.m_hWnd)
        m_tree.SetFocus();
}

void CEmailRecoverUI::ClearPreview()
{
    if (m_preview.m_hWnd)
        m_preview.SetWindowText("");
    if (m_list.m_hWnd)
        m_list.SetItemCountEx(0, 0);
}

void CEmailRecoverUI::SetupListColumns(int withAttachmentColumns)
{
    m_list.ResetColumns();
    if (withAttachmentColumns)
        m_list.AddColumn(IDS_MAIL_COLUMN_ATTACHMENT, MAIL_COLUMN_ATTACHMENT, 150);
    m_list.AddColumn(IDS_MAIL_COLUMN_SENDER, MAIL_COLUMN_SENDER, 150);
    m_list.AddColumn(IDS_MAIL_COLUMN_SUBJECT, MAIL_COLUMN_SUBJECT, 220);
    m_list.AddColumn(IDS_MAIL_COLUMN_SIZE, MAIL_COLUMN_SIZE, 70);
    m_list.AddColumn(IDS_MAIL_COLUMN_DATE, MAIL_COLUMN_DATE, 150);
    if (withAttachmentColumns)
        m_list.AddColumn(IDS_MAIL_COLUMN_FOLDER, MAIL_COLUMN_FOLDER, 300);
    m_list.AddColumn(0, MAIL_COLUMN_EMPTY, 1);
}

void CEmailRecoverUI::OnColumnClick(NMHDR* notification, LRESULT* result)
{
    if (result)
        *result = 0;
    if (IsViewerShown() || !notification)
        return;
    const int kind = m_list.GetColumnKind(reinterpret_cast<NMLISTVIEW*>(notification)->iSubItem);
    if (kind < 0)
        return;
    const int selected = m_list.m_hWnd ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
    const bool remembered = selected >= 0 && (size_t)selected < m_list.Rows().size();
    const DWORD rememberedIndex = remembered ? m_list.Rows()[(size_t)selected].messageIndex : 0;
    if (selected >= 0)
        m_list.SetItemState(selected, 0, LVIS_SELECTED);
    int* states = m_list.SortStates();
    const int state = states[kind];
    std::fill(states, states + MAIL_COLUMN_KINDS, 0);
    states[kind] = state == 1 ? 2 : 1;
    g_mailSortKind = kind;
    g_mailSortDirection = states[kind];
    SortRows();
    if (remembered) {
        const std::vector<CMailAttachmentRef>& rows = m_list.Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].messageIndex == rememberedIndex) {
                m_list.SetItemState((int)i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                m_list.EnsureVisible((int)i, FALSE);
                m_list.SetFocus();
                break;
            }
    }
    if (CWnd* owner = GetOwnerWindow()) {
        owner->SetRedraw(TRUE);
        owner->Invalidate(TRUE);
    }
}

void CEmailRecoverUI::SortRows()
{
    std::vector<CMailAttachmentRef>& rows = m_list.Rows();
    if (rows.size() <= 1 || g_mailSortDirection == 0)
        return;
    CWaitCursor wait;
    SortMailRows(rows, g_mailSortKind, g_mailSortDirection);
}

int CEmailRecoverUI::ScanDeletedMailFiles(CFileRecordList* list)
{
    m_fileList = list;
    return ScanMessageFiles(list, false);
}

int CEmailRecoverUI::ScanAlMailFiles(CFileRecordList* list)
{
    if (m_ownedFileList.get() != list)
        m_ownedFileList.reset(list);
    m_fileList = list;
    if (!list)
        return 0;
    return ScanMessageFiles(list, true);
}

int CEmailRecoverUI::ScanAlMailInput(const int* cancel)
{
    CCorvessaDoc* document = GetDocument();
    auto* record = static_cast<const CFileRecord*>(GetMailFile());
    if (!document || !record)
        return 0;
    CFileRecordList* box = nullptr;
    CFileRecordList* files = document->LoadAlMailFolders(*record, GetOwnerWindow(), cancel, &box, nullptr);
    if (box)
        return ScanAlMailFiles(box);
    return ScanDeletedMailFiles(files);
}

int CEmailRecoverUI::ScanMessageFiles(CFileRecordList* list, bool box)
{
    liveCount = deletedCount = 0;
    m_skippedFiles = 0;
    CCorvessaDoc* document = GetDocument();
    if (!list || !document)
        return 0;
    CWnd* owner = GetOwnerWindow();
    const int fatCopy = (m_engine ? m_engine : &document->m_engine)->m_freeTestFatCopy;
    const DWORD n = (DWORD)list->GetCount();
    auto stopped = [&] {
        PumpOneMessage(owner);
        return m_stopFlag == 1;
    };
    for (DWORD i = 0; i < n; ++i) {
        if (stopped())
            return 0;
        const CFileRecord* record = list->GetAt((int)i);
        if (!record || record->IsDirectory())
            continue;
        CEntryReader reader(m_volume);
        if (!reader.Open(record, fatCopy, TRUE)) {
            if (box) {
                m_fileList = nullptr;
                m_ownedFileList.reset();
            }
            return 0;
        }
        // Sizes are 64-bit: a file the record's 32-bit size cannot hold, or
        // one past the cap, is skipped rather than read with a cut size.
        const ULONGLONG size = reader.GetSize();
        if (size > 0xFFFFFFFFull || size > kMaxMessageFileBytes) {
            ++m_skippedFiles;
            OnStatusText(IDS_MAIL_FILES_SKIPPED, 0);
            continue;
        }
        char* text = ReadWholeFile(reader, size, stopped);
        if (!text)
            return 0;
        current.ClearUsed();
        ParseMessageIntoRecord(storeType, text, (int)size, &current, document->m_mailRendererOption);
        free(text);
        current.flags = box ? 0 : kMailFlagDeleted;
        if (!current.from[0])
            continue;
        current.size = (DWORD)size;
        current.offset = i;
        if (!AddMessage(nullptr, nullptr))
            break;
        ++(box ? liveCount : deletedCount);
        UpdateFolderCounts();
        SetProgress(i + 1, n);
        if (owner)
            owner->UpdateData(FALSE);
    }
    SetProgress(n, n);
    return 1;
}

char* CEmailRecoverUI::ReadWholeFile(CEntryReader& reader, ULONGLONG size, const std::function<bool()>& stopped)
{
    if (size > kMaxMessageFileBytes || AllocationShouldFail((size_t)size + 1))
        return nullptr;
    char* text = static_cast<char*>(calloc((size_t)size + 1, 1));
    if (!text)
        return nullptr;
    for (ULONGLONG done = 0; done < size;) {
        const size_t piece = (size_t)std::min<ULONGLONG>(kReadPiece, size - done);
        if (stopped() || reader.ReadAt(text + done, done, piece) != piece) {
            free(text);
            return nullptr;
        }
        done += piece;
    }
    return text;
}

int CEmailRecoverUI::ScanMailFile(CCancelPump* pump)
{
    return storeType == MAIL_STORE_MESSAGE ? ScanSingleMessage() : ScanStore(pump);
}

int CEmailRecoverUI::ScanSingleMessage()
{
    liveCount = deletedCount = 0;
    CCorvessaDoc* document = GetDocument();
    if (!document || !m_mailReader.IsOpen())
        return 0;
    const ULONGLONG size = m_mailReader.GetSize();
    if (size > kMaxMessageFileBytes) {
        ++m_skippedFiles;
        OnStatusText(IDS_MAIL_FILES_SKIPPED, 0);
        return 0;
    }
    CWnd* owner = GetOwnerWindow();
    char* text = ReadWholeFile(m_mailReader, size, [&] {
        PumpOneMessage(owner);
        return m_stopFlag == 1;
    });
    if (!text)
        return 0;
    current.ClearUsed();
    ParseMessageIntoRecord(storeType, text, (int)size, &current, document->m_mailRendererOption);
    free(text);
    if (!current.from[0])
        return 1;
    current.size = (DWORD)size;
    current.offset = 0;
    if (!AddMessage(nullptr, nullptr))
        return 0;
    ++liveCount;
    OnMessageCounts(liveCount, deletedCount);
    SetProgress(size, size);
    return 1;
}

void CEmailRecoverUI::CloseMailStore()
{
    CCorvessaDoc* document = GetDocument();
    if (!document)
        return;
    if (storeType == MAIL_STORE_PST && pst.isOpen)
        ClosePstFile(&pst);
    if (CMailResultModel* model = MailModelOf(document))
        for (int list = 1; list <= 3; ++list)
            if (CMailEntryArray* entries = model->EntryList(list))
                entries->RemoveAll();
}

CString CEmailRecoverUI::FormatLocalFileTime(const FILETIME& time)
{
    FILETIME local;
    if (!FileTimeToLocalFileTime(&time, &local))
        return "Error converting to local time !";
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&local, &st))
        return "Error converting to system time !";
    CString text;
    text.Format("%04d/%02d/%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return text;
}
