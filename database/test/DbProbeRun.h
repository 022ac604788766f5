// What the tests of the dbprobe tool share: running it, reading the files
// it writes, and the fields of its output (tests only).
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace testdb {

inline const std::string& DbprobePath()
{
    static const std::string path = std::string(CORVESSA_BINARY_DIR) + "/tools/dbprobe/dbprobe";
    return path;
}

// Its standard output (its errors are dropped).
inline std::string RunProbe(const std::string& command)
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

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value of a "key<TAB>value" line; empty when there is none.
inline std::string Field(const std::string& out, const std::string& key)
{
    size_t at = out.find(key + "\t");
    if (at == std::string::npos)
        return "";
    size_t end = out.find('\n', at);
    return out.substr(at + key.size() + 1, end - at - key.size() - 1);
}

} // namespace testdb
