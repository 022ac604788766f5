// One entry of a browser's cache or history index file, and the texts the
// history viewer derives from it: display URL, kind prefix, user, scheme,
// host reduced to its domain, extension.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

class CFileRecord;
class ICachedFileLookup;

// Limits of the derived texts.
const int URL_TEXT_LIMIT = 1152;
const int URL_SCHEME_LIMIT = 20;
const int URL_EXTENSION_LIMIT = 20;

struct UrlCacheEntry {
    const CFileRecord* m_record = nullptr; // the index file (the document's)
    ULONGLONG m_recordPos = 0;
    // A derived text kept during a sort; empty and unset otherwise.
    bool m_hasSortKey = false;
    std::string m_sortKey;
    // The location; "[LEAK]" or "[REAR]" before a LEAK or REDR record's.
    std::string m_url;
    bool m_hasFileName = false;
    std::string m_fileName;
    FILETIME m_lastModified = {};
    FILETIME m_lastAccessed = {};
    // The cache directory's 8 name bytes; a zero first byte: none.
    char m_cacheDir[8] = {};

    const char* GetDisplayUrl() const;
    bool HasUserPart() const;
    // With cache set and a key kept, these return at once and write nothing;
    // otherwise they write the text and, with cache, keep it as the key.
    void GetEntryPrefix(std::string& out, bool cache);
    void GetEntryUser(std::string& out, bool cache);
    void GetScheme(std::string& out, int limit) const;
    void GetExtension(std::string& out, bool cache, int limit);
    void GetHost(std::string& out, bool cache, int limit);
    // The cached file, relative to the index file's folder: "DIR\name", or
    // "#DIR\name" when the scanned volume does not hold it; empty without a
    // cache directory or file name, or when the index file's folder is
    // unknown. Kept as the key like the texts above.
    void GetLocalFile(std::string& out, bool cache, ICachedFileLookup* lookup);
    void ClearSortKey();

private:
    bool KeptKey(bool cache) const { return cache && m_hasSortKey; }
    void Keep(const std::string& text, bool cache);
};

// Shortens a host to its domain in place: the last two labels, or three
// when the last has at most two characters; numbers and addresses as they are.
void KeepDomainPart(std::string& text);
