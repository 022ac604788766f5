// BIFF records and workbook streams for the Excel preview's tests and fuzz
// target, written from the record layouts.
#pragma once

#include "core/ByteStream.h"
#include "doctext/WordTestSupport.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace exceltest {

using Bytes = std::vector<BYTE>;

inline void Append16(Bytes& b, unsigned v)
{
    b.push_back((BYTE)v);
    b.push_back((BYTE)(v >> 8));
}
inline void Append32(Bytes& b, unsigned v)
{
    Append16(b, v & 0xFFFF);
    Append16(b, v >> 16);
}
inline void AppendDouble(Bytes& b, double v)
{
    unsigned long long bits;
    memcpy(&bits, &v, 8);
    Append32(b, (unsigned)bits);
    Append32(b, (unsigned)(bits >> 32));
}

// One record: id, length, data.
inline Bytes Record(unsigned id, const Bytes& data)
{
    Bytes r;
    Append16(r, id);
    Append16(r, (unsigned)data.size());
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

// BOF of BIFF8 (version 0x0600) or BIFF5 (0x0500); type 5 globals, 0x10
// worksheet, 0x20 chart.
inline Bytes Bof(unsigned version, unsigned type)
{
    Bytes d;
    Append16(d, version);
    Append16(d, type);
    d.resize(version == 0x0600 ? 16 : 8, 0);
    return Record(0x0809, d);
}
inline Bytes Eof()
{
    return Record(0x000A, {});
}
// XF with the number format; BIFF8 records take 20 bytes, BIFF5 16.
inline Bytes Xf(unsigned numberFormat, bool biff8 = true)
{
    Bytes d;
    Append16(d, 0);
    Append16(d, numberFormat);
    d.resize(biff8 ? 20 : 16, 0);
    return Record(0x00E0, d);
}
inline Bytes Number(unsigned row, unsigned column, unsigned xf, double v)
{
    Bytes d;
    Append16(d, row);
    Append16(d, column);
    Append16(d, xf);
    AppendDouble(d, v);
    return Record(0x0203, d);
}
inline Bytes Rk(unsigned row, unsigned column, unsigned xf, unsigned rk)
{
    Bytes d;
    Append16(d, row);
    Append16(d, column);
    Append16(d, xf);
    Append32(d, rk);
    return Record(0x027E, d);
}
// LABEL: BIFF8 8-bit text (flags 0), or BIFF5 text.
inline Bytes Label(unsigned row, unsigned column, unsigned xf, const std::string& text, bool biff8 = true)
{
    Bytes d;
    Append16(d, row);
    Append16(d, column);
    Append16(d, xf);
    Append16(d, (unsigned)text.size());
    if (biff8)
        d.push_back(0);
    d.insert(d.end(), text.begin(), text.end());
    return Record(0x0204, d);
}
// FORMULA with a number result, or with a text result (a STRING record follows).
inline Bytes Formula(unsigned row, unsigned column, unsigned xf, double v)
{
    Bytes d;
    Append16(d, row);
    Append16(d, column);
    Append16(d, xf);
    AppendDouble(d, v);
    d.resize(22, 0);
    return Record(0x0006, d);
}
inline Bytes FormulaResult(unsigned row, unsigned column, unsigned xf, BYTE type, BYTE value)
{
    Bytes d;
    Append16(d, row);
    Append16(d, column);
    Append16(d, xf);
    Bytes result = {type, 0, value, 0, 0, 0, 0xFF, 0xFF};
    d.insert(d.end(), result.begin(), result.end());
    d.resize(22, 0);
    return Record(0x0006, d);
}
inline Bytes String8(const std::string& text)
{
    Bytes d;
    Append16(d, (unsigned)text.size());
    d.push_back(0);
    d.insert(d.end(), text.begin(), text.end());
    return Record(0x0207, d);
}
inline Bytes LabelSst(unsigned row, unsigned column, unsigned xf, unsigned index)
{
    Bytes d;
    Append16(d, row);
    Append16(d, column);
    Append16(d, xf);
    Append32(d, index);
    return Record(0x00FD, d);
}
// SST of 8-bit strings, each string whole in one record (SST, then CONTINUE).
inline Bytes Sst(const std::vector<std::string>& strings)
{
    Bytes out;
    Bytes data;
    Append32(data, (unsigned)strings.size());
    Append32(data, (unsigned)strings.size());
    unsigned id = 0x00FC;
    for (const std::string& s : strings) {
        Bytes one;
        Append16(one, (unsigned)s.size());
        one.push_back(0);
        one.insert(one.end(), s.begin(), s.end());
        if (data.size() + one.size() > 8224) {
            Bytes r = Record(id, data);
            out.insert(out.end(), r.begin(), r.end());
            data.clear();
            id = 0x003C;
        }
        data.insert(data.end(), one.begin(), one.end());
    }
    Bytes r = Record(id, data);
    out.insert(out.end(), r.begin(), r.end());
    return out;
}

inline Bytes Join(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A compound file with one workbook stream (padded to the regular-sector
// size with zero bytes, which read as empty records).
inline Bytes Compound(const Bytes& stream, const std::string& name = "Workbook")
{
    Bytes padded = stream;
    if (padded.size() < 4096)
        padded.resize(4096, 0);
    return wordtest::BuildCompound({{name, padded}});
}

// A ByteStream over bytes in memory.
class VectorStream : public ByteStream {
public:
    explicit VectorStream(const Bytes& bytes) : m_bytes(bytes) { Open(); }
    ULONGLONG ReadRaw(BYTE* buffer, ULONGLONG count) override
    {
        ULONGLONG n = std::min<ULONGLONG>(count, m_bytes.size() - m_at);
        memcpy(buffer, m_bytes.data() + m_at, (size_t)n);
        m_at += n;
        return n;
    }

private:
    Bytes m_bytes;
    size_t m_at = 0;
};

}
