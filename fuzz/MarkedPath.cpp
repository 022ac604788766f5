// Any bytes as an entry path from a medium: every component found begins
// with the deletion mark right after a separator (or at the start), lies
// inside the text, and the components come in order without overlapping.
#include "engine/EntryPath.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string path((const char*)data, size);
    path = path.substr(0, path.find('\0'));
    size_t end = 0;
    for (const auto& part : MarkedPathComponents(path.c_str())) {
        Check(part.first >= end);
        Check(part.second >= 1 && part.first + part.second <= path.size());
        Check((uint8_t)path[part.first] == 0xE5);
        Check(part.first == 0 || path[part.first - 1] == '\\');
        end = part.first + part.second;
    }
    return 0;
}
