// The detection-file carry-over with the input as the old file, into a new
// file of 64 blocks; then the input as a ring that records are appended to.
#include "engine/DetectionFile.h"
#include "fuzz/FileDrive.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
class CQuietHost : public IDetectionFileHost {
public:
    int AskCarryOver() override { return IDYES; }
    void Wait(DWORD) override {}
};

std::vector<uint8_t> NewFile(size_t blocks)
{
    std::vector<uint8_t> f(blocks * 512, 0);
    memset(f.data(), 0xFF, 512);
    memcpy(f.data(), "Velmorant Detection File", 24);
    f[24] = 0;
    memcpy(f.data() + 25, "VNT02", 5);
    for (int i = 0; i < 8; ++i) {
        f[30 + i] = (uint8_t)(512ull >> (8 * i));
        f[38 + i] = (uint8_t)((ULONGLONG)f.size() >> (8 * i));
    }
    return f;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzFileDrive& drive = CFuzzFileDrive::Get();
    std::vector<uint8_t> fresh = NewFile(64);
    if (!drive.Put("old.dat", data, size) || !drive.Put("new.dat", fresh.data(), fresh.size()))
        return 0;
    CQuietHost host;
    CDetectionFileWriter writer(host);
    writer.MigrateDetectionRecords("Q:\\old.dat", "Q:\\new.dat");
    // The input as the ring: records of a few lengths appended to it.
    if (!drive.Put("ring.dat", data, size))
        return 0;
    std::vector<BYTE> record(5000, 'r');
    memcpy(record.data(), "VL_NEWREC_VALID", 16);
    for (ULONGLONG length : {24ull, 100ull, 700ull, 5000ull}) {
        for (int i = 0; i < 8; ++i)
            record[16 + i] = (BYTE)(length >> (8 * i));
        writer.AppendDetectionRecord("Q:\\ring.dat", length, record.data());
    }
    return 0;
}
