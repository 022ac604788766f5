// CAlzBzip2Reader: the bzip2 stage of the ALZ reader. Decodes the ALZ
// variant of bzip2 (no stream header, 900,000-byte blocks, the first block
// starting with its 24-bit start pointer, 32 ignored bits before every later
// block, no randomisation, no CRCs, no end marker) from a bounded run of the
// archive stream, until the member's unpacked size has been produced.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstdint>
#include <vector>

class CStreamIO;

class CAlzBzip2Reader {
public:
    static constexpr int kInputSize = 16384;
    static constexpr uint32_t kBlockMax = 900000;

    // Packed bytes from offset (the stream position where decoding starts).
    void Start(CStreamIO* stream, ULONGLONG offset, ULONGLONG packed, ULONGLONG unpacked);
    // Up to length decoded bytes; 0 when the member is complete, -1 on a
    // data error or when the packed data ends before the unpacked size.
    int Read(BYTE* buffer, int length);
    ULONGLONG GetDecodedCount() const { return m_produced; }
    const char* GetError() const { return m_error; }

private:
    bool Fill();
    uint32_t Bits(int n);
    bool DecodeBlock();
    bool Fail(const char* text)
    {
        if (!m_error)
            m_error = text;
        return false;
    }

    CStreamIO* m_stream = nullptr;
    ULONGLONG m_offset = 0;
    ULONGLONG m_packedLeft = 0;
    ULONGLONG m_unpacked = 0;
    ULONGLONG m_produced = 0;
    std::vector<BYTE> m_input;
    DWORD m_inputPos = 0;
    DWORD m_inputEnd = 0;
    uint64_t m_bits = 0;
    int m_bitCount = 0;
    // Bits handed out past the end of the packed data.
    bool m_overrun = false;
    const char* m_error = nullptr;
    int m_blocks = 0;

    // The decoded block: bytes in the low 8 bits, links above.
    std::vector<uint32_t> m_tt;
    uint32_t m_blockLength = 0;
    uint32_t m_blockUsed = 0;
    uint32_t m_tPos = 0;
    // Final run-length state.
    int m_last = -1;
    int m_runCount = 0;
    int m_repeat = 0;
};

// CAlzWindowReader: the stored stage, a bounded run of the archive stream.
class CAlzWindowReader {
public:
    void Start(CStreamIO* stream, ULONGLONG offset, ULONGLONG limit);
    int Read(BYTE* buffer, int length);
    ULONGLONG GetDecodedCount() const { return m_count; }

private:
    CStreamIO* m_stream = nullptr;
    ULONGLONG m_offset = 0;
    ULONGLONG m_limit = 0;
    ULONGLONG m_count = 0;
};
