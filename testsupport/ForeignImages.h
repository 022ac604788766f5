// Project-written disk structures of systems whose tools Debian does not
// carry: AIX and HP-UX volume-group records, Solaris x86 and UnixWare VTOCs,
// SCO division tables, BSD labels, and the superblocks of AIX JFS, VxFS and
// System V/HTFS. Written from the published layout descriptions; they show
// that the readers do what those layouts say, not that they read real media.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace foreign {

class Image {
public:
    explicit Image(uint64_t sectors) : bytes((size_t)sectors * 512) {}
    std::vector<uint8_t> bytes;

    uint8_t* At(uint64_t sector, size_t offset = 0) { return &bytes[(size_t)sector * 512 + offset]; }
    void Le16(uint64_t s, size_t o, uint32_t v) { At(s, o)[0] = (uint8_t)v, At(s, o)[1] = (uint8_t)(v >> 8); }
    void Le32(uint64_t s, size_t o, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            At(s, o)[i] = (uint8_t)(v >> (8 * i));
    }
    void Le64(uint64_t s, size_t o, uint64_t v)
    {
        Le32(s, o, (uint32_t)v);
        Le32(s, o + 4, (uint32_t)(v >> 32));
    }
    void Be16(uint64_t s, size_t o, uint32_t v) { At(s, o)[0] = (uint8_t)(v >> 8), At(s, o)[1] = (uint8_t)v; }
    void Be32(uint64_t s, size_t o, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            At(s, o)[i] = (uint8_t)(v >> (24 - 8 * i));
    }
    void Be64(uint64_t s, size_t o, uint64_t v)
    {
        Be32(s, o, (uint32_t)(v >> 32));
        Be32(s, o + 4, (uint32_t)v);
    }
    void Text(uint64_t s, size_t o, const std::string& text) { memcpy(At(s, o), text.data(), text.size()); }
    // Copies bytes (whole sectors) to sector s.
    void Put(uint64_t s, const std::vector<uint8_t>& data) { memcpy(At(s), data.data(), data.size()); }

    // MBR (or extended record) entry i at sector s, with the signature.
    void MbrEntry(uint64_t s, int i, uint8_t type, uint32_t start, uint32_t count)
    {
        At(s, 446 + 16 * i)[4] = type;
        Le32(s, 446 + 16 * i + 8, start);
        Le32(s, 446 + 16 * i + 12, count);
        Le16(s, 510, 0xAA55);
    }

    // AIX JFS superblock at byte 4,096 of a file system at sector start:
    // big-endian, with its size in sectors and its 6-byte name.
    void JfsSuperblock(uint64_t start, const uint8_t magic[4], uint32_t version, uint32_t sectors,
                       const std::string& name, uint32_t blockSize = 4096, uint32_t fragmentSize = 0)
    {
        memcpy(At(start + 8), magic, 4);
        Be32(start + 8, 8, 8192);
        Be32(start + 8, 16, sectors);
        Be16(start + 8, 20, blockSize);
        Text(start + 8, 24, name.substr(0, 6));
        Be32(start + 8, 48, version);
        Be32(start + 8, 52, fragmentSize);
    }

    // VxFS superblock at sector start + k (k one of 2, 4, 8, 16, 32, 64).
    void VxfsSuperblock(uint64_t start, int k, uint32_t version, bool bigEndian, uint32_t blockSize, uint64_t blocks)
    {
        uint64_t s = start + (uint64_t)k;
        auto put32 = [&](size_t o, uint32_t v) { bigEndian ? Be32(s, o, v) : Le32(s, o, v); };
        auto put64 = [&](size_t o, uint64_t v) { bigEndian ? Be64(s, o, v) : Le64(s, o, v); };
        put32(0, 0xA501FCF5);
        put32(4, version);
        if (version == 6) {
            put32(8, blockSize);
            put64(48, blocks);
        } else {
            put32(32, blockSize);
            put32(36, (uint32_t)blocks);
        }
    }

    // System V or HTFS superblock in the sector after start.
    void SysvSuperblock(uint64_t start, uint32_t magic, uint32_t type, uint32_t blocks, const std::string& name,
                        uint32_t state = 1)
    {
        Le32(start + 1, 4, blocks);
        Text(start + 1, 438, name.substr(0, 6));
        Le32(start + 1, 496, state);
        Le32(start + 1, 504, magic);
        Le32(start + 1, 508, type);
    }

    // AIX LVM record at sector 7 (descriptor area at vgda, partition size
    // 2^exponent bytes), the descriptor header, and physical partition
    // entries {owner, logical partition} in the physical volume header at
    // vgda + 17 and the sectors after it.
    struct PpEntry {
        uint16_t lv, lp;
    };
    void AixVolumeGroup(uint32_t vgda, uint16_t exponent, uint16_t highestLv, const std::vector<PpEntry>& pps,
                        const std::vector<uint16_t>& lvPartitions)
    {
        Text(7, 0, "_LVM");
        Be32(7, 24, 2048);
        Be32(7, 28, vgda);
        Be16(7, 44, 1);
        Be16(7, 46, exponent);
        Be16(vgda, 24, highestLv);
        for (size_t v = 0; v < lvPartitions.size(); ++v)
            Be16(vgda + 1 + v / 16, (v % 16) * 32 + 14, lvPartitions[v]);
        Be16(vgda + 17, 16, (uint32_t)pps.size());
        for (size_t j = 0; j < pps.size(); ++j) {
            uint64_t sector = j < 15 ? vgda + 17 : vgda + 18 + (j - 15) / 16;
            size_t offset = j < 15 ? (j + 1) * 32 : ((j - 15) % 16) * 32;
            Be16(sector, offset, pps[j].lv);
            Be16(sector, offset + 6, pps[j].lp);
        }
    }

    // HP-UX LVM record at sector 16: the physical volume structure at pvs,
    // the extent area at data, extents of extentSectors, each logical volume
    // given lvSectors; extent entries {lv, logical extent} from byte 16 of
    // sector pvs + 10.
    void HpuxVolumeGroup(uint32_t pvs, uint32_t data, uint32_t extentSectors, uint32_t lvSectors,
                         const std::vector<PpEntry>& extents)
    {
        Text(16, 0, "LVMREC01");
        Be32(16, 24, lvSectors / 2);
        Be32(16, 48, pvs / 2);
        Be32(16, 72, data / 2);
        Be32(16, 80, extentSectors / 2);
        Be16(pvs + 10, 8, (uint32_t)extents.size());
        for (size_t j = 0; j < extents.size(); ++j) {
            size_t slot = j + 4;
            Be16(pvs + 10 + slot / 128, (slot % 128) * 4, extents[j].lv);
            Be16(pvs + 10 + slot / 128, (slot % 128) * 4 + 2, extents[j].lp);
        }
    }

    struct Slice {
        uint16_t tag;
        uint32_t start, count;
    };
    // Solaris x86 VTOC in sector b + 1 (starts relative to b).
    void SolarisVtoc(uint64_t b, const std::vector<Slice>& slices)
    {
        Le32(b + 1, 12, 0x600DDEEE);
        Le32(b + 1, 16, 1);
        for (size_t i = 0; i < slices.size(); ++i) {
            Le16(b + 1, 72 + 12 * i, slices[i].tag);
            Le32(b + 1, 72 + 12 * i + 4, slices[i].start);
            Le32(b + 1, 72 + 12 * i + 8, slices[i].count);
        }
    }
    // UnixWare VTOC in sector b + 29 (absolute starts), slice 0 first.
    void UnixwareVtoc(uint64_t b, const std::vector<Slice>& slices)
    {
        Le32(b + 29, 4, 0xCA5E600D);
        Le32(b + 29, 156, 0x600DDEEE);
        for (size_t i = 0; i < slices.size(); ++i) {
            Le16(b + 29, 216 + 12 * i, slices[i].tag);
            Le32(b + 29, 216 + 12 * i + 4, slices[i].start);
            Le32(b + 29, 216 + 12 * i + 8, slices[i].count);
        }
    }
    // SCO division table at sector at: {start, size} in 1 KB units from b.
    void ScoDivisions(uint64_t at, const std::vector<std::pair<uint32_t, uint32_t>>& divisions)
    {
        Le16(at, 0, 0x1234);
        for (size_t i = 0; i < divisions.size(); ++i) {
            Le32(at, 2 + 8 * i, divisions[i].first);
            Le32(at, 2 + 8 * i + 4, divisions[i].second);
        }
    }
    // BSD label at byte offset of sector s: both magics, n partitions
    // {size, offset, fs type}.
    struct BsdPartition {
        uint32_t size, offset;
        uint8_t type;
    };
    void BsdLabel(uint64_t s, size_t offset, const std::vector<BsdPartition>& parts, uint32_t secondMagic = 0x82564557)
    {
        Le32(s, offset, 0x82564557);
        Le32(s, offset + 132, secondMagic);
        Le16(s, offset + 138, (uint32_t)parts.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            Le32(s, offset + 148 + 16 * i, parts[i].size);
            Le32(s, offset + 148 + 16 * i + 4, parts[i].offset);
            At(s, offset + 148 + 16 * i)[12] = parts[i].type;
        }
    }
};

} // namespace foreign
