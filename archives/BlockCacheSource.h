// CBlockCacheSource: a byte source over a CStreamIO read in whole blocks,
// the last few blocks kept and the length taken once: for the many small
// reads of a listing (a directory and the headers it points to), each of
// which would otherwise be a system call.
#pragma once

#include "core/StreamSource.h"

#include <vector>

class CStreamIO;

class CBlockCacheSource : public CStreamSource {
public:
    explicit CBlockCacheSource(CStreamIO* stream);

    DWORD Read(void* buffer, DWORD count) override;
    // Origins 0, 1 and 2; a target before 0 gives 0 and leaves the position.
    ULONGLONG Seek(LONGLONG offset, int origin) override;
    BOOL Open() override { return TRUE; }
    ULONGLONG GetLength() override { return m_length; }
    ULONGLONG Tell() override { return m_position; }
    void Close() override {}
    BOOL IsAtEnd() override { return m_position >= m_length; }

    static constexpr DWORD kBlockSize = 65536;
    static constexpr int kBlocks = 4;

private:
    struct Block {
        ULONGLONG start = 0;
        std::vector<BYTE> bytes;
        bool loaded = false;
    };
    // The block that starts at start, read when it is not kept; null when
    // nothing can be read there.
    const Block* Load(ULONGLONG start);

    CStreamIO* m_stream;
    ULONGLONG m_length = 0;
    ULONGLONG m_position = 0;
    Block m_blocks[kBlocks];
    int m_next = 0;
};
