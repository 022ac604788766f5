/*
 * Turns the BinHex text in m_source into a file's header fields and two forks. Decode finds the
 * start of the coded text, then parses the fields from NextByte; that expands runs of bytes pulled
 * from NextRawByte, which packs four six-bit characters into three bytes. The read position, the
 * unpacked group and the run state live in members, so the three methods advance one shared
 * stream. Decode resets that state itself, checks a CRC after the header and after each fork, and
 * stores the forks last, so a failure leaves both empty.
 */
#include "mail/mime/BinHexDecoder.h"

#include <cstring>
#include <string>

namespace {

const char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
constexpr signed char kSkip = -2;
constexpr signed char kEnd = -3;
constexpr signed char kInvalid = -1;

struct Tables {
    signed char value[256];
    WORD crc[256];
    Tables()
    {
        for (signed char& v : value)
            v = kInvalid;
        for (int i = 0; i < 64; ++i)
            value[(BYTE)kAlphabet[i]] = (signed char)i;
        // NUL and white space are passed over even inside a group of four characters, so lines may
        // break anywhere in the coded text.
        for (int c : {0, 9, 10, 13, 32})
            value[c] = kSkip;
        value[':'] = kEnd;
        for (int i = 0; i < 256; ++i) {
            // Each entry is what eight shifts make of a byte in the CRC's high half, which lets
            // Crc16Update take a byte in one step. Entry 1 shifts up to 0x8000 and then out,
            // leaving 0x1021.
            WORD c = (WORD)(i << 8);
            for (int k = 0; k < 8; ++k)
                c = (WORD)((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
            crc[i] = c;
        }
    }
};
const Tables kTables;

} // namespace

WORD Crc16Update(WORD crc, BYTE b)
{
    return (WORD)((crc << 8) ^ kTables.crc[((crc >> 8) ^ b) & 0xFF]);
}

CBinHexDecoder::CBinHexDecoder()
    : m_name{}, m_type{}, m_creator{}, m_flags{}, m_position(0), m_repeat(1), m_lastByte(-1), m_group{},
      m_nextIndex(0), m_pending(0)
{
}

CBinHexDecoder::~CBinHexDecoder() = default;

int CBinHexDecoder::NextRawByte()
{
    if (m_pending == 0) {
        const BYTE* s = (const BYTE*)m_source.GetString();
        int n = m_source.GetLength();
        int d[4];
        int got = 0;
        while (got < 4 && m_position < n) {
            signed char v = kTables.value[s[m_position]];
            if (v == kSkip) {
                ++m_position;
                continue;
            }
            if (v == kEnd) {
                ++m_position;
                // The end: nothing more is read from the source.
                m_position = n;
                break;
            }
            if (v == kInvalid)
                return -1;
            d[got++] = v;
            ++m_position;
        }
        if (got < 2) // one character holds no whole byte
            return -1;
        for (int i = got; i < 4; ++i)
            d[i] = 0;
        m_group[0] = (BYTE)((d[0] << 2) | (d[1] >> 4));
        m_group[1] = (BYTE)((d[1] << 4) | (d[2] >> 2));
        m_group[2] = (BYTE)((d[2] << 6) | d[3]);
        // Two characters carry one byte and three carry two; the zeros filled in above only
        // complete the arithmetic and yield no byte of their own.
        m_pending = got == 4 ? 3 : got - 1;
        m_nextIndex = 0;
    }
    --m_pending;
    return m_group[m_nextIndex++];
}

int CBinHexDecoder::NextByte()
{
    if (m_repeat > 1) {
        --m_repeat;
        return m_lastByte;
    }
    int b = NextRawByte();
    if (b < 0)
        return -1;
    if (b != 0x90) {
        m_lastByte = b;
        return b;
    }
    int count = NextRawByte();
    if (count < 0 || count == 1)
        return -1;
    // 0x90 followed by 0 is a literal 0x90, and a later run may repeat it.
    if (count == 0) {
        m_lastByte = 0x90;
        return 0x90;
    }
    if (m_lastByte < 0)
        return -1;
    // The repeated byte has already been returned once and is returned again here. For 41 90 04
    // m_repeat becomes 3, so two more calls repeat it: four in all.
    m_repeat = count - 1;
    return m_lastByte;
}

int CBinHexDecoder::Decode()
{
    memset(m_name, 0, sizeof m_name);
    memset(m_type, 0, sizeof m_type);
    memset(m_creator, 0, sizeof m_creator);
    memset(m_flags, 0, sizeof m_flags);
    m_dataFork.Empty();
    m_resourceFork.Empty();
    m_repeat = 1;
    m_lastByte = -1;
    m_pending = 0;
    m_nextIndex = 0;
    int marker = m_source.Find("(This file must be converted with BinHex");
    if (marker < 0)
        return -1;
    // Searching from the marker on keeps colons in preceding mail headers from being taken as the
    // start.
    int colon = m_source.Find(':', marker);
    if (colon < 0)
        return -1;
    m_position = colon + 1;

    WORD crc = 0;
    auto take = [&](int& out) {
        out = NextByte();
        if (out < 0)
            return false;
        crc = Crc16Update(crc, (BYTE)out);
        return true;
    };
    // Reads the stored CRC, high byte first, without folding it into the running one that take
    // keeps.
    auto takeCrc = [&](WORD& out) {
        int hi = NextByte();
        int lo = hi < 0 ? -1 : NextByte();
        if (lo < 0)
            return false;
        out = (WORD)((hi << 8) | lo);
        return true;
    };
    auto take32 = [&](DWORD& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            int b;
            if (!take(b))
                return false;
            out = (out << 8) | (DWORD)b;
        }
        return true;
    };
    int nameLength;
    if (!take(nameLength) || nameLength < 1 || nameLength > 63)
        return -1;
    // At most 63 characters are stored, so the cleared m_name keeps a terminating NUL.
    for (int i = 0; i < nameLength; ++i) {
        int b;
        if (!take(b))
            return -1;
        m_name[i] = (char)b;
    }
    int version;
    if (!take(version) || version != 0)
        return -1;
    for (int i = 0; i < 4; ++i) {
        int b;
        if (!take(b))
            return -1;
        m_type[i] = (BYTE)b;
    }
    for (int i = 0; i < 4; ++i) {
        int b;
        if (!take(b))
            return -1;
        m_creator[i] = (BYTE)b;
    }
    for (int i = 0; i < 2; ++i) {
        int b;
        if (!take(b))
            return -1;
        m_flags[i] = (BYTE)b;
    }
    DWORD dataLength, resourceLength;
    if (!take32(dataLength) || !take32(resourceLength))
        return -1;
    WORD stored;
    // The limit keeps the returned length from turning negative as an int, where it would look
    // like a failure.
    if (!takeCrc(stored) || stored != crc || dataLength > 0x7FFFFFFF)
        return -1;

    // The forks grow as bytes arrive: the lengths are not trusted for an allocation.
    std::string data;
    crc = 0;
    for (DWORD i = 0; i < dataLength; ++i) {
        int b;
        if (!take(b))
            return -1;
        data += (char)b;
    }
    if (!takeCrc(stored) || stored != crc)
        return -1;
    std::string resource;
    crc = 0;
    for (DWORD i = 0; i < resourceLength; ++i) {
        int b;
        if (!take(b))
            return -1;
        resource += (char)b;
    }
    if (!takeCrc(stored) || stored != crc)
        return -1;
    m_dataFork = CString(data.data(), (int)data.size());
    m_resourceFork = CString(resource.data(), (int)resource.size());
    return (int)dataLength;
}
