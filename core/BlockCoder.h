// Per-block Huffman coder of the sector image. A coded block carries its own
// code table, so every block decodes by itself. Two table layouts exist:
// version 2 (Encode/Decode, the one images are written with) and version 1
// (EncodeV1/DecodeV1, read from older images).
//
// Coded block: unsigned 16-bit plain length, the table, then the bit stream
// (codes highest bit first, packed from the most significant bit down, the
// last byte completed with zero bits).
//   version 2: 128 records of 6 bytes at offset 2 (code of 2i, length of 2i,
//              length of 2i+1, code of 2i+1), reserved zeros up to 1,026;
//   version 1: 128 records of 5 bytes at offset 2 (code of 2i, lengths of 2i
//              and 2i+1 in the high and low nibble, code of 2i+1), 642 bytes.
//
// The bit state lives in each call, so coders on different threads never
// share anything. Blocks the table cannot describe faithfully (codes longer
// than the layout's field, plain blocks of 65,536 bytes or more) fail to
// encode; the image writer stores those blocks plain.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <vector>

enum class BlockCodeFailure {
    None,
    NoData,       // no bytes to code (version 1 and the fixed coder refuse that)
    OutOfMemory,
    BlockTooLong, // plain length does not fit the 16-bit field
    CodeTooLong,  // a code does not fit the layout's code or length field
    Truncated,    // the coded block ends inside its table or stream
    BadTable,     // the stored table is not a prefix code the encoder could write
    BadStream,    // the stream leads outside the code tree
};

class CBinBlockCoder {
public:
    static constexpr size_t kMaxPlainLength = 65535;
    static constexpr size_t kHeaderSize = 1026;   // version 2: length + table area
    static constexpr size_t kHeaderSizeV1 = 642;  // version 1: length + table
    static constexpr int kMaxCodeLength = 16;     // version 2: the 16-bit code field
    static constexpr int kMaxCodeLengthV1 = 15;   // version 1: the 4-bit length field

    CBinBlockCoder();
    virtual ~CBinBlockCoder();

    // Codes length bytes into coded (replaced). No data: true with an empty
    // coded block. False (coded empty) when the block cannot be coded.
    bool Encode(const BYTE* data, size_t length, std::vector<BYTE>& coded);
    // As Encode with the version 1 table; no data is a failure.
    bool EncodeV1(const BYTE* data, size_t length, std::vector<BYTE>& coded);

    // Decodes a coded block into plain (replaced). No data: true with an empty
    // plain block. False (plain empty) for a short or damaged block.
    bool Decode(const BYTE* coded, size_t codedLength, std::vector<BYTE>& plain);
    // As Decode with the version 1 table; no data is a failure.
    bool DecodeV1(const BYTE* coded, size_t codedLength, std::vector<BYTE>& plain);

    // Why the last call failed (None after a success).
    BlockCodeFailure GetFailure() const { return m_failure; }
    // Counts, codes and lengths of the last call (lengths 0 for absent values;
    // after a CodeTooLong failure the lengths show the tree that did not fit).
    DWORD GetFrequency(BYTE value) const { return m_frequency[value]; }
    WORD GetCode(BYTE value) const { return m_code[value]; }
    int GetCodeLength(BYTE value) const { return m_codeLength[value]; }

private:
    bool EncodeLayout(const BYTE* data, size_t length, std::vector<BYTE>& coded, bool v1);
    bool DecodeLayout(const BYTE* coded, size_t codedLength, std::vector<BYTE>& plain, bool v1);
    bool Fail(BlockCodeFailure failure);
    void Reset();
    void BuildCodes();

    DWORD m_frequency[256];
    WORD m_code[256];
    int m_codeLength[256];
    BlockCodeFailure m_failure = BlockCodeFailure::None;
};

// Codes bytes with one fixed built-in code and stores no table: the 16-bit
// plain length, then the stream. No file format of the program uses it.
class CFixedTableCoder {
public:
    static constexpr size_t kMaxPlainLength = 65535;

    CFixedTableCoder();
    virtual ~CFixedTableCoder();

    // Both refuse no data; plain blocks above kMaxPlainLength fail to encode.
    bool Encode(const BYTE* data, size_t length, std::vector<BYTE>& coded);
    bool Decode(const BYTE* coded, size_t codedLength, std::vector<BYTE>& plain);

    BlockCodeFailure GetFailure() const { return m_failure; }

    // The built-in code of a byte value (in its low bits) and its length.
    static WORD GetFixedCode(BYTE value, int& length);

private:
    bool Fail(BlockCodeFailure failure);

    BlockCodeFailure m_failure = BlockCodeFailure::None;
};
