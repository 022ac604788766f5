// Helpers of the html tests: command output and the offscreen application.
#pragma once

#include <cstdio>
#include <string>

namespace htmltest {

// The standard output of a shell command (empty when it cannot run).
inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

} // namespace htmltest
