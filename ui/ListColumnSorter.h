// Sorts the rows of a report list by the text of one column, as text or as
// numbers, either way. While the sorter lives each row's item data is a
// record holding the previous data and the sort key; the destructor puts the
// previous data back.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/ListCtrl.h"

#include <memory>
#include <vector>

class CListColumnSorter {
public:
    CListColumnSorter(CListCtrl* list, int column, BOOL byNumber);
    ~CListColumnSorter();
    CListColumnSorter(const CListColumnSorter&) = delete;
    CListColumnSorter& operator=(const CListColumnSorter&) = delete;

    BOOL Sort(BOOL ascending);

    struct Record {
        DWORD_PTR data = 0;
        CString text;
        long number = 0;
    };

    int m_column;
    CListCtrl* m_list;
    BOOL m_byNumber;

private:
    std::vector<std::unique_ptr<Record>> m_records;
};
