// The prebuilt shared fixtures: $CORVESSA_FIXTURES, else ../shared/fixtures
// beside the source tree (or beside the folder of work trees).
// The including target defines CORVESSA_SOURCE_DIR.
#pragma once

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

inline std::string SharedFixtureDir()
{
    std::vector<std::string> candidates;
    if (const char* env = std::getenv("CORVESSA_FIXTURES"))
        candidates.push_back(env);
    candidates.push_back(std::string(CORVESSA_SOURCE_DIR) + "/../shared/fixtures");
    candidates.push_back(std::string(CORVESSA_SOURCE_DIR) + "/../../shared/fixtures");
    for (const std::string& c : candidates) {
        struct stat st;
        if (stat((c + "/ntfs-basic.img").c_str(), &st) == 0)
            return c;
    }
    return std::string();
}

// Full path of a shared fixture file, or an empty string when it is missing.
inline std::string SharedFixturePath(const std::string& name)
{
    std::string dir = SharedFixtureDir();
    if (dir.empty())
        return std::string();
    std::string path = dir + "/" + name;
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? path : std::string();
}
