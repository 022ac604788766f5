// Recogniser of HTML pages (".HTM"): the HTML start test; measured, when
// asked, to the closing tag or up to the first byte that is not text, and named
// from the page title.
#pragma once

#include "filetypes/FileTypeBase.h"

#include <cstddef>

class CHtmFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    const char* const* GetExtensionList() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\t\n\r <"; }
    int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                        int count, DWORD* clusters, int option) override;
};

// Bytes of a title the extractor copies, with its NUL.
const int HTML_TITLE_BYTES = 257;
// Most sectors the measuring reads.
const DWORD HTML_MEASURE_SECTORS = 2048;

// True when buffer (length bytes) holds a complete title of at most 256
// characters before any closing HTML tag; it is copied to title (257 bytes,
// always terminated).
bool ExtractHtmlTitle(const BYTE* buffer, size_t length, char* title);

// The page's end while it is read in pieces: the closing tag and up to two
// line-end bytes after it, or up to (not with) the first byte that is not text.
class CHtmlEndScanner {
public:
    // Scans count bytes at file offset; true when the end is known.
    bool Scan(const BYTE* bytes, size_t count, ULONGLONG offset);
    // The length found (0 while unknown).
    ULONGLONG GetLength() const { return m_length; }
    bool IsDone() const { return m_done; }

private:
    int m_marker = 0;
    int m_lineEnds = -1; // after the tag: line-end bytes still allowed
    ULONGLONG m_length = 0;
    bool m_done = false;
};

// The proposed name "%s.htm" from a title: converted to Shift_JIS from the
// Japanese encoding it is in, the name-breaking characters, "\" and every
// control character replaced with "_", "no_name" for an empty title.
void MakeHtmlTitleName(const char* title, char* name, size_t capacity);
