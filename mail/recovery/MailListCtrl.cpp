#include "mail/recovery/MailListCtrl.h"

#include "engine/CorvessaDoc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

int g_mailSortKind = 0;
int g_mailSortDirection = 0;

namespace {

// A text field of a record up to its end (a missing terminator stops there).
template <size_t N> size_t FieldLength(const char (&field)[N])
{
    return strnlen(field, N);
}

template <size_t N> int CompareFields(const char (&a)[N], const char (&b)[N])
{
    const size_t la = FieldLength(a), lb = FieldLength(b);
    const int c = memcmp(a, b, la < lb ? la : lb);
    if (c != 0)
        return c < 0 ? -1 : 1;
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

int CompareStrings(const CString& a, const CString& b)
{
    const int c = strcmp(a.GetString(), b.GetString());
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

template <size_t N> void CopyField(char* out, int size, const char (&field)[N])
{
    if (!out || size <= 0)
        return;
    size_t n = FieldLength(field);
    if (n > (size_t)size - 1)
        n = (size_t)size - 1;
    memcpy(out, field, n);
    out[n] = 0;
}

} // namespace

CMailResultModel* MailModelOf(const CCorvessaDoc* document)
{
    return document ? dynamic_cast<CMailResultModel*>(&document->GetMailModel()) : nullptr;
}

const CMailMessageRecord* MailRecordAt(const CCorvessaDoc* document, DWORD index)
{
    CMailResultModel* model = MailModelOf(document);
    if (!model || index >= (DWORD)model->messages.GetCount())
        return nullptr;
    return model->messages.GetAt((int)index);
}

BEGIN_MESSAGE_MAP(CMailListCtrl, CListCtrl)
    ON_NOTIFY_REFLECT(LVN_GETDISPINFO, OnGetDispInfo)
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CMailListCtrl::CMailListCtrl() : m_document(GetDocument()) {}

CMailListCtrl::~CMailListCtrl()
{
    Clear();
}

int CMailListCtrl::SetView(DWORD view)
{
    m_view = view;
    return Refill();
}

int CMailListCtrl::Refill()
{
    m_rows.clear();
    CMailResultModel* model = MailModelOf(m_document);
    const CMailMessageArray* messages = model ? &model->messages : nullptr;
    const int n = messages ? messages->GetCount() : 0;
    auto isDeleted = [&](DWORD index) {
        const CMailMessageRecord* record = messages ? messages->GetAt((int)index) : nullptr;
        return record ? (record->flags & kMailFlagDeleted) != 0 : -1;
    };
    auto addFolder = [&](const CMailFolderMap& folders, DWORD folder, bool deleted) {
        const CFolderIndexList* list = folder < (DWORD)folders.GetCount() ? folders.GetList((int)folder) : nullptr;
        for (int k = 0; list && k < list->GetCount(); ++k) {
            const DWORD index = *list->GetAt(k);
            const int state = isDeleted(index);
            if (state >= 0 && (state == 1) == deleted)
                AddMessageRow(index);
        }
    };
    switch (m_view) {
    case kMailViewAll:
        m_rows.reserve((size_t)n);
        for (int i = 0; i < n; ++i)
            AddMessageRow((DWORD)i);
        break;
    case kMailViewDeleted:
    case kMailViewLive:
        for (int i = 0; i < n; ++i)
            if (isDeleted((DWORD)i) == (m_view == kMailViewDeleted ? 1 : 0))
                AddMessageRow((DWORD)i);
        break;
    case kMailViewNone:
        break;
    case kMailViewAttachments:
        if (model)
            m_rows = model->attachmentRefs;
        break;
    default:
        if (m_view & kMailViewLiveFolder) {
            if (model)
                addFolder(model->liveFolders, m_view & ~kMailViewLiveFolder, false);
        } else if (m_view & kMailViewDeletedFolder) {
            if (model)
                addFolder(model->deletedFolders, m_view & ~(kMailViewLiveFolder | kMailViewDeletedFolder), true);
        } else {
            return 0;
        }
        break;
    }
    const int count = (int)m_rows.size();
    if (m_hWnd) {
        SetItemCountEx(count, 0);
        if (GetItemCount() > 0)
            SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    }
    return count;
}

void CMailListCtrl::AddColumn(UINT titleId, int kind, int width)
{
    if (m_columnCount >= MAIL_COLUMN_KINDS)
        return;
    m_columnKinds[m_columnCount] = kind;
    CString title;
    if (titleId)
        title.LoadString(titleId);
    if (m_hWnd)
        InsertColumn(m_columnCount, title, LVCFMT_LEFT, width, m_columnCount);
    ++m_columnCount;
}

void CMailListCtrl::ResetColumns()
{
    if (m_hWnd)
        while (DeleteColumn(0)) {
        }
    m_columnCount = 0;
}

int CMailListCtrl::GetColumnKind(int column) const
{
    return column >= 0 && column < m_columnCount ? m_columnKinds[column] : -1;
}

void CMailListCtrl::AddMessageRow(DWORD messageIndex)
{
    CMailAttachmentRef row;
    row.messageIndex = messageIndex;
    m_rows.push_back(row);
}

void CMailListCtrl::AddRow(const CMailAttachmentRef& row)
{
    m_rows.push_back(row);
}

void CMailListCtrl::Clear()
{
    m_rows.clear();
    if (m_document)
        m_document->ClearMailResults();
}

void CMailListCtrl::SetCellText(char* out, int size, const char* text)
{
    if (!out || size <= 0)
        return;
    size_t n = text ? strlen(text) : 0;
    if (n > (size_t)size - 1)
        n = (size_t)size - 1;
    if (n)
        memcpy(out, text, n);
    out[n] = 0;
}

bool CMailListCtrl::GetCellText(int row, int kind, char* out, int size) const
{
    if (row < 0 || (size_t)row >= m_rows.size())
        return false;
    const CMailAttachmentRef& entry = m_rows[(size_t)row];
    const CMailMessageRecord* record = MailRecordAt(m_document, entry.messageIndex);
    if (!record)
        return false;
    switch (kind) {
    case MAIL_COLUMN_ATTACHMENT:
        SetCellText(out, size, entry.name.GetString());
        break;
    case MAIL_COLUMN_SENDER:
        CopyField(out, size, record->from);
        break;
    case MAIL_COLUMN_SUBJECT:
        CopyField(out, size, record->subject);
        break;
    case MAIL_COLUMN_SIZE: {
        char number[16];
        snprintf(number, sizeof number, "%lu", (unsigned long)record->size);
        SetCellText(out, size, number);
        break;
    }
    case MAIL_COLUMN_DATE:
        CopyField(out, size, record->date);
        break;
    case MAIL_COLUMN_FOLDER:
        SetCellText(out, size, entry.sourceName.GetString());
        break;
    default:
        SetCellText(out, size, "");
        break;
    }
    return true;
}

void CMailListCtrl::OnGetDispInfo(NMHDR* header, LRESULT* result)
{
    *result = 0;
    LVITEM& item = reinterpret_cast<NMLVDISPINFO*>(header)->item;
    if (item.iItem < 0 || (size_t)item.iItem >= m_rows.size())
        return;
    const CMailMessageRecord* record = MailRecordAt(m_document, m_rows[(size_t)item.iItem].messageIndex);
    if (!record)
        return;
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0)
        GetCellText(item.iItem, GetColumnKind(item.iSubItem), item.pszText, item.cchTextMax);
    if (item.mask & LVIF_IMAGE)
        item.iImage = m_view != kMailViewAttachments && record->attachmentCount != 0 ? 0 : I_IMAGENONE;
}

BOOL CMailListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_NOTIFY && lParam && reinterpret_cast<NMHDR*>(lParam)->code == NM_CUSTOMDRAW) {
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
            if (result)
                *result = CDRF_NOTIFYITEMDRAW;
            return TRUE;
        }
        if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            const int item = (int)draw->nmcd.dwItemSpec;
            if (item < 0 || (size_t)item >= m_rows.size())
                return FALSE;
            const CMailMessageRecord* record = MailRecordAt(m_document, m_rows[(size_t)item].messageIndex);
            if (!record)
                return FALSE;
            if (record->flags & kMailFlagDeleted)
                draw->clrText = RGB(255, 0, 0);
            if (result)
                *result = CDRF_NEWFONT;
            return TRUE;
        }
    }
    return CListCtrl::OnChildNotify(message, wParam, lParam, result);
}

void CMailListCtrl::OnLButtonUp(UINT, CPoint)
{
    Default();
    ReleaseCapture();
}

int CompareMailRows(const CMailAttachmentRef& a, const CMailAttachmentRef& b)
{
    const CCorvessaDoc* document = GetDocument();
    const CMailMessageRecord* ra = MailRecordAt(document, a.messageIndex);
    const CMailMessageRecord* rb = MailRecordAt(document, b.messageIndex);
    if (!document)
        return 0;
    int c = 0;
    switch (g_mailSortKind) {
    case MAIL_COLUMN_ATTACHMENT:
        c = CompareStrings(a.name, b.name);
        break;
    case MAIL_COLUMN_FOLDER:
        c = CompareStrings(a.sourceName, b.sourceName);
        break;
    case MAIL_COLUMN_SENDER:
    case MAIL_COLUMN_SUBJECT:
    case MAIL_COLUMN_DATE:
    case MAIL_COLUMN_SIZE:
        // A row without a record sorts before every message.
        if (!ra || !rb)
            return (ra ? 1 : 0) - (rb ? 1 : 0);
        if (g_mailSortKind == MAIL_COLUMN_SENDER)
            c = CompareFields(ra->from, rb->from);
        else if (g_mailSortKind == MAIL_COLUMN_SUBJECT)
            c = CompareFields(ra->subject, rb->subject);
        else if (g_mailSortKind == MAIL_COLUMN_DATE)
            c = CompareFields(ra->date, rb->date);
        else
            c = ra->size > rb->size ? 1 : (ra->size < rb->size ? -1 : 0);
        break;
    default:
        return 0;
    }
    return g_mailSortDirection == 1 ? c : -c;
}

void SortMailRows(std::vector<CMailAttachmentRef>& rows, int kind, int direction)
{
    g_mailSortKind = kind;
    g_mailSortDirection = direction;
    const CCorvessaDoc* document = GetDocument();
    if (rows.size() <= 1 || direction == 0 || !document)
        return;
    const bool recordKind =
        kind == MAIL_COLUMN_SENDER || kind == MAIL_COLUMN_SUBJECT || kind == MAIL_COLUMN_DATE || kind == MAIL_COLUMN_SIZE;
    if (!recordKind) {
        std::sort(rows.begin(), rows.end(),
                  [](const CMailAttachmentRef& a, const CMailAttachmentRef& b) { return CompareMailRows(a, b) < 0; });
        return;
    }
    // The keys are copied out of the records once, so that the sort runs in
    // a compact array instead of reaching two records per comparison; the
    // order is the comparison's.
    struct Key {
        std::string text;
        DWORD size = 0;
        bool present = false;
        size_t row = 0;
    };
    std::vector<Key> keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        Key& key = keys[i];
        key.row = i;
        const CMailMessageRecord* record = MailRecordAt(document, rows[i].messageIndex);
        if (!record)
            continue;
        key.present = true;
        if (kind == MAIL_COLUMN_SENDER)
            key.text.assign(record->from, FieldLength(record->from));
        else if (kind == MAIL_COLUMN_SUBJECT)
            key.text.assign(record->subject, FieldLength(record->subject));
        else if (kind == MAIL_COLUMN_DATE)
            key.text.assign(record->date, FieldLength(record->date));
        else
            key.size = record->size;
    }
    const bool ascending = direction == 1;
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        // A row without a record comes before every message either way.
        if (a.present != b.present)
            return !a.present;
        if (!a.present)
            return false;
        const int c = kind == MAIL_COLUMN_SIZE ? (a.size < b.size ? -1 : (a.size > b.size ? 1 : 0))
                                               : a.text.compare(b.text);
        return ascending ? c < 0 : c > 0;
    });
    std::vector<CMailAttachmentRef> sorted;
    sorted.reserve(rows.size());
    for (const Key& key : keys)
        sorted.push_back(std::move(rows[key.row]));
    rows.swap(sorted);
}
