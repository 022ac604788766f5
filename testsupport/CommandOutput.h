// The standard output of a shell command, read whole, for comparing with
// the peer tools; status, when given, receives its exit status.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

inline std::string CommandOutput(const std::string& command, int* status = nullptr)
{
    std::string out;
    if (status)
        *status = -1;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    const int rc = pclose(p);
    if (status && rc != -1)
        *status = WEXITSTATUS(rc);
    return out;
}
