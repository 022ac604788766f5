/*
 * Answers what an owner-data result list needs for its rows: cell texts, icon indexes, the
 * type-ahead row and the sort order. CSystemImageLists swaps the shell's image lists into a
 * control and later restores the control's own. CResultColumns turns a column position into a
 * field and remembers which list it sorted last and by what. The sort column and direction live
 * outside both, so a change made by Click shows in the rows only after a following Sort.
 */
#include "wizard/ResultListRows.h"

#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/ShellInfo.h"
#include "wizard/FileResultPage.h"
#include "wizard/RecordDisplay.h"
#include "wizard/ResultListState.h"

#include <cstdio>

namespace {

struct ColumnInfo {
    UINT title;
    int width;
    int format;
};

// Indexed by the RESULT_COLUMN_* ids, so the rows must stay in that order: title string id, width,
// alignment.
const ColumnInfo kColumns[RESULT_COLUMN_COUNT] = {
    {51225, 150, LVCFMT_LEFT}, {51231, 80, LVCFMT_RIGHT}, {51232, 130, LVCFMT_LEFT},
    {51233, 150, LVCFMT_LEFT}, {51230, 150, LVCFMT_LEFT}, {51234, 200, LVCFMT_LEFT},
};

} // namespace

int InsertResultColumns(CListCtrl& list, int count, int* map)
{
    int inserted = 0;
    // The second bound keeps a larger count from running past kColumns; map needs room for every
    // column inserted. A count of 4 gives name, size, type and modified, and returns 4.
    for (int c = 0; c < count && c < RESULT_COLUMN_COUNT; ++c) {
        std::string title = LoadStringText(kColumns[c].title);
        list.InsertColumn(c, title.c_str(), kColumns[c].format, kColumns[c].width);
        map[inserted++] = c;
    }
    return inserted;
}

void CSystemImageLists::Lend(CListCtrl& list)
{
    // The system lists through "c:\\"; when no drive C: is mapped, by its attributes alone.
    auto systemList = [](UINT size) {
        SHFILEINFO info{};
        auto handle = (HIMAGELIST)SHGetFileInfo("c:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | size);
        if (!handle)
            handle = (HIMAGELIST)SHGetFileInfo("c:\\", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                                               SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | size);
        return handle;
    };
    HIMAGELIST small = systemList(SHGFI_SMALLICON);
    HIMAGELIST large = systemList(SHGFI_LARGEICON);
    // Without the m_lent test a second call would save the shell's lists as the control's former
    // ones, and GiveBack could no longer restore those.
    if (small && large && !m_lent) {
        m_small.Attach(small);
        m_large.Attach(large);
        m_previousSmall = list.SetImageList(small, LVSIL_SMALL);
        m_previousNormal = list.SetImageList(large, LVSIL_NORMAL);
        m_lent = 1;
    }
    SHFILEINFO folder{};
    if (SHGetFileInfo("folder", FILE_ATTRIBUTE_DIRECTORY, &folder, sizeof folder,
                      SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
        m_folderIcon = folder.iIcon;
    else
        m_folderIcon = 3;
}

void CSystemImageLists::GiveBack(CListCtrl& list)
{
    // If the control's window is already gone there is nothing to restore, but the shell's handles
    // must still be detached below.
    if (m_lent && list.GetSafeHwnd()) {
        list.SetImageList(m_previousSmall, LVSIL_SMALL);
        list.SetImageList(m_previousNormal, LVSIL_NORMAL);
    }
    // The system lists belong to the shell: give them back, never destroy them.
    m_small.Detach();
    m_large.Detach();
    m_lent = 0;
}

int CSystemImageLists::ImageOf(const CFileRecord& record) const
{
    if (record.IsDirectory())
        return m_folderIcon;
    // With SHGFI_USEFILEATTRIBUTES the shell goes by the name and attributes alone, so the file
    // need not exist on disk. The zeroed struct makes the index 0 if the call fails.
    SHFILEINFO file{};
    SHGetFileInfo(record.GetName() ? record.GetName() : "", FILE_ATTRIBUTE_NORMAL, &file, sizeof file,
                  SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
    return file.iIcon;
}

void GetResultCellText(CCorvessaDoc& doc, const CFileRecord* record, int field, char* text, int textSize)
{
    if (!text || textSize <= 0)
        return;
    text[0] = 0;
    if (!record)
        return;
    char buffer[1024];
    buffer[0] = 0;
    switch (field) {
    case RESULT_COLUMN_NAME: lstrcpyn(buffer, doc.GetDisplayName(record), (int)sizeof buffer); break;
    case RESULT_COLUMN_SIZE: FormatSizeText(record->m_size, buffer, sizeof buffer); break;
    case RESULT_COLUMN_TYPE: {
        CString type;
        doc.GetTypeText(record, type);
        lstrcpyn(buffer, type, (int)sizeof buffer);
        break;
    }
    case RESULT_COLUMN_MODIFIED: FormatRecordTime(record->m_modified, buffer, sizeof buffer); break;
    case RESULT_COLUMN_FOLDER: {
        CString path;
        // Without a path the cell stays empty, as buffer was cleared above.
        if (!doc.m_engine.GetEntryPath(*record, path))
            break;
        char entry[1024];
        lstrcpyn(entry, path, (int)sizeof entry);
        // The test of entry[0] comes first because an empty path leaves entry[1] unset. The cast
        // is needed where char is signed: the byte 0xE5 would read as -27 and never match.
        if (entry[0] && (BYTE)entry[1] == 0xE5)
            doc.ReplaceDeletedMark(entry + 1, 0);
        // An entry path "\docs\a.txt" is appended to the source path text as "docs\a.txt".
        snprintf(buffer, sizeof buffer, "%s%s", doc.m_engine.GetSourcePathText(),
                 entry[0] == '\\' ? entry + 1 : entry);
        break;
    }
    case RESULT_COLUMN_STATE: {
        CString state;
        doc.GetStateText(record, state);
        lstrcpyn(buffer, state, (int)sizeof buffer);
        break;
    }
    default: break;
    }
    lstrcpyn(text, buffer, textSize);
}

int FindResultRowByPrefix(CCorvessaDoc& doc, CFileRecordList* list, int focused, const NMLVFINDITEM& find)
{
    // With no focused row the control reports -1, which becomes row 0, so the answer is never
    // negative.
    int answer = focused < 0 ? 0 : focused;
    int count = list ? list->GetCount() : 0;
    if (!(find.lvfi.flags & LVFI_STRING) || !find.lvfi.psz || count <= 0)
        return answer;
    int start = find.iStart >= 0 && find.iStart < count ? find.iStart : 0;
    int best = 0;
    for (int n = 0; n < count; ++n) {
        // Visits each row once, wrapping at the end: with 5 rows and start 3 the order is 3, 4, 0,
        // 1, 2.
        int i = (start + n) % count;
        const CFileRecord* r = list->GetAt(i);
        if (!r)
            continue;
        int shared = CommonPrefixLength(doc.GetDisplayName(r), find.lvfi.psz);
        // Strictly greater, so the earliest visited row wins a tie. For the text "rep", "read"
        // shares 2 characters and is then beaten by "report" with 3.
        if (shared > best) {
            best = shared;
            answer = i;
        }
    }
    return answer;
}

bool CResultColumns::Click(int position, const CFileRecordList* list)
{
    const int field = FieldAt(position);
    if (field < 0)
        return false;
    ResultSortColumn() = field;
    // Compared with what this object sorted last, not with the shared column, which may have been
    // set elsewhere. After a sort by size, a click on size turns the direction; a click on type
    // keeps it.
    if (list == m_lastList && field == m_lastColumn)
        ToggleResultSortDirection();
    return true;
}

void CResultColumns::Sort(CFileRecordList& list, CCorvessaDoc* doc)
{
    SortResultList(list, doc);
    // The pointer is kept only to be compared in Click and is never followed, so the list is not
    // owned here.
    m_lastList = &list;
    m_lastColumn = ResultSortColumn();
}

void SortResultList(CFileRecordList& list, CCorvessaDoc* doc)
{
    // Set before every sort, since Sort takes no comparison of its own. The shared column is a
    // result column id and has to be translated into the record list's column first.
    list.m_compare = CompareFileRecordsThenNames;
    list.Sort(CFileResultPage::ResultColumnToRecordColumn(ResultSortColumn()), ResultSortDirection(), doc);
}
