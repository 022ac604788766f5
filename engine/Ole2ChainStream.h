// COle2ChainStream: a ByteStream over one stream of an OLE2 compound file
// held by a recovered file. The sector offsets of the stream come from the
// compound-file reader (IOle2ChainSource); 64-byte mini sectors for streams
// below 4,096 bytes, 512-byte sectors otherwise. The stream knows only its
// sector count: callers stop at the size the directory entry gives.
#pragma once

#include "core/ByteStream.h"

#include <vector>

class CRecoveredFile;

// The compound-file reader's chain of one stream: a heap array (malloc) of
// byte offsets within the file, one per sector in stream order, and its
// count; null when the chain cannot be followed. The caller frees it.
class IOle2ChainSource {
public:
    virtual ~IOle2ChainSource() = default;
    virtual DWORD* GetStreamChain(ULONGLONG size, DWORD startSector, int& count) = 0;
};

// Streams below this size live in the mini stream.
const ULONGLONG OLE2_MINI_STREAM_CUTOFF = 4096;

class COle2ChainStream : public ByteStream {
public:
    COle2ChainStream() = default;
    ~COle2ChainStream() override;

    ULONGLONG ReadRaw(BYTE* buffer, ULONGLONG count) override;
    // Slot 5: ByteStream::Skip.
    virtual BOOL SkipBytes(LONGLONG count) { return Skip(count); }

    using ByteStream::Open;
    // The stream of the given size and start sector; TRUE when its chain
    // has sectors and the buffers exist.
    BOOL Open(CRecoveredFile* file, ULONGLONG streamSize, DWORD startSector, IOle2ChainSource* chains);
    // Up to n whole sectors from chain position index on; the sectors read.
    int ReadChainSectors(BYTE* buffer, int index, int n);
    ULONGLONG GetSectorSize() const { return m_sectorSize; }
    int GetSectorCount() const { return m_sectorCount; }

private:
    void FreeOffsets();

    CRecoveredFile* m_file = nullptr;
    DWORD* m_sectorOffsets = nullptr;
    int m_sectorCount = 0;
    ULONGLONG m_sectorSize = 0;
    ULONGLONG m_position = 0;
    std::vector<BYTE> m_scratch;
};
