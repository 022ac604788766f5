// Any bytes as a damaged presentation: the edit offsets, the persist patch
// and the cut presentation over them as a main stream, and the whole raw
// salvage over a memory source into a private folder. Offsets stay inside
// the stream and every output lies below that folder.
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "fuzz/FileDrive.h"
#include "fuzz/InputVolume.h"
#include "office/Ole2Reader.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (2u << 20))
        return 0;
    CFuzzFileDrive& drive = CFuzzFileDrive::Get();
    CFileRecord record;
    record.SetName("fuzz.ppt");
    COle2Reader r;
    {
        std::vector<BYTE> stream(data, data + size);
        DWORD length = (DWORD)size;
        Check(COle2Reader::FindUserEditOffset(stream.data(), length) < length);
        DWORD offset = 0;
        if (COle2Reader::FindUserEditOffsetInBuffer(&offset, stream.data(), length))
            Check(offset < length);
        std::vector<BYTE> patched = stream;
        COle2Reader::PatchPersistOffsets(patched.data(), length);
        r.RepairPptStream("Q:\\", &record, stream.data(), length);
    }
    CInputVolume volume(data, size);
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(size, 0, 0))
        return 0;
    r.SalvagePowerPoint("Q:\\", &record, &reader);
    std::error_code error;
    // Outputs only in the record's folder (and the cut presentation).
    for (const auto& entry : std::filesystem::directory_iterator(drive.Folder(), error)) {
        std::string name = entry.path().filename().string();
        Check(name == "drives.txt" || name == "fuzz" || name == "Repair_fuzz.ppt");
    }
    std::filesystem::remove_all(drive.Folder() + "/fuzz", error);
    std::filesystem::remove(drive.Folder() + "/Repair_fuzz.ppt", error);
    return 0;
}
