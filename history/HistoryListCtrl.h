// The Internet history viewer's list: an owner-data report list over the
// entries read from the chosen index files, filtered by the viewer's
// options, shown flat or in collapsible groups and sorted by the clicked
// column. Choosing a row has the owner show the cached file read from the
// scanned volume, or the URL as text; nothing is ever navigated to.
#pragma once

#include "history/CachedFileLookup.h"
#include "history/HistoryViewOptions.h"
#include "history/UrlCacheEntry.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"

#include <string>
#include <vector>

class CCorvessaDoc;
class CFileRecord;

// What the list needs of the viewer that holds it.
class IHistoryListOwner : public ICachedFileLookup {
public:
    virtual HistoryViewOptions& GetHistoryOptions() = 0;
    // Null when the viewer has no document.
    virtual CCorvessaDoc* GetHistoryDocument() = 0;
    virtual bool IsBrowserPaneVisible() = 0;
    // The cached file, read from the scanned volume, in the browser pane.
    virtual void ShowCachedFile(const CFileRecord& file) = 0;
    // The URL as text (with a copy command), never navigated to.
    virtual void ShowUrlText(const char* url) = 0;
    virtual void SetTitleFromRecord(const CFileRecord* record) = 0;
    // The index file's record in the file hex view, at a byte position.
    virtual void ShowRecordInFileHex(const CFileRecord* record, ULONGLONG position) = 0;
};

// Column kinds.
enum : int {
    HISTORY_COLUMN_EXPANDER = 0,
    HISTORY_COLUMN_URL = 1,
    HISTORY_COLUMN_LAST_MODIFIED = 2,
    HISTORY_COLUMN_LAST_ACCESSED = 3,
    HISTORY_COLUMN_LOCAL_FILE = 4,
    HISTORY_COLUMN_EXTENSION = 5,
    HISTORY_COLUMN_HOST = 6,
    HISTORY_COLUMN_USER = 7,
    HISTORY_COLUMN_SCHEME = 8,
    HISTORY_COLUMN_PREFIX = 9,
    HISTORY_COLUMN_FOLDER = 10,
    HISTORY_COLUMN_KINDS = 11,
};

// Group modes.
enum : int {
    HISTORY_GROUP_NONE = 0,
    HISTORY_GROUP_HOST = 1,
    HISTORY_GROUP_LAST_MODIFIED = 2,
    HISTORY_GROUP_LAST_ACCESSED = 3,
    HISTORY_GROUP_EXTENSION = 4,
    HISTORY_GROUP_FOLDER = 5,
};

// Images of a group row.
#define IDI_HISTORY_GROUP_COLLAPSED 447
#define IDI_HISTORY_GROUP_EXPANDED 448

struct HistoryGroup {
    std::string m_name;
    std::vector<UrlCacheEntry> m_entries;
    char m_state = '+'; // '+' collapsed, '-' expanded
    int m_firstRow = 0;
};

// 1 when the display URL matches one of the ";"-separated patterns
// (without case).
int MatchPatternList(const char* patterns, const UrlCacheEntry& entry);

class CHistoryListCtrl : public CListCtrl {
public:
    explicit CHistoryListCtrl(IHistoryListOwner& owner) : m_owner(owner) {}
    ~CHistoryListCtrl() override;

    void Init();
    void RebuildColumns();
    void ClearAll();
    void ApplyFilters();
    void Regroup();
    void SetGroupMode(int mode);
    void SortEntries(std::vector<UrlCacheEntry>& entries, int kind, int direction);
    void SortGroups(int kind, int direction);
    void ShowRecordOfSelection();
    // A column click: the cycle of sort states, then the sort.
    void ClickColumn(int column);
    // A click on a row: a group's own row opens or closes.
    void ClickRow(int row);
    // The text of a cell, cut to size - 1 bytes; the image of a cell (-1 none).
    void GetCellText(int row, int column, char* out, int size);
    int GetCellImage(int row, int column) const;
    // The entry of a row; null for a group's own row or no row.
    UrlCacheEntry* EntryOfRow(int row);
    // The text of an entry for a column kind.
    void GetEntryText(UrlCacheEntry& entry, int kind, std::string& out);
    void OnRowChanged(int row);

    std::vector<UrlCacheEntry>& AllEntries() { return m_all; }
    const std::vector<UrlCacheEntry>& FilteredEntries() const { return m_filtered; }
    const std::vector<HistoryGroup>& Groups() const { return m_groups; }
    int GetRowCount() const { return m_rowCount; }
    int GetColumnCount() const { return m_columnCount; }
    int GetColumnKind(int column) const;
    int GetColumnWidthOf(int column) const;
    int GetSortState(int kind) const { return kind >= 0 && kind < HISTORY_COLUMN_KINDS ? m_sortStates[kind] : 0; }
    int GetGroupMode() const { return m_groupMode; }
    CImageList& GetGroupImages() { return m_images; }

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void NumberRows();
    void SetRowCount(int count);
    // The group and entry index (-1 for the group's own row) of a row.
    bool LocateRow(int row, int& group, int& entry) const;
    std::string GroupKey(UrlCacheEntry& entry);

    IHistoryListOwner& m_owner;
    CImageList m_images;
    std::vector<UrlCacheEntry> m_all;
    std::vector<UrlCacheEntry> m_filtered;
    std::vector<HistoryGroup> m_groups;
    int m_columnCount = 0;
    int m_columnKinds[HISTORY_COLUMN_KINDS] = {};
    int m_columnWidths[HISTORY_COLUMN_KINDS] = {};
    int m_sortStates[HISTORY_COLUMN_KINDS] = {};
    int m_groupMode = HISTORY_GROUP_NONE;
    int m_rowCount = 0;
};
