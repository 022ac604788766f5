// CGzipArchive: a gzip file as an archive of one member, the decoded data
// (every member of a file of concatenated members, one after the other, as
// gzip -dc gives it). Each member's trailer CRC-32 and size are checked
// when it has been decoded. The listing decodes the data to learn its size,
// or, with sizes learnt on reading, only its first 512 bytes. ProbeGzipMember is the carving scan's test of a
// gzip header found on a medium.
#pragma once

#include "archives/ArchiveReader.h"

#include <cstdint>

class CEntryReader;
class InflateReader;

class CGzipArchive : public CArchiveReader {
public:
    CGzipArchive() = default;
    ~CGzipArchive() override;

    bool OpenEntry(CArchiveEntry* entry) override;
    int ReadEntry(BYTE* buffer, int length) override;
    int GetKind() override { return 57; }
    const char* GetKindLetter() override { return "G "; }
    CArchiveEntry* ReadNextEntry() override;
    CArchiveEntry* ReadNextFileEntry() override { return ReadNextEntry(); }
    ULONGLONG BuildEntryList() override;
    CArchiveEntry* FindEntry(const char* name, int* index) override;
    CArchiveEntry* GetEntry(int index) override;

    static constexpr int kNameBufferSize = 1024;

    ULONGLONG GetEntrySize(CArchiveEntry* entry) override;

private:
    // Where a decoding of the data stands: the member's CRC-32 and size so
    // far, and whether the data has ended.
    struct DecodeState {
        uint32_t crc = 0;
        DWORD memberSize = 0;
        bool ended = false;
    };
    // The decoding of the data: members in turn, each trailer checked.
    bool StartDecoding(InflateReader* inflater, DecodeState& state);
    int Decode(InflateReader* inflater, DecodeState& state, BYTE* buffer, int length);
    // Decodes on to the end of the data or its damage: the bytes decoded;
    // the first of them into head (when given) up to kTarBlock, headLength
    // how many.
    ULONGLONG DecodeToEnd(InflateReader* inflater, DecodeState& state, BYTE* head, DWORD& headLength);
    // ReadEntry of a member whose size is learnt on this read.
    int ReadLearningSize(CArchiveEntry* entry, BYTE* buffer, int length);

    InflateReader* m_inflater = nullptr;
    DWORD m_memberCount = 0;
    DecodeState m_read;
    // A byte decoded ahead of the open member's reads, to see its end.
    BYTE m_ahead = 0;
    bool m_haveAhead = false;
};

// The header test of the carving scan on the entry reader's position.
// measure 0: 1 when the header is sound. measure 1: 1 when the first 512
// decoded bytes are a TAR header; the member is decoded to the end of its
// deflate stream (or until the compressed position reaches sizeLimit, when
// not 0) and length receives its compressed length with the trailer (or
// sizeLimit when it was reached first). The stored name goes to name, cut
// to nameSize - 1 bytes.
int ProbeGzipMember(CEntryReader* reader, void* unused, char* name, int nameSize, ULONGLONG* length,
                    ULONGLONG sizeLimit, int measure);
// The same over an opened inflater (decoding off) whose input starts at the
// candidate header.
int ProbeGzipInflater(InflateReader& inflater, char* name, int nameSize, ULONGLONG* length, ULONGLONG sizeLimit,
                      int measure);
