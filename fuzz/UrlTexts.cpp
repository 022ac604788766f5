// Any text as an entry's location: the derived texts stay within their
// limits, and a domain part is a tail of its host.
#include "history/UrlCacheEntry.h"

#include "core/FileNames.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    UrlCacheEntry e;
    e.m_url = text.substr(0, text.find('\0'));
    std::string out;
    e.GetHost(out, false, URL_TEXT_LIMIT);
    if (out.size() >= URL_TEXT_LIMIT)
        abort();
    e.GetEntryUser(out, false);
    if (out.size() > URL_TEXT_LIMIT)
        abort();
    e.GetEntryPrefix(out, false);
    if (out.size() > URL_TEXT_LIMIT)
        abort();
    std::string host = e.m_url;
    std::string domain = host;
    KeepDomainPart(domain);
    if (domain.size() > host.size() || host.compare(host.size() - domain.size(), domain.size(), domain) != 0)
        abort();
    // The first half as a pattern over the second.
    std::string pattern = e.m_url.substr(0, e.m_url.size() / 2);
    std::string name = e.m_url.substr(e.m_url.size() / 2);
    MatchPatternText(pattern.c_str(), name.c_str(), false);
    MatchPatternText(pattern.c_str(), name.c_str(), true);
    return 0;
}
