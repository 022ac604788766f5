#include "platform/afx/AfxString.h"

#include "platform/win32/MbcsLead.h"
#include "platform/win32/StringTable.h"

#include <cstdio>
#include <cstring>

namespace {
// Length in bytes of the character that starts at i (1, or 2 for a lead
// byte followed by a trail byte).
size_t CharLen(const std::string& s, size_t i)
{
    if (IsCp932LeadByte((BYTE)s[i]) && i + 1 < s.size() && s[i + 1] != 0)
        return 2;
    return 1;
}

int CompareBytes(const char* a, const char* b, bool noCase)
{
    const BYTE* x = (const BYTE*)a;
    const BYTE* y = (const BYTE*)b;
    for (;;) {
        BYTE c = *x;
        BYTE d = *y;
        if (noCase) {
            if (c >= 'A' && c <= 'Z')
                c = (BYTE)(c + 32);
            if (d >= 'A' && d <= 'Z')
                d = (BYTE)(d + 32);
        }
        if (c != d)
            return c < d ? -1 : 1;
        if (c == 0)
            return 0;
        // A trail byte is compared as it is.
        if (IsCp932LeadByte(*x) && x[1] != 0 && x[1] == y[1]) {
            x += 2;
            y += 2;
            continue;
        }
        ++x;
        ++y;
    }
}
}

char* CString::GetBuffer(int minLength)
{
    if (minLength > 0 && (size_t)minLength > m_str.size())
        m_str.resize((size_t)minLength);
    return m_str.data();
}

char* CString::GetBufferSetLength(int length)
{
    m_str.resize((size_t)(length < 0 ? 0 : length));
    return m_str.data();
}

void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0)
        newLength = (int)std::strlen(m_str.c_str());
    if ((size_t)newLength < m_str.size())
        m_str.resize((size_t)newLength);
}

void CString::FormatV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        m_str.clear();
        return;
    }
    std::string out((size_t)n, '\0');
    std::vsnprintf(out.data(), (size_t)n + 1, format, args);
    m_str = std::move(out);
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(const char* format, ...)
{
    CString part;
    va_list args;
    va_start(args, format);
    part.FormatV(format, args);
    va_end(args);
    m_str += part.m_str;
}

BOOL CString::LoadString(UINT id)
{
    const char* text = FindStringText(id);
    if (!text) {
        m_str.clear();
        return FALSE;
    }
    m_str = text;
    return TRUE;
}

int CString::Compare(const char* text) const
{
    return CompareBytes(m_str.c_str(), text ? text : "", false);
}

int CString::CompareNoCase(const char* text) const
{
    return CompareBytes(m_str.c_str(), text ? text : "", true);
}

CString CString::Left(int count) const
{
    if (count <= 0)
        return CString();
    return CString(m_str.substr(0, (size_t)count));
}

CString CString::Right(int count) const
{
    if (count <= 0)
        return CString();
    if ((size_t)count >= m_str.size())
        return *this;
    return CString(m_str.substr(m_str.size() - (size_t)count));
}

CString CString::Mid(int first) const
{
    if (first < 0)
        first = 0;
    if ((size_t)first >= m_str.size())
        return CString();
    return CString(m_str.substr((size_t)first));
}

CString CString::Mid(int first, int count) const
{
    if (first < 0)
        first = 0;
    if (count <= 0 || (size_t)first >= m_str.size())
        return CString();
    return CString(m_str.substr((size_t)first, (size_t)count));
}

int CString::Find(char ch, int start) const
{
    if (start < 0)
        start = 0;
    for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i)) {
        if (i >= (size_t)start && m_str[i] == ch && CharLen(m_str, i) == 1)
            return (int)i;
    }
    return -1;
}

int CString::Find(const char* sub, int start) const
{
    if (!sub)
        return -1;
    size_t n = std::strlen(sub);
    if (start < 0)
        start = 0;
    for (size_t i = 0; i <= m_str.size(); i += (i < m_str.size() ? CharLen(m_str, i) : 1)) {
        if (i >= (size_t)start && m_str.compare(i, n, sub, n) == 0 && i + n <= m_str.size())
            return (int)i;
        if (i == m_str.size())
            break;
    }
    return -1;
}

int CString::ReverseFind(char ch) const
{
    int found = -1;
    for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i)) {
        if (m_str[i] == ch && CharLen(m_str, i) == 1)
            found = (int)i;
    }
    return found;
}

int CString::FindOneOf(const char* chars) const
{
    if (!chars)
        return -1;
    for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i)) {
        if (CharLen(m_str, i) == 1 && std::strchr(chars, m_str[i]) && m_str[i] != 0)
            return (int)i;
    }
    return -1;
}

CString& CString::MakeUpper()
{
    for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i)) {
        char& c = m_str[i];
        if (CharLen(m_str, i) == 1 && c >= 'a' && c <= 'z')
            c = (char)(c - 32);
    }
    return *this;
}

CString& CString::MakeLower()
{
    for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i)) {
        char& c = m_str[i];
        if (CharLen(m_str, i) == 1 && c >= 'A' && c <= 'Z')
            c = (char)(c + 32);
    }
    return *this;
}

static bool IsSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_str.size() && IsSpaceByte(m_str[i]))
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    // Only single-byte characters at the end are trimmed; a trail byte is never one.
    size_t keep = 0;
    for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i)) {
        if (!(CharLen(m_str, i) == 1 && IsSpaceByte(m_str[i])))
            keep = i + CharLen(m_str, i);
    }
    m_str.resize(keep);
    return *this;
}

CString& CString::Trim()
{
    TrimRight();
    return TrimLeft();
}

CString& CString::TrimLeft(char ch)
{
    size_t i = 0;
    while (i < m_str.size() && m_str[i] == ch)
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight(char ch)
{
    size_t keep = 0;
    for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i)) {
        if (!(CharLen(m_str, i) == 1 && m_str[i] == ch))
            keep = i + CharLen(m_str, i);
    }
    m_str.resize(keep);
    return *this;
}

int CString::Replace(char oldCh, char newCh)
{
    int count = 0;
    for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i)) {
        if (CharLen(m_str, i) == 1 && m_str[i] == oldCh) {
            m_str[i] = newCh;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const char* oldText, const char* newText)
{
    if (!oldText || !*oldText)
        return 0;
    std::string repl = newText ? newText : "";
    size_t n = std::strlen(oldText);
    std::string out;
    int count = 0;
    size_t i = 0;
    while (i < m_str.size()) {
        if (m_str.compare(i, n, oldText) == 0 && i + n <= m_str.size()) {
            out += repl;
            i += n;
            ++count;
            continue;
        }
        size_t len = CharLen(m_str, i);
        out.append(m_str, i, len);
        i += len;
    }
    m_str = std::move(out);
    return count;
}

int CString::Remove(char ch)
{
    std::string out;
    int count = 0;
    for (size_t i = 0; i < m_str.size();) {
        size_t len = CharLen(m_str, i);
        if (len == 1 && m_str[i] == ch)
            ++count;
        else
            out.append(m_str, i, len);
        i += len;
    }
    m_str = std::move(out);
    return count;
}

int CString::Insert(int index, char ch)
{
    if (index < 0)
        index = 0;
    if ((size_t)index > m_str.size())
        index = (int)m_str.size();
    m_str.insert((size_t)index, 1, ch);
    return (int)m_str.size();
}

int CString::Insert(int index, const char* text)
{
    if (index < 0)
        index = 0;
    if ((size_t)index > m_str.size())
        index = (int)m_str.size();
    if (text)
        m_str.insert((size_t)index, text);
    return (int)m_str.size();
}

int CString::Delete(int index, int count)
{
    if (index < 0)
        index = 0;
    if (count > 0 && (size_t)index < m_str.size())
        m_str.erase((size_t)index, (size_t)count);
    return (int)m_str.size();
}
