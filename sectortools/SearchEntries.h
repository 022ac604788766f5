// The entries of a sector search: byte patterns with their options, tested
// at one position or scanned over a buffer of whole sectors.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One pattern of the search list (a plain record).
struct CSearchEntry {
    int32_t negate = 0;     // 1: matches where the bytes differ from the pattern
    int32_t length = 0;     // 1 to 256
    BYTE bytes[260] = {};   // the first length bytes are the pattern
    int32_t offset = -1;    // byte in the sector where it may match, 0 to 511; -1 anywhere
    int32_t ignoreCase = 0; // 1: both sides through the folding table
    int32_t kind = 1218;    // the kind of its text
};
static_assert(sizeof(CSearchEntry) == 280, "the entry record is 280 bytes");

class CSearchEntries {
public:
    CSearchEntries();

    // The shortest entry and whether every entry has an offset, for the
    // search about to run. Call after the entries change.
    void Prepare();

    // 1 when the length bytes at bytes match the entry.
    int MatchEntry(const BYTE* bytes, const CSearchEntry& entry) const;
    // Whether an entry can match at a position whose first byte is b.
    bool MayStartWith(BYTE b) const { return m_mayStart[b] != 0; }
    // The first of [from, end) where an entry may start, end when none.
    const BYTE* NextPossibleStart(const BYTE* from, const BYTE* end) const;

    // Forward over the positions [from, runEnd) of the sector that starts at
    // sector, with the bytes up to limit readable (limitIsDataEnd: the data
    // ends there, so an entry running past it does not match). Answers the
    // first position where an entry matches (matched := true, length := its
    // length), else the first one an entry could run past limit from (left
    // to the caller), else runEnd.
    const BYTE* ScanRun(const BYTE* sector, const BYTE* from, const BYTE* runEnd, const BYTE* limit,
                        bool limitIsDataEnd, int& length, bool& matched) const;

    // The first match in a buffer of count whole sectors of sectorSize
    // bytes, of which size bytes may be read (a pattern may run past the
    // last sector into them): forward from the start, backward from the
    // end. Null when none; length := the matching entry's length.
    const BYTE* ScanBufferForward(const BYTE* buffer, size_t size, int count, int& length) const;
    const BYTE* ScanBufferBackward(const BYTE* buffer, size_t size, int count, int& length) const;

    std::vector<CSearchEntry> m_entries;
    BYTE m_fold[256];
    int m_sectorSize = 512;
    int m_minLength = 256;
    int m_maxLength = 0;
    int m_allBound = 1;

private:
    // The first entry matching at p (index), -1 none; only entries of p's
    // offset in the sector when every entry is bound.
    int MatchAt(const BYTE* p, size_t inSector, size_t room, int& length) const;
    BYTE m_mayStart[256] = {};
    int m_startValues = 0; // how many byte values may start a match
    BYTE m_onlyStart = 0;  // the one when there is one
    int m_pairStart = 0;   // every entry begins with m_pair, plain
    BYTE m_pair[2] = {};
};
