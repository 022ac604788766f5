// Any text as an entry's location: the derived texts stay within their
// limits, and a domain part is a tail of its host.
#include "history/UrlCacheEntry.h"

#include "core/FileNames.h"
#include "history/CachedFileLookup.h"
#include "history/HistoryListCtrl.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Answers from the first byte, like a volume that holds or lacks the file.
class CByteLookup : public ICachedFileLookup {
public:
    int answer = CACHED_FILE_MISSING;
    int FindCachedFile(const UrlCacheEntry&, CFileRecord*) override { return answer; }
};
} // namespace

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
    MatchPatternList(pattern.c_str(), e);
    // The text as cache directory and file name.
    IsSafeCacheName(text.data(), text.size());
    CByteLookup lookup;
    lookup.answer = size ? (int)(data[0] % 3) - 1 : 0;
    memcpy(e.m_cacheDir, text.data(), std::min<size_t>(text.size(), sizeof e.m_cacheDir));
    e.m_fileName = text.size() > 8 ? text.substr(8) : std::string();
    e.m_hasFileName = true;
    e.GetLocalFile(out, false, &lookup);
    if (lookup.answer == CACHED_FILE_NO_FOLDER || e.m_cacheDir[0] == 0 ? !out.empty() : out.empty())
        abort();
    return 0;
}
