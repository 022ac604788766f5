#include "history/HistoryListCtrl.h"

#include "core/FileNames.h"
#include "engine/CorvessaDoc.h"
#include "history/HistoryExport.h"
#include "platform/afx/ui/WinApp.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

namespace {

const UINT kHeaderIds[HISTORY_COLUMN_KINDS] = {0, 51225, 51589, 51591, 51628, 51620, 51622, 51619, 51232, 51593, 51230};
const int kWidths[HISTORY_COLUMN_KINDS] = {12, 100, 180, 180, 180, 50, 140, 90, 60, 90, 300};

// Images in the group image list.
const int kImageCollapsed = 0;
const int kImageExpanded = 1;

int HistoryViewOptions::*const kShowFlags[HISTORY_COLUMN_KINDS] = {
    nullptr,
    nullptr,
    &HistoryViewOptions::m_showLastModified,
    &HistoryViewOptions::m_showLastAccessed,
    &HistoryViewOptions::m_showLocalFile,
    &HistoryViewOptions::m_showExtension,
    &HistoryViewOptions::m_showHost,
    &HistoryViewOptions::m_showUser,
    &HistoryViewOptions::m_showScheme,
    &HistoryViewOptions::m_showPrefix,
    &HistoryViewOptions::m_showFolder,
};

struct HideRule {
    int HistoryViewOptions::*flag;
    const char* text;
};

const HideRule kExtensionRules[] = {
    {&HistoryViewOptions::m_hideGif, "GIF"}, {&HistoryViewOptions::m_hideJpg, "JPG"},
    {&HistoryViewOptions::m_hideClass, "CLASS"}, {&HistoryViewOptions::m_hideCss, "CSS"},
    {&HistoryViewOptions::m_hideCab, "CAB"}, {&HistoryViewOptions::m_hideJs, "JS"},
    {&HistoryViewOptions::m_hideHtc, "HTC"}, {&HistoryViewOptions::m_hideSwf, "SWF"},
};
const HideRule kSchemeRules[] = {
    {&HistoryViewOptions::m_hideHost, ":HOST:"}, {&HistoryViewOptions::m_hideFile, "FILE"},
    {&HistoryViewOptions::m_hideHcp, "HCP"}, {&HistoryViewOptions::m_hideHttps, "HTTPS"},
    {&HistoryViewOptions::m_hideJavascript, "JAVASCRIPT"}, {&HistoryViewOptions::m_hideAbout, "ABOUT"},
};

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return text;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

template <size_t N>
bool HiddenBy(const HideRule (&rules)[N], const HistoryViewOptions& options, const std::string& upper)
{
    for (const HideRule& r : rules)
        if (options.*r.flag && StartsWith(upper, r.text))
            return true;
    return false;
}

int CompareTimes(const FILETIME& a, const FILETIME& b)
{
    const ULONGLONG x = ((ULONGLONG)a.dwHighDateTime << 32) | a.dwLowDateTime;
    const ULONGLONG y = ((ULONGLONG)b.dwHighDateTime << 32) | b.dwLowDateTime;
    return x < y ? -1 : x > y ? 1 : 0;
}

void CopyCut(char* out, int size, const std::string& text)
{
    if (!out || size <= 0)
        return;
    const size_t n = std::min(text.size(), (size_t)size - 1);
    memcpy(out, text.data(), n);
    out[n] = 0;
}

} // namespace

int MatchPatternList(const char* patterns, const UrlCacheEntry& entry)
{
    if (!patterns)
        return 0;
    const char* url = entry.GetDisplayUrl();
    const char* p = patterns;
    for (;;) {
        const char* end = strchr(p, ';');
        const std::string pattern = end ? std::string(p, end) : std::string(p);
        if (MatchPatternText(pattern.c_str(), url, false))
            return 1;
        if (!end)
            return 0;
        p = end + 1;
    }
}

CHistoryListCtrl::~CHistoryListCtrl()
{
    // The window may be gone already: only the arrays.
    m_groups.clear();
    m_filtered.clear();
    m_all.clear();
}

void CHistoryListCtrl::Init()
{
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    ModifyStyle(0, LVS_SHOWSELALWAYS);
    RebuildColumns();
    // Image 0 a collapsed group, 1 an expanded one.
    if (!m_images.GetSafeHandle() && m_images.Create(10, 10, ILC_COLOR24 | ILC_MASK, 2, 0)) {
        for (UINT id : {IDI_HISTORY_GROUP_COLLAPSED, IDI_HISTORY_GROUP_EXPANDED})
            if (HICON icon = (HICON)::LoadImage(nullptr, MAKEINTRESOURCE(id), IMAGE_ICON, 10, 10, 0))
                m_images.Add(icon);
        SetImageList(&m_images, LVSIL_SMALL);
    }
}

void CHistoryListCtrl::RebuildColumns()
{
    if (m_hWnd)
        while (DeleteColumn(0)) {
        }
    m_columnCount = 0;
    const HistoryViewOptions& options = m_owner.GetHistoryOptions();
    int urlWidth = kWidths[HISTORY_COLUMN_URL];
    for (int kind = HISTORY_COLUMN_LAST_MODIFIED; kind <= HISTORY_COLUMN_HOST; ++kind)
        if (!(options.*kShowFlags[kind]))
            urlWidth += kWidths[kind];
    auto add = [&](int kind, int width) {
        m_columnKinds[m_columnCount] = kind;
        m_columnWidths[m_columnCount] = width;
        if (m_hWnd) {
            CString title;
            if (kHeaderIds[kind])
                title.LoadString(kHeaderIds[kind]);
            InsertColumn(m_columnCount, title, LVCFMT_LEFT, width, m_columnCount);
        }
        ++m_columnCount;
    };
    if (m_groupMode != HISTORY_GROUP_NONE)
        add(HISTORY_COLUMN_EXPANDER, kWidths[HISTORY_COLUMN_EXPANDER]);
    add(HISTORY_COLUMN_URL, urlWidth);
    for (int kind = HISTORY_COLUMN_LAST_MODIFIED; kind < HISTORY_COLUMN_KINDS; ++kind)
        if (options.*kShowFlags[kind])
            add(kind, kWidths[kind]);
}

int CHistoryListCtrl::GetColumnKind(int column) const
{
    return column >= 0 && column < m_columnCount ? m_columnKinds[column] : -1;
}

int CHistoryListCtrl::GetColumnWidthOf(int column) const
{
    return column >= 0 && column < m_columnCount ? m_columnWidths[column] : 0;
}

void CHistoryListCtrl::ClearAll()
{
    std::fill(std::begin(m_sortStates), std::end(m_sortStates), 0);
    m_groupMode = HISTORY_GROUP_NONE;
    m_all.clear();
    m_filtered.clear();
    m_groups.clear();
    SetRowCount(0);
}

void CHistoryListCtrl::SetRowCount(int count)
{
    m_rowCount = count;
    if (m_hWnd)
        SetItemCountEx(count, 0);
}

void CHistoryListCtrl::ApplyFilters()
{
    CWaitCursor wait;
    const HistoryViewOptions& options = m_owner.GetHistoryOptions();
    const CString& include = options.m_includePatterns;
    const CString& exclude = options.m_excludePatterns;
    m_filtered.clear();
    std::string text;
    for (UrlCacheEntry& e : m_all) {
        e.GetExtension(text, false, URL_EXTENSION_LIMIT);
        if (HiddenBy(kExtensionRules, options, Upper(text)))
            continue;
        e.GetScheme(text, URL_SCHEME_LIMIT);
        if (HiddenBy(kSchemeRules, options, Upper(text)))
            continue;
        if (options.m_hideCookie) {
            e.GetEntryPrefix(text, false);
            if (StartsWith(Upper(text), "COOKIE"))
                continue;
        }
        if (!exclude.IsEmpty() && MatchPatternList(exclude, e))
            continue;
        if (!include.IsEmpty() && !MatchPatternList(include, e))
            continue;
        m_filtered.push_back(e);
    }
    SetRowCount((int)m_filtered.size());
}

std::string CHistoryListCtrl::GroupKey(UrlCacheEntry& e)
{
    std::string key;
    switch (m_groupMode) {
    case HISTORY_GROUP_HOST:
        e.GetHost(key, false, URL_TEXT_LIMIT);
        break;
    case HISTORY_GROUP_LAST_MODIFIED:
        key = EntryTimeText(e.m_lastModified);
        break;
    case HISTORY_GROUP_LAST_ACCESSED:
        key = EntryTimeText(e.m_lastAccessed);
        break;
    case HISTORY_GROUP_EXTENSION:
        e.GetExtension(key, false, URL_EXTENSION_LIMIT);
        break;
    case HISTORY_GROUP_FOLDER: {
        CCorvessaDoc* document = m_owner.GetHistoryDocument();
        if (!document || !GetIndexFolderPath(*document, e.m_record, key))
            key.clear();
        if (key.size() > (size_t)URL_TEXT_LIMIT)
            key.resize((size_t)URL_TEXT_LIMIT);
        break;
    }
    default:
        break;
    }
    return key;
}

void CHistoryListCtrl::Regroup()
{
    if (m_groupMode == HISTORY_GROUP_NONE)
        return;
    CWaitCursor wait;
    m_groups.clear();
    std::unordered_map<std::string, size_t> byName;
    for (UrlCacheEntry& e : m_filtered) {
        std::string key = GroupKey(e);
        auto found = byName.find(key);
        if (found == byName.end()) {
            found = byName.emplace(key, m_groups.size()).first;
            m_groups.push_back(HistoryGroup{std::move(key), {}, '+', 0});
        }
        m_groups[found->second].m_entries.push_back(e);
    }
    std::stable_sort(m_groups.begin(), m_groups.end(),
                     [](const HistoryGroup& a, const HistoryGroup& b) { return a.m_name < b.m_name; });
    NumberRows();
    SetRowCount((int)m_groups.size());
}

void CHistoryListCtrl::NumberRows()
{
    int row = 0;
    for (HistoryGroup& g : m_groups) {
        g.m_firstRow = row++;
        if (g.m_state == '-')
            row += (int)g.m_entries.size();
    }
    m_rowCount = row;
}

void CHistoryListCtrl::SetGroupMode(int mode)
{
    if (mode < HISTORY_GROUP_NONE || mode > HISTORY_GROUP_FOLDER)
        return;
    m_groupMode = mode;
    RebuildColumns();
    if (mode == HISTORY_GROUP_NONE) {
        m_groups.clear();
        SetRowCount((int)m_filtered.size());
    } else {
        Regroup();
    }
}

void CHistoryListCtrl::GetEntryText(UrlCacheEntry& e, int kind, std::string& out)
{
    out.clear();
    switch (kind) {
    case HISTORY_COLUMN_URL:
        out = e.GetDisplayUrl();
        break;
    case HISTORY_COLUMN_LAST_MODIFIED:
        out = EntryTimeText(e.m_lastModified);
        break;
    case HISTORY_COLUMN_LAST_ACCESSED:
        out = EntryTimeText(e.m_lastAccessed);
        break;
    case HISTORY_COLUMN_LOCAL_FILE:
        e.GetLocalFile(out, false, &m_owner);
        break;
    case HISTORY_COLUMN_EXTENSION:
        e.GetExtension(out, false, URL_EXTENSION_LIMIT);
        break;
    case HISTORY_COLUMN_HOST:
        e.GetHost(out, false, URL_TEXT_LIMIT);
        break;
    case HISTORY_COLUMN_USER:
        e.GetEntryUser(out, false);
        break;
    case HISTORY_COLUMN_SCHEME:
        e.GetScheme(out, URL_SCHEME_LIMIT);
        break;
    case HISTORY_COLUMN_PREFIX:
        e.GetEntryPrefix(out, false);
        break;
    case HISTORY_COLUMN_FOLDER: {
        CCorvessaDoc* document = m_owner.GetHistoryDocument();
        if (!document || !GetIndexFolderPath(*document, e.m_record, out))
            out.clear();
        break;
    }
    default:
        break;
    }
}

void CHistoryListCtrl::SortEntries(std::vector<UrlCacheEntry>& entries, int kind, int direction)
{
    if (entries.size() <= 1 || direction == 0)
        return;
    CWaitCursor wait;
    for (UrlCacheEntry& e : entries)
        e.ClearSortKey();
    const bool timed = kind == HISTORY_COLUMN_LAST_MODIFIED || kind == HISTORY_COLUMN_LAST_ACCESSED;
    const bool texted = kind == HISTORY_COLUMN_URL || (kind >= HISTORY_COLUMN_LOCAL_FILE && kind <= HISTORY_COLUMN_PREFIX);
    // Each entry's key is made once and kept while the sort runs.
    if (texted) {
        std::string text;
        for (UrlCacheEntry& e : entries) {
            if (kind == HISTORY_COLUMN_URL || kind == HISTORY_COLUMN_SCHEME) {
                GetEntryText(e, kind, text);
                e.m_sortKey = text;
                e.m_hasSortKey = true;
            } else if (kind == HISTORY_COLUMN_LOCAL_FILE) {
                e.GetLocalFile(text, true, &m_owner);
            } else if (kind == HISTORY_COLUMN_EXTENSION) {
                e.GetExtension(text, true, URL_EXTENSION_LIMIT);
            } else if (kind == HISTORY_COLUMN_HOST) {
                e.GetHost(text, true, URL_TEXT_LIMIT);
            } else if (kind == HISTORY_COLUMN_USER) {
                e.GetEntryUser(text, true);
            } else {
                e.GetEntryPrefix(text, true);
            }
        }
    }
    auto compare = [&](const UrlCacheEntry& a, const UrlCacheEntry& b) {
        int c = 0;
        if (kind == HISTORY_COLUMN_LAST_MODIFIED)
            c = CompareTimes(a.m_lastModified, b.m_lastModified);
        else if (kind == HISTORY_COLUMN_LAST_ACCESSED)
            c = CompareTimes(a.m_lastAccessed, b.m_lastAccessed);
        else if (texted)
            c = a.m_sortKey.compare(b.m_sortKey);
        c = c < 0 ? -1 : c > 0 ? 1 : 0;
        return direction == 1 ? c : -c;
    };
    if (timed || texted) {
        const size_t n = entries.size();
        for (size_t i = 0; i < n / 2; ++i)
            if (compare(entries[i], entries[n - 1 - i]) > 0)
                std::swap(entries[i], entries[n - 1 - i]);
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const UrlCacheEntry& a, const UrlCacheEntry& b) { return compare(a, b) < 0; });
    }
    for (UrlCacheEntry& e : entries)
        e.ClearSortKey();
}

void CHistoryListCtrl::SortGroups(int kind, int direction)
{
    for (HistoryGroup& g : m_groups)
        SortEntries(g.m_entries, kind, direction);
}

void CHistoryListCtrl::ClickColumn(int column)
{
    if (column < 0 || column >= m_columnCount || column >= HISTORY_COLUMN_KINDS)
        return;
    const int kind = m_columnKinds[column];
    if (kind < 0 || kind >= HISTORY_COLUMN_KINDS)
        return;
    const int state = m_sortStates[kind] == 1 ? 2 : 1;
    std::fill(std::begin(m_sortStates), std::end(m_sortStates), 0);
    m_sortStates[kind] = state;
    if (m_groupMode != HISTORY_GROUP_NONE)
        SortGroups(kind, state);
    else
        SortEntries(m_filtered, kind, state);
    if (m_hWnd)
        Invalidate();
}

bool CHistoryListCtrl::LocateRow(int row, int& group, int& entry) const
{
    if (m_groupMode == HISTORY_GROUP_NONE || row < 0 || m_groups.empty())
        return false;
    // The last group whose own row is at or before this row.
    auto it = std::upper_bound(m_groups.begin(), m_groups.end(), row,
                               [](int r, const HistoryGroup& g) { return r < g.m_firstRow; });
    if (it == m_groups.begin())
        return false;
    --it;
    const int offset = row - it->m_firstRow;
    if (offset > 0 && (it->m_state != '-' || offset > (int)it->m_entries.size()))
        return false;
    group = (int)(it - m_groups.begin());
    entry = offset - 1;
    return true;
}

UrlCacheEntry* CHistoryListCtrl::EntryOfRow(int row)
{
    if (m_groupMode == HISTORY_GROUP_NONE)
        return row >= 0 && (size_t)row < m_filtered.size() ? &m_filtered[(size_t)row] : nullptr;
    int group = 0, entry = 0;
    if (!LocateRow(row, group, entry) || entry < 0)
        return nullptr;
    return &m_groups[(size_t)group].m_entries[(size_t)entry];
}

void CHistoryListCtrl::ClickRow(int row)
{
    int group = 0, entry = 0;
    if (!LocateRow(row, group, entry) || entry >= 0)
        return;
    HistoryGroup& g = m_groups[(size_t)group];
    g.m_state = g.m_state == '+' ? '-' : '+';
    NumberRows();
    SetRowCount(m_rowCount);
    if (m_hWnd)
        Invalidate();
}

void CHistoryListCtrl::GetCellText(int row, int column, char* out, int size)
{
    CopyCut(out, size, std::string());
    const int kind = GetColumnKind(column);
    if (kind < 0)
        return;
    if (m_groupMode != HISTORY_GROUP_NONE) {
        int group = 0, entry = 0;
        if (!LocateRow(row, group, entry))
            return;
        if (entry < 0) {
            if (kind == HISTORY_COLUMN_URL)
                CopyCut(out, size, m_groups[(size_t)group].m_name);
            return;
        }
    }
    UrlCacheEntry* e = EntryOfRow(row);
    if (!e)
        return;
    std::string text;
    GetEntryText(*e, kind, text);
    CopyCut(out, size, text);
}

int CHistoryListCtrl::GetCellImage(int row, int column) const
{
    int group = 0, entry = 0;
    if (GetColumnKind(column) != HISTORY_COLUMN_EXPANDER || !LocateRow(row, group, entry) || entry >= 0)
        return -1;
    return m_groups[(size_t)group].m_state == '-' ? kImageExpanded : kImageCollapsed;
}

void CHistoryListCtrl::OnRowChanged(int row)
{
    if (row < 0 || !m_owner.GetHistoryDocument())
        return;
    UrlCacheEntry* e = EntryOfRow(row);
    if (!e || !e->m_record)
        return;
    m_owner.SetTitleFromRecord(e->m_record);
    if (!m_owner.IsBrowserPaneVisible())
        return;
    CFileRecord file;
    const int found = m_owner.FindCachedFile(*e, &file);
    if (found == CACHED_FILE_NO_FOLDER)
        return;
    if (found == CACHED_FILE_FOUND) {
        m_owner.ShowCachedFile(file);
        return;
    }
    const char* url = e->GetDisplayUrl();
    if (strncmp(url, "[REAR]", 6) == 0)
        url += 6;
    if (strncmp(url, "[LEAK]", 6) == 0)
        url += 6;
    m_owner.ShowUrlText(url);
}

void CHistoryListCtrl::ShowRecordOfSelection()
{
    const int row = m_hWnd ? GetNextItem(-1, LVNI_FOCUSED) : -1;
    UrlCacheEntry* e = row >= 0 ? EntryOfRow(row) : nullptr;
    if (e && e->m_record)
        m_owner.ShowRecordInFileHex(e->m_record, e->m_recordPos);
}

BOOL CHistoryListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (message != WM_NOTIFY || !header || header->hwndFrom != m_hWnd)
        return CListCtrl::OnChildNotify(message, wParam, lParam, result);
    switch (header->code) {
    case LVN_GETDISPINFO: {
        LVITEM& item = reinterpret_cast<NMLVDISPINFO*>(lParam)->item;
        if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0)
            GetCellText(item.iItem, item.iSubItem, item.pszText, item.cchTextMax);
        if (item.mask & LVIF_IMAGE)
            item.iImage = GetCellImage(item.iItem, item.iSubItem);
        break;
    }
    case LVN_COLUMNCLICK:
        ClickColumn(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem);
        break;
    case LVN_ITEMCHANGED: {
        const auto* change = reinterpret_cast<NMLISTVIEW*>(lParam);
        if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
            !(change->uOldState & LVIS_SELECTED))
            OnRowChanged(change->iItem);
        break;
    }
    case NM_CLICK:
        if (m_groupMode != HISTORY_GROUP_NONE)
            ClickRow(GetNextItem(-1, LVNI_FOCUSED));
        break;
    default:
        return CListCtrl::OnChildNotify(message, wParam, lParam, result);
    }
    if (result)
        *result = 0;
    return TRUE;
}
