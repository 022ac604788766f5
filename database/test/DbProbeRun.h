// Runs the dbprobe test tool and reads its output (tests only).
#pragma once

#include <cstdio>
#include <string>

namespace dbprobe {

inline const std::string& Path()
{
    static const std::string path = std::string(CORVESSA_BINARY_DIR) + "/tools/dbprobe/dbprobe";
    return path;
}

// What the command writes to standard output (its errors are dropped).
inline std::string Run(const std::string& command)
{
    std::string out;
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

// The value of a "key<TAB>value" line of the scan's output; "" without one.
inline std::string Field(const std::string& out, const std::string& key)
{
    size_t at = out.find(key + "\t");
    if (at == std::string::npos)
        return "";
    size_t end = out.find('\n', at);
    return out.substr(at + key.size() + 1, end - at - key.size() - 1);
}

} // namespace dbprobe
