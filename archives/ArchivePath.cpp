#include "archives/ArchivePath.h"

#include "core/NumberedFileName.h"
#include "core/UniqueFileName.h"
#include "platform/win32/MbcsLead.h"

#include <cstring>
#include <string>

std::vector<CString> SplitArchivePath(const char* name)
{
    std::vector<CString> parts;
    if (!name)
        return parts;
    std::string part;
    for (const char* p = name;; ++p) {
        if (!*p || *p == '/' || *p == '\\') {
            if (!part.empty() && part != "." && part != "..")
                parts.emplace_back(part.c_str());
            part.clear();
            if (!*p)
                break;
        } else {
            part += *p;
            if (IsCp932LeadByte((BYTE)*p) && IsCp932TrailByte((BYTE)p[1]))
                part += *++p;
        }
    }
    return parts;
}

CString MakeDamagedMemberPath(const char* path)
{
    CString base, extension;
    SplitFileExtension(path ? path : "", base, extension);
    return MakeNumberedFileName(base + " (damaged)" + extension);
}

bool IsArchiveFolderName(const char* name)
{
    // "/" is never the second byte of a double-byte character.
    size_t length = name ? strlen(name) : 0;
    return length && name[length - 1] == '/';
}
