// Names of the repair outputs, after the record of the repaired document.
#include "core/SafeName.h"
#include "engine/FileRecord.h"
#include "office/Ole2Reader.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
bool IsValidName(const char* name)
{
    if (!name || !*name)
        return false;
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p)
        if (*p < 32 || strchr("\\/:*?\"<>|", *p))
            return false;
    return true;
}

// Whether the double-byte pairing of the bytes from start breaks: a lead
// byte (0x80 or more) followed by a byte below 0x80.
bool PairingBroken(const unsigned char* t, size_t start)
{
    size_t i = start;
    while (t[i]) {
        if (t[i] >= 0x80) {
            if (t[i + 1] < 0x80)
                return true;
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}
}

void COle2Reader::ReplaceDeletedMark(char* text)
{
    if (!text || !*text)
        return;
    const unsigned char* t = (const unsigned char*)text;
    if (!PairingBroken(t, 1) || PairingBroken(t, 2)) {
        text[0] = '#';
        return;
    }
    text[0] = text[1] = '#';
}

const char* COle2Reader::GetOutputName(const CFileRecord* record)
{
    static char buffer[1024];
    memset(buffer, 0, sizeof buffer);
    const char* name = record ? record->GetName() : nullptr;
    if (!name || !*name)
        return buffer;
    if (record->m_status == RECORD_STATUS_FOUND && !IsValidName(name)) {
        const char* dot = strrchr(name, '.');
        if (dot && strlen(dot + 1) < 32)
            snprintf(buffer, sizeof buffer, "#%llu.%s", (unsigned long long)record->m_location, dot + 1);
        else
            snprintf(buffer, sizeof buffer, "#%llu", (unsigned long long)record->m_location);
        return buffer;
    }
    if ((unsigned char)name[0] == 0xE5) {
        strncpy(buffer, name, 259);
        ReplaceDeletedMark(buffer);
        return buffer;
    }
    strncpy(buffer, name, sizeof buffer - 1);
    return buffer;
}

std::string COle2Reader::GetOutputStem(const CFileRecord* record)
{
    std::string name = GetOutputName(record);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

CString COle2Reader::MakeOutputPath(const char* dest, const char* name)
{
    if (!dest || !*dest || !name || !*name)
        return CString();
    CString safe = MakeSafeFileName(name);
    if (safe.IsEmpty())
        return CString();
    CString path = CString(dest) + "\\" + safe;
    if (!IsPathInsideFolder(dest, path.GetString()))
        return CString();
    return path;
}
