#include "core/RegistryText.h"

#include "platform/win32/Files.h"

#include <string>

// Stand-in until the folder helpers are built here: what the database outputs need.
bool EnsureDirectory(const char* path)
{
    if (!path || !*path)
        return false;
    std::string folder = path;
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    DWORD attributes = GetFileAttributes(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (CreateDirectory(folder.c_str(), nullptr))
        return true;
    attributes = GetFileAttributes(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
