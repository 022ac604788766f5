// What the saving tests of the e-mail screen share: the names in a host
// folder, sorted.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

inline std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}
