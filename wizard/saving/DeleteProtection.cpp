/*
 * Decides whether a path is guarded against deletion, by combining the state of two services with
 * a list of paths held in the registry. IsDeleteProtectedPath drives this: it checks the services
 * first, then loads the list into fixed-size elements and compares each entry with the path,
 * ignoring case. Failures along the way come out as "not protected". The array helpers check the
 * element size, so an array must go through its Construct function first. A second set of helpers
 * sorts key/value pairs and searches them by key.
 */
#include "wizard/saving/DeleteProtection.h"

#include "core/DiskVolumeFields.h"
#include "core/FileNames.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Services.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef SERVICE_QUERY_CONFIG
#define SERVICE_QUERY_CONFIG 0x0001
#endif
#ifndef SERVICE_INTERROGATE
#define SERVICE_INTERROGATE 0x0080
#endif

namespace {

// The tests only look: the manager and the services are opened with query
// rights, so they answer without administrator rights too.
class ServiceQuery {
public:
    ServiceQuery() : m_manager(OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT)) {}
    ~ServiceQuery()
    {
        if (m_service)
            CloseServiceHandle(m_service);
        if (m_manager)
            CloseServiceHandle(m_manager);
    }
    ServiceQuery(const ServiceQuery&) = delete;
    ServiceQuery& operator=(const ServiceQuery&) = delete;

    // Holds one service handle, which the destructor closes; a second Open would overwrite the
    // first handle, so use one object per service.
    bool Open(const char* name, DWORD access)
    {
        if (!m_manager)
            return false;
        m_service = OpenService(m_manager, name, access);
        return m_service != nullptr;
    }
    SC_HANDLE Service() const { return m_service; }

private:
    SC_HANDLE m_manager;
    SC_HANDLE m_service = nullptr;
};

// The entry's length when path begins with it and the match ends on one of
// path's character boundaries; -1 otherwise.
int PrefixLength(const char* path, const char* entry)
{
    size_t length = strlen(entry);
    if (length == 0 || strncmp(path, entry, length) != 0)
        return -1;
    size_t pos = 0;
    // Steps through path by whole characters. If the entry has 4 bytes and a double-byte character
    // starts at offset 3, pos jumps from 3 to 5, misses 4, and the match is refused.
    while (pos < length && path[pos])
        pos += (size_t)CharByteLength(path + pos);
    return pos == length ? (int)length : -1;
}

// The text's last character is a backslash (not the trail byte 0x5C of a
// double-byte character).
bool EndsInSeparator(const char* text)
{
    const size_t length = strlen(text);
    size_t pos = 0, last = 0;
    while (pos < length) {
        last = pos;
        pos += (size_t)CharByteLength(text + pos);
    }
    // A double-byte last character starts at length - 2, so its trail byte can't pass for a
    // backslash.
    return length > 0 && last == length - 1 && text[last] == '\\';
}

} // namespace

int DeletionLogServiceExists()
{
    ServiceQuery query;
    return query.Open(DELETION_LOG_SERVICE_NAME, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE)
               ? 1
               : 0;
}

int DeleteManagerServiceExists()
{
    ServiceQuery query;
    return query.Open(DELETE_MANAGER_SERVICE_NAME, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS) ? 1 : 0;
}

int IsDeleteManagerRunning()
{
    ServiceQuery query;
    if (!query.Open(DELETE_MANAGER_SERVICE_NAME, SERVICE_QUERY_STATUS))
        return 0;
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(query.Service(), &status))
        return 0;
    // Paused and pending states count as not running.
    return status.dwCurrentState == SERVICE_RUNNING ? 1 : 0;
}

int IsDeleteProtectionActive()
{
    // Stops at the first test that fails, so the running state is queried only when both services
    // could be opened.
    return DeletionLogServiceExists() && DeleteManagerServiceExists() && IsDeleteManagerRunning() ? 1 : 0;
}

int ReadProtectedPaths(CRawArray* list)
{
    if (!list)
        return 0;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, DELETE_PROTECT_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    std::vector<BYTE> buffer(kDeleteProtectValueMax, 0);
    DWORD type = 0;
    DWORD size = kDeleteProtectValueMax;
    LONG result = RegQueryValueEx(key, DELETE_PROTECT_VALUE, nullptr, &type, buffer.data(), &size);
    RegCloseKey(key);
    // A value larger than the buffer makes the query fail, so an oversized list is rejected whole,
    // not read in part.
    if (result != ERROR_SUCCESS || size > kDeleteProtectValueMax)
        return 0;

    if (size < 4)
        return 1; // no count: no entries
    // The value is a 32-bit count, then for each entry a 32-bit length and that many bytes. One
    // entry "C:\Work" has its length at offset 4, its text at 8, and ends at 15.
    const DWORD count = GetLe32(buffer.data());
    DWORD pos = 4;
    BYTE element[kPathElementSize];
    for (DWORD i = 0; i < count; ++i) {
        // pos never passes size, so the unsigned subtraction can't wrap. A truncated value ends
        // the loop, and the entries read so far are kept.
        if (size - pos < 4)
            break;
        const DWORD length = GetLe32(buffer.data() + pos);
        pos += 4;
        if (length > size - pos)
            break;
        // An entry too long for an element is skipped, but pos still moves past it so that the
        // next one is read correctly. The strict comparison leaves room for a terminating zero
        // from the cleared buffer.
        if (length < (DWORD)kPathElementSize) {
            ClearPathBuffer(element);
            memcpy(element, buffer.data() + pos, length);
            if (!AddPathArrayItem(*list, element))
                break;
        }
        pos += length;
    }
    return 1;
}

int IsDeleteProtectedPath(CString path)
{
    CRawArray list;
    ConstructPathArray(list);
    // Without the running service, the registry list has no effect.
    if (!IsDeleteProtectionActive())
        return 0;
    list.SetSize(0);
    if (!ReadProtectedPaths(&list) || list.GetCount() == 0)
        return 0;

    // The extra byte copies the terminator, which the upper-casing and strlen rely on.
    std::vector<char> upperPath(path.GetString(), path.GetString() + path.GetLength() + 1);
    _mbsupr(upperPath.data());
    const size_t pathLength = strlen(upperPath.data());

    for (int i = 0; i < list.GetCount(); ++i) {
        const BYTE* item = GetPathArrayItem(list, i);
        if (!item)
            continue;
        char entry[kPathElementSize];
        memcpy(entry, item, sizeof entry);
        entry[kPathElementSize - 1] = 0;
        _mbsupr(entry);
        int length = PrefixLength(upperPath.data(), entry);
        if (length < 0)
            continue;
        // A listed folder written with its backslash guards what lies in it.
        if (pathLength == (size_t)length || upperPath[(size_t)length] == '\\' || length == 3 ||
            EndsInSeparator(entry))
            return 1;
    }
    return 0;
}

void ConstructPathArray(CRawArray& list)
{
    list.Init(kPathElementSize);
}

BYTE* GetPathArrayItem(CRawArray& list, int index)
{
    if (index < 0 || index >= list.GetCount() || list.GetElementSize() != kPathElementSize)
        return nullptr;
    return list.GetData() + (size_t)index * (size_t)kPathElementSize;
}

void ClearPathBuffer(BYTE* element)
{
    if (element)
        memset(element, 0, kPathElementSize);
}

int AddPathArrayItem(CRawArray& list, const BYTE* element)
{
    return element && list.Add(element) >= 0 ? 1 : 0;
}

void ConstructQwordArray(CRawArray& array)
{
    array.Init((int)sizeof(KeyValuePair));
}

int ComparePairKeys(const void* first, const void* second)
{
    // Compares rather than subtracts, because a difference of unsigned keys can have the wrong
    // sign as an int: 0 minus 0xFFFFFFFF gives 1.
    const DWORD a = static_cast<const KeyValuePair*>(first)->key;
    const DWORD b = static_cast<const KeyValuePair*>(second)->key;
    return a < b ? -1 : (a > b ? 1 : 0);
}

void SortPairsByKey(CRawArray& array)
{
    if (array.GetCount() > 0 && array.GetElementSize() == (int)sizeof(KeyValuePair))
        qsort(array.GetData(), (size_t)array.GetCount(), sizeof(KeyValuePair), ComparePairKeys);
}

// Uses a binary search, so the array must already be in SortPairsByKey order. With duplicate keys
// any one of them may be returned. The result points into the array's storage, and changing its
// key there can break the order.
KeyValuePair* FindPairByKey(CRawArray& array, DWORD key)
{
    if (array.GetCount() <= 0 || array.GetElementSize() != (int)sizeof(KeyValuePair))
        return nullptr;
    KeyValuePair probe{key, 0};
    return static_cast<KeyValuePair*>(
        bsearch(&probe, array.GetData(), (size_t)array.GetCount(), sizeof(KeyValuePair), ComparePairKeys));
}
