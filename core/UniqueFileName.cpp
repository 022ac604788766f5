#include "core/UniqueFileName.h"

#include "core/FileNames.h"
#include "platform/win32/Files.h"

#include <cstdio>
#include <cstring>

void SplitFileExtension(const char* name, CString& base, CString& extension)
{
    base.Empty();
    extension.Empty();
    if (!name)
        return;
    const char* namePart = name;
    const char* dot = nullptr;
    for (const char* p = name; *p; p += CharByteLength(p)) {
        if (CharByteLength(p) != 1)
            continue;
        if (*p == '\\') {
            namePart = p + 1;
            dot = nullptr;
        } else if (*p == '.' && p != namePart) {
            dot = p;
        }
    }
    if (!dot) {
        base = name;
        return;
    }
    base = CString(name, (int)(dot - name));
    extension = dot;
}

CString MakeUniqueFileName(const char* path)
{
    if (!path || !path[0])
        return CString();
    CString base, extension;
    SplitFileExtension(path, base, extension);
    for (int n = 1; n <= kMaxUniqueNameTries; ++n) {
        CString candidate;
        candidate.Format("%s~%d%s", (const char*)base, n, (const char*)extension);
        if (GetFileAttributes(candidate) == INVALID_FILE_ATTRIBUTES)
            return candidate;
    }
    return CString();
}

CString MakeUniqueFileName(char* path, BOOL writeBack, size_t size)
{
    CString unique = MakeUniqueFileName(path);
    if (unique.IsEmpty() || !writeBack)
        return unique;
    if ((size_t)unique.GetLength() + 1 > size)
        return CString();
    memset(path, 0, size);
    memcpy(path, (const char*)unique, (size_t)unique.GetLength());
    return unique;
}
