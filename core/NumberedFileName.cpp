#include "core/NumberedFileName.h"

#include "core/FileNames.h"
#include "core/UniqueFileName.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"

#include <cstring>
#include <string>

namespace {

size_t HostBytes(const std::string& text)
{
    return AnsiToUtf8(text).size();
}

// Folder part with its '\' (empty without one), split at whole characters.
size_t NamePartOffset(const char* path)
{
    size_t offset = 0;
    for (const char* p = path; *p; p += CharByteLength(p)) {
        if (CharByteLength(p) == 1 && *p == '\\')
            offset = (size_t)(p - path) + 1;
    }
    return offset;
}

// Longest start of text (whole characters) whose UTF-8 form fits limit.
std::string CutToHostBytes(const std::string& text, size_t limit)
{
    std::string kept;
    for (const char* p = text.c_str(); *p;) {
        int length = CharByteLength(p);
        std::string next = kept + std::string(p, (size_t)length);
        if (HostBytes(next) > limit)
            break;
        kept.swap(next);
        p += length;
    }
    return kept;
}

CString FitWithSuffix(const char* path, const std::string& suffix)
{
    const size_t nameOffset = NamePartOffset(path);
    const std::string folder(path, nameOffset);
    CString baseText, extensionText;
    SplitFileExtension(path + nameOffset, baseText, extensionText);
    std::string base = (const char*)baseText;
    std::string extension = (const char*)extensionText;
    if (HostBytes(base + suffix + extension) <= kHostNameByteLimit)
        return CString((folder + base + suffix + extension).c_str());
    // An extension that leaves no room for a name is cut with the rest.
    if (HostBytes(suffix + extension) + 1 > kHostNameByteLimit / 2) {
        base += extension;
        extension.clear();
    }
    const size_t room = kHostNameByteLimit - HostBytes(suffix + extension);
    return CString((folder + CutToHostBytes(base, room) + suffix + extension).c_str());
}

} // namespace

CString FitHostFileName(const char* path)
{
    if (!path)
        return CString();
    return FitWithSuffix(path, std::string());
}

CString MakeNumberedFileName(const char* path)
{
    if (!path || !path[0])
        return CString();
    CString candidate = FitHostFileName(path);
    if (GetFileAttributes(candidate) == INVALID_FILE_ATTRIBUTES)
        return candidate;
    for (int n = 2; n <= kMaxUniqueNameTries; ++n) {
        candidate = FitWithSuffix(path, " (" + std::to_string(n) + ")");
        if (GetFileAttributes(candidate) == INVALID_FILE_ATTRIBUTES)
            return candidate;
    }
    return CString();
}
