// The recogniser contract: one object per file type that the lost-data scan
// can tell by content. The file-type registry asks the recognisers in their
// fixed order; the sector tools ask one type where a file ends among the
// clusters they gathered.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>
#include <string_view>

class CCorvessaDoc;
class CEntryReader;
class CFileRecord;

// Bytes of a header that every recogniser may read.
const int FILETYPE_HEADER_BYTES = 512;
// Offsets a signature pair may stand at: below 496, so that the pair's
// search reads within the header's 512 bytes sixteen offsets at a time.
const int FILETYPE_PAIR_SPAN = FILETYPE_HEADER_BYTES - 16;
// Bytes of the name buffer a caller of Match hands in, at least.
const int FILETYPE_NAME_BYTES = 1024;

// The bytes first to last, in order, for a GetLeadingBytes list.
std::string LeadingByteRange(BYTE first, BYTE last);

// Recognisers are static objects of the program or short-lived objects of
// a known class, never deleted through this base.
class CFileTypeBase {
public:
    CFileTypeBase() = default;
    CFileTypeBase(const CFileTypeBase&) = delete;
    CFileTypeBase& operator=(const CFileTypeBase&) = delete;

    // Non-zero when Match read a date from the content and it was written.
    virtual int GetDate(SYSTEMTIME* out);
    // The extension with its dot (".DOC"); also the type's display name and
    // the suffix of lost-file names.
    virtual const char* GetExtension() = 0;
    // Null-terminated extensions that files of the type may carry.
    virtual const char* const* GetExtensionList();
    // 1 when header (512 bytes) starts a file of the type. size receives the
    // length when the type can tell it (0: the default size applies); with
    // measure 1 the recogniser may read on through reader (null: it opens
    // its own at the first sector). name (at least 1,024 bytes, or null)
    // may receive a name found in the content.
    virtual int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
                      DWORD* size, int measure, char* name) = 0;
    // The bytes a header of the type can hold at GetLeadingOffset (Match
    // declines every other byte there before it looks further); empty when
    // any byte may stand there, and the registry then asks the type at
    // every unit.
    virtual std::string_view GetLeadingBytes() { return {}; }
    virtual int GetLeadingOffset() { return 0; }
    // For a type without leading bytes: two bytes that stand one after the
    // other at some offset below FILETYPE_PAIR_SPAN in every header Match
    // accepts; the registry then asks the type only when they do.
    virtual std::string_view GetSignaturePair() { return {}; }
    // Whether the type measures with the document's options.
    virtual int IsApplicable(CCorvessaDoc* doc);
    // 1 when a size Match gives is a fixed size of the type rather than one
    // measured from the content (the lost-data scan then treats it as the
    // default size).
    virtual int HasFixedSize() { return 0; }
    // Index of the last of count gathered clusters that still belongs to the
    // file, judged from first on.
    virtual int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                                int count, DWORD* clusters, int option);
    // 1 when one cluster's data may belong to a file of the type.
    virtual int AcceptsClusterData(const BYTE* data, int length);
    // Clusters the record's size takes; 1 when count was set.
    virtual int GetClusterCount(CCorvessaDoc* doc, CEntryReader* reader, CFileRecord* record, int* count);

    // The text equals an entry of GetExtensionList (or GetExtension alone),
    // without case, as double-byte text; false for null.
    bool HasListedExtension(const char* text);
    bool HasExtension(const char* text);

    int IsEnabled() const { return m_enabled; }
    void SetEnabled(int enabled) { m_enabled = enabled; }

protected:
    ~CFileTypeBase() = default;

    const char* m_extensionList[2] = {nullptr, nullptr};
    int m_enabled = 1;
    SYSTEMTIME m_foundDate = {};
};
