// Boot-sector, ISO 9660 and UDF recognition over an input taken as the
// bytes of a disk image.
#include "core/DiskVolume.h"

#include <cstring>
#include <vector>

namespace {

// A volume with no device behind it: the overrides return fixed results, and sector contents come
// from a private copy of the input through ReadBytes.
class CByteVolume : public CDiskVolume {
public:
    CByteVolume(const uint8_t* data, size_t size) : CDiskVolume(nullptr), m_bytes(data, data + size)
    {
        m_sourceKind = SOURCE_DISK_IMAGE;
        m_sourceBytes = size;
        m_handle = (HANDLE)(intptr_t)0x100;
        m_skipAllBadSectors = 1;
    }
    BOOL OpenCdDrive(const char*) override { return FALSE; }
    int LocateCdDevice(char, WORD, int&) override { return 0; }
    BOOL LockVolume(BOOL) override { return TRUE; }
    BOOL UnlockVolume() override { return TRUE; }
    BOOL LockIfWin9x(BOOL) override { return TRUE; }
    BOOL UnlockIfWin9x() override { return TRUE; }
    BOOL LockIfNT(BOOL) override { return TRUE; }
    BOOL UnlockIfNT() override { return TRUE; }
    int CountPhysicalDrives() override { return 0; }
    BOOL OpenLogicalDrive(const char*) override { return FALSE; }
    BOOL OpenPhysicalDrive(const char*) override { return FALSE; }
    BOOL Close() override { return TRUE; }
    BOOL FlushVolume() override { return TRUE; }
    int ReadRaw(BYTE*, ULONGLONG, int) override { return 0; }
    int WriteRaw(const BYTE*, ULONGLONG, int) override { return 0; }
    int ReadPhysical(BYTE*, ULONGLONG, int) override { return 0; }
    int WritePhysical(const BYTE*, ULONGLONG, int) override { return 0; }

    // Image reads come from the input bytes; the rest of a sector is zero.
    int ReadBytes(BYTE* buffer, ULONGLONG s, int n)
    {
        size_t ss = m_sectorSize;
        for (int i = 0; i < n; ++i) {
            // With 512-byte sectors and 700 input bytes, sector 1 starts at 512, takes the last
            // 188 bytes and keeps 324 zeros.
            ULONGLONG at = (s + (ULONGLONG)i) * ss;
            memset(buffer + (size_t)i * ss, 0, ss);
            if (at < m_bytes.size())
                memcpy(buffer + (size_t)i * ss, &m_bytes[at], std::min<size_t>(ss, m_bytes.size() - at));
        }
        // The full count is returned even past the end of the input, so a caller sees zeroed
        // sectors and not a short read.
        return n;
    }

    std::vector<BYTE> m_bytes;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The parsers below get data directly as a boot sector, so a full 512 bytes must be there.
    if (size < 512)
        return 0;
    struct Reader : CByteVolume {
        using CByteVolume::CByteVolume;
        // Replaces the base's ReadRaw, which returns 0, and sets the status to VOLUME_OK on each
        // read so that no earlier failure lingers.
        int ReadRaw(BYTE* buffer, ULONGLONG s, int n) override
        {
            m_status = VOLUME_OK;
            return ReadBytes(buffer, s, n);
        }
    } r(data, size);
    r.m_sourceKind = SOURCE_LOGICAL;
    r.m_sectorSize = 512;
    r.ParseBootSector(data, TRUE);
    CPartitionEntry entry;
    r.DetectVolumeType(data, entry);
    // One object serves all the passes, and ReadBytes scales both offsets and lengths by
    // m_sectorSize, so a value left by an earlier parse must not carry over.
    r.m_sectorSize = 512;
    r.ReadAndParseBootSector(TRUE);
    // ISO 9660 descriptors start at sector 16, byte 32768 at this size; a shorter input shows only
    // zeros there.
    r.m_sectorSize = 2048;
    std::vector<BYTE> work(4112);
    if (r.ReadIso9660Descriptors(work.data()))
        r.ApplyIso9660Geometry();
    r.m_sectorSize = 2048;
    r.ReadUdfDescriptors(FALSE);
    // The second flag value runs on whatever state the first call left, with no reset between.
    r.ReadUdfDescriptors(TRUE);
    return 0;
}
