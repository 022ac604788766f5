#include "core/SafeName.h"

#include "core/FileNames.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/MbcsLead.h"

#include <cstring>

namespace {
// Longest extension (with its dot) kept whole when a name is cut.
constexpr size_t kMaxKeptExtensionBytes = 32;
// Bounds on what JoinSafePath builds.
constexpr size_t kMaxJoinedComponents = 256;
constexpr int kMaxJoinedPathBytes = 32767;

// One character: its one or two code page 932 bytes and its UTF-8 length.
struct NameChar {
    char bytes[2];
    uint8_t length;
    uint8_t utf8Bytes;
    bool Is(char c) const { return length == 1 && bytes[0] == c; }
};

NameChar SingleByte(char c, size_t utf8Bytes)
{
    return NameChar{{c, 0}, 1, (uint8_t)utf8Bytes};
}

bool IsCp932TrailByte(BYTE c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

NameChar Replacement()
{
    return SingleByte('_', 1);
}

// Splits a name into valid characters; whatever cannot be a safe character
// of a host name becomes '_'.
std::vector<NameChar> SplitName(const char* name)
{
    std::vector<NameChar> chars;
    const BYTE* p = (const BYTE*)name;
    while (*p) {
        BYTE c = *p;
        if (IsCp932LeadByte(c)) {
            if (!IsCp932TrailByte(p[1])) {
                chars.push_back(Replacement()); // the next byte is read on its own
                ++p;
                continue;
            }
            std::string utf8 = AnsiToUtf8(std::string_view((const char*)p, 2));
            // A double-byte character must become non-ASCII host text
            // (an unmapped one comes back as '?', a folded one as '\\').
            bool good = !utf8.empty();
            for (char u : utf8)
                if ((BYTE)u < 0x80)
                    good = false;
            chars.push_back(good ? NameChar{{(char)p[0], (char)p[1]}, 2, (uint8_t)utf8.size()}
                             : Replacement());
            p += 2;
            continue;
        }
        ++p;
        if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c))
            chars.push_back(Replacement());
        else if (c < 0x80)
            chars.push_back(SingleByte((char)c, 1));
        else if (c >= 0xA1 && c <= 0xDF)
            chars.push_back(SingleByte((char)c, 3)); // half-width katakana, U+FF61..U+FF9F
        else
            chars.push_back(Replacement()); // 0x80, 0xA0, 0xFD-0xFF
    }
    return chars;
}

struct Cost {
    size_t cp932 = 0;
    size_t utf8 = 0;
    bool Fits() const { return cp932 <= (size_t)kMaxSafeNameBytes && utf8 <= (size_t)kMaxSafeNameBytes; }
};

Cost CostOf(const std::vector<NameChar>& chars, size_t from, size_t to)
{
    Cost cost;
    for (size_t i = from; i < to; ++i) {
        cost.cp932 += chars[i].length;
        cost.utf8 += chars[i].utf8Bytes;
    }
    return cost;
}

// Cuts the name to the limits, keeping a short extension.
void CutToLimits(std::vector<NameChar>& chars)
{
    if (CostOf(chars, 0, chars.size()).Fits())
        return;
    size_t dot = chars.size();
    for (size_t i = chars.size(); i-- > 1;)
        if (chars[i].Is('.')) {
            dot = i;
            break;
        }
    Cost ext = CostOf(chars, dot, chars.size());
    bool keepExtension = dot < chars.size() && ext.cp932 <= kMaxKeptExtensionBytes && ext.utf8 <= kMaxKeptExtensionBytes;
    std::vector<NameChar> tail;
    if (keepExtension) {
        tail.assign(chars.begin() + (long)dot, chars.end());
        chars.resize(dot);
    }
    Cost used = ext;
    if (!keepExtension)
        used = Cost{};
    size_t keep = 0;
    while (keep < chars.size()) {
        Cost next = used;
        next.cp932 += chars[keep].length;
        next.utf8 += chars[keep].utf8Bytes;
        if (!next.Fits())
            break;
        used = next;
        ++keep;
    }
    chars.resize(keep);
    chars.insert(chars.end(), tail.begin(), tail.end());
}

// Trailing dots and spaces become '_' (so "." and ".." become "_" and "__").
void ReplaceTrailingDotsAndSpaces(std::vector<NameChar>& chars)
{
    for (size_t i = chars.size(); i-- > 0;) {
        if (!chars[i].Is('.') && !chars[i].Is(' '))
            break;
        chars[i] = Replacement();
    }
}

std::string Join(const std::vector<NameChar>& chars)
{
    std::string out;
    out.reserve(chars.size() * 2);
    for (const NameChar& c : chars)
        out.append(c.bytes, c.length);
    return out;
}

// Upper-cases the single-byte letters of a code page 932 text.
std::string UpperAscii(const std::string& text)
{
    std::string out = text;
    for (size_t i = 0; i < out.size();) {
        size_t len = (size_t)CharByteLength(out.c_str() + i);
        if (len == 1 && out[i] >= 'a' && out[i] <= 'z')
            out[i] = (char)(out[i] - 32);
        i += len ? len : 1;
    }
    return out;
}

// A path split into its root ("X:" or "\\SERVER\SHARE", upper case) and its
// resolved components (upper case); false for the paths refused above.
bool ParseAbsolutePath(const char* path, std::string& root, std::vector<std::string>& components)
{
    if (!path)
        return false;
    // One walk: '/' is read as '\\', single-byte letters are upper-cased and
    // the text is split at single-byte backslashes.
    std::vector<std::string> parts(1);
    for (const BYTE* p = (const BYTE*)path; *p;) {
        if (IsCp932LeadByte(*p)) {
            // A lead byte without a valid trail byte could hide a separator
            // from this walk that the host conversion would see.
            if (!IsCp932TrailByte(p[1]))
                return false;
            parts.back().append((const char*)p, 2);
            p += 2;
            continue;
        }
        char c = (char)*p++;
        if (c == '\\' || c == '/')
            parts.emplace_back();
        else
            parts.back() += (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
    }

    size_t first;
    if (parts.size() >= 3 && parts[0].empty() && parts[1].empty()) {
        // parts: "", "", server, share, ...
        if (parts.size() < 4 || parts[2].empty() || parts[3].empty() || parts[2] == "?" || parts[2] == ".")
            return false;
        if (parts[2].find(':') != std::string::npos || parts[3].find(':') != std::string::npos)
            return false;
        root = "\\\\" + parts[2] + "\\" + parts[3];
        first = 4;
    } else if (parts.size() >= 2 && parts[0].size() == 2 && parts[0][0] >= 'A' && parts[0][0] <= 'Z' &&
               parts[0][1] == ':') {
        root = parts[0];
        first = 1;
    } else {
        return false;
    }
    components.clear();
    for (size_t i = first; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (components.empty())
                return false;
            components.pop_back();
            continue;
        }
        if (part.find_first_not_of(". ") == std::string::npos)
            return false;
        if (part.find(':') != std::string::npos)
            return false;
        components.push_back(part);
    }
    return true;
}

const char* const kReservedNames[] = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",   "COM4",   "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5",   "LPT6",   "LPT7", "LPT8", "LPT9",
    "CONIN$", "CONOUT$",
};
}

bool IsReservedDeviceName(const char* nameCp932)
{
    if (!nameCp932)
        return false;
    std::string base = nameCp932;
    size_t dot = base.find('.'); // '.' is never a trail byte
    if (dot != std::string::npos)
        base.resize(dot);
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    if (base.size() > 7)
        return false;
    base = UpperAscii(base);
    for (const char* reserved : kReservedNames)
        if (base == reserved)
            return true;
    return false;
}

namespace {
// A name of printable ASCII only, within the limits, with no character to
// replace, no trailing dot or space and no device name: already safe.
bool IsPlainAsciiName(const char* name)
{
    size_t length = 0;
    for (const char* p = name; *p; ++p, ++length) {
        BYTE c = (BYTE)*p;
        if (c < 0x20 || c >= 0x7F || length >= (size_t)kMaxSafeNameBytes)
            return false;
        switch (c) {
        case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            return false;
        default:
            break;
        }
    }
    return length > 0 && name[length - 1] != '.' && name[length - 1] != ' ' && !IsReservedDeviceName(name);
}
}

CString MakeSafeFileName(const char* nameCp932)
{
    if (nameCp932 && IsPlainAsciiName(nameCp932))
        return CString(nameCp932);
    std::vector<NameChar> chars = SplitName(nameCp932 ? nameCp932 : "");
    if (chars.empty())
        chars.push_back(Replacement());
    CutToLimits(chars);
    ReplaceTrailingDotsAndSpaces(chars);
    if (IsReservedDeviceName(Join(chars).c_str())) {
        chars.insert(chars.begin(), Replacement());
        CutToLimits(chars);
        ReplaceTrailingDotsAndSpaces(chars);
    }
    return CString(Join(chars));
}

std::string MakeSafeHostName(const char* nameCp932)
{
    std::string host = AnsiToUtf8(MakeSafeFileName(nameCp932).Str());
    // The name is checked character by character above; this only guards
    // against a conversion that answers otherwise for the whole text.
    for (char& c : host)
        if (c == '/' || c == 0)
            c = '_';
    if (host.empty() || host.size() > (size_t)kMaxSafeNameBytes || host == "." || host == "..")
        return "_";
    return host;
}

bool IsSafeFileName(const char* nameCp932)
{
    return nameCp932 && MakeSafeFileName(nameCp932).Str() == nameCp932;
}

namespace {
// The last destination folder parsed on this thread: saving many files
// into one folder parses it once.
struct ParsedFolder {
    std::string text;
    bool valid = false;
    std::string root;
    std::vector<std::string> components;
};

const ParsedFolder& ParseFolderOnce(const char* folder)
{
    thread_local ParsedFolder last;
    thread_local bool filled = false;
    if (!filled || last.text != folder) {
        last.text = folder;
        last.valid = ParseAbsolutePath(folder, last.root, last.components);
        filled = true;
    }
    return last;
}
}

bool IsPathInsideFolder(const char* destFolderWin, const char* pathWin)
{
    if (!destFolderWin)
        return false;
    const ParsedFolder& folder = ParseFolderOnce(destFolderWin);
    std::string pathRoot;
    std::vector<std::string> path;
    if (!folder.valid || !ParseAbsolutePath(pathWin, pathRoot, path))
        return false;
    const std::vector<std::string>& dest = folder.components;
    if (folder.root != pathRoot || path.size() < dest.size())
        return false;
    for (size_t i = 0; i < dest.size(); ++i)
        if (dest[i] != path[i])
            return false;
    return true;
}

CString JoinSafePath(const char* destFolder, const std::vector<CString>& components)
{
    if (!destFolder || components.size() > kMaxJoinedComponents)
        return CString();
    CString joined = destFolder;
    for (const CString& component : components) {
        joined = JoinPathString(joined, MakeSafeFileName(component.GetString()).GetString());
        if (joined.GetLength() > kMaxJoinedPathBytes)
            return CString();
    }
    if (!IsPathInsideFolder(destFolder, joined.GetString()))
        return CString();
    return joined;
}

CString JoinSafeRelativePath(const char* destFolder, const char* relativePath)
{
    std::vector<CString> components;
    std::string current;
    const char* p = relativePath ? relativePath : "";
    for (; *p;) {
        int len = CharByteLength(p);
        if (len == 1 && (*p == '\\' || *p == '/')) {
            if (!current.empty())
                components.emplace_back(current);
            current.clear();
            if (components.size() > kMaxJoinedComponents)
                return CString();
        } else {
            current.append(p, (size_t)len);
        }
        p += len;
    }
    if (!current.empty())
        components.emplace_back(current);
    return JoinSafePath(destFolder, components);
}
