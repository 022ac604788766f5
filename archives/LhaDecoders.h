// Decoders of LHA members: a stored copy (-lh0-, -lz4-), the static-Huffman
// sliding-dictionary decoder (-lh4- to -lh7-) and a null decoder for folders.
// Packed bytes are read only within the member's packed size (zeros after
// it); damaged tables end the member with an error instead of wrong bytes.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstdint>
#include <vector>

class CStreamIO;

class LhaDecoderBase {
public:
    virtual ~LhaDecoderBase() = default;
    // Up to count decoded bytes at destination + offset; -1 when nothing is
    // left or the data is damaged (HasError tells which).
    virtual int Read(BYTE* destination, int offset, int count) = 0;
    virtual void Detach() {}
    bool HasError() const { return m_error; }
    const char* GetError() const { return m_errorText; }

protected:
    void Fail(const char* text)
    {
        if (!m_error)
            m_errorText = text;
        m_error = true;
    }
    bool m_error = false;
    const char* m_errorText = "";
};

// Packed bytes of one member through a buffer, at the member's own offset
// (other readers may move the shared stream between two reads).
class LhaPackedInput {
public:
    LhaPackedInput(CStreamIO* stream, ULONGLONG offset, ULONGLONG packed);
    // Copies up to count bytes; returns how many (0 at the end).
    DWORD Take(BYTE* out, DWORD count);
    // The next byte, 0 past the member's packed size or the stream's end.
    BYTE Next()
    {
        if (m_pos == m_end && !Refill())
            return 0;
        return m_buffer[m_pos++];
    }
    void Detach() { m_stream = nullptr; }

private:
    bool Refill();
    CStreamIO* m_stream;
    ULONGLONG m_offset;
    ULONGLONG m_left;
    std::vector<BYTE> m_buffer;
    DWORD m_pos = 0;
    DWORD m_end = 0;
};

class LhaStoredDecoder : public LhaDecoderBase {
public:
    LhaStoredDecoder(CStreamIO* stream, ULONGLONG offset, ULONGLONG packed, ULONGLONG size);
    int Read(BYTE* destination, int offset, int count) override;
    void Detach() override { m_input.Detach(); }

private:
    LhaPackedInput m_input;
    ULONGLONG m_left;
};

class LhaNullDecoder : public LhaDecoderBase {
public:
    int Read(BYTE*, int, int) override { return -1; }
};

class LhaDecoder : public LhaDecoderBase {
public:
    // dictionaryBits: 12, 13, 15 or 16.
    LhaDecoder(CStreamIO* stream, ULONGLONG offset, ULONGLONG packed, ULONGLONG size, int dictionaryBits);
    int Read(BYTE* destination, int offset, int count) override;
    void Detach() override { m_input.Detach(); }

    static constexpr int kCodes = 510;
    static constexpr int kNodes = 2 * kCodes - 1;
    static constexpr int kLengthCodes = 19;
    static constexpr int kMaxPositionLengths = 128;

private:
    uint32_t Peek16() const { return (uint32_t)(m_bits >> 48); }
    void FillBits(int n)
    {
        m_bits <<= n;
        m_bitCount -= n;
        if (m_bitCount < 16)
            Refill();
    }
    uint32_t GetBits(int n)
    {
        if (n == 0)
            return 0;
        uint32_t v = Peek16() >> (16 - n);
        FillBits(n);
        return v;
    }
    void Refill()
    {
        while (m_bitCount <= 56) {
            m_bits |= (uint64_t)m_input.Next() << (56 - m_bitCount);
            m_bitCount += 8;
        }
    }
    int DecodeCode();
    int DecodePosition();
    bool StartBlock();
    bool ReadPtLengths(int nn, int nbit, int special);
    bool ReadCodeLengths();
    bool MakeTable(int nchar, const BYTE* lengths, int tableBits, uint16_t* table);

    LhaPackedInput m_input;
    ULONGLONG m_left;
    std::vector<BYTE> m_dictionary;
    uint32_t m_mask;
    uint32_t m_write = 0;
    // A match that did not fit the caller's buffer: bytes still to copy.
    uint32_t m_pendingLength = 0;
    uint32_t m_pendingFrom = 0;
    uint64_t m_bits = 0;
    int m_bitCount = 0;
    int m_np;
    int m_pbit;
    uint32_t m_blockSize = 0;
    uint16_t m_leftLink[kNodes] = {};
    uint16_t m_rightLink[kNodes] = {};
    BYTE m_codeLengths[kCodes] = {};
    uint16_t m_codeTable[4096] = {};
    BYTE m_ptLengths[kMaxPositionLengths] = {};
    uint16_t m_ptTable[256] = {};
};

// The decoder of a method code (0, 4, 5, 6, 7, 9, 15), or null.
LhaDecoderBase* CreateLhaDecoder(int method, CStreamIO* stream, ULONGLONG offset, ULONGLONG packed, ULONGLONG size);
