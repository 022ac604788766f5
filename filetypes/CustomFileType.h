// The recogniser of one user-defined format: the format's signatures tested
// against a candidate's first sector, joined by their connectives (AND binds
// tighter than OR, read from left to right), and the format's fixed size or,
// for a text format, the measured length of the text.
#pragma once

#include "filetypes/CustomFileFormat.h"
#include "filetypes/FileTypeBase.h"

class CCustomFileType final : public CFileTypeBase {
public:
    // The format is not owned and must outlive the recogniser; with none,
    // Match always says no.
    explicit CCustomFileType(const CCustomFileFormat* format);
    ~CCustomFileType() = default;

    // "." and the format's name.
    const char* GetExtension() override { return m_extension; }
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    // A format's size is fixed; only a text run is measured.
    int HasFixedSize() override;

    // 1 when the signature's pattern is in the data as the signature asks:
    // at its offset (bytes past the data count as zero), or anywhere when
    // the offset is -1 or past the data.
    int FindPattern(const CCustomSignature& signature, const BYTE* data, int length) const;
    // All count pairs equal once ASCII lower case is folded to upper case.
    int EqualsNoCase(const BYTE* pattern, const BYTE* data, int count) const;
    // Bytes of text from the candidate's start, at least 512 once the first
    // sector was read, the document's found-file size when the text runs on
    // past it; 0 when it cannot be told.
    DWORD MeasureTextLength(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                            const BYTE* header);

private:
    bool Compare(const CCustomSignature& signature, const BYTE* data) const;

    const CCustomFileFormat* m_format;
    char m_extension[CUSTOM_NAME_BYTES + 1] = {};
    BYTE m_fold[256] = {};
};

// 1 when the first two bytes are one character of the ANSI code page that
// converts to one UTF-16 unit and back to the same two bytes; 0 for a length
// under 2.
int IsValidDoubleByteChar(const BYTE* bytes, int length);
