/*
 * Hangs a heap record on each row as its item data, so that the list control's own sort can hand
 * two records to a plain callback. The constructor reads the column's texts once, and Sort only
 * picks one of four compare functions, so it can be called again without rereading them. Those
 * functions cast item data to Record without a check, so each row needs a record whenever Sort
 * runs.
 */
#include "ui/ListColumnSorter.h"

#include "platform/win32/Mbcs.h"

#include <cstdlib>
#include <unordered_set>

namespace {

using Record = CListColumnSorter::Record;

int CALLBACK TextAscending(LPARAM a, LPARAM b, LPARAM)
{
    return _mbsicmp(((const Record*)a)->text.GetString(), ((const Record*)b)->text.GetString());
}

int CALLBACK TextDescending(LPARAM a, LPARAM b, LPARAM)
{
    return _mbsicmp(((const Record*)b)->text.GetString(), ((const Record*)a)->text.GetString());
}

int CompareNumbers(long a, long b)
{
    // Compares instead of subtracting, because the difference of two longs can overflow.
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CALLBACK NumberAscending(LPARAM a, LPARAM b, LPARAM)
{
    return CompareNumbers(((const Record*)a)->number, ((const Record*)b)->number);
}

int CALLBACK NumberDescending(LPARAM a, LPARAM b, LPARAM)
{
    return CompareNumbers(((const Record*)b)->number, ((const Record*)a)->number);
}

} // namespace

CListColumnSorter::CListColumnSorter(CListCtrl* list, int column, BOOL byNumber)
    : m_column(column), m_list(list), m_byNumber(byNumber)
{
    const int count = m_list->GetItemCount();
    m_records.reserve(count > 0 ? (size_t)count : 0);
    for (int row = 0; row < count; ++row) {
        auto record = std::make_unique<Record>();
        record->data = m_list->GetItemData(row);
        record->text = m_list->GetItemText(row, column);
        if (byNumber)
            record->number = std::strtol(record->text.GetString(), nullptr, 10);
        // The raw pointer stays valid when the vector grows, since only the unique_ptr moves, not
        // the record.
        m_list->SetItemData(row, (DWORD_PTR)record.get());
        m_records.push_back(std::move(record));
    }
}

CListColumnSorter::~CListColumnSorter()
{
    // Rows keep their records after sorting; each record knows its old data.
    std::unordered_set<const Record*> owned;
    for (const auto& record : m_records)
        owned.insert(record.get());
    const int count = m_list->GetItemCount();
    for (int row = 0; row < count; ++row) {
        const auto* record = (const Record*)m_list->GetItemData(row);
        // The pointer is looked up before it is read, so a row that holds some other item data is
        // left as it is.
        if (owned.count(record))
            m_list->SetItemData(row, record->data);
    }
}

BOOL CListColumnSorter::Sort(BOOL ascending)
{
    PFNLVCOMPARE compare = m_byNumber ? (ascending ? NumberAscending : NumberDescending)
                                      : (ascending ? TextAscending : TextDescending);
    return m_list->SortItems(compare, 0);
}
