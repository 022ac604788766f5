// InflateEngine: the program's decoder of raw deflate data. It is a
// ByteStream: compressed bytes come through the buffer, decoded bytes go
// through a sliding window and are handed out on request. Every call keeps
// the whole decoding state (block, bits, pending window bytes, a match cut
// at the window's end) for the next one, so a member of any length can be
// pulled through a small buffer. A subclass supplies the compressed bytes
// (ReadRaw).
//
// Input that ends early: 0xFF bytes may complete the bit buffer, but a code,
// extra bits or stored byte that lies past the real end ends the stream with
// data error 1, after the bytes decoded before it are handed out.
#pragma once

#include "core/ByteStream.h"

#include <vector>

// Results of InflateEngine::Inflate.
enum : int {
    INFLATE_NOTHING_LEFT = -1, // finished: nothing more to hand out
    INFLATE_OK = 0,            // request satisfied (or paused, or stopped)
    INFLATE_DATA_ERROR = 1,    // stored length check, invalid code, incomplete set, bad counts or repeats
    INFLATE_BAD_BLOCK = 2,     // invalid block type, over-subscribed code set
    INFLATE_STREAM_END = 3,    // end of the stream with room left (also: no table memory)
    INFLATE_BAD_LENGTHS = 4,   // a code length above 15, or every length 0
};

// Block states.
enum : int {
    INFLATE_STATE_START = 0,
    INFLATE_STATE_NEXT_BLOCK = 1, // between blocks: the next header is read
    INFLATE_STATE_DYNAMIC = 3,
    INFLATE_STATE_STORED = 4,
    INFLATE_STATE_FIXED = 5,
    INFLATE_STATE_DONE = 6,
};

class InflateEngine : public ByteStream {
public:
    // One decoding table entry: operation, bits of its code, value.
    // Operation 16 literal, 15 end of block, 0 to 13 extra bits of a length
    // or distance (value: its base), 99 invalid, 17 and above a link to a
    // sub-table of (operation - 16) further bits (value: its index).
    struct TableEntry {
        // Left unset: a table is grown by the entries its builder writes.
        TableEntry() {}
        constexpr TableEntry(BYTE o, BYTE b, WORD v) : op(o), bits(b), value(v) {}
        BYTE op;
        BYTE bits;
        WORD value;
    };
    struct HuffmanTable {
        std::vector<TableEntry> entries; // first level, then the sub-tables
        int rootBits = 0;
    };

    InflateEngine();
    explicit InflateEngine(BOOL largeWindow);
    ~InflateEngine() override;

    void ResetState(BOOL largeWindow);
    // Window, then the base buffers.
    BOOL Open() override;
    // Up to n decoded bytes to out (null discards them); a result above.
    // n 0 gives 0; a negative n ends the engine.
    int Inflate(BYTE* out, LONG n);
    // Hands out min(count, room) pending bytes; the count handed out.
    virtual DWORD FlushWindow(DWORD count, BOOL discard);
    // For a caller that only wants the stream's extent: from now on decoded
    // bytes are counted but never stored (until ResetState), and every later
    // Inflate must discard them (null out).
    void SetCountOnly() { m_countOnly = true; }

    // Canonical code table of n lengths (RFC 1951). Symbols below
    // simpleCount are literals (256: end of block); the others take base and
    // extra bits from the tables (extra 99: invalid). bits: the first-level
    // width asked for, clamped to the code lengths. 0 complete, 1 incomplete
    // (a single code of length 1 is complete), 2 over-subscribed, 3 out of
    // memory, 4 a length above 15, every length 0, or a symbol without base.
    int BuildHuffmanTable(const BYTE* lengths, int n, int simpleCount, const WORD* bases, const BYTE* extraBits,
                          HuffmanTable& out, int& bits);
    // Empties the table; its room is kept for the next block.
    static void FreeHuffmanTable(HuffmanTable& table);
    // Decodes codes of the current block into the window: -1 window full
    // (paused), 0 end of block, 1 data error.
    int InflateCodes(const HuffmanTable& literals, const HuffmanTable& distances);

    // Bit input.
    BOOL NeedBits(int n)
    {
        if (m_bitCount >= (DWORD)n)
            return TRUE;
        return PullBits(n);
    }
    void DumpBits(int n)
    {
        m_bitBuffer >>= n;
        m_bitCount -= (DWORD)n;
    }
    BYTE ReadByteOr255();

    // State (for the readers above).
    int GetCodeResume() const { return m_codeResume; }
    int GetState() const { return m_state; }
    void SetCodeResume(int point) { m_codeResume = point; }
    void SetState(int state) { m_state = state; }
    DWORD GetTotalOut() const { return m_totalOut; }
    DWORD GetPending() const { return m_pending; }
    // The pending count when the last Inflate call began.
    DWORD GetPendingAtCallStart() const { return m_pendingAtCallStart; }
    DWORD GetWindowSize() const { return m_windowSize; }
    // The error that stopped the stream (0: none).
    int GetStopError() const { return m_error; }

private:
    // Internal step results.
    enum { STEP_WINDOW_FULL = -1, STEP_STREAM_END = -3 };

    BOOL PullBits(int n);
    // True when a consumed bit lay past the real end of the input.
    bool UsedPadding() const { return m_padBytes && m_bitCount < m_padBytes * 8; }
    int DecodeSome();
    int ReadBlockHeader();
    int ReadDynamicTables();
    int CopyStored();
    int FinishCopy();
    void FreeTables();
    void ReturnUnusedBytes();
    void WrapWindow();
    int DecodeSymbol(const HuffmanTable& t, TableEntry& e);
    // Decodes while input and window room last: 0 end of block, 1 stopped.
    // Counting: the window position moves, nothing is stored.
    template <bool kCounting>
    int FastCodes(const HuffmanTable& literals, const HuffmanTable& distances);

    int m_codeResume = 0;
    int m_state = INFLATE_STATE_START;
    DWORD m_windowPos = 0;
    DWORD m_flushOffset = 0;
    DWORD m_totalOut = 0;
    DWORD m_pending = 0;
    DWORD m_pendingAtCallStart = 0;
    ULONGLONG m_bitBuffer = 0;
    DWORD m_bitCount = 0;
    DWORD m_padBytes = 0;
    bool m_inputEnded = false;
    DWORD m_outRoom = 0;
    BYTE* m_out = nullptr;
    DWORD m_windowSize = 32768;
    BYTE* m_window = nullptr;
    // How far the window may hold bytes since it was last zeroed.
    DWORD m_windowDirty = 0;
    HuffmanTable m_literalTable;
    HuffmanTable m_distanceTable;
    // The code-length code of the dynamic block being read.
    HuffmanTable m_codeLengthTable;
    // The fixed code tables, built on first use and kept.
    HuffmanTable m_fixedLiterals;
    HuffmanTable m_fixedDistances;
    const HuffmanTable* m_literals = nullptr;
    const HuffmanTable* m_distances = nullptr;
    int m_lastBlock = 0;
    DWORD m_storedLeft = 0;
    DWORD m_copyDistance = 0;
    DWORD m_copyLeft = 0;
    int m_error = 0;
    bool m_countOnly = false;
};
