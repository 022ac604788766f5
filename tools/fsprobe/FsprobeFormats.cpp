// The user formats of fsprobe identify -f and carve -f, and the text fields
// of the probe's tab-separated lines.
#include "tools/fsprobe/Fsprobe.h"

#include "filetypes/CustomFormatList.h"
#include "platform/win32/Files.h"

#include <cstdio>

int LoadProbeFormats(CCustomFormatList& list, const std::string& path, const std::string& shown)
{
    HANDLE file =
        CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "fsprobe: %s: cannot load the formats\n", shown.c_str());
        return -1;
    }
    BYTE head[4] = {};
    DWORD read = 0;
    bool counted = ReadFile(file, head, 4, &read, nullptr) && read == 4;
    CloseHandle(file);
    int before = list.GetCount();
    if (LoadCflFile(list, path.c_str()))
        return 1;
    if (!counted) {
        fprintf(stderr, "fsprobe: %s: the file ends before its count of formats; no format used\n", shown.c_str());
        return 0;
    }
    unsigned long records = (unsigned long)head[0] | (unsigned long)head[1] << 8 | (unsigned long)head[2] << 16 |
                            (unsigned long)head[3] << 24;
    unsigned long loaded = (unsigned long)(list.GetCount() - before);
    if (loaded + 1 == records)
        fprintf(stderr, "fsprobe: %s: format %lu of %lu refused (the file is cut short inside it)", shown.c_str(),
                records, records);
    else
        fprintf(stderr, "fsprobe: %s: formats %lu to %lu of %lu refused (the file is cut short inside format %lu)",
                shown.c_str(), loaded + 1, records, records, loaded + 1);
    fprintf(stderr, "; the %lu before used\n", loaded);
    return 0;
}

std::string EscapeProbeField(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char hex[5];
                snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += (char)c;
            }
        }
    }
    return out;
}
