#include "history/UrlCacheEntry.h"

#include "history/CachedFileLookup.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool StartsWith(const std::string& text, size_t at, const char* prefix)
{
    return text.compare(at, strlen(prefix), prefix) == 0;
}

// Characters from at up to the first "'", "/", ":" or the end, at most limit.
std::string HostRun(const std::string& text, size_t at, int limit)
{
    std::string out;
    for (size_t i = at; i < text.size() && (int)out.size() < limit; ++i) {
        char c = text[i];
        if (c == '\'' || c == '/' || c == ':')
            break;
        out += c;
    }
    return out;
}

bool AllDigits(const std::string& text, size_t from)
{
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}
}

const char* UrlCacheEntry::GetDisplayUrl() const
{
    if (m_url.empty())
        return "";
    if (m_url.compare(0, 4, "http") != 0) {
        size_t at = m_url.find('@');
        if (at != std::string::npos)
            return m_url.c_str() + at + 1;
    }
    return m_url.c_str();
}

bool UrlCacheEntry::HasUserPart() const
{
    return !m_url.empty() && m_url.compare(0, 4, "http") != 0 && m_url.find('@') != std::string::npos;
}

void UrlCacheEntry::Keep(const std::string& text, bool cache)
{
    if (!cache)
        return;
    m_sortKey = text;
    m_hasSortKey = true;
}

void UrlCacheEntry::ClearSortKey()
{
    m_sortKey.clear();
    m_hasSortKey = false;
}

void UrlCacheEntry::GetLocalFile(std::string& out, bool cache, ICachedFileLookup* lookup)
{
    if (KeptKey(cache))
        return;
    out.clear();
    if (m_cacheDir[0] != 0 && m_hasFileName && lookup) {
        const int found = lookup->FindCachedFile(*this, nullptr);
        if (found != CACHED_FILE_NO_FOLDER)
            out = (found == CACHED_FILE_FOUND ? "" : "#") + CacheDirText(*this) + "\\" + m_fileName;
    }
    Keep(out, cache);
}

void UrlCacheEntry::GetEntryPrefix(std::string& out, bool cache)
{
    if (KeptKey(cache))
        return;
    out.clear();
    if (HasUserPart()) {
        size_t i = m_url[0] == ':' ? 1 : 0;
        std::string copy;
        while (i < m_url.size() && (int)copy.size() < URL_TEXT_LIMIT && m_url[i] != ':' && m_url[i] != '@')
            copy += m_url[i++];
        if (i < m_url.size() && m_url[i] == ':')
            out = copy;
    }
    Keep(out, cache);
}

void UrlCacheEntry::GetEntryUser(std::string& out, bool cache)
{
    if (KeptKey(cache))
        return;
    out.clear();
    if (!HasUserPart()) {
        Keep(out, cache);
        return;
    }
    size_t i = m_url[0] == ':' ? 1 : 0;
    int scanned = 0;
    while (i < m_url.size() && scanned < URL_TEXT_LIMIT && m_url[i] != ':' && m_url[i] != '@') {
        ++i;
        ++scanned;
    }
    if (i >= m_url.size() || m_url[i] != ':')
        return;
    ++i;
    std::string copy;
    while (i < m_url.size() && (int)copy.size() < URL_TEXT_LIMIT && m_url[i] != '@')
        copy += m_url[i++];
    if (i < m_url.size() && m_url[i] == '@')
        out = copy;
    Keep(out, cache);
}

void UrlCacheEntry::GetScheme(std::string& out, int limit) const
{
    out.clear();
    if (m_url.empty())
        return;
    std::string display = GetDisplayUrl();
    if (display.compare(0, 6, ":Host:") == 0) {
        out = ":Host:";
        return;
    }
    std::string head = display.substr(0, (size_t)std::max(limit, 0));
    size_t colon = head.find(':');
    if (colon != std::string::npos)
        out = head.substr(0, colon);
}

void UrlCacheEntry::GetExtension(std::string& out, bool cache, int limit)
{
    if (KeptKey(cache))
        return;
    out.clear();
    if (!m_url.empty()) {
        size_t i = m_url.size() - 1;
        int steps = 0;
        while (i > 0 && steps < limit - 1 && isalnum((unsigned char)m_url[i])) {
            --i;
            ++steps;
        }
        if (m_url[i] == '.')
            out = m_url.substr(i + 1);
    }
    Keep(out, cache);
}

void UrlCacheEntry::GetHost(std::string& out, bool cache, int limit)
{
    if (KeptKey(cache))
        return;
    out.clear();
    if (m_url.empty())
        return;
    const std::string display = GetDisplayUrl();
    if (display.compare(0, 7, ":Host: ") == 0) {
        out = display.substr(7, (size_t)std::max(limit - 1, 0));
        KeepDomainPart(out);
        return;
    }
    if (m_url.compare(0, 6, "Cookie") == 0) {
        out = HostRun(display, 0, limit);
    } else {
        static const char* const kPrefixes[] = {"http://:Host:%20", "http://", "https://", "ftp://ftp.", "ftp://",
                                                "view-source:http://", "javascript:parent.ex2('",
                                                "javascript:parent.ex('"};
        size_t at = 0;
        for (const char* prefix : kPrefixes) {
            if (!StartsWith(display, at, prefix))
                continue;
            at += strlen(prefix);
            out = HostRun(display, at, limit);
            at += out.size();
        }
    }
    if ((int)out.size() > limit - 1)
        out.resize((size_t)std::max(limit - 1, 0));
    KeepDomainPart(out);
    Keep(out, cache);
}

void KeepDomainPart(std::string& text)
{
    size_t last = text.rfind('.');
    if (AllDigits(text, last == std::string::npos ? 0 : last + 1) || last == std::string::npos)
        return;
    size_t dot = last;
    if (text.size() - last - 1 <= 2 && last > 0) {
        size_t earlier = text.rfind('.', last - 1);
        if (earlier != std::string::npos)
            dot = earlier;
    }
    if (dot == 0)
        return;
    size_t before = text.rfind('.', dot - 1);
    if (before != std::string::npos)
        text.erase(0, before + 1);
}
