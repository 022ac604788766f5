#include "platform/win32/ShellTypeName.h"

#include <cstring>

namespace {
// "ファイル" in code page 932.
const char kFileWord[] = "\x83\x74\x83\x40\x83\x43\x83\x8b";
const DWORD kDirectoryAttribute = 0x10;
}

bool GetShellFileTypeName(const char* name, DWORD attributes, std::string& typeName)
{
    typeName.clear();
    if (!name || (attributes & kDirectoryAttribute))
        return false;
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    const char* dot = strrchr(base, '.');
    if (!dot || dot == base || dot[1] == 0)
        return false;
    for (const char* p = dot + 1; *p; ++p)
        typeName += (*p >= 'a' && *p <= 'z') ? (char)(*p - 32) : *p;
    typeName += ' ';
    typeName += kFileWord;
    return true;
}
