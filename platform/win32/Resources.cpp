/*
 * Keeps a list of registered resource tables and answers the Windows lookup calls from it. The
 * lookups by name go through Find, which turns "#n" into a number and scans the tables under one
 * lock. The handle it returns is the address of the ResourceEntry itself, so LoadResource and
 * SizeofResource just read fields and take no lock. A table must therefore stay in memory as long
 * as handles or data from it are in use.
 */
#include "platform/win32/Resources.h"

#include "platform/win32/LastError.h"

#include <mutex>
#include <vector>

namespace {
struct Table {
    const ResourceEntry* entries;
    size_t count;
};

// A static inside the function is built on first use, so tables can be registered from static
// initialisers in other files in whatever order those run.
std::mutex& TablesLock()
{
    static std::mutex lock;
    return lock;
}

// Callers hold TablesLock for as long as they use the list.
std::vector<Table>& Tables()
{
    static std::vector<Table> tables;
    return tables;
}

char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

bool SameId(LPCSTR a, LPCSTR b)
{
    bool intA = IS_INTRESOURCE(a);
    bool intB = IS_INTRESOURCE(b);
    // A small integer is not an address and must not be read as text. It matches only the same
    // integer, never a string.
    if (intA || intB)
        return intA && intB && a == b;
    for (; *a && *b; ++a, ++b) {
        if (UpperAscii(*a) != UpperAscii(*b))
            return false;
    }
    // At least one string has ended here, so they are equal only if both have: "WAV" does not
    // match "WAVE".
    return *a == *b;
}

// "#123" names the number 123, as Windows reads it.
LPCSTR Normalise(LPCSTR id)
{
    if (!id || IS_INTRESOURCE(id) || id[0] != '#')
        return id;
    unsigned value = 0;
    const char* p = id + 1;
    if (!*p)
        return id;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return id;
        value = value * 10 + (unsigned)(*p - '0');
        // Tested after each digit, so value never passes 655359 and cannot overflow. "#65536",
        // "#12a" and a lone "#" stay ordinary strings.
        if (value > 0xFFFF)
            return id;
    }
    return MAKEINTRESOURCE(value);
}

const ResourceEntry* Find(LPCSTR type, LPCSTR name, bool anyLanguage, WORD language)
{
    type = Normalise(type);
    name = Normalise(name);
    // "#0" also ends up here, since the number 0 is a null pointer.
    if (!type || !name) {
        SetLastError(!type ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(TablesLock());
    const auto& tables = Tables();
    // These record how far the best match got, over all tables, to choose the most exact error at
    // the end.
    bool typeSeen = false;
    bool nameSeen = false;
    // Newest table first, which is what lets a later registration win.
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        for (size_t i = 0; i < it->count; ++i) {
            const ResourceEntry& e = it->entries[i];
            if (!SameId(e.type, type))
                continue;
            typeSeen = true;
            if (!SameId(e.name, name))
                continue;
            nameSeen = true;
            if (anyLanguage || e.language == language)
                return &e;
        }
    }
    SetLastError(!typeSeen ? ERROR_RESOURCE_TYPE_NOT_FOUND
                 : !nameSeen ? ERROR_RESOURCE_NAME_NOT_FOUND
                             : ERROR_RESOURCE_LANG_NOT_FOUND);
    return nullptr;
}
}

void RegisterResourceTable(const ResourceEntry* entries, size_t count)
{
    if (!entries)
        return;
    std::lock_guard<std::mutex> guard(TablesLock());
    Tables().push_back({entries, count});
}

void UnregisterResourceTable(const ResourceEntry* entries)
{
    std::lock_guard<std::mutex> guard(TablesLock());
    auto& tables = Tables();
    // Removes one registration at most; a table registered twice is still found after the first
    // call.
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        if (it->entries == entries) {
            tables.erase(it);
            return;
        }
    }
}

HRSRC FindResource(HMODULE, LPCSTR name, LPCSTR type)
{
    return (HRSRC)Find(type, name, true, 0);
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
    return FindResource(module, name, type);
}

HRSRC FindResourceEx(HMODULE, LPCSTR type, LPCSTR name, WORD language)
{
    // Only the low ten bits count, so 0x0400 is neutral too, whereas 0x0411 has the primary
    // language 0x11 and must match exactly.
    bool any = PRIMARYLANGID(language) == LANG_NEUTRAL;
    return (HRSRC)Find(type, name, any, language);
}

HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language)
{
    return FindResourceEx(module, type, name, language);
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto* e = reinterpret_cast<const ResourceEntry*>(resource);
    return (HGLOBAL)e->data;
}

LPVOID LockResource(HGLOBAL data)
{
    return data;
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return reinterpret_cast<const ResourceEntry*>(resource)->size;
}

BOOL FreeResource(HGLOBAL)
{
    return FALSE;
}

const BYTE* FindResourceData(LPCSTR type, LPCSTR name, DWORD* size)
{
    const ResourceEntry* e = Find(type, name, true, 0);
    if (size)
        *size = e ? e->size : 0;
    return e ? e->data : nullptr;
}

size_t ForEachResource(LPCSTR type, void (*visit)(const ResourceEntry& entry, void* context), void* context)
{
    type = Normalise(type);
    // Entries are gathered under the lock and visited after it is released. The mutex is not
    // recursive, so a visitor that looked up a resource under the lock would block itself.
    std::vector<const ResourceEntry*> found;
    {
        std::lock_guard<std::mutex> guard(TablesLock());
        for (const auto& t : Tables()) {
            for (size_t i = 0; i < t.count; ++i) {
                if (SameId(t.entries[i].type, type))
                    found.push_back(&t.entries[i]);
            }
        }
    }
    if (visit) {
        for (const auto* e : found)
            visit(*e, context);
    }
    return found.size();
}
