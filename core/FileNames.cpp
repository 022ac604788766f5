#include "core/FileNames.h"

#include "platform/win32/MbcsLead.h"
#include "platform/win32/Prompt.h"

#include <cctype>
#include <cstring>
#include <string>

// Message 51304 (string table):
// "ﾌｧｲﾙ名には次の文字は使えません。\n\t \ / : ; * ? " < > | "

namespace {
constexpr int kStringCopyLimit = 1023;
constexpr int kPathTextLimit = 1024;

bool InSet(BYTE c, const char* set)
{
    return c != 0 && std::strchr(set, c) != nullptr;
}

template <typename Test>
bool AllCharsPass(const char* text, Test test)
{
    for (const char* p = text; *p; p += CharByteLength(p))
        if (CharByteLength(p) == 1 && !test((BYTE)*p))
            return false;
    return true;
}

template <typename Test>
void ReplaceRefused(char* text, Test test)
{
    if (!text)
        return;
    for (char* p = text; *p; p += CharByteLength(p))
        if (CharByteLength(p) == 1 && !test((BYTE)*p))
            *p = '_';
}

// Byte length of the longest prefix of text that has at most limit bytes and
// ends on a character boundary.
size_t BoundaryAtOrBelow(const char* text, size_t limit)
{
    size_t pos = 0;
    while (text[pos]) {
        size_t len = (size_t)CharByteLength(text + pos);
        if (pos + len > limit)
            break;
        pos += len;
    }
    return pos;
}

CString CopyLimited(const CString& text)
{
    const char* s = text.GetString();
    return CString(s, (int)BoundaryAtOrBelow(s, kStringCopyLimit));
}

// Start of the last character of text (nullptr for an empty text).
const char* LastChar(const char* text)
{
    const char* last = nullptr;
    for (const char* p = text; *p; p += CharByteLength(p))
        last = p;
    return last;
}

// First single-byte '\' at or after text, nullptr when none.
const char* FindBackslash(const char* text)
{
    for (const char* p = text; *p; p += CharByteLength(p))
        if (*p == '\\')
            return p;
    return nullptr;
}

char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
}
}

int CharByteLength(const char* text)
{
    if (!text || !*text)
        return 0;
    return (IsDBCSLeadByte((BYTE)text[0]) && text[1] != 0) ? 2 : 1;
}

bool IsValidFileNameChar(BYTE c)
{
    return c == 0 || (c >= 32 && !InSet(c, "\\/:*?\"<>|"));
}

bool IsValidFileNameCharStrict(BYTE c)
{
    return c == 0 || (c >= 32 && !InSet(c, "\\/:;*?\"<>|"));
}

bool IsValidPathTextChar(BYTE c)
{
    // The backslash separates the folders of a path and is allowed.
    return c == 0 || (c >= 32 && !InSet(c, "/;*?\"<>|"));
}

bool IsValidFileName(const char* text)
{
    return text && *text && AllCharsPass(text, IsValidFileNameChar);
}

bool IsValidFileNameStrict(const char* text)
{
    return text && *text && AllCharsPass(text, IsValidFileNameCharStrict);
}

bool IsValidPathText(const char* text)
{
    if (!text || !*text || std::strlen(text) > (size_t)kPathTextLimit)
        return false;
    return AllCharsPass(text, IsValidPathTextChar);
}

bool CheckFileNameOrWarn(const char* text)
{
    if (IsValidFileName(text))
        return true;
    PromptMessageId(IDS_INVALID_FILE_NAME_CHARS, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void SanitizeFileName(char* text)
{
    ReplaceRefused(text, IsValidFileNameChar);
}

void SanitizeFileNameStrict(char* text)
{
    ReplaceRefused(text, IsValidFileNameCharStrict);
}

CString SanitizeFileNameString(const CString& text)
{
    CString copy = CopyLimited(text);
    SanitizeFileName(copy.GetBuffer());
    return copy;
}

CString SanitizeFileNameStrictString(const CString& text)
{
    CString copy = CopyLimited(text);
    SanitizeFileNameStrict(copy.GetBuffer());
    return copy;
}

bool EndsWithBackslash(const char* text)
{
    const char* last = text ? LastChar(text) : nullptr;
    return last && CharByteLength(last) == 1 && *last == '\\';
}

bool EndsWithBackslashString(const CString& text)
{
    return EndsWithBackslash(text.GetString());
}

void JoinPath(const char* folder, const char* name, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return;
    std::string joined = JoinPathString(folder, name ? name : "").Str();
    size_t n = BoundaryAtOrBelow(joined.c_str(), outSize - 1);
    std::memcpy(out, joined.data(), n);
    out[n] = 0;
}

CString JoinPathString(const CString& folder, const char* name)
{
    if (!name)
        return folder;
    CString joined = folder;
    if (!EndsWithBackslash(folder))
        joined += '\\';
    joined += name;
    return joined;
}

void TruncateText(char* text, int length)
{
    if (!text || length < 0)
        return;
    size_t pos = 0;
    while (text[pos] && pos < (size_t)length)
        pos += (size_t)CharByteLength(text + pos);
    text[pos] = 0;
}

void TruncateTextString(CString& text, int length)
{
    CString copy = CopyLimited(text);
    TruncateText(copy.GetBuffer(), length);
    copy.ReleaseBuffer();
    text = copy;
}

int GetFileNamePart(const char* path, char* buffer, int maximum)
{
    if (!path)
        path = "";
    const char* part = path;
    for (const char* p = path; *p; p += CharByteLength(p))
        if (CharByteLength(p) == 1 && (*p == '\\' || *p == '/' || *p == ':'))
            part = p + 1;
    size_t length = std::strlen(part);
    if (!buffer)
        return (int)length + 1;
    if (maximum <= 0)
        return 0;
    size_t n = BoundaryAtOrBelow(part, (size_t)maximum - 1);
    std::memcpy(buffer, part, n);
    buffer[n] = 0;
    return 0;
}

void ShortenPathForDisplay(char* path, int maximum, bool keepName)
{
    if (!path)
        return;
    size_t length = std::strlen(path);
    size_t limit = maximum < 0 ? 0 : (size_t)maximum;
    if (length <= limit)
        return;
    std::string name(path + length - ((size_t)GetFileNamePart(path, nullptr, 0) - 1));
    if (name.size() > limit) {
        if (keepName)
            std::memmove(path, name.c_str(), name.size() + 1);
        else
            path[0] = 0;
        return;
    }
    // The head and the '\' that ends it.
    const char* slash = nullptr;
    if (path[0] == '\\' && path[1] == '\\')
        slash = FindBackslash(path + 2);
    else if (path[0] == '.' && path[1] == '\\')
        slash = path + 1;
    else if (path[1] != ':')
        slash = length > 2 ? FindBackslash(path + 2) : nullptr;
    else
        slash = path[2] == '\\' ? path + 2 : nullptr;
    if (!slash)
        return;
    size_t head = (size_t)(slash - path);
    if (head + 5 + name.size() > limit) {
        std::memmove(path, name.c_str(), name.size() + 1);
        return;
    }
    const char* tail = slash;
    while (head + 4 + std::strlen(tail) > limit) {
        const char* next = FindBackslash(tail + 1);
        if (!next)
            return;
        tail = next;
    }
    std::string result = std::string(path, head) + "\\..." + tail;
    std::memcpy(path, result.c_str(), result.size() + 1);
}

void ShortenPathForDisplay(CString& path, int maximum, bool keepName)
{
    char* buffer = path.GetBuffer();
    ShortenPathForDisplay(buffer, maximum, keepName);
    path.ReleaseBuffer();
}

int CountPatternChars(const char* pattern)
{
    int count = 0;
    for (const char* p = pattern; p && *p; ++p)
        if (*p != '*')
            ++count;
    return count;
}

bool MatchWildcardChar(char c, char patternChar)
{
    if (patternChar == '?' || patternChar == '*')
        return true;
    return UpperAscii(c) == UpperAscii(patternChar);
}

int MatchWildcard(const char* name, const char* pattern)
{
    if (!name || !pattern)
        return 1;
    size_t nameLength = std::strlen(name);
    size_t patternLength = std::strlen(pattern);
    if (nameLength < (size_t)CountPatternChars(pattern))
        return -1;
    size_t i = 0;
    for (; i < nameLength; ++i) {
        if (i < patternLength && pattern[i] == '*') {
            if (i + 1 == patternLength)
                return 0;
            for (size_t j = i; j <= nameLength; ++j) {
                int r = MatchWildcard(name + j, pattern + i + 1);
                if (r == 0)
                    return 0;
                if (r < 0)
                    break;
            }
            return 1;
        }
        if (i >= patternLength || !MatchWildcardChar(name[i], pattern[i]))
            return 1;
    }
    if (patternLength == nameLength)
        return 0;
    if (patternLength == nameLength + 1 && pattern[nameLength] == '*')
        return 0;
    return 1;
}

int MatchPatternText(const char* pattern, const char* name, bool exactCase)
{
    if (!pattern || !name)
        return 0;
    if (std::strcmp(pattern, "*.*") == 0)
        return 1;
    auto same = [exactCase](char a, char b) { return exactCase ? a == b : UpperAscii(a) == UpperAscii(b); };
    // Greedy scan that backs up to the last '*' on a mismatch.
    const char* p = pattern;
    const char* n = name;
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p && (*p == '?' || same(*p, *n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return 0;
        }
    }
    // "name.*" matches "name" too.
    while (*p == '*' || *p == '.')
        ++p;
    return *p == 0 ? 1 : 0;
}

bool IsIndexDatFileName(const char* name)
{
    if (!name)
        return false;
    size_t n = std::strlen(name);
    if (n < 9)
        return false;
    static const char kIndexDat[] = "INDEX.DAT";
    for (size_t i = 0; i < 9; ++i) {
        if (std::toupper((unsigned char)name[n - 9 + i]) != kIndexDat[i])
            return false;
    }
    return true;
}

bool IsPrefixedSourceName(const char* text)
{
    return text && std::strlen(text) > 2 && text[0] == '$';
}

const char* StripSourcePrefix(const char* text)
{
    if (!text || std::strlen(text) <= 2)
        return nullptr;
    return text[0] == '$' ? text + 2 : text;
}
