// Any bytes as a cache or history index file: the walk ends, every entry it
// keeps lies inside the file, and the viewer's texts of each entry stay
// inside their limits.
#include "history/IndexDatReader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<BYTE> file(data, data + size);
    CIndexDatMemory bytes(file.data(), file.size());
    std::vector<UrlCacheEntry> entries;
    ReadIndexDatEntries(bytes, nullptr, file.size(), entries);
    std::string text;
    for (UrlCacheEntry& e : entries) {
        if (e.m_recordPos >= size || e.m_url.size() > size)
            abort();
        e.GetEntryPrefix(text, false);
        e.GetEntryUser(text, false);
        e.GetScheme(text, URL_SCHEME_LIMIT);
        if (text.size() >= URL_SCHEME_LIMIT)
            abort();
        e.GetExtension(text, false, URL_EXTENSION_LIMIT);
        if (text.size() >= URL_EXTENSION_LIMIT)
            abort();
        e.GetHost(text, false, URL_TEXT_LIMIT);
        if (text.size() >= URL_TEXT_LIMIT)
            abort();
    }
    return 0;
}
