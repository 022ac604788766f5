// The zip-based Office documents' length finder: walks the local and central
// records of an archive from its start, reading only record heads and names,
// and tells the archive's length and the document kind by its member names.
// Also the process-wide probe result the OOXML members read.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>
#include <unordered_map>
#include <vector>

class CEntryReader;

enum OoxmlKind : DWORD {
    OOXML_KIND_NONE = 0,
    OOXML_KIND_WORD = 16,
    OOXML_KIND_EXCEL = 32,
    OOXML_KIND_POWERPOINT = 64,
};

struct OoxmlProbeResult {
    DWORD kind = OOXML_KIND_NONE;
    DWORD size = 0;
};

OoxmlProbeResult& GetOoxmlProbe();
// Forgets the last probe; the registry calls it as a detection pass starts.
void ResetOoxmlProbe();

class COoxmlLengthFinder {
public:
    COoxmlLengthFinder() = default;
    virtual ~COoxmlLengthFinder() = default;

    // The document's first member carries "[Content_Types].xml" and the
    // growth-hint extra field within the first 512 bytes.
    static bool IsOoxmlHeader(const BYTE* data, int length);
    // 1 local header, 2 central header, 4 end record, 0 otherwise.
    static int ClassifySignature(const BYTE* data, int length);

    // Walks the archive reader reads from offset 0; returns 0.
    int MeasureOoxmlLength(CEntryReader* reader);
    DWORD GetTotalLength() const { return m_measured ? m_totalLength : 0; }
    DWORD GetKind() const { return m_measured ? m_kind : 0; }

private:
    struct Member {
        DWORD offset = 0;
        std::string name;
        DWORD localSize = 0;
        int inCentral = 0;
        DWORD centralSize = 0;
    };
    // Each answers the record's size, 0 when it is short or malformed.
    ULONGLONG ParseLocal(CEntryReader* reader, ULONGLONG at);
    ULONGLONG ParseCentral(CEntryReader* reader, ULONGLONG at);

    std::vector<Member> m_entries;
    // The first member of each name.
    std::unordered_map<std::string, size_t> m_firstByName;
    DWORD m_endRecordSize = 0;
    DWORD m_totalLength = 0;
    DWORD m_kind = 0;
    int m_measured = 0;
};
