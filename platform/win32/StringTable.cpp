/*
 * Looks up string resources by id in tables registered at run time. Tables are searched from the
 * newest to the oldest, so a later one overrides equal ids in an earlier one. One mutex guards the
 * list, but entries and texts are borrowed: they must outlive their registration and any use of a
 * pointer FindStringText gave out.
 */
#include "platform/win32/StringTable.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {
struct Table {
    const StringTableEntry* entries;
    size_t count;
};

std::mutex& TablesLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<Table>& Tables()
{
    static std::vector<Table> tables;
    return tables;
}
}

void RegisterStringTable(const StringTableEntry* entries, size_t count)
{
    std::lock_guard<std::mutex> guard(TablesLock());
    Tables().push_back({entries, count});
}

void UnregisterStringTable(const StringTableEntry* entries)
{
    std::lock_guard<std::mutex> guard(TablesLock());
    auto& tables = Tables();
    // One registration goes per call, the oldest with this pointer.
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        if (it->entries == entries) {
            tables.erase(it);
            return;
        }
    }
}

const char* FindStringText(UINT id)
{
    std::lock_guard<std::mutex> guard(TablesLock());
    const auto& tables = Tables();
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        for (size_t i = 0; i < it->count; ++i) {
            if (it->entries[i].id == id)
                return it->entries[i].text;
        }
    }
    return nullptr;
}

std::string LoadStringText(UINT id)
{
    const char* text = FindStringText(id);
    return text ? std::string(text) : std::string();
}

int LoadString(HINSTANCE, UINT id, char* buffer, int max)
{
    const char* text = FindStringText(id);
    if (!buffer || max <= 0)
        return 0;
    if (!text) {
        buffer[0] = 0;
        return 0;
    }
    size_t n = std::strlen(text);
    // max counts the terminator: with max 5, "Hello!" becomes "Hell" and 4 is returned.
    if (n > (size_t)(max - 1))
        n = (size_t)(max - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return (int)n;
}
