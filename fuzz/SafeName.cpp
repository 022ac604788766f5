// Any bytes as a name from a medium: the safe name must be one plain name
// within both length limits, and every joined path must stay inside the
// destination. Input after a 0 byte is also tried as a path against the
// text before it.
#include "core/FileNames.h"
#include "core/SafeName.h"
#include "platform/win32/CodePage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckPlainName(const CString& name)
{
    const std::string& s = name.Str();
    Check(!s.empty() && s.size() <= (size_t)kMaxSafeNameBytes);
    Check(s != "." && s != ".." && s.back() != '.' && s.back() != ' ');
    Check(!IsReservedDeviceName(s.c_str()));
    for (const char* p = s.c_str(); *p; p += CharByteLength(p)) {
        BYTE c = (BYTE)*p;
        if (CharByteLength(p) == 1)
            Check(c >= 0x20 && c != 0x7F && !std::strchr("\\/:*?\"<>|", c));
    }
    std::string host = AnsiToUtf8(s);
    Check(host.size() <= (size_t)kMaxSafeNameBytes && host.find('/') == std::string::npos);
    Check(IsSafeFileName(s.c_str()));
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string input((const char*)data, size);
    std::string first = input.substr(0, input.find('\0'));

    CheckPlainName(MakeSafeFileName(first.c_str()));
    std::string host = MakeSafeHostName(first.c_str());
    Check(!host.empty() && host.size() <= (size_t)kMaxSafeNameBytes);

    const char* dest = "E:\\dest";
    CString joined = JoinSafeRelativePath(dest, first.c_str());
    if (!joined.IsEmpty()) {
        Check(IsPathInsideFolder(dest, joined));
        Check(joined == dest || joined.Str().rfind("E:\\dest\\", 0) == 0);
    }

    size_t zero = input.find('\0');
    if (zero != std::string::npos) {
        std::string second = input.substr(zero + 1);
        second = second.substr(0, second.find('\0'));
        bool inside = IsPathInsideFolder(first.c_str(), second.c_str());
        // A folder that contains a path contains itself.
        if (inside) {
            Check(IsPathInsideFolder(first.c_str(), first.c_str()));
        }
        CString under = JoinSafeRelativePath(first.c_str(), second.c_str());
        if (!under.IsEmpty())
            Check(IsPathInsideFolder(first.c_str(), under));
    }
    return 0;
}
