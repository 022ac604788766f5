// Cached files of an index entry, looked up on the scanned volume: the
// entry's 8-byte cache directory in the index file's folder, then the
// file name in it. Nothing on the host's file systems is ever asked.
#pragma once

#include "history/UrlCacheEntry.h"

class CFileRecord;
class CRecoveryEngine;

// Results of a lookup.
enum : int {
    CACHED_FILE_NO_FOLDER = 0, // the index file's folder is unknown
    CACHED_FILE_FOUND = 1,
    CACHED_FILE_MISSING = -1,  // also: no cache directory or name, or an unsafe one
};

class ICachedFileLookup {
public:
    virtual ~ICachedFileLookup() = default;
    // One of the results above; out (may be null) gets the found file.
    virtual int FindCachedFile(const UrlCacheEntry& entry, CFileRecord* out) = 0;
};

// A name read from an index file that may be looked up: not empty, no
// separator, no ".." and no ':', no control character.
bool IsSafeCacheName(const char* name, size_t length);
// The cache directory as text (up to its first zero byte, at most 8 bytes).
std::string CacheDirText(const UrlCacheEntry& entry);

// Through the engine's folder listings of the scanned volume.
class CEngineCachedFileLookup : public ICachedFileLookup {
public:
    explicit CEngineCachedFileLookup(CRecoveryEngine& engine) : m_engine(engine) {}
    int FindCachedFile(const UrlCacheEntry& entry, CFileRecord* out) override;

private:
    CRecoveryEngine& m_engine;
};
