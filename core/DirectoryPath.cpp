// CreateDirectoryPath of FileNames.h. It needs the file services of the
// platform layer.
#include "core/FileNames.h"


#include "platform/win32/Files.h"

#include <string>

namespace {
// Bound on the levels of one path (a Windows path has at most 32,767 characters).
constexpr size_t kMaxLevels = 16384;

bool LevelExists(const std::string& level)
{
    // A bare drive "X:" is tested as its root.
    std::string probe = level;
    if (probe.size() == 2 && probe[1] == ':')
        probe += '\\';
    return GetFileAttributes(probe.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool EnsureLevel(const std::string& level)
{
    if (level.empty())
        return false;
    if (LevelExists(level))
        return true;
    return CreateDirectory(level.c_str(), nullptr) || LevelExists(level);
}
}

bool CreateDirectoryPath(const char* path)
{
    if (!path || !*path)
        return false;
    std::string text(path);
    size_t levels = 0;
    for (size_t pos = 0; pos < text.size(); pos += (size_t)CharByteLength(text.c_str() + pos)) {
        if (text[pos] != '\\')
            continue;
        if (++levels > kMaxLevels || !EnsureLevel(text.substr(0, pos)))
            return false;
    }
    // A trailing '\' has been handled as the last level.
    if (EndsWithBackslash(path))
        return true;
    return EnsureLevel(text);
}

