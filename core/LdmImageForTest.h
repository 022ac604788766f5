// Test helper: lays out a dynamic-disk database in a sparse disk image.
// PRIVHEAD at sector 6, VMDB at configuration start + 17, VBLKs of 128
// bytes from the sector behind it.
#pragma once

#include "core/LdmDatabase.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace ldmtest {

using Bytes = std::vector<BYTE>;

inline void PutBe(BYTE* p, ULONGLONG v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, v >>= 8)
        p[i] = (BYTE)v;
}

// The variable part of a record: counted fields and fixed bytes.
class Fields {
public:
    Bytes m_bytes;
    Fields& Num(ULONGLONG v)
    {
        BYTE tmp[8];
        int n = 1;
        while (n < 8 && (v >> (8 * n)) != 0)
            ++n;
        PutBe(tmp, v, n);
        m_bytes.push_back((BYTE)n);
        m_bytes.insert(m_bytes.end(), tmp, tmp + n);
        return *this;
    }
    Fields& Text(const std::string& s)
    {
        m_bytes.push_back((BYTE)s.size());
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    Fields& Zero(size_t n)
    {
        m_bytes.insert(m_bytes.end(), n, 0);
        return *this;
    }
    Fields& Be(ULONGLONG v, int bytes)
    {
        BYTE tmp[8];
        PutBe(tmp, v, bytes);
        m_bytes.insert(m_bytes.end(), tmp, tmp + bytes);
        return *this;
    }
    Fields& Raw(const BYTE* p, size_t n)
    {
        m_bytes.insert(m_bytes.end(), p, p + n);
        return *this;
    }
};

// A whole record: 24-byte VBLK header and the variable part.
inline Bytes Record(BYTE type, BYTE flags, const Fields& f, int lengthAdjust = 0)
{
    Bytes r(24, 0);
    std::memcpy(r.data(), "VBLK", 4);
    r[15] = 1; // one part
    r[18] = flags;
    r[19] = type;
    PutBe(&r[20], f.m_bytes.size() + lengthAdjust, 4);
    r.insert(r.end(), f.m_bytes.begin(), f.m_bytes.end());
    return r;
}

inline Bytes Partition(ULONGLONG id, const std::string& name, ULONGLONG start, ULONGLONG size, ULONGLONG diskId,
                       int number = -1)
{
    Fields f;
    f.Num(id).Text(name).Zero(12).Be(start, 8).Be(0, 8).Num(size).Num(0x40 + id).Num(diskId);
    if (number >= 0)
        f.Num((ULONGLONG)number);
    return Record(LDM_PARTITION, number >= 0 ? 0x08 : 0, f);
}

inline Bytes DiskV4(ULONGLONG id, const std::string& name, const BYTE (&identity)[16])
{
    Fields f;
    f.Num(id).Text(name).Raw(identity, 16).Zero(29);
    return Record(LDM_DISK_V4, 0, f);
}

inline Bytes DiskV3(ULONGLONG id, const std::string& name, const std::string& guidText)
{
    Fields f;
    f.Num(id).Text(name).Text(guidText).Text("Disk0").Zero(12);
    return Record(LDM_DISK_V3, 0, f);
}

inline Bytes DiskGroupV4(ULONGLONG id, const std::string& name)
{
    Fields f;
    f.Num(id).Text(name).Zero(44);
    return Record(LDM_DISK_GROUP_V4, 0, f);
}

inline Bytes Volume(ULONGLONG id, const std::string& name, ULONGLONG size, const std::string& hint)
{
    Fields f;
    f.Num(id).Text(name).Text("gen").Zero(22).Num(1).Zero(16).Num(size).Zero(21).Text(hint);
    return Record(LDM_VOLUME, 0x02, f);
}

inline Bytes Component(ULONGLONG id, const std::string& name, ULONGLONG parent)
{
    Fields f;
    f.Num(id).Text(name).Text("ACTIVE").Be(3, 1).Zero(4).Num(1).Zero(16).Num(parent).Zero(1);
    return Record(LDM_COMPONENT, 0, f);
}

const char kGuidText[] = "1b77da20-c717-11d0-a5be-00a0c91db73c";
const BYTE kGuid[16] = {0x1b, 0x77, 0xda, 0x20, 0xc7, 0x17, 0x11, 0xd0,
                        0xa5, 0xbe, 0x00, 0xa0, 0xc9, 0x1d, 0xb7, 0x3c};

// A sparse image: sectors not written read as zeros up to m_sectors.
class Image : public ILdmSectorReader {
public:
    ULONGLONG m_sectors = 4200;
    std::map<ULONGLONG, Bytes> m_data;
    int m_reads = 0;

    DWORD GetSectorSize() override { return 512; }
    bool ReadSector(ULONGLONG sector, BYTE* buffer) override
    {
        ++m_reads;
        if (sector >= m_sectors)
            return false;
        auto it = m_data.find(sector);
        if (it == m_data.end())
            std::memset(buffer, 0, 512);
        else
            std::memcpy(buffer, it->second.data(), 512);
        return true;
    }
    BYTE* Sector(ULONGLONG s)
    {
        Bytes& b = m_data[s];
        b.resize(512);
        return b.data();
    }
};

// Database layout: logical disk 63 + 3000, configuration at 4000.
struct Layout {
    ULONGLONG logicalStart = 63, logicalSize = 3000, configStart = 4000, configSize = 2048;
    DWORD vblkSize = 128, firstOffset = 512;
    DWORD lastSequence = 0; // 0: just past the VBLKs written
    WORD vmdbState = 1;
    std::string guid = kGuidText;
    std::vector<Bytes> vblks; // each vblkSize bytes

    // Adds a whole record in one VBLK (sequence number = slot).
    void Add(Bytes record)
    {
        record.resize(vblkSize, 0);
        PutBe(&record[4], vblks.size() + 4, 4);
        vblks.push_back(record);
    }
    // Adds the parts of a record split in `parts`, in the given order.
    void AddSplit(const Bytes& record, DWORD group, int parts, const std::vector<int>& order)
    {
        size_t payload = vblkSize - 16;
        for (int k : order) {
            Bytes v(vblkSize, 0);
            if (k == 0)
                std::memcpy(v.data(), record.data(), 16);
            std::memcpy(v.data(), "VBLK", 4);
            PutBe(&v[8], group, 4);
            PutBe(&v[12], (ULONGLONG)k, 2);
            PutBe(&v[14], (ULONGLONG)parts, 2);
            for (size_t i = 0; i < payload; ++i) {
                size_t from = 16 + k * payload + i;
                v[16 + i] = from < record.size() ? record[from] : 0;
            }
            PutBe(&v[4], vblks.size() + 4, 4);
            vblks.push_back(v);
        }
    }
    void AddEmpty()
    {
        Bytes v(vblkSize, 0);
        std::memcpy(v.data(), "VBLK", 4);
        vblks.push_back(v);
    }

    static void WritePrivHead(BYTE* p, const Layout& l)
    {
        std::memcpy(p, "PRIVHEAD", 8);
        PutBe(p + 12, 2, 2);
        PutBe(p + 14, 11, 2);
        std::memcpy(p + 48, l.guid.data(), l.guid.size() < 64 ? l.guid.size() : 64);
        PutBe(p + 283, l.logicalStart, 8);
        PutBe(p + 291, l.logicalSize, 8);
        PutBe(p + 299, l.configStart, 8);
        PutBe(p + 307, l.configSize, 8);
    }

    void WriteTo(Image& img) const
    {
        WritePrivHead(img.Sector(6), *this);
        WritePrivHead(img.Sector(configStart + 1856), *this);
        WritePrivHead(img.Sector(configStart + 2047), *this);
        BYTE* vmdb = img.Sector(configStart + 17);
        std::memcpy(vmdb, "VMDB", 4);
        size_t perSector = vblkSize ? 512 / vblkSize : 0;
        size_t sectors = perSector ? (vblks.size() + perSector - 1) / perSector : 0;
        DWORD last = lastSequence ? lastSequence
                                  : (DWORD)((firstOffset / 512 + sectors) * 512 / (vblkSize ? vblkSize : 1));
        PutBe(vmdb + 4, last, 4);
        PutBe(vmdb + 8, vblkSize, 4);
        PutBe(vmdb + 12, firstOffset, 4);
        PutBe(vmdb + 16, vmdbState, 2);
        PutBe(vmdb + 18, 4, 2);
        PutBe(vmdb + 20, 10, 2);
        for (size_t i = 0; perSector && i < vblks.size(); ++i) {
            BYTE* s = img.Sector(configStart + 17 + firstOffset / 512 + i / perSector);
            std::memcpy(s + (i % perSector) * vblkSize, vblks[i].data(), vblkSize);
        }
        // Slots behind the last record in its sector are empty VBLKs.
        for (size_t i = vblks.size(); perSector && i % perSector; ++i) {
            BYTE* s = img.Sector(configStart + 17 + firstOffset / 512 + i / perSector);
            std::memcpy(s + (i % perSector) * vblkSize, "VBLK", 4);
        }
    }
};

// The compact form the fuzz target reads: for each sector, 8 bytes of
// big-endian sector number and 512 bytes of data.
inline Bytes Compact(const Image& img)
{
    Bytes out;
    for (const auto& [sector, data] : img.m_data) {
        BYTE n[8];
        PutBe(n, sector, 8);
        out.insert(out.end(), n, n + 8);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

} // namespace ldmtest
