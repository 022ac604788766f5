/*
 * Turns the packed bytes of one LHA member back into its contents, for callers that pull them in
 * pieces of their own size. The Huffman decoder takes its input through a 64-bit window, of which
 * Peek16 shows the top 16 bits. Each block brings its own code tables, which StartBlock reads
 * before DecodeCode and DecodePosition can use them. Read writes literals and matches to the
 * caller and to the ring dictionary together, and keeps an unfinished match for the next call.
 */
#include "archives/LhaDecoders.h"

#include "engine/StreamIO.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr DWORD kInputBuffer = 65536;
}

LhaPackedInput::LhaPackedInput(CStreamIO* stream, ULONGLONG offset, ULONGLONG packed)
    : m_stream(stream), m_offset(offset), m_left(packed)
{
}

// Fetches at most 64 KB and no more than the member still has. A failed seek or read clears
// m_left, so later calls give up without touching the stream.
bool LhaPackedInput::Refill()
{
    m_pos = m_end = 0;
    if (!m_stream || m_left == 0)
        return false;
    if (m_buffer.empty())
        m_buffer.resize(kInputBuffer);
    DWORD want = (DWORD)std::min<ULONGLONG>(kInputBuffer, m_left);
    if (m_stream->Seek((LONGLONG)m_offset, 0) != m_offset && m_offset != 0) {
        m_left = 0;
        return false;
    }
    DWORD got = m_stream->Read(m_buffer.data(), want);
    if (got == 0 || got > want) {
        m_left = 0;
        return false;
    }
    m_offset += got;
    m_left -= got;
    m_end = got;
    return true;
}

// Spans as many refills as the request needs, so a result below count means the input has ended or
// failed.
DWORD LhaPackedInput::Take(BYTE* out, DWORD count)
{
    DWORD done = 0;
    while (done < count) {
        if (m_pos == m_end && !Refill())
            break;
        DWORD n = std::min(count - done, m_end - m_pos);
        memcpy(out + done, m_buffer.data() + m_pos, n);
        m_pos += n;
        done += n;
    }
    return done;
}

LhaStoredDecoder::LhaStoredDecoder(CStreamIO* stream, ULONGLONG offset, ULONGLONG packed, ULONGLONG size)
    : m_input(stream, offset, packed), m_left(size)
{
}

int LhaStoredDecoder::Read(BYTE* destination, int offset, int count)
{
    if (count <= 0)
        return 0;
    if (m_left == 0 || m_error)
        return -1;
    DWORD want = (DWORD)std::min<ULONGLONG>((ULONGLONG)count, m_left);
    DWORD got = m_input.Take(destination + offset, want);
    // Packed bytes that run out early are first handed over as a short read; the error comes with
    // the next call. With size 10 and packed 6, a request for 10 gives 6, then -1.
    if (got == 0) {
        Fail("the member ends before its size");
        return -1;
    }
    m_left -= got;
    return (int)got;
}

LhaDecoder::LhaDecoder(CStreamIO* stream, ULONGLONG offset, ULONGLONG packed, ULONGLONG size, int dictionaryBits)
    : m_input(stream, offset, packed), m_left(size)
{
    // The zero fill gives defined bytes to a match that reaches back before the first output.
    m_dictionary.assign((size_t)1 << dictionaryBits, 0);
    m_mask = (1u << dictionaryBits) - 1;
    // Position code j carries j - 1 extra bits, so 14 codes reach distance 8191, 16 reach 32767
    // and 17 reach 65535. A count of 16 or 17 does not fit in 4 bits, hence the wider m_pbit.
    m_np = dictionaryBits <= 13 ? 14 : dictionaryBits == 15 ? 16 : 17;
    m_pbit = dictionaryBits <= 13 ? 4 : 5;
    // Peek16 needs a loaded window before the first FillBits, so creating a decoder already reads
    // the stream.
    Refill();
}

// Builds a canonical Huffman decoder: codes up to tableBits long fill every slot that begins with
// them, longer ones hang as a binary tree below their slot. Values below nchar are symbols, the
// others nodes in the link arrays. Both live tables share those arrays: the 510-symbol tree starts
// at node 510 and the small ones stay below 37, so rebuilding one leaves the other intact.
bool LhaDecoder::MakeTable(int nchar, const BYTE* lengths, int tableBits, uint16_t* table)
{
    uint32_t count[17] = {};
    uint32_t weight[17];
    uint32_t start[18];
    for (int i = 0; i < nchar; ++i) {
        if (lengths[i] > 16)
            return false;
        count[lengths[i]]++;
    }
    start[1] = 0;
    // start[i] is the first code of length i, left-aligned to 16 bits. Lengths 1, 2, 2 give
    // start[2] = 32768 and start[3] = 65536, which then holds up to start[17].
    for (int i = 1; i <= 16; ++i)
        start[i + 1] = start[i] + (count[i] << (16 - i));
    // The lengths must fill the code space exactly.
    if (start[17] != 65536u)
        return false;
    // Short codes are now counted in table slots, longer ones stay in 16-bit units: with tableBits
    // 8, a 3-bit code covers 32 slots and a 10-bit code advances start by 64.
    int jut = 16 - tableBits;
    for (int i = 1; i <= tableBits; ++i) {
        start[i] >>= jut;
        weight[i] = 1u << (tableBits - i);
    }
    for (int i = tableBits + 1; i <= 16; ++i)
        weight[i] = 1u << (16 - i);
    uint32_t size = 1u << tableBits;
    // Slots for longer codes begin as 0, meaning no node yet; nodes are numbered from nchar, so 0
    // cannot be one.
    uint32_t i = start[tableBits + 1] >> jut;
    while (i < size)
        table[i++] = 0;
    int avail = nchar;
    int nodeLimit = 2 * nchar - 1;
    uint32_t mask = 1u << (15 - tableBits);
    for (int ch = 0; ch < nchar; ++ch) {
        int len = lengths[ch];
        if (len == 0)
            continue;
        uint32_t k = start[len];
        uint32_t next = k + weight[len];
        if (len <= tableBits) {
            if (next > size)
                return false;
            for (uint32_t j = k; j < next; ++j)
                table[j] = (uint16_t)ch;
        } else {
            if ((k >> jut) >= size)
                return false;
            uint16_t* p = &table[k >> jut];
            for (int steps = len - tableBits; steps > 0; --steps) {
                if (*p == 0) {
                    if (avail >= nodeLimit)
                        return false;
                    m_leftLink[avail] = m_rightLink[avail] = 0;
                    *p = (uint16_t)avail++;
                }
                if (*p >= kNodes)
                    return false;
                p = (k & mask) ? &m_rightLink[*p] : &m_leftLink[*p];
                k <<= 1;
            }
            *p = (uint16_t)ch;
        }
        start[len] = next;
    }
    return true;
}

// Reads a count in nbit bits, then that many lengths. Once special lengths are in, a 2-bit number
// tells how many zero lengths follow; -1 never matches and turns this off.
bool LhaDecoder::ReadPtLengths(int nn, int nbit, int special)
{
    int n = (int)GetBits(nbit);
    // A count of 0 means one symbol fills the whole table; its zero length makes decoding it
    // consume no bits.
    if (n == 0) {
        int c = (int)GetBits(nbit);
        if (c >= nn) {
            Fail("a code table of the member is damaged");
            return false;
        }
        memset(m_ptLengths, 0, sizeof m_ptLengths);
        for (uint16_t& e : m_ptTable)
            e = (uint16_t)c;
        return true;
    }
    if (n > nn) {
        Fail("a code table of the member is damaged");
        return false;
    }
    int i = 0;
    while (i < n) {
        int c = (int)(Peek16() >> 13);
        // Lengths 0 to 6 take three bits; from 7 on, each further 1 bit adds one and a 0 closes.
        // The bits 11110 give 8 and use 8 - 3 = 5 bits.
        if (c == 7) {
            uint32_t mask = 1u << 12;
            while (mask & Peek16()) {
                mask >>= 1;
                ++c;
            }
            if (c > 16) {
                Fail("a code table of the member is damaged");
                return false;
            }
        }
        FillBits(c < 7 ? 3 : c - 3);
        m_ptLengths[i++] = (BYTE)c;
        if (i == special) {
            int zeros = (int)GetBits(2);
            while (zeros-- > 0 && i < nn)
                m_ptLengths[i++] = 0;
        }
    }
    while (i < nn)
        m_ptLengths[i++] = 0;
    if (!MakeTable(nn, m_ptLengths, 8, m_ptTable)) {
        Fail("a code table of the member is damaged");
        return false;
    }
    return true;
}

bool LhaDecoder::ReadCodeLengths()
{
    int n = (int)GetBits(9);
    if (n == 0) {
        int c = (int)GetBits(9);
        if (c >= kCodes) {
            Fail("a code table of the member is damaged");
            return false;
        }
        memset(m_codeLengths, 0, sizeof m_codeLengths);
        for (uint16_t& e : m_codeTable)
            e = (uint16_t)c;
        return true;
    }
    if (n > kCodes) {
        Fail("a code table of the member is damaged");
        return false;
    }
    int i = 0;
    while (i < n) {
        int c = m_ptTable[Peek16() >> 8];
        if (c >= kLengthCodes) {
            // The window still holds the 8 index bits, so the walk starts at bit 7, right after
            // them; FillBits then drops the whole code at once.
            uint32_t mask = 1u << 7;
            do {
                if (c >= kNodes || !mask) {
                    Fail("a code table of the member is damaged");
                    return false;
                }
                c = (Peek16() & mask) ? m_rightLink[c] : m_leftLink[c];
                mask >>= 1;
            } while (c >= kLengthCodes);
        }
        FillBits(m_ptLengths[c]);
        if (c <= 2) {
            // Symbols 0 to 2 are runs of 1, 3 to 18 or 20 to 531 zero lengths. The longest would
            // pass the 510 entries, hence the check before writing. Other symbols mean length c -
            // 2.
            int zeros = c == 0 ? 1 : c == 1 ? (int)GetBits(4) + 3 : (int)GetBits(9) + 20;
            if (i + zeros > kCodes) {
                Fail("a code table of the member is damaged");
                return false;
            }
            while (zeros-- > 0)
                m_codeLengths[i++] = 0;
        } else {
            m_codeLengths[i++] = (BYTE)(c - 2);
        }
    }
    while (i < kCodes)
        m_codeLengths[i++] = 0;
    if (!MakeTable(kCodes, m_codeLengths, 12, m_codeTable)) {
        Fail("a code table of the member is damaged");
        return false;
    }
    return true;
}

bool LhaDecoder::StartBlock()
{
    m_blockSize = GetBits(16);
    // Past the packed bytes the window fills with zeros, so a member cut off between blocks stops
    // here.
    if (m_blockSize == 0) {
        Fail("a block of the member is empty");
        return false;
    }
    // The order matters: m_ptTable holds the length codes until ReadCodeLengths is done, then the
    // position codes replace them. If a step fails, m_error keeps Read from using half-built
    // tables.
    return ReadPtLengths(kLengthCodes, 5, 3) && ReadCodeLengths() && ReadPtLengths(m_np, m_pbit, -1);
}

// Returns a symbol from 0 to 509, or -1 after Fail. The block size counts symbols, not bytes: a
// match with its position uses up one.
int LhaDecoder::DecodeCode()
{
    if (m_blockSize == 0 && !StartBlock())
        return -1;
    --m_blockSize;
    int j = m_codeTable[Peek16() >> 4];
    if (j < kCodes) {
        FillBits(m_codeLengths[j]);
        return j;
    }
    FillBits(12);
    uint32_t mask = 0x8000;
    do {
        if (j >= kNodes || !mask) {
            Fail("a code of the member is damaged");
            return -1;
        }
        j = (Peek16() & mask) ? m_rightLink[j] : m_leftLink[j];
        mask >>= 1;
    } while (j >= kCodes);
    // Twelve bits are already consumed, so a shorter length would give FillBits a negative count.
    if (m_codeLengths[j] < 12) {
        Fail("a code of the member is damaged");
        return -1;
    }
    FillBits(m_codeLengths[j] - 12);
    return j;
}

int LhaDecoder::DecodePosition()
{
    int j = m_ptTable[Peek16() >> 8];
    if (j < m_np) {
        FillBits(m_ptLengths[j]);
    } else {
        FillBits(8);
        uint32_t mask = 0x8000;
        do {
            if (j >= kNodes || !mask) {
                Fail("a code of the member is damaged");
                return -1;
            }
            j = (Peek16() & mask) ? m_rightLink[j] : m_leftLink[j];
            mask >>= 1;
        } while (j >= m_np);
        if (m_ptLengths[j] < 8) {
            Fail("a code of the member is damaged");
            return -1;
        }
        FillBits(m_ptLengths[j] - 8);
    }
    if (j == 0)
        return 0;
    // For example, j = 3 gives 4 plus two bits, so 4 to 7.
    return (int)(((1u << (j - 1)) + GetBits(j - 1)) & 0xFFFF);
}

int LhaDecoder::Read(BYTE* destination, int offset, int count)
{
    if (count <= 0)
        return 0;
    if (m_error)
        return -1;
    BYTE* out = destination + offset;
    BYTE* dict = m_dictionary.data();
    int produced = 0;
    // These bytes were taken off m_left when the match was decoded, so they may still be due when
    // m_left is 0.
    while (m_pendingLength && produced < count) {
        BYTE b = dict[m_pendingFrom];
        dict[m_write] = b;
        out[produced++] = b;
        m_pendingFrom = (m_pendingFrom + 1) & m_mask;
        m_write = (m_write + 1) & m_mask;
        --m_pendingLength;
    }
    while (produced < count && m_left > 0) {
        int c = DecodeCode();
        if (c < 0)
            return -1;
        if (c < 256) {
            dict[m_write] = (BYTE)c;
            m_write = (m_write + 1) & m_mask;
            out[produced++] = (BYTE)c;
            --m_left;
            continue;
        }
        int distance = DecodePosition();
        if (distance < 0)
            return -1;
        // Symbols 256 to 509 are lengths 3 to 256; the last match is cut to what the member still
        // owes.
        uint32_t length = (uint32_t)(c - 253);
        if (length > m_left)
            length = (uint32_t)m_left;
        m_left -= length;
        // Distance 0 is the byte just written. With m_write 0, the unsigned wrap and the mask lead
        // to the ring's last byte.
        uint32_t from = (m_write - (uint32_t)distance - 1) & m_mask;
        uint32_t now = std::min<uint32_t>(length, (uint32_t)(count - produced));
        // Source and target may overlap, and distance 0 repeats one byte, so the copy must go byte
        // by byte.
        for (uint32_t k = 0; k < now; ++k) {
            BYTE b = dict[from];
            dict[m_write] = b;
            out[produced++] = b;
            from = (from + 1) & m_mask;
            m_write = (m_write + 1) & m_mask;
        }
        m_pendingLength = length - now;
        m_pendingFrom = from;
    }
    if (produced == 0)
        return -1;
    return produced;
}

// The caller owns the decoder. The stream is only borrowed and must stay valid until Detach or the
// decoder's end.
LhaDecoderBase* CreateLhaDecoder(int method, CStreamIO* stream, ULONGLONG offset, ULONGLONG packed, ULONGLONG size)
{
    switch (method) {
    case 0:
    case 9:
        return new (std::nothrow) LhaStoredDecoder(stream, offset, packed, size);
    case 4:
        return new (std::nothrow) LhaDecoder(stream, offset, packed, size, 12);
    case 5:
        return new (std::nothrow) LhaDecoder(stream, offset, packed, size, 13);
    case 6:
        return new (std::nothrow) LhaDecoder(stream, offset, packed, size, 15);
    case 7:
        return new (std::nothrow) LhaDecoder(stream, offset, packed, size, 16);
    case 15:
        return new (std::nothrow) LhaNullDecoder();
    default:
        return nullptr;
    }
}
