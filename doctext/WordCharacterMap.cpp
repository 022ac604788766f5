// The user character map and the locale test of the 8-bit Word outputs.
#include "doctext/WordCharacterMap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
struct MapEntry {
    unsigned code;
    unsigned unicode;
};

std::vector<MapEntry>& Map()
{
    static std::vector<MapEntry> map;
    return map;
}
}

bool LoadCharacterMap(const char* path)
{
    FILE* f = path ? fopen(path, "r") : nullptr;
    if (!f)
        return false;
    std::vector<MapEntry>& map = Map();
    map.clear();
    char line[82];
    while (map.size() < 128 && fgets(line, sizeof line, f)) {
        bool whole = strchr(line, '\n') != nullptr || feof(f);
        if (!whole) {
            // An over-long line is skipped to its end.
            int c;
            while ((c = fgetc(f)) != EOF && c != '\n') {
            }
            continue;
        }
        if (line[0] == '#' || line[0] == '\r' || line[0] == '\n')
            continue;
        unsigned code = 0;
        unsigned long unicode = 0;
        if (sscanf(line, "%x %lx", &code, &unicode) != 2)
            continue;
        if (code < 128 || code > 255 || unicode > 0xFFFF)
            continue;
        map.push_back(MapEntry{code, (unsigned)unicode});
    }
    fclose(f);
    std::stable_sort(map.begin(), map.end(),
                     [](const MapEntry& a, const MapEntry& b) { return a.unicode < b.unicode; });
    return true;
}

int LookupCharacterMap(unsigned unicode)
{
    const std::vector<MapEntry>& map = Map();
    auto it = std::lower_bound(map.begin(), map.end(), unicode,
                               [](const MapEntry& e, unsigned u) { return e.unicode < u; });
    return it != map.end() && it->unicode == unicode ? (int)it->code : -1;
}

int GetNonBreakingSpace()
{
    int code = LookupCharacterMap(0xA0);
    return code >= 0 && code < 256 ? code : 160;
}

void ReleaseCharacterMap()
{
    Map().clear();
}

bool IsUtf8Locale()
{
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = getenv(name);
        if (v && *v) {
            value = v;
            break;
        }
    }
    if (!value)
        return false;
    const char* dot = strchr(value, '.');
    if (!dot)
        return false;
    size_t stop = strcspn(value, "@+,");
    if ((size_t)(dot - value) > stop)
        return false;
    const char* set = dot + 1;
    size_t length = strcspn(set, "@+,");
    return (length == 5 && strncmp(set, "UTF-8", 5) == 0) || (length == 4 && strncmp(set, "utf8", 4) == 0);
}
