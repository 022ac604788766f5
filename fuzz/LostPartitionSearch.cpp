// The lost-partition search over an input taken as a disk: its first byte
// chooses which kinds of candidate the host accepts (1 boot sectors, 2 FAT
// layouts, 4 NTFS layouts, 8 the NTFS start moved and 16 a cluster size of
// 0 answered), the rest is the disk's sectors.
#include "fuzz/InputVolume.h"
#include "scans/core/LostPartitionSearch.h"

namespace {

class CFuzzHost : public ILostPartitionHost {
public:
    explicit CFuzzHost(uint8_t mode) : m_mode(mode) {}
    void ShowPosition(ULONGLONG) override {}
    void Pump() override {}
    bool IsCancelRequested() override { return false; }
    void ShowMessage(UINT) override {}
    int AskCandidate(CLostPartCandidate& c) override
    {
        if (c.kind == LOSTPART_BOOT)
            return (m_mode & 1) ? IDOK : IDCANCEL;
        if (c.kind == LOSTPART_FAT) {
            c.fatKind = (c.sectorsPerCluster & 1) ? 1 : 2;
            return (m_mode & 2) ? IDOK : IDCANCEL;
        }
        if (m_mode & 8)
            c.start += 1000000;
        if (m_mode & 16)
            c.sectorsPerCluster = 0;
        return (m_mode & 4) ? IDOK : IDCANCEL;
    }

private:
    uint8_t m_mode;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    CEndedInputVolume volume(data + 1, size - 1);
    CFuzzHost host(data[0]);
    CLostPartitionSearch search(nullptr, volume, host);
    search.Search(0, volume.m_totalSectors - 1);
    // A range past the medium's end ends at the short read.
    CLostPartitionSearch past(nullptr, volume, host);
    past.Search(volume.m_totalSectors > 4 ? volume.m_totalSectors - 4 : 0, volume.m_totalSectors + 200);
    return 0;
}
