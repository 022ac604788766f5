// CLhaArchive: the LHA reader (kind 300). Lists members from their headers
// (levels 0 to 3 with extended headers) and reads a member through its
// decoder, checking the member's CRC-16 when it has been read to its end.
#pragma once

#include "archives/ArchiveChecksum.h"
#include "archives/ArchiveReader.h"

#include <string>

class LhaDecoderBase;

class CLhaArchive : public CArchiveReader {
public:
    CLhaArchive() = default;
    ~CLhaArchive() override;

    bool OpenEntry(CArchiveEntry* entry) override;
    int ReadEntry(BYTE* buffer, int length) override;
    void CloseEntry() override;
    int GetKind() override { return 300; }
    const char* GetKindLetter() override { return "Z "; }
    CArchiveEntry* ReadNextEntry() override;
    CArchiveEntry* ReadNextFileEntry() override;
    ULONGLONG BuildEntryList() override;
    const char* ExtractEntry(CArchiveEntry* entry, CWnd* progress) override;

    // Reads through the open member's decoder; -1 without one.
    int ReadDecoded(BYTE* buffer, int offset, int count);
    int ReadDecodedByte();
    // The name with the OS's separator replaced by "\" (caller frees with delete[]).
    static char* ConvertPathSeparators(const char* name, int osId);

    // Where the first header is searched for.
    static constexpr int kSearchSpan = 491;
    // Whether 22 bytes start a member header of a level this reader takes
    // (the size scanner's levels 0 to 2, and level 3).
    static bool IsMemberHeader(const BYTE* base);

protected:
    bool CheckExtractable(CArchiveEntry* entry) override;

private:
    CArchiveEntry* ReadHeader(bool fileEntry);
    bool ReadLevel0Header(const BYTE* base, CArchiveEntry* entry);
    bool ReadLevel1Header(const BYTE* base, CArchiveEntry* entry);
    // Levels 2 and 3 (level 2 with 32-bit header and extended-header sizes).
    bool ReadLevel2Header(const BYTE* base, CArchiveEntry* entry, bool level3);
    // Returns the next size, or -100000 after a short read or past the limit.
    // sizeField: bytes of the next header's size at its end (2, or 4 at level 3).
    int ReadExtendedHeader(int size, CArchiveEntry* entry, int sizeField = 2);
    bool ReadExact(void* buffer, DWORD count);
    bool SetMethod(const BYTE* id, CArchiveEntry* entry);

    int m_searchFirstHeader = 0;
    char m_methodId[6] = {};
    std::string m_fileName;
    std::string m_dirName;
    // Extended-header bytes still allowed by the header being read.
    ULONGLONG m_extendedLimit = 0;
    LhaDecoderBase* m_decoder = nullptr;
    CCrc16Checksum m_crc;
};
