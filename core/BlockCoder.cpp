#include "core/BlockCoder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int kValues = 256;
// Longest code a version 2 length byte can state.
constexpr int kMaxStoredLength = 255;

void PutWord(BYTE* p, WORD v)
{
    p[0] = (BYTE)(v & 0xFF);
    p[1] = (BYTE)(v >> 8);
}

WORD GetWord(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

// Bit of a code at position pos (counted from bit 0). Positions of 16 and
// above lie outside the 16-bit code field and read as 1, in both directions.
inline int CodeBit(WORD code, int pos)
{
    return pos >= 16 ? 1 : (code >> pos) & 1;
}

// Packs codes of at most 16 bits, highest bit first, from the most
// significant bit of each byte down.
class BitWriter {
public:
    explicit BitWriter(BYTE* out) : m_out(out) {}

    void Put(WORD code, int length)
    {
        m_acc = (m_acc << length) | code;
        m_bits += length;
        while (m_bits >= 8) {
            m_bits -= 8;
            *m_out++ = (BYTE)(m_acc >> m_bits);
        }
        m_acc &= (1u << m_bits) - 1;
    }

    // Completes the last byte with zero bits.
    void Close()
    {
        if (m_bits > 0)
            *m_out++ = (BYTE)(m_acc << (8 - m_bits));
        m_bits = 0;
    }

    BYTE* Position() const { return m_out; }

private:
    BYTE* m_out;
    DWORD m_acc = 0;
    int m_bits = 0;
};

// Decoding tree rebuilt from a table of codes and lengths; decodes the codes
// the look-up table below does not resolve.
class CodeTree {
public:
    struct Node {
        int child[2] = {-1, -1};
        int value = -1;
    };

    // Adds one code; false when it collides with a code already added
    // (same code, or one is a prefix of the other).
    bool Add(int value, WORD code, int length)
    {
        if (m_nodes.empty())
            m_nodes.emplace_back();
        int node = 0;
        for (int pos = length - 1; pos >= 0; --pos) {
            if (m_nodes[node].value >= 0)
                return false;
            int bit = CodeBit(code, pos);
            int next = m_nodes[node].child[bit];
            if (next < 0) {
                next = (int)m_nodes.size();
                m_nodes.emplace_back();
                m_nodes[node].child[bit] = next;
            }
            node = next;
        }
        Node& leaf = m_nodes[node];
        if (leaf.value >= 0 || leaf.child[0] >= 0 || leaf.child[1] >= 0)
            return false;
        leaf.value = value;
        return true;
    }

    void Reserve(size_t nodes) { m_nodes.reserve(nodes); }
    bool Empty() const { return m_nodes.empty(); }

    // Decodes one value bit by bit from the root, starting at bitPos: Truncated
    // when a bit at or past totalBits is needed, BadStream when the bits leave
    // the tree. Each step goes one level down, so at most 255 steps.
    BlockCodeFailure Walk(const BYTE* stream, size_t totalBits, size_t& bitPos, BYTE& value) const
    {
        int node = 0;
        while (m_nodes[node].value < 0) {
            if (bitPos >= totalBits)
                return BlockCodeFailure::Truncated;
            int bit = (stream[bitPos >> 3] >> (7 - (bitPos & 7))) & 1;
            ++bitPos;
            node = m_nodes[node].child[bit];
            if (node < 0)
                return BlockCodeFailure::BadStream;
        }
        value = (BYTE)m_nodes[node].value;
        return BlockCodeFailure::None;
    }

private:
    std::vector<Node> m_nodes;
};

// Look-up of the next `bits` bits of the stream: value | length << 8 for a
// code of at most `bits` bits that starts there, 0 where the code is longer or
// the bits lead outside the code (the tree decides those).
struct LookupTable {
    static constexpr int kMaxBits = 11;
    int bits = 0;
    WORD entry[1 << kMaxBits];

    void Clear(int width)
    {
        bits = width;
        std::memset(entry, 0, sizeof(WORD) << width);
    }

    // Fills the entries of a code of length <= bits (no bits above its length);
    // false when an entry is taken, that is when the code collides with one
    // filled before.
    bool Fill(int value, WORD code, int length)
    {
        const int spare = bits - length;
        const size_t first = (size_t)code << spare;
        const size_t count = (size_t)1 << spare;
        const WORD e = (WORD)(value | (length << 8));
        for (size_t k = first; k < first + count; ++k) {
            if (entry[k] != 0)
                return false;
            entry[k] = e;
        }
        return true;
    }
};

inline unsigned long long LoadBe64(const BYTE* p)
{
    unsigned long long v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
}

// Decodes plainLength bytes from the stream: whole table look-ups while eight
// stream bytes remain, each checked step by step near the end, and the tree
// (made by tree() on first need) for what the table does not resolve. Results
// are those of walking the tree bit by bit for every value.
template <class TreeSource>
BlockCodeFailure DecodeStream(const LookupTable& table, TreeSource&& tree, const BYTE* stream, size_t streamBytes,
                              BYTE* out, size_t plainLength)
{
    const size_t totalBits = streamBytes * 8;
    const int bits = table.bits;
    const int shift = 64 - bits;
    // A load holds at least 57 bits from bitPos on.
    const int perLoad = 57 / bits;
    size_t bitPos = 0;
    size_t i = 0;
    while (i < plainLength) {
        const size_t byte = bitPos >> 3;
        if (byte + 8 <= streamBytes) {
            unsigned long long window = LoadBe64(stream + byte) << (bitPos & 7);
            int k = 0;
            for (; k < perLoad && i < plainLength; ++k) {
                const WORD e = table.entry[window >> shift];
                if (e == 0)
                    break;
                const int length = e >> 8;
                window <<= length;
                bitPos += (size_t)length;
                out[i++] = (BYTE)e;
            }
            if (k == perLoad || i == plainLength)
                continue;
        } else {
            // Near the end: the bits past the stream read as zeros.
            unsigned long long window = 0;
            for (size_t b = 0; b < 8; ++b)
                window = (window << 8) | (byte + b < streamBytes ? stream[byte + b] : 0);
            window <<= (bitPos & 7);
            const WORD e = table.entry[window >> shift];
            if (e != 0) {
                bitPos += (size_t)(e >> 8);
                if (bitPos > totalBits)
                    return BlockCodeFailure::Truncated;
                out[i++] = (BYTE)e;
                continue;
            }
        }
        const CodeTree* walker = tree();
        if (walker == nullptr)
            return BlockCodeFailure::OutOfMemory;
        BlockCodeFailure failure = walker->Walk(stream, totalBits, bitPos, out[i]);
        if (failure != BlockCodeFailure::None)
            return failure;
        ++i;
    }
    return BlockCodeFailure::None;
}

// Encoder's tree node: a leaf has no children.
struct TreeNode {
    DWORD weight;
    WORD value;
    int child[2];
};

} // namespace

// ---------------------------------------------------------------------------
// CBinBlockCoder

CBinBlockCoder::CBinBlockCoder()
{
    Reset();
}

CBinBlockCoder::~CBinBlockCoder() = default;

void CBinBlockCoder::Reset()
{
    std::memset(m_frequency, 0, sizeof m_frequency);
    std::memset(m_code, 0, sizeof m_code);
    std::memset(m_codeLength, 0, sizeof m_codeLength);
    m_failure = BlockCodeFailure::None;
}

bool CBinBlockCoder::Fail(BlockCodeFailure failure)
{
    m_failure = failure;
    return false;
}

bool CBinBlockCoder::Encode(const BYTE* data, size_t length, std::vector<BYTE>& coded)
{
    return EncodeLayout(data, length, coded, false);
}

bool CBinBlockCoder::EncodeV1(const BYTE* data, size_t length, std::vector<BYTE>& coded)
{
    return EncodeLayout(data, length, coded, true);
}

bool CBinBlockCoder::Decode(const BYTE* coded, size_t codedLength, std::vector<BYTE>& plain)
{
    return DecodeLayout(coded, codedLength, plain, false);
}

bool CBinBlockCoder::DecodeV1(const BYTE* coded, size_t codedLength, std::vector<BYTE>& plain)
{
    return DecodeLayout(coded, codedLength, plain, true);
}

// Builds the Huffman tree of m_frequency and fills m_code and m_codeLength.
// Ties go to the entry nearest the front of the work list; the first entry
// taken becomes child 0 (code bit 0).
void CBinBlockCoder::BuildCodes()
{
    TreeNode nodes[2 * kValues - 1];
    int list[kValues];
    int count = 0;
    int used = 0;
    for (int v = 0; v < kValues; ++v) {
        if (m_frequency[v] == 0)
            continue;
        nodes[used] = {m_frequency[v], (WORD)v, {-1, -1}};
        list[count++] = used++;
    }
    if (count == 0)
        return;
    // leastAt(): the first list position holding the least weight. A
    // tournament over the positions keyed by (weight, position) answers it at
    // the root; a position at or past count holds no key.
    constexpr unsigned long long kNoKey = ~0ull;
    unsigned long long match[2 * kValues];
    auto keyAt = [&](int pos) { return ((unsigned long long)nodes[list[pos]].weight << 32) | (unsigned)pos; };
    auto update = [&](int pos, unsigned long long key) {
        int at = kValues + pos;
        match[at] = key;
        for (at >>= 1; at >= 1; at >>= 1)
            match[at] = std::min(match[2 * at], match[2 * at + 1]);
    };
    for (int pos = 0; pos < kValues; ++pos)
        match[kValues + pos] = pos < count ? keyAt(pos) : kNoKey;
    for (int at = kValues - 1; at >= 1; --at)
        match[at] = std::min(match[2 * at], match[2 * at + 1]);
    auto leastAt = [&]() { return (int)(match[1] & 0xFFFFFFFFu); };

    while (count > 1) {
        int a = leastAt();
        int nodeA = list[a];
        list[a] = list[count - 1];
        --count;
        update(count, kNoKey);
        if (a != count)
            update(a, keyAt(a));
        int b = leastAt();
        int nodeB = list[b];
        nodes[used] = {nodes[nodeA].weight + nodes[nodeB].weight, 0, {nodeA, nodeB}};
        list[b] = used++;
        update(b, keyAt(b));
    }
    int root = list[0];
    if (nodes[root].child[0] < 0) {
        // One byte value only: a one-bit code 0.
        m_code[nodes[root].value] = 0;
        m_codeLength[nodes[root].value] = 1;
        return;
    }
    // Depth first; a tree of 256 leaves is at most 255 deep.
    struct Step {
        int node;
        WORD code;
        int depth;
    };
    Step stack[2 * kValues];
    int top = 0;
    stack[top++] = {root, 0, 0};
    while (top > 0) {
        Step s = stack[--top];
        const TreeNode& n = nodes[s.node];
        if (n.child[0] < 0) {
            m_code[n.value] = s.code;
            m_codeLength[n.value] = s.depth;
            continue;
        }
        WORD shifted = (WORD)(s.code << 1);
        stack[top++] = {n.child[1], (WORD)(shifted | 1), s.depth + 1};
        stack[top++] = {n.child[0], shifted, s.depth + 1};
    }
}

bool CBinBlockCoder::EncodeLayout(const BYTE* data, size_t length, std::vector<BYTE>& coded, bool v1)
{
    Reset();
    coded.clear();
    if (data == nullptr || length == 0)
        return v1 ? Fail(BlockCodeFailure::NoData) : true;
    if (length > kMaxPlainLength)
        return Fail(BlockCodeFailure::BlockTooLong);

    // Four counts per value break the chain of increments on equal bytes.
    DWORD counts[4][kValues] = {};
    size_t n = 0;
    for (; n + 4 <= length; n += 4) {
        ++counts[0][data[n]];
        ++counts[1][data[n + 1]];
        ++counts[2][data[n + 2]];
        ++counts[3][data[n + 3]];
    }
    for (; n < length; ++n)
        ++counts[0][data[n]];
    for (int v = 0; v < kValues; ++v)
        m_frequency[v] = counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v];
    BuildCodes();

    const int maxLength = v1 ? kMaxCodeLengthV1 : kMaxCodeLength;
    size_t totalBits = 0;
    for (int v = 0; v < kValues; ++v) {
        if (m_codeLength[v] > maxLength)
            return Fail(BlockCodeFailure::CodeTooLong);
        totalBits += (size_t)m_frequency[v] * (size_t)m_codeLength[v];
    }

    const size_t header = v1 ? kHeaderSizeV1 : kHeaderSize;
    try {
        coded.assign(header + (totalBits + 7) / 8, 0);
    } catch (const std::bad_alloc&) {
        coded.clear();
        return Fail(BlockCodeFailure::OutOfMemory);
    }
    BYTE* out = coded.data();
    PutWord(out, (WORD)length);
    for (int i = 0; i < kValues / 2; ++i) {
        const int even = 2 * i;
        const int odd = 2 * i + 1;
        if (v1) {
            BYTE* r = out + 2 + 5 * i;
            PutWord(r, m_code[even]);
            r[2] = (BYTE)((m_codeLength[even] << 4) | m_codeLength[odd]);
            PutWord(r + 3, m_code[odd]);
        } else {
            BYTE* r = out + 2 + 6 * i;
            PutWord(r, m_code[even]);
            r[2] = (BYTE)m_codeLength[even];
            r[3] = (BYTE)m_codeLength[odd];
            PutWord(r + 4, m_code[odd]);
        }
    }

    BitWriter writer(out + header);
    for (size_t i = 0; i < length; ++i)
        writer.Put(m_code[data[i]], m_codeLength[data[i]]);
    writer.Close();
    return true;
}

bool CBinBlockCoder::DecodeLayout(const BYTE* coded, size_t codedLength, std::vector<BYTE>& plain, bool v1)
{
    Reset();
    plain.clear();
    if (coded == nullptr || codedLength == 0)
        return v1 ? Fail(BlockCodeFailure::NoData) : true;
    const size_t header = v1 ? kHeaderSizeV1 : kHeaderSize;
    if (codedLength < header)
        return Fail(BlockCodeFailure::Truncated);

    const size_t plainLength = GetWord(coded);
    for (int i = 0; i < kValues / 2; ++i) {
        const int even = 2 * i;
        const int odd = 2 * i + 1;
        if (v1) {
            const BYTE* r = coded + 2 + 5 * i;
            m_code[even] = GetWord(r);
            m_codeLength[even] = r[2] >> 4;
            m_codeLength[odd] = r[2] & 0x0F;
            m_code[odd] = GetWord(r + 3);
        } else {
            const BYTE* r = coded + 2 + 6 * i;
            m_code[even] = GetWord(r);
            m_codeLength[even] = r[2];
            m_codeLength[odd] = r[3];
            m_code[odd] = GetWord(r + 4);
        }
    }

    // The encoder writes code 0 for absent values and no bits above a code's
    // length; anything else is damage.
    int symbols = 0;
    int single = -1;
    size_t pathBits = 0;
    for (int v = 0; v < kValues; ++v) {
        const int len = m_codeLength[v];
        if (len == 0) {
            if (m_code[v] != 0)
                return Fail(BlockCodeFailure::BadTable);
            continue;
        }
        if (len > kMaxStoredLength || (len < 16 && (m_code[v] >> len) != 0))
            return Fail(BlockCodeFailure::BadTable);
        ++symbols;
        single = v;
        pathBits += (size_t)len;
    }
    if (plainLength == 0)
        return true;
    if (symbols == 0)
        return Fail(BlockCodeFailure::BadTable);

    try {
        plain.resize(plainLength);
    } catch (const std::bad_alloc&) {
        plain.clear();
        return Fail(BlockCodeFailure::OutOfMemory);
    }

    if (symbols == 1) {
        // A one-value block has the one-bit code 0 and its stream is never read.
        if (m_codeLength[single] != 1 || m_code[single] != 0) {
            plain.clear();
            return Fail(BlockCodeFailure::BadTable);
        }
        std::memset(plain.data(), single, plainLength);
        return true;
    }

    // Codes up to the table width go into the table, whose filling finds
    // their collisions. Longer codes need the tree: it is built first then and
    // finds every collision; otherwise it is built only when the stream leads
    // outside the table.
    int longest = 0;
    for (int v = 0; v < kValues; ++v)
        longest = std::max(longest, m_codeLength[v]);
    const int width = std::min(longest, LookupTable::kMaxBits);
    BlockCodeFailure failure = BlockCodeFailure::None;
    try {
        CodeTree tree;
        auto addAll = [&]() {
            tree.Reserve(pathBits + 1);
            for (int v = 0; v < kValues; ++v) {
                if (m_codeLength[v] > 0 && !tree.Add(v, m_code[v], m_codeLength[v]))
                    return false;
            }
            return true;
        };
        if (longest > width && !addAll())
            failure = BlockCodeFailure::BadTable;
        LookupTable table;
        table.Clear(width);
        for (int v = 0; v < kValues && failure == BlockCodeFailure::None; ++v) {
            const int len = m_codeLength[v];
            if (len > 0 && len <= width && !table.Fill(v, m_code[v], len))
                failure = BlockCodeFailure::BadTable;
        }
        if (failure == BlockCodeFailure::None) {
            auto treeSource = [&]() -> const CodeTree* {
                if (tree.Empty())
                    addAll();
                return &tree;
            };
            failure = DecodeStream(table, treeSource, coded + header, codedLength - header, plain.data(), plainLength);
        }
    } catch (const std::bad_alloc&) {
        failure = BlockCodeFailure::OutOfMemory;
    }
    if (failure != BlockCodeFailure::None) {
        plain.clear();
        return Fail(failure);
    }
    return true;
}

// ---------------------------------------------------------------------------
// CFixedTableCoder

namespace {

struct FixedCode {
    WORD code;
    BYTE length;
};

// A complete prefix code: 0x00 has 3 bits, 0xFF 5, 0x0F 6, nine values 7,
// 144 values 8 and 100 values 9.
const FixedCode kFixedCodes[kValues] = {
    {0x003, 3}, {0x064, 7}, {0x02B, 7}, {0x029, 7}, {0x02A, 7}, {0x09F, 8}, {0x0B7, 8}, {0x0BA, 8},
    {0x005, 7}, {0x090, 8}, {0x0BB, 8}, {0x091, 8}, {0x0F0, 8}, {0x0B0, 8}, {0x092, 8}, {0x02A, 6},
    {0x0FC, 8}, {0x093, 8}, {0x05C, 8}, {0x1FB, 9}, {0x0C6, 8}, {0x05D, 8}, {0x080, 8}, {0x03E, 8},
    {0x081, 8}, {0x03F, 8}, {0x014, 8}, {0x015, 8}, {0x084, 8}, {0x02C, 8}, {0x1B8, 9}, {0x1B9, 9},
    {0x05C, 7}, {0x02D, 8}, {0x098, 8}, {0x02E, 8}, {0x0C7, 8}, {0x040, 8}, {0x018, 8}, {0x1DA, 9},
    {0x099, 8}, {0x01C, 8}, {0x01E, 8}, {0x01F, 8}, {0x0A0, 8}, {0x020, 8}, {0x022, 8}, {0x044, 8},
    {0x0FF, 8}, {0x08A, 8}, {0x08B, 8}, {0x0A1, 8}, {0x094, 8}, {0x048, 8}, {0x04A, 8}, {0x04B, 8},
    {0x095, 8}, {0x028, 8}, {0x029, 8}, {0x02A, 8}, {0x058, 8}, {0x02B, 8}, {0x010, 8}, {0x011, 8},
    {0x0B2, 8}, {0x059, 8}, {0x04E, 8}, {0x05A, 8}, {0x0BF, 8}, {0x0EC, 8}, {0x05B, 8}, {0x1DB, 9},
    {0x09C, 8}, {0x09D, 8}, {0x1B4, 9}, {0x1E8, 9}, {0x08E, 8}, {0x0B3, 8}, {0x04F, 8}, {0x03A, 8},
    {0x0D8, 8}, {0x08F, 8}, {0x096, 8}, {0x09A, 8}, {0x09B, 8}, {0x082, 8}, {0x083, 8}, {0x03B, 8},
    {0x050, 8}, {0x051, 8}, {0x1EC, 9}, {0x1ED, 9}, {0x027, 8}, {0x032, 8}, {0x012, 8}, {0x088, 8},
    {0x013, 8}, {0x0C0, 8}, {0x042, 8}, {0x089, 8}, {0x05E, 8}, {0x004, 7}, {0x0C1, 8}, {0x043, 8},
    {0x0A5, 8}, {0x0C4, 8}, {0x05F, 8}, {0x1D0, 9}, {0x0A6, 8}, {0x08C, 8}, {0x0AE, 8}, {0x0AF, 8},
    {0x08D, 8}, {0x1CE, 9}, {0x0C2, 8}, {0x0A2, 8}, {0x018, 7}, {0x0C3, 8}, {0x00E, 8}, {0x086, 8},
    {0x00F, 8}, {0x1E6, 9}, {0x1BE, 9}, {0x1BF, 9}, {0x0A3, 8}, {0x047, 8}, {0x1C6, 9}, {0x03C, 8},
    {0x0CA, 8}, {0x03D, 8}, {0x1CA, 9}, {0x0AC, 8}, {0x016, 8}, {0x0AD, 8}, {0x19E, 9}, {0x1A4, 9},
    {0x087, 8}, {0x0C5, 8}, {0x1A5, 9}, {0x05A, 7}, {0x034, 8}, {0x0B6, 8}, {0x196, 9}, {0x1AE, 9},
    {0x09E, 8}, {0x19A, 9}, {0x035, 8}, {0x1E2, 9}, {0x025, 8}, {0x00C, 8}, {0x036, 8}, {0x1E3, 9},
    {0x1D2, 9}, {0x038, 8}, {0x1D3, 9}, {0x148, 9}, {0x1CC, 9}, {0x1D4, 9}, {0x149, 9}, {0x162, 9},
    {0x04C, 8}, {0x1D5, 9}, {0x1BC, 9}, {0x1BD, 9}, {0x1A2, 9}, {0x1A0, 9}, {0x1BA, 9}, {0x163, 9},
    {0x1C8, 9}, {0x1AC, 9}, {0x1A8, 9}, {0x19C, 9}, {0x1D6, 9}, {0x1D7, 9}, {0x1C4, 9}, {0x14E, 9},
    {0x1DC, 9}, {0x1DD, 9}, {0x1AA, 9}, {0x1C2, 9}, {0x1F6, 9}, {0x1B6, 9}, {0x1A6, 9}, {0x1EE, 9},
    {0x033, 8}, {0x198, 9}, {0x1B2, 9}, {0x1EA, 9}, {0x1E4, 9}, {0x1F4, 9}, {0x1DE, 9}, {0x0BD, 8},
    {0x0BC, 8}, {0x049, 8}, {0x045, 8}, {0x023, 8}, {0x021, 8}, {0x1C0, 9}, {0x01D, 8}, {0x01B, 8},
    {0x019, 8}, {0x041, 8}, {0x1F2, 9}, {0x1F3, 9}, {0x0FE, 8}, {0x1F0, 9}, {0x1FA, 9}, {0x1F1, 9},
    {0x02F, 8}, {0x1C1, 9}, {0x1DF, 9}, {0x1F5, 9}, {0x1E5, 9}, {0x1EB, 9}, {0x1B3, 9}, {0x199, 9},
    {0x1EF, 9}, {0x1A7, 9}, {0x1B7, 9}, {0x1F7, 9}, {0x1C3, 9}, {0x1AB, 9}, {0x14F, 9}, {0x1C5, 9},
    {0x04D, 8}, {0x19D, 9}, {0x1A9, 9}, {0x1AD, 9}, {0x1C9, 9}, {0x1BB, 9}, {0x1A1, 9}, {0x1A3, 9},
    {0x0BE, 8}, {0x039, 8}, {0x1CD, 9}, {0x037, 8}, {0x024, 8}, {0x19B, 9}, {0x1AF, 9}, {0x197, 9},
    {0x017, 8}, {0x19F, 9}, {0x1CB, 9}, {0x1C7, 9}, {0x046, 8}, {0x1E7, 9}, {0x1CF, 9}, {0x1D1, 9},
    {0x026, 8}, {0x1E9, 9}, {0x1B5, 9}, {0x01A, 8}, {0x085, 8}, {0x00D, 8}, {0x097, 8}, {0x000, 5},
};

struct FixedDecoder {
    CodeTree tree;
    LookupTable table;
};

const FixedDecoder& Fixed()
{
    static const FixedDecoder decoder = [] {
        FixedDecoder d;
        d.table.Clear(9);
        for (int v = 0; v < kValues; ++v) {
            d.tree.Add(v, kFixedCodes[v].code, kFixedCodes[v].length);
            d.table.Fill(v, kFixedCodes[v].code, kFixedCodes[v].length);
        }
        return d;
    }();
    return decoder;
}

} // namespace

CFixedTableCoder::CFixedTableCoder() = default;

CFixedTableCoder::~CFixedTableCoder() = default;

bool CFixedTableCoder::Fail(BlockCodeFailure failure)
{
    m_failure = failure;
    return false;
}

WORD CFixedTableCoder::GetFixedCode(BYTE value, int& length)
{
    length = kFixedCodes[value].length;
    return kFixedCodes[value].code;
}

bool CFixedTableCoder::Encode(const BYTE* data, size_t length, std::vector<BYTE>& coded)
{
    m_failure = BlockCodeFailure::None;
    coded.clear();
    if (data == nullptr || length == 0)
        return Fail(BlockCodeFailure::NoData);
    if (length > kMaxPlainLength)
        return Fail(BlockCodeFailure::BlockTooLong);
    size_t totalBits = 0;
    for (size_t i = 0; i < length; ++i)
        totalBits += kFixedCodes[data[i]].length;
    try {
        coded.assign(2 + (totalBits + 7) / 8, 0);
    } catch (const std::bad_alloc&) {
        coded.clear();
        return Fail(BlockCodeFailure::OutOfMemory);
    }
    PutWord(coded.data(), (WORD)length);
    BitWriter writer(coded.data() + 2);
    for (size_t i = 0; i < length; ++i)
        writer.Put(kFixedCodes[data[i]].code, kFixedCodes[data[i]].length);
    writer.Close();
    return true;
}

bool CFixedTableCoder::Decode(const BYTE* coded, size_t codedLength, std::vector<BYTE>& plain)
{
    m_failure = BlockCodeFailure::None;
    plain.clear();
    if (coded == nullptr || codedLength == 0)
        return Fail(BlockCodeFailure::NoData);
    if (codedLength < 2)
        return Fail(BlockCodeFailure::Truncated);
    const size_t plainLength = GetWord(coded);
    BlockCodeFailure failure = BlockCodeFailure::None;
    try {
        plain.resize(plainLength);
        const FixedDecoder& d = Fixed();
        failure = DecodeStream(d.table, [&]() { return &d.tree; }, coded + 2, codedLength - 2, plain.data(),
                               plainLength);
    } catch (const std::bad_alloc&) {
        failure = BlockCodeFailure::OutOfMemory;
    }
    if (failure != BlockCodeFailure::None) {
        plain.clear();
        return Fail(failure);
    }
    return true;
}
