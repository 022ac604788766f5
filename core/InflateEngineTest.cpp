// The inflate engine against zlib (the reference deflater and inflater):
// stored, fixed and dynamic blocks pulled in requests of many sizes, the
// pauses inside stored blocks and matches, the large window, result codes
// on streams patched here, truncated input, and the input position after
// the end.
#include "core/InflateEngine.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {
// The engine fed from a byte string, raw reads of at most `piece` bytes.
class MemoryInflater : public InflateEngine {
public:
    explicit MemoryInflater(std::string input, size_t piece = 1 << 20, BOOL large = FALSE)
        : InflateEngine(large), m_input(std::move(input)), m_piece(piece)
    {
    }
    ULONGLONG ReadRaw(BYTE* buffer, ULONGLONG count) override
    {
        size_t take = std::min<size_t>({(size_t)count, m_piece, m_input.size() - m_at});
        memcpy(buffer, m_input.data() + m_at, take);
        m_at += take;
        return take;
    }

private:
    std::string m_input;
    size_t m_piece;
    size_t m_at = 0;
};

// Raw deflate (no wrapper) of data by zlib.
std::string Deflate(const std::string& data, int level, int strategy = Z_DEFAULT_STRATEGY)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = (Bytef*)data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = (Bytef*)out.data();
    z.avail_out = (uInt)out.size();
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct Pulled {
    std::string out;
    int last = 0;
    std::vector<int> states, resumes;
};

// Pulls requests of `request` bytes until a result other than 0.
Pulled Pull(InflateEngine& e, LONG request, size_t limit = 64u << 20)
{
    Pulled p;
    std::vector<BYTE> buffer((size_t)request);
    for (;;) {
        DWORD before = e.GetTotalOut();
        p.last = e.Inflate(buffer.data(), request);
        p.out.append((const char*)buffer.data(), e.GetTotalOut() - before);
        p.states.push_back(e.GetState());
        p.resumes.push_back(e.GetCodeResume());
        if (p.last != 0 || p.out.size() > limit)
            return p;
    }
}

std::string Text(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    static const char* words[] = {"stream ", "window ", "deflate ", "cluster ", "sector ", "\n", "volume ", "record "};
    std::string s;
    while (s.size() < n)
        s += words[rng() % 8];
    s.resize(n);
    return s;
}

std::string Random(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = (char)rng();
    return s;
}

bool Contains(const std::vector<int>& v, int x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

TEST(InflateEngine, DecodesZlibOutputAtEveryLevelAndRequestSize)
{
    const std::string inputs[] = {Text(200000, 1), Random(70000, 2), std::string(300000, 'z'), std::string(), "x"};
    for (const std::string& data : inputs)
        for (int level : {0, 1, 6, 9})
            for (LONG request : {1, 7, 1000, 4096, 65536, 0x7FFFFFFF}) {
                if (request == 1 && data.size() > 100000)
                    continue;
                std::string packed = Deflate(data, level);
                MemoryInflater e(packed, 513);
                ASSERT_TRUE(e.Open());
                Pulled p = Pull(e, request == 0x7FFFFFFF ? (LONG)data.size() + 1 : request);
                EXPECT_EQ(p.out, data) << "level " << level << " request " << request;
                EXPECT_EQ(e.GetTotalOut(), data.size());
                EXPECT_TRUE(p.last == INFLATE_STREAM_END || p.last == INFLATE_NOTHING_LEFT) << p.last;
                // After the end: nothing left.
                BYTE b;
                EXPECT_EQ(e.Inflate(&b, 1), INFLATE_NOTHING_LEFT);
            }
}

TEST(InflateEngine, StoredBlockPausesInStateFourAndMatchesResumeInside)
{
    // One stored block of 100,000 bytes (zlib level 0 writes blocks of at
    // most 65,535: two of them), pulled 1,000 bytes at a time.
    std::string data = Random(100000, 3);
    MemoryInflater stored(Deflate(data, 0));
    ASSERT_TRUE(stored.Open());
    Pulled p = Pull(stored, 1000);
    EXPECT_EQ(p.out, data);
    EXPECT_TRUE(Contains(p.states, INFLATE_STATE_STORED));

    // Repetitive data: long matches cross the window's end, so 1-byte
    // requests resume inside a match.
    std::string text = Text(150000, 4);
    for (size_t i = 0; i < text.size(); i += 5000)
        text.replace(i, 300, std::string(300, 'q'));
    std::string packed = Deflate(text, 9);
    MemoryInflater bytewise(packed, 7);
    ASSERT_TRUE(bytewise.Open());
    Pulled q = Pull(bytewise, 1);
    EXPECT_EQ(q.out, text);
    EXPECT_TRUE(Contains(q.resumes, 2));
    EXPECT_TRUE(Contains(q.states, INFLATE_STATE_DYNAMIC) || Contains(q.states, INFLATE_STATE_FIXED));

    // The 64 KiB window gives the same bytes.
    MemoryInflater large(packed, 1 << 20, TRUE);
    ASSERT_TRUE(large.Open());
    EXPECT_EQ(large.GetWindowSize(), 65536u);
    EXPECT_EQ(Pull(large, 4096).out, text);
    // Reset to the small window after use: a fresh stream decodes again.
    large.ResetState(FALSE);
    EXPECT_EQ(large.GetWindowSize(), 32768u);
    BYTE b;
    EXPECT_EQ(large.Inflate(&b, 1), INFLATE_DATA_ERROR) << "the input is used up";
}

TEST(InflateEngine, EndOfStreamLeavesTheInputOnTheNextByte)
{
    std::string data = Text(50000, 5);
    std::string packed = Deflate(data, 6);
    std::string trailer = "TRAILER!";
    MemoryInflater e(packed + trailer);
    ASSERT_TRUE(e.Open());
    std::vector<BYTE> out(data.size() + 100);
    // A request larger than the rest: 3 with the rest handed out.
    EXPECT_EQ(e.Inflate(out.data(), (LONG)out.size()), INFLATE_STREAM_END);
    EXPECT_EQ(std::string((char*)out.data(), data.size()), data);
    EXPECT_EQ(e.Tell(), packed.size());
    char rest[8];
    EXPECT_EQ(e.Read(rest, 8), 8u);
    EXPECT_EQ(std::string(rest, 8), trailer);
    EXPECT_EQ(e.Inflate(out.data(), 10), INFLATE_NOTHING_LEFT);
    // An exact request, then -1.
    MemoryInflater exact(packed);
    ASSERT_TRUE(exact.Open());
    EXPECT_EQ(exact.Inflate(out.data(), (LONG)data.size()), INFLATE_OK);
    EXPECT_EQ(exact.Inflate(out.data(), 1), INFLATE_NOTHING_LEFT);
}

// Least-significant-bit-first writer for hand-built dynamic block headers.
class BitWriter {
public:
    void Put(DWORD value, int bits)
    {
        for (int i = 0; i < bits; ++i)
            Bit((value >> i) & 1);
    }
    // A Huffman code, most significant bit first.
    void Code(DWORD code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            Bit((code >> i) & 1);
    }
    std::string Bytes() const { return m_bytes; }

private:
    void Bit(DWORD b)
    {
        if (m_bit == 0)
            m_bytes += '\0';
        m_bytes.back() = (char)(m_bytes.back() | (char)(b << m_bit));
        m_bit = (m_bit + 1) & 7;
    }
    std::string m_bytes;
    int m_bit = 0;
};

// A final dynamic block with the literal 'a' and end of block (length 1
// each), one distance code of the given length, then "aa" and the end.
std::string OneDistanceBlock(int distanceLength)
{
    BitWriter w;
    w.Put(1, 1);   // final
    w.Put(2, 2);   // dynamic
    w.Put(0, 5);   // HLIT 257
    w.Put(0, 5);   // HDIST 1
    w.Put(14, 4);  // HCLEN 18: up to symbol 1 in the order
    // Code-length code: 18 -> 1 bit (code 0), 0 -> 2 bits (10), 1 -> 2 bits (11).
    const BYTE order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int i = 0; i < 18; ++i) {
        BYTE s = order[i];
        w.Put(s == 18 ? 1 : (s == 0 || s == 1) ? 2 : 0, 3);
    }
    auto zeros = [&](int n) {
        while (n > 0) {
            int run = std::min(n, 138);
            if (n - run > 0 && n - run < 11)
                run = n - 11;
            w.Code(0, 1);
            w.Put((DWORD)(run - 11), 7);
            n -= run;
        }
    };
    zeros(97);
    w.Code(3, 2); // 'a' length 1
    zeros(158);
    w.Code(3, 2); // 256 length 1
    if (distanceLength)
        w.Code(3, 2); // distance 0 length 1
    else
        w.Code(2, 2); // distance 0 length 0
    w.Code(0, 1);
    w.Code(0, 1);
    w.Code(1, 1);
    return w.Bytes();
}

// A fixed block of `before` literals, one match, 300 literals and the end;
// the match as a plain byte model decodes it (a ring of zeros before the
// first byte).
struct MatchCase {
    size_t before;
    DWORD distance, length;
};

void FixedLiteral(BitWriter& w, BYTE c)
{
    if (c < 144)
        w.Code(0x30u + c, 8);
    else
        w.Code(0x190u + (c - 144u), 9);
}

void FixedMatch(BitWriter& w, DWORD length, DWORD distance)
{
    static const WORD lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const BYTE lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const WORD distanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                          33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                          1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    int lc = 28;
    while (lengthBase[lc] > length)
        --lc;
    DWORD symbol = 257 + (DWORD)lc;
    if (symbol < 280)
        w.Code(symbol - 256, 7);
    else
        w.Code(0xC0 + (symbol - 280), 8);
    w.Put(length - lengthBase[lc], lengthExtra[lc]);
    int dc = 29;
    while (distanceBase[dc] > distance)
        --dc;
    w.Code((DWORD)dc, 5);
    w.Put(distance - distanceBase[dc], dc < 4 ? 0 : dc / 2 - 1);
}

TEST(InflateEngine, MatchesAtEveryDistanceClassAndAcrossTheWindowEdge)
{
    const MatchCase cases[] = {
        {300, 1, 258},      {300, 2, 77},      {300, 7, 100},     {300, 8, 8},      {300, 9, 15},
        {300, 16, 3},       {300, 20, 258},    {300, 300, 4},     {300, 305, 10},   {300, 1000, 10},
        {300, 32768, 10},   {40000, 32768, 200}, {40000, 32765, 20}, {40000, 9000, 258}, {32700, 100, 258},
        {32760, 32000, 50}, {65530, 3, 3},
    };
    for (const MatchCase& c : cases) {
        BitWriter w;
        w.Put(1, 1);
        w.Put(1, 2);
        std::string expected;
        std::mt19937 rng((unsigned)c.distance);
        for (size_t i = 0; i < c.before; ++i) {
            BYTE b = (BYTE)rng();
            FixedLiteral(w, b);
            expected += (char)b;
        }
        FixedMatch(w, c.length, c.distance);
        for (DWORD i = 0; i < c.length; ++i) {
            size_t at = expected.size();
            expected += at >= c.distance ? expected[at - c.distance] : '\0';
        }
        for (int i = 0; i < 300; ++i) {
            BYTE b = (BYTE)rng();
            FixedLiteral(w, b);
            expected += (char)b;
        }
        w.Code(0, 7);
        for (LONG request : {1, 1000, 65536}) {
            MemoryInflater e(w.Bytes(), 700);
            ASSERT_TRUE(e.Open());
            Pulled p = Pull(e, request);
            EXPECT_TRUE(p.out == expected)
                << "distance " << c.distance << " length " << c.length << " after " << c.before << " request "
                << request;
            EXPECT_TRUE(p.last == INFLATE_STREAM_END || p.last == INFLATE_NOTHING_LEFT) << p.last;
        }
    }
}

TEST(InflateEngine, ResultCodesOnPatchedStreams)
{
    std::string text = Text(20000, 6);
    std::string dynamic = Deflate(text, 9);
    ASSERT_EQ((dynamic[0] >> 1) & 3, 2) << "zlib wrote no dynamic block";
    std::string stored = Deflate(std::string(1000, 's'), 0);
    struct Case {
        const char* name;
        std::string input;
        int result;
        std::string out;
    };
    std::string hlit = dynamic;
    hlit[0] = (char)((hlit[0] & 7) | (30 << 3)); // HLIT 287
    std::string type3 = dynamic;
    type3[0] = (char)(type3[0] | 6);
    std::string nlen = stored;
    nlen[3] = (char)(nlen[3] ^ 1);
    const Case cases[] = {
        {"HLIT 287", hlit, INFLATE_DATA_ERROR, ""},
        {"block type 3", type3, INFLATE_BAD_BLOCK, ""},
        {"every distance length 0", OneDistanceBlock(0), INFLATE_BAD_LENGTHS, ""},
        {"one distance code of length 1", OneDistanceBlock(1), INFLATE_STREAM_END, "aa"},
        {"wrong NLEN", nlen, INFLATE_DATA_ERROR, ""},
        {"empty input", "", INFLATE_DATA_ERROR, ""},
    };
    for (const Case& c : cases) {
        MemoryInflater e(c.input);
        ASSERT_TRUE(e.Open());
        std::vector<BYTE> out(100);
        EXPECT_EQ(e.Inflate(out.data(), 100), c.result) << c.name;
        EXPECT_EQ(std::string((char*)out.data(), e.GetTotalOut()), c.out) << c.name;
        // A stopped stream stays stopped.
        int again = e.Inflate(out.data(), 100);
        EXPECT_TRUE(again == c.result || again == INFLATE_NOTHING_LEFT) << c.name;
    }
}

TEST(InflateEngine, DistanceBeforeTheFirstByteReadsZeros)
{
    // Fixed block: a match of length 3 at distance 1 before any literal.
    BitWriter w;
    w.Put(1, 1);
    w.Put(1, 2);
    w.Code(1, 7);      // length code 257 (3), 7-bit code 0000001
    w.Code(0, 5);      // distance code 0 (1)
    w.Code(0x61 + 0x30, 8); // literal 'a'
    w.Code(0, 7);      // end of block
    MemoryInflater e(w.Bytes());
    ASSERT_TRUE(e.Open());
    std::vector<BYTE> out(10);
    EXPECT_EQ(e.Inflate(out.data(), 10), INFLATE_STREAM_END);
    EXPECT_EQ(std::string((char*)out.data(), e.GetTotalOut()), std::string("\0\0\0a", 4));
}

TEST(InflateEngine, TruncatedInputEndsWithAPrefixAndNeverReadsPastTheEnd)
{
    std::string data = Text(120000, 7) + Random(30000, 8);
    for (int level : {0, 1, 9}) {
        std::string packed = Deflate(data, level);
        for (size_t cut : {(size_t)0, (size_t)1, (size_t)2, (size_t)5, packed.size() / 3, packed.size() / 2,
                           packed.size() - 9, packed.size() - 1}) {
            MemoryInflater e(packed.substr(0, cut), 100);
            ASSERT_TRUE(e.Open());
            Pulled p = Pull(e, 1000, data.size() + 1);
            EXPECT_EQ(p.last, INFLATE_DATA_ERROR) << level << " cut " << cut;
            EXPECT_LE(p.out.size(), data.size());
            EXPECT_EQ(p.out, data.substr(0, p.out.size())) << level << " cut " << cut;
            EXPECT_LE(e.Tell(), cut);
        }
    }
}

TEST(InflateEngine, NegativeRequestEndsTheEngineAndZeroDoesNothing)
{
    std::string data = Text(80000, 9);
    MemoryInflater e(Deflate(data, 6));
    ASSERT_TRUE(e.Open());
    BYTE out[100];
    EXPECT_EQ(e.Inflate(out, 0), INFLATE_OK);
    EXPECT_EQ(e.GetTotalOut(), 0u);
    EXPECT_EQ(e.Inflate(out, 100), INFLATE_OK);
    EXPECT_EQ(e.Inflate(nullptr, -1), INFLATE_OK);
    EXPECT_EQ(e.GetState(), INFLATE_STATE_DONE);
}
}

// Counting without storing gives the decoding's every result: the bytes
// decoded, the result code and where the input stands, on sound streams
// and on damaged copies of them.
TEST(InflateEngine, CountingMatchesDecoding)
{
    std::vector<std::string> streams;
    const std::string inputs[] = {Text(300000, 3), Random(80000, 4), std::string(200000, 'q'),
                                  Text(50000, 5) + Random(40000, 6) + Text(90000, 7)};
    for (const std::string& data : inputs)
        for (int level : {1, 6, 9})
            streams.push_back(Deflate(data, level));
    std::mt19937 rng(8);
    for (size_t i = 0, n = streams.size(); i < n; ++i)
        for (int copy = 0; copy < 4; ++copy) {
            std::string damaged = streams[i];
            size_t at = rng() % damaged.size();
            for (size_t k = at; k < std::min(damaged.size(), at + 1 + rng() % 16); ++k)
                damaged[k] = (char)rng();
            streams.push_back(damaged);
        }
    for (size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(i);
        MemoryInflater decoding(streams[i], 4096);
        MemoryInflater counting(streams[i], 4096);
        ASSERT_TRUE(decoding.Open());
        ASSERT_TRUE(counting.Open());
        counting.SetCountOnly();
        Pulled p = Pull(decoding, 65536);
        int last = 0;
        for (int guard = 0; last == 0 && guard < 100000; ++guard)
            last = counting.Inflate(nullptr, 65536);
        EXPECT_EQ(counting.GetTotalOut(), decoding.GetTotalOut());
        EXPECT_EQ(last, p.last);
        EXPECT_EQ(counting.Tell(), decoding.Tell());
        EXPECT_EQ(counting.GetStopError(), decoding.GetStopError());
    }
}

// Every table, of complete and incomplete codes of random shapes, sends
// each 15-bit input to the symbol whose code begins it, with that code's
// length, through the sub-tables too; inputs no code begins are invalid.
TEST(InflateEngine, TablesSendEveryInputToItsCode)
{
    std::mt19937 rng(11);
    // One table for every round: what a round leaves behind must not show through.
    InflateEngine::HuffmanTable table;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // A complete code: leaves split at random up to length 15.
        const int n = 2 + (int)(rng() % 287);
        std::vector<int> leaves = {0};
        while ((int)leaves.size() < n) {
            size_t at = rng() % leaves.size();
            if (leaves[at] >= 15)
                continue;
            int depth = ++leaves[at];
            leaves.push_back(depth);
        }
        const bool complete = round % 3 != 0;
        if (!complete)
            leaves.erase(leaves.begin() + (long)(rng() % leaves.size()));
        std::vector<BYTE> lengths(288, 0);
        std::vector<int> symbols(288);
        for (int i = 0; i < 288; ++i)
            symbols[i] = i;
        std::shuffle(symbols.begin(), symbols.end(), rng);
        for (size_t i = 0; i < leaves.size(); ++i)
            lengths[(size_t)symbols[i]] = (BYTE)leaves[i];
        MemoryInflater engine("");
        int bits = round % 2 ? 10 : 8;
        int r = engine.BuildHuffmanTable(lengths.data(), 288, 288, nullptr, nullptr, table, bits);
        bool single = leaves.size() == 1 && leaves[0] == 1;
        ASSERT_EQ(r, complete || single ? 0 : 1);
        // Canonical codes, bit-reversed as they arrive.
        int count[16] = {};
        for (BYTE len : lengths)
            if (len)
                ++count[len];
        unsigned next[16] = {};
        for (int len = 1, code = 0; len <= 15; ++len)
            next[len] = (unsigned)(code = (code + count[len - 1]) << 1);
        std::vector<int> owner(1u << 15, -1);
        for (int s = 0; s < 288; ++s) {
            int len = lengths[(size_t)s];
            if (!len)
                continue;
            unsigned c = next[len]++, rev = 0;
            for (int b = 0; b < len; ++b)
                rev |= ((c >> b) & 1u) << (len - 1 - b);
            for (unsigned x = rev; x < (1u << 15); x += 1u << len)
                owner[x] = s;
        }
        const unsigned rootMask = (1u << table.rootBits) - 1;
        for (unsigned x = 0; x < (1u << 15); ++x) {
            InflateEngine::TableEntry e = table.entries[x & rootMask];
            int used = e.bits;
            if (e.op > 16 && e.op != 99) {
                ASSERT_EQ(e.bits, table.rootBits);
                e = table.entries[e.value + ((x >> table.rootBits) & ((1u << (e.op - 16)) - 1))];
                used += e.bits;
            }
            const int s = owner[x];
            if (s < 0) {
                ASSERT_EQ(e.op, 99) << x;
                continue;
            }
            ASSERT_EQ(e.op, s == 256 ? 15 : 16) << x;
            ASSERT_EQ(e.value, s) << x;
            ASSERT_EQ(used, lengths[(size_t)s]) << x;
        }
    }
}
