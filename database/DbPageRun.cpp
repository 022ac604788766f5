#include "database/DbPageRun.h"

#include "database/DbPageGeometry.h"

#include <algorithm>
#include <new>

void CDbPageRun::Clear()
{
    kind = DB_RUN_RANGE;
    offset = 0;
    firstPage = lastPage = 0;
    count = 0;
    FreeList();
}

void CDbPageRun::FreeList()
{
    std::vector<DWORD>().swap(pages);
}

ULONGLONG CDbPageRun::GetPageOffset(DWORD page) const
{
    if (kind == DB_RUN_RANGE)
        return offset + (ULONGLONG)(page - firstPage) * g_dbGeometry.pageSize;
    for (int i = 0; i < count && i < (int)pages.size(); ++i)
        if (pages[(size_t)i] == page)
            return offset + (ULONGLONG)i * g_dbGeometry.pageSize;
    return 0;
}

bool CDbPageRun::HoldsPage(DWORD page) const
{
    if (page < firstPage || page > lastPage)
        return false;
    if (kind == DB_RUN_RANGE)
        return true;
    int n = std::min(count, (int)pages.size());
    return std::find(pages.begin(), pages.begin() + n, page) != pages.begin() + n;
}

bool CDbPageRun::ConvertToList()
{
    std::vector<DWORD> list;
    try {
        list.reserve(DB_PAGE_LIST_CAPACITY);
    } catch (const std::bad_alloc&) {
        return false;
    }
    count = std::min(count, DB_PAGE_LIST_CAPACITY);
    for (int i = 0; i < count; ++i)
        list.push_back(firstPage + (DWORD)i);
    pages.swap(list);
    kind = DB_RUN_LIST;
    return true;
}

int CDbPageRun::CountTrailingConsecutive() const
{
    int n = std::min(count, (int)pages.size());
    if (n == 0)
        return 0;
    int length = 1;
    for (int i = n - 1; i > 0 && length < DB_PAGE_RANGE_MIN; --i) {
        if (pages[(size_t)i - 1] + 1 != pages[(size_t)i])
            break;
        ++length;
    }
    return length;
}

bool CDbPageRun::Compact()
{
    int n = std::min(count, (int)pages.size());
    if (n == 0)
        return true;
    std::vector<DWORD> list;
    try {
        list.assign(pages.begin(), pages.begin() + n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto [low, high] = std::minmax_element(list.begin(), list.end());
    firstPage = *low;
    lastPage = *high;
    pages.swap(list);
    return true;
}

bool CDbPageRunList::AddRangeRun(ULONGLONG offset, DWORD page)
{
    try {
        auto run = std::make_unique<CDbPageRun>();
        run->kind = DB_RUN_RANGE;
        run->offset = offset;
        run->firstPage = run->lastPage = page;
        run->count = 1;
        m_runs.push_back(std::move(run));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_current = m_runs.back().get();
    return true;
}

bool CDbPageRunList::AddListRun(ULONGLONG offset, DWORD page)
{
    try {
        auto run = std::make_unique<CDbPageRun>();
        run->kind = DB_RUN_LIST;
        run->offset = offset;
        run->pages.reserve(DB_PAGE_LIST_CAPACITY);
        run->pages.push_back(page);
        run->firstPage = run->lastPage = page;
        run->count = 1;
        m_runs.push_back(std::move(run));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_current = m_runs.back().get();
    return true;
}

bool CDbPageRunList::AppendToList(ULONGLONG offset, DWORD page)
{
    CDbPageRun* run = m_current;
    if (!run || run->kind != DB_RUN_LIST || run->count >= DB_PAGE_LIST_CAPACITY)
        return AddListRun(offset, page);
    try {
        run->pages.push_back(page);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ++run->count;
    run->firstPage = std::min(run->firstPage, page);
    run->lastPage = std::max(run->lastPage, page);
    return true;
}

bool CDbPageRunList::AddPage(ULONGLONG offset, DWORD page)
{
    CDbPageRun* run = m_current;
    if (!run)
        return AddRangeRun(offset, page);
    if (run->kind == DB_RUN_RANGE) {
        if (page == run->lastPage + 1 && run->lastPage != 0xFFFFFFFFu) {
            run->lastPage = page;
            ++run->count;
            return true;
        }
        if (run->count < DB_PAGE_RANGE_MIN) {
            if (!run->ConvertToList())
                return false;
            return AppendToList(offset, page);
        }
        return AddRangeRun(offset, page);
    }
    // A list: its last ten consecutive entries and this page become a range.
    // The last entry of the list is compared, not the largest one.
    DWORD last = run->pages.empty() ? 0 : run->pages.back();
    bool extendsTail = !run->pages.empty() && page == last + 1 && last != 0xFFFFFFFFu;
    if (!extendsTail || run->count < DB_PAGE_RANGE_MIN || run->CountTrailingConsecutive() != DB_PAGE_RANGE_MIN)
        return AppendToList(offset, page);
    DWORD rangeFirst = run->pages[(size_t)run->count - DB_PAGE_RANGE_MIN];
    if (run->count == DB_PAGE_RANGE_MIN) {
        run->FreeList();
        run->kind = DB_RUN_RANGE;
        run->firstPage = rangeFirst;
        run->lastPage = page;
        run->count = DB_PAGE_RANGE_MIN + 1;
        return true;
    }
    int remaining = run->count - DB_PAGE_RANGE_MIN;
    ULONGLONG rangeOffset = run->offset + (ULONGLONG)remaining * g_dbGeometry.pageSize;
    CDbPageRun saved = *run;
    run->count = remaining;
    if (!run->Compact() || !AddRangeRun(rangeOffset, rangeFirst)) {
        *run = std::move(saved);
        m_current = run;
        return false;
    }
    m_current->lastPage = page;
    m_current->count = DB_PAGE_RANGE_MIN + 1;
    return true;
}

bool CDbPageRunList::FindPageOffset(DWORD page, ULONGLONG* offset) const
{
    for (const auto& run : m_runs) {
        if (run->HoldsPage(page)) {
            if (offset)
                *offset = run->GetPageOffset(page);
            return true;
        }
    }
    if (offset)
        *offset = 0;
    return false;
}

bool CDbPageRunList::Append(CDbPageRunList& other)
{
    try {
        m_runs.reserve(m_runs.size() + other.m_runs.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (auto& run : other.m_runs)
        m_runs.push_back(std::move(run));
    other.m_runs.clear();
    if (other.m_current)
        m_current = other.m_current;
    other.m_current = nullptr;
    return true;
}

CDbPageRun* CDbPageRunList::GetAt(int index) const
{
    if (index < 0 || index >= (int)m_runs.size())
        return nullptr;
    return m_runs[(size_t)index].get();
}

void CDbPageRunList::RemoveAll()
{
    m_runs.clear();
    m_current = nullptr;
}
