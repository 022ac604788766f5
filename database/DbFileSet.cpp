/*
 * Opens container files as a numbered set, tells where page 0 starts in each and reads bytes
 * relative to that start; beside it, page maps of runs per file are collected, written to a byte
 * buffer, parsed back and checked against an open set. Open decides each start once, and
 * GetPageCount and Read both rest on that stored value. Slots keep the order of the names, and a
 * file that cannot be opened holds a null handle rather than dropping out. Files are indexed from
 * 0 in the set but from 1 in a map, and FitsFiles converts between the two.
 */
#include "database/DbFileSet.h"

#include "platform/win32/Files.h"
#include "platform/win32/Handle.h"

#include <cstring>

namespace {

// The array counts its closing null, so nine bytes are compared: text that merely goes on after
// the eight letters, such as "AIX LVCBX", does not match.
const char kAixControlBlock[] = "AIX LVCB";

bool IsValid(HANDLE h)
{
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

void PutValue(std::vector<BYTE>& out, DWORD v)
{
    BYTE b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

DWORD GetValue(const BYTE* p)
{
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

bool CDbFileSet::Open(const CDbFileNameList& names)
{
    Close();
    if (names.GetCount() == 0)
        return false;
    for (int i = 0; i < names.GetCount(); ++i) {
        File f;
        if (const char* name = names.GetAt(i)) {
            f.handle = CreateFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
            if (!IsValid(f.handle)) {
                // CreateFile reports failure as INVALID_HANDLE_VALUE; the slot stores null instead
                // and is still pushed below, so later files keep their index.
                f.handle = nullptr;
            } else {
                BYTE head[512] = {};
                DWORD got = 0;
                if (ReadFile(f.handle, head, sizeof head, &got, nullptr) && got >= sizeof kAixControlBlock &&
                    std::memcmp(head, kAixControlBlock, sizeof kAixControlBlock) == 0)
                    f.start = DB_AIX_LVCB_START;
            }
        }
        m_files.push_back(f);
    }
    return true;
}

void CDbFileSet::Close()
{
    for (File& f : m_files)
        if (IsValid(f.handle))
            CloseHandle(f.handle);
    m_files.clear();
}

ULONGLONG CDbFileSet::GetStartOffset(int index) const
{
    return index >= 0 && index < GetCount() ? m_files[(size_t)index].start : 0;
}

bool CDbFileSet::IsOpen(int index) const
{
    return index >= 0 && index < GetCount() && IsValid(m_files[(size_t)index].handle);
}

ULONGLONG CDbFileSet::GetPageCount(int index, int pageSize) const
{
    if (!IsOpen(index) || pageSize <= 0)
        return 0;
    LARGE_INTEGER size;
    // Also keeps the unsigned subtraction below from wrapping. A 10,101-byte file starting at
    // 4,096 has 6,005 bytes left, which is one page of 4,096.
    if (!GetFileSizeEx(m_files[(size_t)index].handle, &size) || size.QuadPart <= (LONGLONG)m_files[(size_t)index].start)
        return 0;
    return ((ULONGLONG)size.QuadPart - m_files[(size_t)index].start) / (ULONGLONG)pageSize;
}

bool CDbFileSet::Read(int index, ULONGLONG position, BYTE* buffer, DWORD size, DWORD* got) const
{
    if (got)
        *got = 0;
    if (!IsOpen(index) || !buffer)
        return false;
    const File& f = m_files[(size_t)index];
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)(f.start + position);
    if (at.QuadPart < 0 || !SetFilePointerEx(f.handle, at, nullptr, FILE_BEGIN))
        return false;
    DWORD n = 0;
    if (!ReadFile(f.handle, buffer, size, &n, nullptr))
        return false;
    if (got)
        *got = n;
    return n == size;
}

ULONGLONG CDbFileExtentList::GetPages() const
{
    ULONGLONG n = 0;
    for (const auto& e : extents)
        n += e.second;
    return n;
}

bool CDbFileExtentListArray::AddList(CDbFileExtentList& list)
{
    if (list.extents.empty())
        return false;
    m_lists.push_back(std::move(list));
    // Moving empties only the vector; the two numbers would otherwise stay behind in the caller's
    // entry.
    list = CDbFileExtentList();
    return true;
}

const CDbFileExtentList* CDbFileExtentListArray::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? &m_lists[(size_t)index] : nullptr;
}

ULONGLONG CDbFileExtentListArray::GetTotalPages() const
{
    ULONGLONG n = 0;
    for (const CDbFileExtentList& l : m_lists)
        n += l.GetPages();
    return n;
}

std::vector<BYTE> CDbFileExtentListArray::Serialize() const
{
    std::vector<BYTE> out;
    // Holds the place of the total size, which is known and written over it only at the end.
    PutValue(out, 0);
    PutValue(out, (DWORD)m_lists.size());
    for (const CDbFileExtentList& l : m_lists) {
        PutValue(out, l.objectId);
        PutValue(out, (DWORD)l.fileNo);
        PutValue(out, (DWORD)l.extents.size());
        for (const auto& e : l.extents) {
            PutValue(out, e.first);
            PutValue(out, e.second);
        }
    }
    DWORD size = (DWORD)out.size();
    std::memcpy(out.data(), &size, 4);
    return out;
}

bool CDbFileExtentListArray::Deserialize(int size, const BYTE* buffer)
{
    // A rejected buffer therefore leaves the array empty, never with its former or half-read
    // entries.
    RemoveAll();
    if (!buffer || size < 8 || GetValue(buffer) != (DWORD)size)
        return false;
    DWORD count = GetValue(buffer + 4);
    size_t at = 8;
    std::vector<CDbFileExtentList> lists;
    for (DWORD i = 0; i < count; ++i) {
        if (at + 12 > (size_t)size)
            return false;
        CDbFileExtentList l;
        l.objectId = GetValue(buffer + at);
        l.fileNo = (int)GetValue(buffer + at + 4);
        DWORD runs = GetValue(buffer + at + 8);
        at += 12;
        // Each run takes 8 bytes of the buffer: the count is checked against what is left.
        if (runs > ((size_t)size - at) / 8)
            return false;
        for (DWORD r = 0; r < runs; ++r, at += 8)
            l.extents.push_back({GetValue(buffer + at), GetValue(buffer + at + 4)});
        lists.push_back(std::move(l));
    }
    if (at != (size_t)size)
        return false;
    m_lists = std::move(lists);
    return true;
}

bool CDbFileExtentListArray::FitsFiles(const CDbFileSet& files, int pageSize) const
{
    for (const CDbFileExtentList& l : m_lists) {
        // A file number of 0 becomes index -1, which has no pages, so runs of such an entry are
        // refused.
        ULONGLONG pages = files.GetPageCount(l.fileNo - 1, pageSize);
        // The sum is taken in 64 bits, so a first page near the DWORD limit cannot wrap into
        // range.
        for (const auto& e : l.extents)
            if (e.second == 0 || (ULONGLONG)e.first + e.second > pages)
                return false;
    }
    return true;
}
